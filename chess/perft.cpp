#include "chess/perft.h"

#include <cstdlib>

#include "chess/bitboard.h"

namespace {

constexpr u8 kPromotionTypes[4] = {kQueen, kRook, kBishop, kKnight};

bool KingAttacked(const PlyBlock& block, u32 side) {
    int king = block.position.KingIndex(side);
    return king >= 0 && IsAttackedBits(block.bits, block.position.pieces[side][king].square, side ^ 1);
}

// Legality of a generated move without applying it: only a move that could uncover or leave the
// king under attack needs the attack test on the changed occupancy.
bool IsLegal(const PlyBlock& node, u32 side, const ChessMove& m, int kingSquare, bool inCheck) {
    const ChessPosition& p = node.position;
    const BoardBits& b = node.bits;
    const u32 other = side ^ 1;
    const PieceEntry& e = p.pieces[side][m.piece];
    const u64 fromBit = SquareBit(e.square);
    const u64 toBit = SquareBit(m.square);
    const u64 occupied = b.side[0] | b.side[1];
    if (e.type == kKing) {
        if (e.x - m.x == 2 || m.x - e.x == 2) return true;  // castling is generated only when safe
        return !IsAttackedBits(b, m.square, other, b.side[other] & ~toBit, (occupied & ~fromBit) | toBit);
    }
    const bool enPassant = e.type == kPawn && e.x != m.x && p.board[m.square] == 0;
    if (!inCheck && !enPassant &&
        !((kAttacks.diagonal[kingSquare] | kAttacks.straight[kingSquare]) & fromBit)) {
        return true;
    }
    const u64 capturedBit = enPassant ? SquareBit(m.square + (side == 0 ? 8 : -8)) : toBit;
    return !IsAttackedBits(b, kingSquare, other, b.side[other] & ~capturedBit,
                           (occupied & ~fromBit & ~capturedBit) | toBit);
}

u64 PerftNode(ChessEngine& engine, int ply, int depth, u32 side, bool bulk) {
    if (depth == 0) return 1;
    PlyBlock& node = engine.plies[ply];
    node.moves.count = 0;
    engine.GenerateMoves(node.position, side, node.moves);
    u64 nodes = 0;
    if (bulk && depth == 1) {
        int king = node.position.KingIndex(side);
        if (king < 0) return 0;
        int kingSquare = node.position.pieces[side][king].square;
        bool inCheck = IsAttackedBits(node.bits, kingSquare, side ^ 1);
        for (i32 i = 0; i < node.moves.count; ++i) {
            const ChessMove& m = node.moves.moves[i];
            if (!IsLegal(node, side, m, kingSquare, inCheck)) continue;
            bool promotes = m.type == kPawn && (m.y == 0 || m.y == 7);
            nodes += promotes ? 4 : 1;
        }
        return nodes;
    }
    PlyBlock& child = engine.plies[ply + 1];
    for (i32 i = 0; i < node.moves.count; ++i) {
        const ChessMove& m = node.moves.moves[i];
        child.position = node.position;
        child.bits = node.bits;
        u8 promotes = ApplyMoveWithBits(child.position, child.bits, side, m.piece, m.x, m.y);
        if (KingAttacked(child, side)) continue;
        if (!promotes) {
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
    engine.GenerateMoves(root.position, side, root.moves);
    PlyBlock& child = engine.plies[1];
    for (i32 i = 0; i < root.moves.count; ++i) {
        const ChessMove m = root.moves.moves[i];
        child.position = root.position;
        child.bits = root.bits;
        u8 promotes = ApplyMoveWithBits(child.position, child.bits, side, m.piece, m.x, m.y);
        if (KingAttacked(child, side)) continue;
        if (!promotes) {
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
