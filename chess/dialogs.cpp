#include "chess/dialogs.h"

#include <cstring>
#include <string>

#include "shared_state/folders.h"
#include "platform/win32/files.h"

FileList g_fileList;
i32 g_listFirstRow;
char g_playerDialogFile[kFileNameSize];

namespace {

void PrepareList(const std::string& folder, const char* pattern) {
    ListFolderFiles((folder + pattern).c_str());
    g_listFirstRow = 0;
}

}  // namespace

void ListFolderFiles(const char* pattern) {
    g_fileList.count = 0;
    _finddata_t match;
    const std::intptr_t search = _findfirst(pattern, &match);
    if (search == -1) return;
    // Folders are skipped, not taken as the end of the list; a name cut to fit would name another
    // file, so it is left out.
    for (int more = 0; more == 0 && g_fileList.count < kFileListSize; more = _findnext(search, &match)) {
        const size_t length = strnlen(match.name, sizeof match.name);
        if (!(match.attrib & _A_ARCH) || (match.attrib & _A_SUBDIR) || length >= size_t(kFileNameSize))
            continue;
        std::memcpy(g_fileList.names[g_fileList.count], match.name, length + 1);
        g_fileList.count++;
    }
    _findclose(search);
}

void BeginPlayerList() {
    g_playerDialogFile[0] = '\0';
    PrepareList(g_folders.players, "*.dat");
}

void BeginLoadGameList() {
    PrepareList(g_folders.saves, "*.sav");
}

void BeginSaveGameList() {
    PrepareList(g_folders.saves, "*.sav");
}
