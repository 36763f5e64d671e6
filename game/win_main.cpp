/*
 * Opens the game window and runs the game, then posts WM_CLOSE to that window; if the window does
 * not open, the program exits with 1.
 */
#include <cstdio>

#include "game/run_game.h"
#include "game/shell.h"

int WinMain(HINSTANCE instance, HINSTANCE, char*, int showCommand) {
    if (!OpenGameWindow(instance, showCommand)) {
        std::fprintf(stderr, "The game window could not be opened.\n");
        return 1;
    }
    RunGame();
    PostMessage(g_mainWindow, WM_CLOSE, 0, 0);
    return 0;
}
