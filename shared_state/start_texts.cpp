/*
 * Defines the start-up title and timestamp buffers, zero-filled as globals are.
 */
#include "shared_state/start_texts.h"

char g_windowTitle[512];
char g_timestamp[512];
