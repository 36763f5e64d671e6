/*
 * Applies moves to a ChessPosition, keeping its board array, piece entries, castling rights, en
 * passant state and statuses consistent. One template, Apply, serves both ChessPosition::ApplyMove
 * and ApplyMoveWithBits. Its flag decides at compile time whether the BoardBits square sets are
 * updated as well. Castling rights are masked through a table built at compile time from
 * RightsKeptAt, once for the square left and once for the square entered.
 */
#include "chess/position.h"

#include "chess/bitboard.h"

namespace {

// Rights kept when a move leaves or enters the square: a king's or rook's start square loses its
// rights whichever piece moves from or onto it.
constexpr u8 RightsKeptAt(int square) {
    switch (square) {
        case kSquareA1:
            return kCastleAll & ~kCastleWhiteQueenside;
        case kSquareH1:
            return kCastleAll & ~kCastleWhiteKingside;
        case kSquareE1:
            return kCastleAll & ~(kCastleWhiteKingside | kCastleWhiteQueenside);
        case kSquareA8:
            return kCastleAll & ~kCastleBlackQueenside;
        case kSquareH8:
            return kCastleAll & ~kCastleBlackKingside;
        case kSquareE8:
            return kCastleAll & ~(kCastleBlackKingside | kCastleBlackQueenside);
        default:
            return kCastleAll;
    }
}

struct RightsTable {
    u8 kept[64];
};

constexpr RightsTable MakeRightsTable() {
    RightsTable t{};
    for (int sq = 0; sq < 64; ++sq) t.kept[sq] = RightsKeptAt(sq);
    return t;
}

constexpr RightsTable kRights = MakeRightsTable();

inline i8 ValueOf(u32 side, u32 piece) {
    // White's piece 3 is stored as 4 and Black's as -4; PieceOfValue reverses this.
    return side == 0 ? i8(piece + 1) : i8(-i8(piece + 1));
}

template <bool kWithBits>
inline void RemoveEntry(ChessPosition& p, BoardBits* bits, u32 side, int index) {
    PieceEntry& victim = p.pieces[side][index];
    if constexpr (kWithBits) {
        // The square and type are read before the entry is overwritten with the removed markers,
        // which would lose them.
        u64 b = SquareBit(victim.square);
        bits->side[side] &= ~b;
        bits->type[victim.type] &= ~b;
    }
    victim = PieceEntry{0, 255, 255, 255};
}

template <bool kWithBits>
u8 Apply(ChessPosition& p, BoardBits* bits, u32 side, u32 piece, i32 x, i32 y) {
    PieceEntry& e = p.pieces[side][piece];
    const u32 other = side ^ 1;
    const int from = e.square;
    u8 promotion = 0;

    p.captured = 0;
    p.board[from] = 0;
    if constexpr (kWithBits) {
        bits->side[side] &= ~SquareBit(from);
        bits->type[e.type] &= ~SquareBit(from);
    }
    p.castlingRights &= kRights.kept[from];
    // Removal returns before the en passant state is reset, so it leaves enPassantPawn and
    // enPassantSide as they were and reports no capture.
    if (x < 0) {
        e = PieceEntry{0, 255, 255, 255};
        return 0;
    }
    p.enPassantPawn = -1;
    p.enPassantSide = -1;
    const int to = y * 8 + x;

    if (e.type == kPawn) {
        promotion = y == PromotionRow(side);
        int dy = int(e.y) - y;
        if (dy == 2 || dy == -2) {
            p.enPassantPawn = i32(piece);
            p.enPassantSide = i8(side);
        } else if (e.x != x && p.board[to] == 0) {
            // Diagonal step onto an empty square: en passant takes the pawn beside the mover.
            int passed = to + (side == 0 ? 8 : -8);
            // Example: White's pawn from (4, 3) to (3, 2) gives to = 19 and passed = 27, that is
            // (3, 3). An own piece or a non-pawn there is left in place.
            int v = p.board[passed];
            if (IsEnemyValue(v, side) && p.pieces[other][PieceOfValue(v)].type == kPawn) {
                p.captured = 1;
                RemoveEntry<kWithBits>(p, bits, other, PieceOfValue(v));
                p.board[passed] = 0;
            }
        }
    }

    // This is read after the en passant step. In en passant `to` was empty, so no second capture
    // is counted.
    int target = p.board[to];
    if (IsEnemyValue(target, side)) {
        p.captured = 1;
        RemoveEntry<kWithBits>(p, bits, other, PieceOfValue(target));
    }

    if (e.type == kKing && (int(e.x) - x == 2 || int(e.x) - x == -2)) {
        // Castling: the rook is the mover's own piece on the corner, never the other side's.
        int rookFrom = y * 8 + (x > e.x ? 7 : 0);
        int rookX = x > e.x ? x - 1 : x + 1;
        // Example: White's king from e1 (4, 7) to g1 (6, 7) moves the piece on 63 to x 5. Going to
        // c1, it moves the piece on 56 to x 3. The rook stays on its row, so only x and square
        // change.
        int v = p.board[rookFrom];
        if (IsOwnValue(v, side)) {
            PieceEntry& rook = p.pieces[side][PieceOfValue(v)];
            int rookTo = y * 8 + rookX;
            p.board[rookFrom] = 0;
            rook.x = u8(rookX);
            rook.square = u8(rookTo);
            p.board[rookTo] = i8(v);
            if constexpr (kWithBits) {
                u64 move = SquareBit(rookFrom) | SquareBit(rookTo);
                bits->side[side] ^= move;
                bits->type[rook.type] ^= move;
            }
        }
        p.status[side] = kStatusCastled;
    }

    // Masking by the target square as well drops a right when its rook is captured on its corner.
    p.castlingRights &= kRights.kept[to];
    e.x = u8(x);
    e.y = u8(y);
    e.square = u8(to);
    p.board[to] = ValueOf(side, piece);
    if constexpr (kWithBits) {
        bits->side[side] |= SquareBit(to);
        // The type set receives the mover's type before any promotion; SetPieceType later moves
        // this bit to the new type's set.
        bits->type[e.type] |= SquareBit(to);
    }
    return promotion;
}

}  // namespace

u8 ChessPosition::ApplyMove(u32 side, u32 piece, i32 x, i32 y) {
    return Apply<false>(*this, nullptr, side, piece, x, y);
}

u8 ApplyMoveWithBits(ChessPosition& position, BoardBits& bits, u32 side, u32 piece, i32 x, i32 y) {
    return Apply<true>(position, &bits, side, piece, x, y);
}

void SetPieceType(ChessPosition& position, BoardBits& bits, u32 side, u32 piece, u8 type) {
    PieceEntry& e = position.pieces[side][piece];
    u64 b = SquareBit(e.square);
    // This relies on the piece being live and on bits agreeing with the entry. Repeated calls, as
    // in perft's promotion loop, each move the bit from whatever type is current.
    bits.type[e.type] &= ~b;
    bits.type[type] |= b;
    e.type = type;
}

void ComputeBoardBits(const ChessPosition& position, BoardBits& bits) {
    bits = BoardBits{};
    for (u32 side = 0; side < 2; ++side) {
        for (const PieceEntry& e : position.pieces[side]) {
            // Removed entries have type kNoPiece, so they add nothing to either set.
            if (e.type == kNoPiece) continue;
            bits.side[side] |= SquareBit(e.square);
            bits.type[e.type] |= SquareBit(e.square);
        }
    }
}

bool ChessPosition::HasEnemyAt(u32 x, u32 y, u32 side) const {
    return IsEnemyValue(board[y * 8 + x], side);
}

i32 ChessPosition::PieceIndexAt(u32 x, u32 y) const {
    int v = board[y * 8 + x];
    return v == 0 ? -1 : PieceOfValue(v);
}

i32 ChessPosition::OwnPieceIndexAt(u32 x, u32 y, u32 side) const {
    int v = board[y * 8 + x];
    return IsOwnValue(v, side) ? PieceOfValue(v) : -1;
}

i32 ChessPosition::KingIndex(u32 side) const {
    for (int i = 0; i < 16; ++i) {
        if (pieces[side][i].type == kKing) return i;
    }
    return -1;
}
