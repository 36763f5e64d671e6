// Leaf counts of the legal-move tree, for the perft tool, the tests and the benchmarks.
#pragma once

#include <vector>

#include "chess/engine.h"

struct PerftRootMove {
    ChessMove move;
    u8 promotion;  // 5, 4, 3, 2 for a promotion, else 0
    u64 nodes;
};

// Counts the leaves of the legal-move tree of `depth` plies below the position, working in the
// engine's ply blocks. With `bulk`, the last ply's legal moves are counted without being applied.
u64 Perft(ChessEngine& engine, const ChessPosition& position, u32 side, int depth, bool bulk = true);
// The same count per legal root move, in generation order (promotions queen, rook, bishop, knight).
std::vector<PerftRootMove> PerftDivide(ChessEngine& engine, const ChessPosition& position, u32 side,
                                       int depth);
