#pragma once

#include <cstdint>

#include "chess/position.h"

// The 3D board scene, as far as the game records reach it: the position copies it draws and the
// flag that tells it to rebuild what depends on the displayed position.
struct BoardScene {
    ChessPosition displayedPosition;
    ChessPosition animationStart;
    ChessPosition animationEnd;
    uint8_t shadowsBuilt = 0;  // 1 once the shadow volumes match displayedPosition

    // Also installs TakeRebuiltPosition as the records' hook, so that a program with a board scene
    // always shows the position the records rebuild.
    BoardScene();
};

extern BoardScene g_boardScene;

// Copies the game position's board, pieces and statuses into the three position copies and marks
// the shadows for rebuilding.
void TakeRebuiltPosition();
