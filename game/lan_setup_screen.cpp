#include "game/lan_setup_screen.h"

#include "game/run_game.h"

void LanSetupScreen() {
    g_screenState = kScreenMainMenu;
}
