#pragma once

#include <cstdint>

// One frame of the help screen (screen state 666), called by the main loop.
void HelpScreen();
// One frame of the help shown over a game: 1 while it stays open, 0 in the frame it closes.
int32_t InGameHelp();
// Closing either help screen (its right click or Escape): the panel released, the start page shown on
// the next entry.
void CloseHelp();

// Set at start-up and whenever a help screen closes: the next frame of either help screen creates the
// panel and opens the start page.
inline uint8_t g_helpFirstEntry = 1;
