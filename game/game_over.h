#pragma once

#include <cstdint>

// The panel shown once the side to move is mated, stalemated or out of time, and the yes/no question
// asked before the game is left or restarted. Both draw and read the mouse in the frame they are
// called in.

// 1 when one of its buttons was clicked this frame. Records the result in the profiles once a game.
int32_t GameOverDialog();
// 1 when "yes" was clicked.
int32_t ConfirmDialog();
