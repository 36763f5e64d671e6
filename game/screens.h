#pragma once

#include <cstdint>
#include <string_view>

// The screens the main loop selects by g_screenState.
enum ScreenState : int32_t {
    kScreenMainMenu = 0,
    kScreenNewGame = 1,
    kScreenStartGame = 2,
    kScreenOptions = 3,
    kScreenCredits = 4,
    kScreenLobby = 6,
    kScreenResumeGame = 7,
    kScreenNetworkMenu = 16,
    kScreenLanSetup = 17,
    kScreenRanking = 555,
    kScreenHelp = 666,
};

// The active screen of the main loop.
inline ScreenState g_screenState = kScreenMainMenu;

// A screen's name, as scenario scripts write it ("main-menu", "lan-setup"); "unknown" for a value that
// names no screen.
const char* ScreenName(ScreenState screen);
// The screen a name or a number names; false, leaving *screen alone, for any other text.
bool ScreenFromText(std::string_view text, ScreenState* screen);
