// PGN export of the running game, in the game's own variant of algebraic notation: castling as
// the king's move (Kg1), a promotion as a move of the new piece (Qe8), no check signs.
#pragma once

#include <string>

#include "chess/engine.h"

// The export's text and its token counter, which breaks the move text into lines.
struct PgnText {
    std::string text;
    i32 tokenCount = 0;
};

// Writes the running game as PGN, replacing the file.
bool ExportPgn(const char* path);
// Adds the token and a space, starting a new line before every 24th token.
void PgnWriteToken(PgnText& out, const std::string& token);
// What tells the mover from the side's other pieces of type `type` that could also reach (x, y) in
// the engine's game position: "", the mover's file, its rank, or both.
std::string PgnDisambiguation(ChessEngine& engine, u32 side, u32 type, u32 piece, u32 x, u32 y);
