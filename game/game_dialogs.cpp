#include "game/game_dialogs.h"

int32_t g_loadDialogOpen = 0;
int32_t g_saveDialogState = 0;
int32_t g_playerDialogState = 0;
int32_t g_playerDialogTarget = 1;
int32_t g_playerDialogAvatar = 0;
int32_t g_playerDialogStarted = 0;
int32_t g_caretCounter = 0;
char g_typedName[kTypedNameSize] = {};
int32_t g_typedNameLength = 0;

// Until the dialogs are drawn, an opened dialog closes at once as if the user backed out.
void LoadGameDialog() { g_loadDialogOpen = 0; }
void SaveGameDialog() { g_saveDialogState = 0; }
void PlayerDialog() { g_playerDialogState = -1; }
