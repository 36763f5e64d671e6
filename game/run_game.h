#pragma once

#include <cstdint>

#include "game/screens.h"
#include "shared_state/start_texts.h"

// The game's main function: start-up, the main loop over the screens, and shutdown. 0 after a normal
// end, 1 when no graphics device could be opened.
int32_t RunGame();

// The reset before a new game: clocks, book matches, the game record and the engine's position,
// which the board scene then shows.
void ResetGame();
// The game screens' frame loops, entered from the main loop: a new game from the start panel, or the
// game set up by a load or a network start as it stands. True when the program is to end.
bool PlayNewGame();
bool PlayResumedGame();
// One complete frame that shows the script's "PATIENCE" text in the middle of the screen.
void ShowLoadingText();
// The start-up pictures, each a full frame of its own, until every page has faded out.
void ShowStartupPages();

// Set by the main menu's quit item; the main loop ends with the frame that sees it.
inline int32_t g_quitRequested = 0;

// Start-up and the sound system's start and stop, shared with the options screens.
// Starts sound output, the music player with the module in its three song slots, and both effects;
// false, starting nothing, when sound output cannot start.
bool StartSoundSystem();
void StopSoundSystem();
// The song slot of a music track 0..2.
int32_t SongSlot(int32_t track);
