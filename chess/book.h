// The opening book: recorded opening lines that the computer follows for its first moves.
#pragma once

#include "chess/engine.h"

struct BookHalfMove {
    u8 piece;  // index 0..15 in the mover's list
    u8 type;   // the piece's type after the move
    u8 x;
    u8 y;
};

inline constexpr int kBookLineMoves = 16;

// One line of "data/db/chess.db" after unpacking.
struct BookLine {
    u8 startFlag;  // 0 when the line may open a game
    u8 matchFlag;  // run time: 1 while the line agrees with the game so far
    BookHalfMove moves[kBookLineMoves];
};
static_assert(sizeof(BookLine) == 66);

// The file: a 16-byte header that is not read, then u32 line count, packed size and unpacked size,
// then the raw DEFLATE stream of the lines.
inline constexpr u32 kBookHeaderSize = 28;

struct OpeningBook {
    u32 lineCount;
    BookLine* lines;  // malloc'd
    u32 matchDepth;   // the ply at which the match flags were last brought up to date
};

extern OpeningBook g_openingBook;
extern ChessMove g_bookMove;

// Reads the book; any fault in the file leaves the book empty.
void LoadOpeningBook(const char* path);
void FreeOpeningBook();
void ResetBookMatches();
// True when the book has a move for `side` at the current ply of the game record; it is then in
// g_bookMove. A move that is not legal in the game position gives none.
bool PickBookMove(u32 side);
