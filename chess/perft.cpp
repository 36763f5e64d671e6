/*
 * Counts the leaves of the legal-move tree depth-first, using the engine's ply blocks as a stack.
 * Block n holds the position, square sets and move list n plies below the root, and each child is
 * a copy of its parent with one move applied. Perft and PerftDivide fill block 0 through SetRoot
 * before recursing through PerftNode. A move that promotes becomes one child per kPromotionTypes
 * entry.
 */
#include "chess/perft.h"

#include "chess/bitboard.h"

namespace {

// The order in which a promotion's children are searched and reported by PerftDivide;
// PerftRootMove.promotion takes these values.
constexpr u8 kPromotionTypes[4] = {kQueen, kRook, kBishop, kKnight};

// Leaves below the side's legal move list: a promotion counts once per promotion type.
u64 LeafCount(const PlyBlock& node, u32 side) {
    const MoveList& list = node.moves;
    u64 nodes = u64(list.count);
    // The row one pawn step short of promotion: for White 0 - (-1) = 1. With no pawn of the side
    // there, no listed move can promote, so the scan is skipped.
    const u64 promoting = RowBits(PromotionRow(side) - PawnDirection(side));
    if (!(node.bits.type[kPawn] & node.bits.side[side] & promoting)) return nodes;
    for (i32 i = 0; i < list.count; ++i) {
        const ChessMove& m = list.moves[i];
        // A promotion is listed once but stands for four leaves, so three more are added. Example:
        // three moves, one of them promoting, count 3 + 3 = 6.
        if (m.type == kPawn && m.y == PromotionRow(side)) nodes += 3;
    }
    return nodes;
}

u64 PerftNode(ChessEngine& engine, int ply, int depth, u32 side, bool bulk) {
    if (depth == 0) return 1;
    PlyBlock& node = engine.plies[ply];
    node.moves.count = 0;
    engine.GenerateLegalMoves(node.position, node.bits, side, node.moves);
    if (bulk && depth == 1) return LeafCount(node, side);
    u64 nodes = 0;
    // The recursive call writes only the child's move list and deeper blocks. So the child's
    // position survives from one promotion type to the next, and m, a reference into this block's
    // list, stays valid.
    PlyBlock& child = engine.plies[ply + 1];
    for (i32 i = 0; i < node.moves.count; ++i) {
        const ChessMove& m = node.moves.moves[i];
        child.position = node.position;
        child.bits = node.bits;
        if (!ApplyMoveWithBits(child.position, child.bits, side, m.piece, m.x, m.y)) {
            nodes += PerftNode(engine, ply + 1, depth - 1, side ^ 1, bulk);
            continue;
        }
        for (u8 type : kPromotionTypes) {
            SetPieceType(child.position, child.bits, side, m.piece, type);
            nodes += PerftNode(engine, ply + 1, depth - 1, side ^ 1, bulk);
        }
    }
    return nodes;
}

void SetRoot(ChessEngine& engine, const ChessPosition& position) {
    engine.plies[0].position = position;
    ComputeBoardBits(position, engine.plies[0].bits);
}

}  // namespace

u64 Perft(ChessEngine& engine, const ChessPosition& position, u32 side, int depth, bool bulk) {
    SetRoot(engine, position);
    return PerftNode(engine, 0, depth, side, bulk);
}

std::vector<PerftRootMove> PerftDivide(ChessEngine& engine, const ChessPosition& position, u32 side,
                                       int depth) {
    std::vector<PerftRootMove> result;
    if (depth < 1) return result;
    SetRoot(engine, position);
    PlyBlock& root = engine.plies[0];
    root.moves.count = 0;
    engine.GenerateLegalMoves(root.position, root.bits, side, root.moves);
    PlyBlock& child = engine.plies[1];
    for (i32 i = 0; i < root.moves.count; ++i) {
        const ChessMove m = root.moves.moves[i];
        child.position = root.position;
        child.bits = root.bits;
        if (!ApplyMoveWithBits(child.position, child.bits, side, m.piece, m.x, m.y)) {
            result.push_back(PerftRootMove{m, 0, PerftNode(engine, 1, depth - 1, side ^ 1, true)});
            continue;
        }
        for (u8 type : kPromotionTypes) {
            SetPieceType(child.position, child.bits, side, m.piece, type);
            result.push_back(PerftRootMove{m, type, PerftNode(engine, 1, depth - 1, side ^ 1, true)});
        }
    }
    return result;
}
