#pragma once

#include <cstdint>

// The game's main function: start-up, the main loop over the screens, and shutdown.
void RunGame();

// The active screen of the main loop.
inline int32_t g_screenState = 0;
// Set by the main menu's quit item; the main loop ends with the frame that sees it.
inline int32_t g_quitRequested = 0;
// 1 while the main loop draws a frame, 0 while the game screen runs; the board scene reads it.
inline uint8_t g_inMenus = 0;
// The local time at start-up as ctime prints it, without its line break.
inline char g_timestamp[512] = {};
