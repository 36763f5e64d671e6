#pragma once
// The shell: opening a help page with the desktop's opener, and the special folders.

#include <string>

#include "platform/win32/base_types.h"

constexpr int CSIDL_FONTS = 20;
constexpr int MAX_PATH = 260;

// ShellExecuteA results at or below 32 are failures.
constexpr std::intptr_t SE_ERR_FNF = 2;
constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;
constexpr std::intptr_t SE_ERR_NOASSOC = 31;

// Only verb "open" on an existing ".html" file inside the runtime's html/ folder is accepted (relative
// names from the working folder, or from folder when one is given); anything else is refused:
// SE_ERR_FNF for a missing file, SE_ERR_ACCESSDENIED for one outside html/, SE_ERR_NOASSOC for another
// verb, another kind of file, parameters, or when no opener could be started (no display: nothing is
// ever launched headless). The result is a value above 32 when the page was handed to the opener.
HINSTANCE ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters,
                        const char* folder, int showCommand);

// CSIDL_FONTS: the runtime's fonts/ folder. FALSE for any other folder or when it needs more than MAX_PATH
// characters.
BOOL SHGetSpecialFolderPathA(HWND window, char* path, int folder, BOOL create);

// For tests: replaces what launches a page (given as an absolute path); it returns whether it launched.
// Null restores the desktop's opener.
using PageOpener = bool (*)(const std::string& page);
void SetPageOpener(PageOpener opener);
