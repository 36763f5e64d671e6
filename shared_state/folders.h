#pragma once

#include <string>

// The folders the game keeps its files in, each ending with "/"; built once at start-up.
struct GameFolders {
    std::string players;  // player profiles, "<name>.dat"
    std::string saves;    // saved games and PGN exports
};

extern GameFolders g_folders;
