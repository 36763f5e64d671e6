/*
 * Handles two shell requests: opening a help page and naming the fonts folder. ShellExecuteA
 * checks, in order, the verb and parameters, whether the file exists, whether it lies inside the
 * runtime html/ folder, and its extension. Only then does it hand the canonical path to
 * g_pageOpener. The opener defaults to spawning xdg-open, and tests can swap it through
 * SetPageOpener.
 */
#include "platform/win32/shell.h"

#include <spawn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/win32/files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool HasDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // These SDL drivers mean a headless run even when DISPLAY is set.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

bool OpenWithDesktop(const std::string& page) {
    if (!HasDisplay()) return false;
    char program[] = "xdg-open";
    std::string argument = page;
    // posix_spawnp needs writable strings, hence the local copies for the argument list.
    char* arguments[] = {program, argument.data(), nullptr};
    // Not waited for: the page opens as the game ends, and the opener may outlive it.
    pid_t child;
    return posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) == 0;
}

PageOpener g_pageOpener = OpenWithDesktop;

HINSTANCE Result(std::intptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

bool IsInside(const fs::path& path, const fs::path& folder) {
    // The check compares whole path components. For folder /r/html and path /r/html/a.html, the
    // folder is used up and "a.html" remains, so the result is true. The folder itself, with
    // nothing left over, is not inside.
    auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char* parameters, const char* folder,
                        int) {
    if (!file || !file[0] || (verb && !EqualsIgnoringCase(verb, "open")) || (parameters && parameters[0])) {
        return Result(SE_ERR_NOASSOC);
    }
    fs::path page = NativePath(file);
    if (page.is_relative() && folder && folder[0]) page = fs::path(NativePath(folder)) / page;
    std::error_code error;
    // Canonicalizing resolves ".." and links, so the containment test below sees where the file
    // really is.
    page = fs::canonical(page, error);
    if (error || !fs::is_regular_file(page, error)) return Result(SE_ERR_FNF);
    // The html folder is canonicalized the same way so both sides compare alike.
    const fs::path html = fs::canonical(fs::path(RuntimeFolder()) / "html", error);
    if (error || !IsInside(page, html)) return Result(SE_ERR_ACCESSDENIED);
    if (!EqualsIgnoringCase(page.extension().string(), ".html")) return Result(SE_ERR_NOASSOC);
    // 42 is just a value above 32, which callers read as success.
    return g_pageOpener(page.string()) ? Result(42) : Result(SE_ERR_NOASSOC);
}

BOOL SHGetSpecialFolderPathA(HWND, char* path, int folder, BOOL) {
    if (!path || folder != CSIDL_FONTS) return FALSE;
    const std::string fonts = RuntimeFolder() + "/fonts";
    // The NUL needs one more character, so a 260-character path is already too long.
    if (fonts.size() >= static_cast<size_t>(MAX_PATH)) return FALSE;
    std::memcpy(path, fonts.c_str(), fonts.size() + 1);
    return TRUE;
}

void SetPageOpener(PageOpener opener) {
    g_pageOpener = opener ? opener : OpenWithDesktop;
}
