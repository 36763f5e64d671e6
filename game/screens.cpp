#include "game/screens.h"

#include <array>
#include <charconv>

namespace {

struct NamedScreen {
    ScreenState screen;
    const char* name;
};

constexpr std::array<NamedScreen, 11> kScreenNames = {{
    {kScreenMainMenu, "main-menu"},
    {kScreenNewGame, "new-game"},
    {kScreenStartGame, "start-game"},
    {kScreenOptions, "options"},
    {kScreenCredits, "credits"},
    {kScreenLobby, "lobby"},
    {kScreenResumeGame, "resume-game"},
    {kScreenNetworkMenu, "network-menu"},
    {kScreenLanSetup, "lan-setup"},
    {kScreenRanking, "ranking"},
    {kScreenHelp, "help"},
}};

}  // namespace

const char* ScreenName(ScreenState screen) {
    for (const auto& entry : kScreenNames)
        if (entry.screen == screen) return entry.name;
    return "unknown";
}

bool ScreenFromText(std::string_view text, ScreenState* screen) {
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool isNumber = error == std::errc() && end == text.data() + text.size();
    for (const auto& entry : kScreenNames) {
        if (isNumber ? entry.screen == number : text == entry.name) {
            *screen = entry.screen;
            return true;
        }
    }
    return false;
}
