#pragma once

#include <cstdint>

// One frame of the help screen (screen state 666), called by the main loop.
void HelpScreen();
// One frame of the help shown over a game: 1 while it stays open, 0 in the frame it closes.
int32_t InGameHelp();
