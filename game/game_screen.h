#pragma once

#include <cstdint>

// One game, run in its own frame loop until it is left: non-zero when the window's quit message
// arrived during the game, 0 when the game was left.
int32_t GameScreen();
