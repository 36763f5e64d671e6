#pragma once

inline constexpr const char* kFolderIniFile = ".\\repertoire.ini";

// Reads the folder INI file, builds g_folders, creates the folders that are missing and, when the
// options file does not exist yet, writes it with the current options: true then (the first run).
// The working folder is the same afterwards.
bool SetupFolders();
