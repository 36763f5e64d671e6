#pragma once
// The one door to files: the C runtime's file and folder calls and file search with Windows paths, and
// the rule that turns a Windows path into one of this system: every "\" becomes "/", and a drive-letter
// root ("c:\...") becomes a folder of its own under the user's data home ($XDG_DATA_HOME, else
// ~/.local/share), so that the game's default "c:\..." folders land somewhere writable and private to
// this game. Nothing else of the game reaches files itself (platform/win32/tests/
// file_layer_check_test.cpp holds it to that).

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

struct _finddata_t {
    unsigned attrib;  // _A_SUBDIR for a folder, _A_ARCH for a file
    std::time_t time_create;
    std::time_t time_access;
    std::time_t time_write;
    std::uint32_t size;
    char name[260];
};

// The pattern's last component may hold "*" and "?" (matched without regard to case); the folders before
// it may not. Matches come in name order, without "." and "..". -1 when nothing matches.
std::intptr_t _findfirst(const char* pattern, _finddata_t* data);
// 0 and the next match, or -1 when there is none.
int _findnext(std::intptr_t handle, _finddata_t* data);
int _findclose(std::intptr_t handle);
// 0 on success, -1 on failure (an existing folder is a failure, as on Windows).
int _mkdir(const char* path);
int _chdir(const char* path);
// The current folder as this system names it; null when it does not fit in size characters with its NUL.
char* _getcwd(char* buffer, int size);

// The path rule. A drive root's folder is created when it is missing, as a drive is always there.
std::string NativePath(std::string_view windowsPath);
// fopen for a Windows path.
std::FILE* OpenPath(const char* windowsPath, const char* mode);
// True when the path names a file, not a folder, that opens for reading.
bool PathIsFile(const char* windowsPath);
// A file, never a folder, opened for reading, and its size; null when there is none.
std::FILE* OpenFileToRead(const char* windowsPath, std::uint64_t* size);
// Up to count bytes of an open file from offset on, without moving its position, so that threads may read
// one file at once; fewer at its end, 0 past it or when it cannot be read.
std::size_t ReadFileAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t count);
// The whole file; false, and no bytes, when it is missing, a folder, larger than limit or unreadable.
bool ReadWholeFile(const char* windowsPath, std::vector<std::uint8_t>* bytes, std::uint64_t limit = UINT32_MAX);
// Writes the bytes to "PATH.tmp", flushes them to the disk and renames that file over the path, so that
// the old contents stay whole until the new ones are. Whatever "PATH.tmp" held before, a file left by an
// interrupted write or a link, is removed first and never written through. False when any step fails;
// the path then holds what it held before.
bool ReplaceFileContents(const char* windowsPath, const void* data, std::size_t size);
// Removes a file (not a folder): 0, or -1 when there is none or it stays.
int RemoveFile(const char* windowsPath);

// The folder the program started in: the runtime folder with data/, html/ and fonts/.
const std::string& RuntimeFolder();
// For tests, which start elsewhere.
void SetRuntimeFolder(std::string_view folder);
// For tools started from any folder: the runtime folder is the "runtime" folder beside the program's
// own folder when that holds fonts/.
void UseRuntimeBesideProgram();
