#pragma once

// The game's main function: start-up, the main loop over the screens, and shutdown.
void RunGame();
