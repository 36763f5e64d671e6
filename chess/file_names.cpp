/*
 * Checks and cleans player-made file names, joins them to folder paths, and replaces files whole
 * through the platform call, tracing any name or write it refuses.
 */
#include "chess/file_names.h"

#include <cstdio>
#include <cstring>

#include "chess/position.h"
#include "engine/trace.h"
#include "platform/win32/files.h"

namespace {

// Control bytes, then separators, the drive colon and the other characters Windows forbids.
bool IsRefused(u8 c) {
    return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

}  // namespace

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxFileNameLength || name[0] == '.') return false;
    for (char c : name) {
        if (c == '\0' || IsRefused(static_cast<u8>(c))) return false;
    }
    return true;
}

std::string SafeFileName(std::string_view name) {
    // Cutting first bounds the length. The inserted '_' can add one more: a 240-byte name starting
    // with '.' grows to 241, which the resize trims back.
    std::string safe(name.substr(0, kMaxFileNameLength));
    for (char& c : safe) {
        if (c == '\0' || IsRefused(static_cast<u8>(c))) c = '_';
    }
    if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');
    if (safe.size() > kMaxFileNameLength) safe.resize(kMaxFileNameLength);
    return safe;
}

// No separator is added, so `folder` must end with one.
std::string FolderFilePath(std::string_view folder, std::string_view name, std::string_view extension) {
    if (!IsSafeFileName(name) || folder.size() + name.size() + extension.size() > kMaxPathLength) {
        Trace("refused file name");
        return {};
    }
    std::string path(folder);
    path.append(name).append(extension);
    return path;
}

bool ReplaceFile(const std::string& path, const void* data, size_t size) {
    // The empty path that FolderFilePath returns on refusal ends here without a second trace.
    if (path.empty() || path.size() > kMaxPathLength) return false;
    if (!ReplaceFileContents(path.c_str(), data, size)) {
        Trace("cannot write the file");
        return false;
    }
    return true;
}
