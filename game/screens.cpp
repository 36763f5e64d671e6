/*
 * Holds a fixed table of the main loop's screens, giving each its state, its script name, its menu
 * frame or game loop, and its leave step. Lookups by state, by name or by number all walk that
 * table. ChangeScreen runs the left screen's leave step unless the next screen is a game, then
 * sets g_screenState. Each menu frame first turns Escape into a return to the main menu, then runs
 * the frame of every table entry that matches the state as it stands at that entry.
 */
#include "game/screens.h"

#include <array>
#include <charconv>
#include <string>

#include "game/game_dialogs.h"
#include "game/help_screens.h"
#include "game/lan_setup_screen.h"
#include "game/lobby_screen.h"
#include "game/menus.h"
#include "game/options_screens.h"
#include "game/run_game.h"
#include "game/widgets.h"
#include "platform/win32/virtual_keys.h"
#include "renderer_interface.h"
#include "shared_state/folders.h"
#include "shared_state/input_state.h"

namespace {

// In the order the main loop runs the menu screens' frames.
constexpr auto kScreens = std::to_array<Screen>({
    {kScreenMainMenu, "main-menu", MainMenu, nullptr, nullptr, true, false},
    {kScreenNewGame, "new-game", NewGameMenu, nullptr, CloseMenuDialogs, true, false},
    {kScreenOptions, "options", OptionsMenu, nullptr, LeaveOptionsScreen, true, false},
    {kScreenCredits, "credits", CreditsScreen, nullptr, nullptr, true, false},
    {kScreenLobby, "lobby", LobbyScreen, nullptr, LeaveLobbyScreen, false, false},
    {kScreenNetworkMenu, "network-menu", NetworkMenu, nullptr, nullptr, true, false},
    {kScreenLanSetup, "lan-setup", LanSetupScreen, nullptr, LeaveLanSetupScreen, true, false},
    // The help closes on Escape itself, as on its right click.
    {kScreenHelp, "help", HelpScreen, nullptr, CloseHelp, false, true},
    {kScreenRanking, "ranking", RankingScreen, nullptr, ResetRanking, true, false},
    {kScreenStartGame, "start-game", nullptr, PlayNewGame, nullptr, true, false},
    {kScreenResumeGame, "resume-game", nullptr, PlayResumedGame, nullptr, true, false},
});

}  // namespace

const Screen& ScreenOf(ScreenState screen) {
    for (const Screen& entry : kScreens)
        if (entry.state == screen) return entry;
    // The first entry is the main menu, so an unknown state falls back to it.
    return kScreens[0];
}

const char* ScreenName(ScreenState screen) {
    for (const Screen& entry : kScreens)
        if (entry.state == screen) return entry.name;
    return "unknown";
}

// Text that parses wholly as a number is compared with the state values, and any other text with
// the names. For example, "17" gives kScreenLanSetup, while "17x" is compared as a name and
// matches nothing.
bool ScreenFromText(std::string_view text, ScreenState* screen) {
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A partial parse such as "7a" stops early, so end falls short of the text's end and the text
    // counts as a name.
    const bool isNumber = error == std::errc() && end == text.data() + text.size();
    for (const Screen& entry : kScreens) {
        if (isNumber ? entry.state == number : text == entry.name) {
            *screen = entry.state;
            return true;
        }
    }
    return false;
}

void StartOnMainMenu() {
    g_screenState = kScreenMainMenu;
}

void ChangeScreen(ScreenState next) {
    const Screen& left = ScreenOf(g_screenState);
    // Leave steps are skipped when a game starts, because the game takes over the players and the
    // link that leaving would undo.
    if (left.leave && !ScreenOf(next).game) left.leave();
    g_screenState = next;
}

void MenuScreensFrame() {
    if (g_screenState != kScreenMainMenu && !ScreenOf(g_screenState).ownEscape && g_input.keyDown[VK_ESCAPE]) {
        // Clearing the key stops a later loop or frame from reading the same press as its own
        // Escape.
        g_input.keyDown[VK_ESCAPE] = 0;
        ChangeScreen(kScreenMainMenu);
    }
    // The loop goes on after a frame changes the state. A screen later in the table therefore runs
    // in this same frame, while one earlier waits for the next.
    for (const Screen& entry : kScreens)
        if (entry.frame && g_screenState == entry.state) entry.frame();
}

void TakeScreenshotOnF9() {
    if (!g_input.keyDown[VK_F9]) return;
    // Cleared so one key-down gives one screenshot, until another key-down message sets the key
    // again.
    g_input.keyDown[VK_F9] = 0;
    const std::string prefix = g_folders.captures + "screenshot";
    UiRenderer().SaveScreenshot(prefix.c_str());
}
