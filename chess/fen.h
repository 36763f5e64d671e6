// Forsyth-Edwards notation and coordinate move text, for the developer tools and the tests only:
// the game itself never reads either.
#pragma once

#include <string>
#include <string_view>

#include "chess/engine.h"

// Lays the position described by `fen` on `position` and sets the side to move. Pieces get the
// indices of the starting position where they can (pawns by file, rooks and knights by wing,
// bishops by square colour); promoted extra pieces take the free pawn indices, as a promotion would.
// The castling field sets the castling rights, the en-passant field names the pawn that has just
// stepped two squares. On failure returns false with a one-line reason in `error`.
bool LoadFen(std::string_view fen, ChessPosition& position, u32& side, std::string& error);

// "e2e4", "e1g1", "e7e8q": the moving piece's square before the move, its target and the
// promotion letter when `promotion` is 5, 4, 3 or 2.
std::string MoveText(const ChessPosition& position, const ChessMove& move, u8 promotion);
std::string SquareName(int square);
