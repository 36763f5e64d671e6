/*
 * Defines the shared input state and the desktop size, defaulting to 1024 wide, aspect 1.
 */
#include "shared_state/input_state.h"

InputState g_input;
int32_t g_desktopWidth = 1024;
float g_desktopAspect = 1.0f;
