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

// The active screen of the main loop. Screens change it through ChangeScreen only.
inline ScreenState g_screenState = kScreenMainMenu;

// What the main loop knows of a screen. Leaving it by its Back item and by Escape both run its leave
// step, so that the two ways back cannot come to differ.
struct Screen {
    ScreenState state;
    const char* name;  // as scenario scripts write it
    // One frame of a menu screen, drawn over the board or in its place; null for the game screens.
    void (*frame)();
    // A game screen's own frame loop, run after the main loop's frame until the game is left; true when
    // the program is to end. Null for the menu screens.
    bool (*game)();
    // What leaving the screen for the main menu undoes (a list built, a link or login, a dialog left
    // open); null when nothing.
    void (*leave)();
    bool overBoard;   // the turning board is drawn under it
    bool ownEscape;   // it takes Escape itself rather than the main loop
};

// The screen of a state; the main menu's for a value that names no screen.
const Screen& ScreenOf(ScreenState screen);

// The main menu at start-up, with no screen left.
void StartOnMainMenu();

// The screen shown from now on. The screen left runs its leave step first, unless a game starts from
// it: the game takes over its players and its link.
void ChangeScreen(ScreenState next);

// One frame of the menus: Escape on a screen other than the main menu goes back to the main menu (a
// screen that takes Escape itself excepted), then every screen's frame in the table's order, each
// reading the state as the screens before it left it. A screen that switches to one later in the
// order therefore has it drawn in the same frame.
void MenuScreensFrame();

// F9 pressed: the frame drawn so far as the captures folder's next screenshot. Every frame loop a player
// can press F9 in (the intro, the start-up pictures, the main loop's menus, the game screen and its help)
// calls it once a frame, after the frame's drawing (the game screen's tip excepted: screenshots leave it
// out) and before ending the frame.
void TakeScreenshotOnF9();

// A screen's name, as scenario scripts write it ("main-menu", "lan-setup"); "unknown" for a value that
// names no screen.
const char* ScreenName(ScreenState screen);
// The screen a name or a number names; false, leaving *screen alone, for any other text.
bool ScreenFromText(std::string_view text, ScreenState* screen);
