#include "game/lobby_screen.h"

#include "game/run_game.h"

void LobbyScreen() {
    g_screenState = kScreenMainMenu;
}
