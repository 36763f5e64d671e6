#include "game/help_screens.h"

#include "game/run_game.h"

// Until the help viewer is drawn, help returns to the main menu or the game at once.
void HelpScreen() { g_screenState = 0; }
int32_t InGameHelp() { return 0; }
