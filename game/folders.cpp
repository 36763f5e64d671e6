#include "game/folders.h"

GameFolders g_folders;
