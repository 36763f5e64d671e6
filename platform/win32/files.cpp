/*
 * Maps the Windows file calls the game makes onto a POSIX file system. NativePath turns a Windows
 * path into a native one: backslashes become slashes, a drive letter becomes a folder under the
 * user's data home, and a component that exists only in another letter case takes the name found
 * on disk. The open, read, replace and remove helpers, _mkdir, _chdir and _findfirst go through
 * NativePath. _findfirst lists and describes every match at once into a Search, kept under a new
 * handle in a mutex-guarded table that _findnext walks and _findclose drops. The runtime folder is
 * the working folder at start-up unless it is set otherwise.
 */
#include "platform/win32/files.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataFolderName = "orbitchess3d";

// Falls back to "." when the working folder cannot be read.
std::string CurrentFolder() {
    std::error_code error;
    fs::path folder = fs::current_path(error);
    return error ? std::string(".") : folder.string();
}

// Function-local, so the string is built on first use, even when that use comes from another
// file's static initialisation.
std::string& RuntimeFolderStorage() {
    static std::string folder = CurrentFolder();
    return folder;
}

// Taken while the program starts, before anything can change the working folder.
[[maybe_unused]] const bool g_runtimeFolderTaken = (RuntimeFolderStorage(), true);

// Uses XDG_DATA_HOME if it is absolute, then HOME/.local/share, then the password entry's home
// folder; relative values are ignored. With none of them, the runtime folder is used.
std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return std::string(entry->pw_dir) + "/.local/share";
    }
    return RuntimeFolder();
}

char LowerAscii(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Case-insensitive glob, with ? for any one character and * for any run. On a mismatch the last
// star takes one more name character and matching resumes after it. Example: "*.DAT" against
// "anna.dat" fails at 'a' against '.', and the star grows until it covers "anna"; trailing stars
// then match the empty rest.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// All matches of one _findfirst, described up front; next is the index that _findnext hands out
// next.
struct Search {
    std::vector<_finddata_t> matches;
    size_t next = 0;
};

// Handles start at 1 and only count up, so a closed handle stays unknown to _findnext.
struct SearchTable {
    std::mutex mutex;
    std::map<std::intptr_t, Search> searches;
    std::intptr_t nextHandle = 1;
};

SearchTable g_searches;

// stat follows links. Folders get _A_SUBDIR and all other entries _A_ARCH, sizes over 0xFFFFFFFF
// are clamped to it, and the name is cut to fit with its terminator. Returns false when stat
// fails, e.g. for an entry removed since it was listed.
bool Describe(const fs::path& path, const std::string& name, _finddata_t& data) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    data = _finddata_t{};
    data.attrib = S_ISDIR(info.st_mode) ? _A_SUBDIR : _A_ARCH;
    data.time_create = info.st_ctime;
    data.time_access = info.st_atime;
    data.time_write = info.st_mtime;
    data.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(info.st_size, 0xFFFFFFFFu));
    const size_t length = std::min(name.size(), sizeof data.name - 1);
    std::memcpy(data.name, name.data(), length);
    data.name[length] = '\0';
    return true;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// lstat, so a dangling link counts as existing and is not re-cased.
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of the folder whose name is the given one but for the case of its letters; empty when
// there is none.
std::string EntryOfOtherCase(const std::string& folder, std::string_view name) {
    // An empty folder means the working folder.
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return {};
    std::string found;
    // When several entries differ only in case, the first in readdir's order wins.
    while (const dirent* entry = readdir(directory)) {
        if (SameLetters(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(directory);
    return found;
}

// A Windows disk finds a file or folder whatever the case of the letters it is asked for (the player
// typing "anna" meets the profile "Anna.dat" he made), so a path that names nothing as written takes,
// folder by folder, the entry that differs from it only in case. A path that exists as written is
// left as it is, and so is the part of a path that exists in no case: it is new.
std::string MatchExistingCase(const std::string& path) {
    // A path that exists as written is returned unchanged, without listing any folder.
    if (path.empty() || Exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t at = path.find_first_not_of('/');
    // Example: "saves/anna.dat", where the folder Saves holds Anna.dat. "saves" is missing and
    // Saves is found; then "Saves/anna.dat" is missing and Anna.dat is found, giving
    // "Saves/Anna.dat". The components "." and ".." are kept as written.
    while (at != std::string::npos && at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name(path.data() + at, end - at);
        const size_t sizeBefore = resolved.size();
        const std::string folder = resolved;
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        resolved += name;
        if (!Exists(resolved) && name != "." && name != "..") {
            const std::string other = EntryOfOtherCase(folder, name);
            // Nothing of that name: the rest is new, as written.
            if (other.empty()) return resolved + path.substr(end);
            // Drops the name as written, together with the slash added after folder, before
            // appending the name found.
            resolved.resize(sizeBefore);
            if (!resolved.empty() && resolved.back() != '/') resolved += '/';
            resolved += other;
        }
        at = path.find_first_not_of('/', end);
    }
    // A trailing slash in the request is kept.
    if (path.back() == '/' && resolved.back() != '/') resolved += '/';
    return resolved;
}

}  // namespace

// A path without a drive letter is used as given and only re-cased. Example: "C:\Saves\anna.dat"
// becomes the data home, the data folder, then "c/Saves/anna.dat", re-cased against what exists
// there.
std::string NativePath(std::string_view windowsPath) {
    std::string path(windowsPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
        return MatchExistingCase(path);
    const std::string root = DataHome() + "/" + kDataFolderName + "/" + LowerAscii(path[0]);
    std::error_code error;
    // The drive folder is created on every call so that a first write to the drive finds it;
    // errors are ignored.
    fs::create_directories(root, error);
    // Slashes after the colon are skipped, so "C:" and "C:\" both give the drive folder itself.
    const size_t rest = path.find_first_not_of('/', 2);
    return rest == std::string::npos ? root : MatchExistingCase(root + "/" + path.substr(rest));
}

std::FILE* OpenPath(const char* windowsPath, const char* mode) {
    if (!windowsPath || !mode) return nullptr;
    return std::fopen(NativePath(windowsPath).c_str(), mode);
}

std::FILE* OpenFileToRead(const char* windowsPath, std::uint64_t* size) {
    std::FILE* file = OpenPath(windowsPath, "rb");
    // A folder opens for reading too on this system; only a regular file has contents.
    struct stat info;
    if (file && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        std::fclose(file);
        return nullptr;
    }
    // size is filled only on success, from the same fstat.
    if (file && size) *size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

// pread leaves the stream's file position alone. The loop retries on EINTR and gathers short
// reads, stopping at end of file or on an error, so the count returned may be short.
std::size_t ReadFileAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t read = pread(fileno(file), static_cast<char*>(buffer) + done, count - done,
                                   static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        done += static_cast<std::size_t>(read);
    }
    return done;
}

bool PathIsFile(const char* windowsPath) {
    std::FILE* file = OpenFileToRead(windowsPath, nullptr);
    if (!file) return false;
    std::fclose(file);
    return true;
}

// bytes must not be null. The limit is checked before anything is allocated, and on any failure
// bytes is left empty.
bool ReadWholeFile(const char* windowsPath, std::vector<std::uint8_t>* bytes, std::uint64_t limit) {
    bytes->clear();
    std::uint64_t size = 0;
    std::FILE* file = OpenFileToRead(windowsPath, &size);
    if (!file) return false;
    bool ok = size <= limit;
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    std::fclose(file);
    if (!ok) bytes->clear();
    return ok;
}

// Writes a sibling .tmp, flushes and syncs it, then renames it over the target, so the target
// holds either its old contents or all of the new ones. The temporary is removed on any failure.
bool ReplaceFileContents(const char* windowsPath, const void* data, std::size_t size) {
    if (!windowsPath || !windowsPath[0] || (!data && size)) return false;
    const std::string path = NativePath(windowsPath);
    const std::string temporary = path + ".tmp";
    // Clears a temporary left by an earlier failed call, which would otherwise make the exclusive
    // open fail.
    unlink(temporary.c_str());
    // "x": created afresh, so a link planted under the temporary name is never followed.
    std::FILE* file = std::fopen(temporary.c_str(), "wbx");
    if (!file) return false;
    bool ok = (size == 0 || std::fwrite(data, 1, size, file) == size) && std::fflush(file) == 0 &&
              fsync(fileno(file)) == 0;
    // fclose runs even after a failed write, and its result counts too.
    ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// Returns 0 on success and -1 on failure, as the C runtime's call does.
int RemoveFile(const char* windowsPath) {
    if (!windowsPath || !windowsPath[0]) return -1;
    return unlink(NativePath(windowsPath).c_str()) == 0 ? 0 : -1;
}

const std::string& RuntimeFolder() {
    return RuntimeFolderStorage();
}

void SetRuntimeFolder(std::string_view folder) {
    RuntimeFolderStorage() = std::string(folder);
}

// Looks two folders up from the executable's path and takes the runtime folder there. It is used
// only if it holds a fonts folder; otherwise the runtime folder is unchanged. Example: /a/bin/prog
// gives /a/runtime.
void UseRuntimeBesideProgram() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return;
    const fs::path runtime = program.parent_path().parent_path() / "runtime";
    if (fs::is_directory(runtime / "fonts", error)) SetRuntimeFolder(runtime.string());
}

std::intptr_t _findfirst(const char* pattern, _finddata_t* data) {
    if (!pattern || !data) return -1;
    const std::string path = NativePath(pattern);
    const size_t slash = path.rfind('/');
    // "." for a bare name, "/" for a name just under the root.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string namePattern = slash == std::string::npos ? path : path.substr(slash + 1);
    // Wildcards count only in the last component; a pattern ending in a slash has an empty one and
    // finds nothing.
    if (namePattern.empty() || folder.find_first_of("*?") != std::string::npos) return -1;

    std::vector<std::string> names;
    std::error_code error;
    // An unreadable folder yields no names, and so -1.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (WildcardMatch(namePattern, name)) names.push_back(std::move(name));
    }
    // Upper-case order, the order in which a Windows disk lists a folder.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
        });
    });
    Search search;
    for (const std::string& name : names) {
        _finddata_t match;
        if (Describe(fs::path(folder) / name, name, match)) search.matches.push_back(match);
    }
    // With nothing found, data is untouched and no handle is made.
    if (search.matches.empty()) return -1;
    *data = search.matches[0];
    search.next = 1;
    // Only the table insert holds the lock; the listing is done before it.
    std::lock_guard lock(g_searches.mutex);
    const std::intptr_t handle = g_searches.nextHandle++;
    g_searches.searches[handle] = std::move(search);
    return handle;
}

// Returns -1 for an unknown or closed handle, and once every match has been handed out.
int _findnext(std::intptr_t handle, _finddata_t* data) {
    if (!data) return -1;
    std::lock_guard lock(g_searches.mutex);
    auto it = g_searches.searches.find(handle);
    if (it == g_searches.searches.end() || it->second.next >= it->second.matches.size()) return -1;
    *data = it->second.matches[it->second.next++];
    return 0;
}

// Returns 0 only when the handle was open.
int _findclose(std::intptr_t handle) {
    std::lock_guard lock(g_searches.mutex);
    return g_searches.searches.erase(handle) ? 0 : -1;
}

int _mkdir(const char* path) {
    if (!path || !path[0]) return -1;
    return mkdir(NativePath(path).c_str(), 0777) == 0 ? 0 : -1;
}

int _chdir(const char* path) {
    if (!path || !path[0]) return -1;
    return chdir(NativePath(path).c_str()) == 0 ? 0 : -1;
}

// Gives the native working folder, not a Windows path.
char* _getcwd(char* buffer, int size) {
    if (!buffer || size <= 0) return nullptr;
    return getcwd(buffer, static_cast<size_t>(size));
}
