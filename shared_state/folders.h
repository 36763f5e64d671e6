#pragma once

#include <string>

// The folders the game keeps its files in, each ending with "/"; built once at start-up.
struct GameFolders {
    std::string players;        // player profiles, "<name>.dat"
    std::string saves;          // saved games and PGN exports
    std::string captures;       // screenshots
    std::string optionsFile;    // the saves folder's "OPTIONS.DAT"
    std::string lobbyNickList;  // the saves folder's "LOGINS.TXT"
};

extern GameFolders g_folders;
