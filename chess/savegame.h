// Saved games: the players, their kinds and strengths, the clocks and the whole game record in a
// file of fixed-width little-endian fields, version 1004.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "chess/position.h"

inline constexpr u32 kSavedGameVersion = 1004;
inline constexpr u32 kSavedGameHeaderSize = 1068;
inline constexpr u32 kSavedRecordSize = 20;

// The computer strengths (0..3, -1 for a human) read by the latest ReadSavedGame, with which the
// load dialog restores the two profiles.
extern i32 g_savedStrength[2];

// One u32 through the byte-order hook, appended to or taken from a file's bytes.
void WriteU32(std::vector<u8>& out, u32 value);
bool ReadU32(const std::vector<u8>& in, size_t& at, u32& value);

// Writes the running game, with the strengths of the two current profiles, replacing the file. The
// side to move's clock in the file includes runningTurnSeconds, the seconds of its turn so far, which
// its used time counts only once it has moved: loading the game then gives none of them back.
bool WriteSavedGame(const char* path, u32 runningTurnSeconds = 0);
// Reads a saved game into the game state and the game record. A file that is not a sound saved
// game is refused whole: false, and nothing is changed.
bool ReadSavedGame(const char* path);

// The name of the computer player of that strength (the script texts "NOM1" to "NOM4"); null for
// any other strength.
const char* ComputerPlayerName(i32 strength);
