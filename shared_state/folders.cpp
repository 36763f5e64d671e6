/*
 * Defines the single shared folder set, its strings empty until start-up fills them.
 */
#include "shared_state/folders.h"

GameFolders g_folders;
