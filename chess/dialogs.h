// The file lists of the game dialogs (load, save, player) and the list state that their
// preparation sets.
#pragma once

#include "chess/position.h"

inline constexpr int kFileListSize = 512;
inline constexpr int kFileNameSize = 128;

struct FileList {
    char names[kFileListSize][kFileNameSize];
    i32 count;
};

extern FileList g_fileList;

extern i32 g_listFirstRow;                      // index in g_fileList of the first visible row
extern char g_playerDialogFile[kFileNameSize];  // the chosen profile's file name, with ".dat"

// Lists the files that match the pattern (a folder may lead it) into g_fileList: every regular
// file, in name order, at most 512; names too long for the list are left out.
void ListFolderFiles(const char* pattern);

// The lists of the player dialog (profiles, "*.dat" of the players folder; no profile chosen yet) and
// of the load and save dialogs (saved games, "*.sav" of the saves folder), shown from their first row.
void BeginPlayerList();
void BeginLoadGameList();
void BeginSaveGameList();
