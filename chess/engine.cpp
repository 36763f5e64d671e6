/*
 * Builds the engine's single global object and lays out the game's starting position. The
 * constructor zeroes the whole object, resets each ply's and the game position's en-passant and
 * status fields, and fills the per-type value tables. SetInitialPosition places both sides' pieces
 * and marks each one on the board.
 */
#include "chess/engine.h"

#include <cstring>

ChessEngine g_chessEngine;

namespace {

void ResetPositionState(ChessPosition& p) {
    p.enPassantPawn = -1;
    p.enPassantSide = -1;
    p.status[0] = kStatusNormal;
    p.status[1] = kStatusNormal;
}

}  // namespace

ChessEngine::ChessEngine() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (PlyBlock& block : plies) ResetPositionState(block.position);
    ResetPositionState(gamePosition);
    depth = 3;
    weak[0] = weak[1] = 0;
    ClearExcludedMove();
    const f32 values[7] = {0.0f, 1.0f, 3.5f, 3.8f, 5.0f, 9.5f, 1000.0f};
    const f32 weights[7] = {0.0f, 0.0f, 1.0f, 1.5f, 4.0f, 2.0f, 0.0f};
    for (int t = 0; t < 7; ++t) {
        pieceValue[t] = values[t];
        proximityWeight[t] = weights[t];
        // Type 0 gets 0 so that its zero value is never a divisor. A pawn gets 0.01 / 1.0 = 0.01.
        smallMaterial[t] = t == 0 ? 0.0f : 0.01f / values[t];
    }
}

void ChessEngine::SetInitialPosition() {
    static constexpr u8 kBackRank[8] = {kRook, kKnight, kBishop, kQueen, kKing, kBishop, kKnight, kRook};
    ChessPosition& p = gamePosition;
    for (u32 side = 0; side < 2; ++side) {
        const u8 pawnRow = u8(PawnStartRow(side));
        const u8 backRow = u8(BackRow(side));
        for (u8 i = 0; i < 8; ++i) {
            // Entries 0..7 are the pawns in file order and 8..15 the back rank.
            p.pieces[side][i] = PieceEntry{kPawn, i, pawnRow, u8(pawnRow * 8 + i)};
            p.pieces[side][8 + i] = PieceEntry{kBackRank[i], i, backRow, u8(backRow * 8 + i)};
        }
    }
    std::memset(p.board, 0, sizeof(p.board));
    for (u32 side = 0; side < 2; ++side) {
        for (int i = 0; i < kPiecesPerSide; ++i) {
            // Board cells hold the piece index plus one, negated for side 1, so 0 means empty. For
            // example, side 1's piece 8 is stored as -9.
            p.board[p.pieces[side][i].square] = side == 0 ? i8(i + 1) : i8(-(i + 1));
        }
    }
    p.captured = 0;
    p.castlingRights = kCastleAll;
    ResetPositionState(p);
}
