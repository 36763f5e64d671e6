#include "game/game_screen.h"

// Until the game screen is built, starting a game returns to the menus at once.
int32_t GameScreen() { return 0; }
