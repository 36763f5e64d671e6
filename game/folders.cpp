#include "game/folders.h"

#include <string>
#include <vector>

#include "engine/services.h"
#include "engine/trace.h"
#include "game/options.h"
#include "platform/win32/files.h"
#include "platform/win32/profile.h"
#include "shared_state/folders.h"

namespace {

constexpr int kIniValueSize = 1024;
constexpr int kWorkingFolderSize = 4096;

std::string IniValue(const char* key, const char* defaultValue) {
    char value[kIniValueSize];
    GetPrivateProfileStringA("Path", key, defaultValue, value, sizeof value, kFolderIniFile);
    return value;
}

// Creates each folder of the path in turn, from the working folder, and moves into it. False when a
// folder can be neither made nor entered.
bool MakeAndEnter(const std::string& path) {
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        _mkdir(component.c_str());  // an existing folder is left as it is
        if (_chdir(component.c_str()) != 0) return false;
    }
    return true;
}

}  // namespace

bool SetupFolders() {
    char startBuffer[kWorkingFolderSize];
    if (!_getcwd(startBuffer, sizeof startBuffer)) {
        Trace("working folder unknown");
        return false;
    }
    const std::string start = startBuffer;

    std::string gamePath = IniValue("GamePath", "c:\\ZUM Games\\");
    const std::string captures = IniValue("SubDir1", "Captures");
    const std::string saves = IniValue("SubDir2", "Saves");
    const std::string players = IniValue("SubDir3", "Players");

    std::string prefix;
    std::string components;
    bool entered = false;
    if (gamePath.size() >= 2 && gamePath[1] == ':') {
        entered = _chdir((gamePath.substr(0, 2) + "/").c_str()) == 0;
        components = gamePath.size() > 3 ? gamePath.substr(3) : "";
    } else if (!gamePath.empty() && (gamePath[0] == '\\' || gamePath[0] == '/')) {
        // This system's folders have no drive: a rooted game path lives on the drive the default path
        // uses, which the file facade keeps in the user's data home.
        prefix = "c:";
        entered = _chdir("c:/") == 0;
        components = gamePath.substr(1);
    } else {
        prefix = start + "/";
        entered = true;
        components = gamePath;
    }
    if (entered) entered = MakeAndEnter(components);
    for (char& c : gamePath)
        if (c == '\\') c = '/';
    if (entered) {
        for (const std::string* sub : {&captures, &saves, &players}) _mkdir(sub->c_str());
    } else {
        Trace("game folder cannot be made");
    }

    g_folders.players = prefix + gamePath + players + "/";
    g_folders.saves = prefix + gamePath + saves + "/";
    g_folders.captures = prefix + gamePath + captures + "/";
    g_folders.optionsFile = g_folders.saves + "OPTIONS.DAT";
    g_folders.lobbyNickList = g_folders.saves + "LOGINS.TXT";

    bool firstRun = false;
    if (_chdir(g_folders.saves.c_str()) == 0 && !FileExists("OPTIONS.DAT")) {
        SaveOptions(g_folders.optionsFile.c_str());
        firstRun = true;
    }
    _chdir(start.c_str());
    return firstRun;
}
