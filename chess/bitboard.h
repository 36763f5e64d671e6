// Square-set attack tables and attack tests for the search, the move counter and perft.
// A bit's index is the square number y * 8 + x (bit 0 is a8, bit 63 is h1).
#pragma once

#include <bit>

#include "chess/position.h"

struct AttackTables {
    u64 knight[64];
    u64 king[64];
    u64 pawn[2][64];       // squares a pawn of that side on the square attacks
    u64 ray[8][64];        // empty-board ray from the square, per direction (kRayStep)
    u64 diagonal[64];      // union of the four diagonal rays
    u64 straight[64];      // union of the four straight rays
    i8 direction[64][64];  // the ray from the first square that holds the second, -1 when none does
    // The lines through a square without the square itself, for the slider attacks: the diagonal
    // (rays 0 and 3), the other diagonal (rays 1 and 2) and the file (rays 5 and 7).
    u64 line[3][64];
    // By file and by the occupancy of the six inner squares of a row, the squares a slider on that
    // file attacks along the row.
    u8 rowAttacks[8][64];
};

// The eight directions: 0..3 diagonal, 4..7 straight; those with (d & 2) == 0 run towards higher
// squares. Move generation and the evaluation walk them in orders of their own (lists of indices).
inline constexpr int kRayDx[8] = {1, -1, 1, -1, 1, 0, -1, 0};
inline constexpr int kRayDy[8] = {1, 1, -1, -1, 0, 1, 0, -1};
inline constexpr int kKnightDx[8] = {1, 1, -1, -1, 2, 2, -2, -2};
inline constexpr int kKnightDy[8] = {2, -2, 2, -2, 1, -1, 1, -1};

// The squares of one step of the side's pawns onto empty squares, of the second step from the start
// row, and of the captures towards the h-file and the a-file.
struct PawnSteps {
    u64 single, twice, right, left;
};

inline constexpr u64 kFileA = 0x0101010101010101ull;
inline constexpr u64 kFileH = kFileA << 7;
inline constexpr u64 RowBits(int row) {
    return 0xFFull << (8 * row);
}

inline PawnSteps PawnStepsOf(u64 pawns, u32 side, u64 empty, u64 enemy) {
    PawnSteps s;
    // The row a single step from the start row lands on.
    const u64 skipped = RowBits(PawnStartRow(side) + PawnDirection(side));
    if (side == 0) {
        s.single = (pawns >> 8) & empty;
        s.twice = ((s.single & skipped) >> 8) & empty;
        s.right = ((pawns & ~kFileH) >> 7) & enemy;
        s.left = ((pawns & ~kFileA) >> 9) & enemy;
    } else {
        s.single = (pawns << 8) & empty;
        s.twice = ((s.single & skipped) << 8) & empty;
        s.right = ((pawns & ~kFileH) << 9) & enemy;
        s.left = ((pawns & ~kFileA) << 7) & enemy;
    }
    return s;
}

constexpr AttackTables MakeAttackTables() {
    AttackTables t{};
    for (int sq = 0; sq < 64; ++sq) {
        int x = sq & 7, y = sq >> 3;
        auto on = [](int a, int b) { return a >= 0 && a < 8 && b >= 0 && b < 8; };
        for (int i = 0; i < 8; ++i) {
            if (on(x + kKnightDx[i], y + kKnightDy[i]))
                t.knight[sq] |= 1ull << ((y + kKnightDy[i]) * 8 + x + kKnightDx[i]);
        }
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx || dy) && on(x + dx, y + dy)) t.king[sq] |= 1ull << ((y + dy) * 8 + x + dx);
            }
        }
        for (int dx = -1; dx <= 1; dx += 2) {
            if (on(x + dx, y - 1)) t.pawn[0][sq] |= 1ull << ((y - 1) * 8 + x + dx);
            if (on(x + dx, y + 1)) t.pawn[1][sq] |= 1ull << ((y + 1) * 8 + x + dx);
        }
        for (int to = 0; to < 64; ++to) t.direction[sq][to] = -1;
        for (int d = 0; d < 8; ++d) {
            int tx = x + kRayDx[d], ty = y + kRayDy[d];
            while (on(tx, ty)) {
                t.ray[d][sq] |= 1ull << (ty * 8 + tx);
                t.direction[sq][ty * 8 + tx] = i8(d);
                tx += kRayDx[d];
                ty += kRayDy[d];
            }
            (d < 4 ? t.diagonal[sq] : t.straight[sq]) |= t.ray[d][sq];
        }
        t.line[0][sq] = t.ray[0][sq] | t.ray[3][sq];
        t.line[1][sq] = t.ray[1][sq] | t.ray[2][sq];
        t.line[2][sq] = t.ray[5][sq] | t.ray[7][sq];
    }
    for (int x = 0; x < 8; ++x) {
        for (int inner = 0; inner < 64; ++inner) {
            const int occupied = inner << 1;
            for (int dx = -1; dx <= 1; dx += 2) {
                for (int tx = x + dx; tx >= 0 && tx < 8; tx += dx) {
                    t.rowAttacks[x][inner] |= u8(1 << tx);
                    if (occupied & (1 << tx)) break;
                }
            }
        }
    }
    return t;
}

inline constexpr AttackTables kAttacks = MakeAttackTables();

inline u64 SquareBit(int square) {
    return 1ull << square;
}

// Population count without relying on the processor's instruction.
inline int CountBits(u64 b) {
    b = b - ((b >> 1) & 0x5555555555555555ull);
    b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((b * 0x0101010101010101ull) >> 56);
}

// The attacks along one line of a square that crosses every row at most once (a diagonal or the
// file): below the square by subtraction, above it by the same on the rows reversed.
inline u64 LineAttacks(int line, int square, u64 occupied) {
    const u64 mask = kAttacks.line[line][square];
    u64 forward = occupied & mask;
    u64 reverse = __builtin_bswap64(forward);
    forward -= SquareBit(square);
    reverse -= __builtin_bswap64(SquareBit(square));
    return (forward ^ __builtin_bswap64(reverse)) & mask;
}

inline u64 RowAttacks(int square, u64 occupied) {
    const int rowStart = square & 56;
    return u64(kAttacks.rowAttacks[square & 7][(occupied >> (rowStart + 1)) & 63]) << rowStart;
}

inline u64 BishopAttacks(int square, u64 occupied) {
    return LineAttacks(0, square, occupied) | LineAttacks(1, square, occupied);
}

inline u64 RookAttacks(int square, u64 occupied) {
    return LineAttacks(2, square, occupied) | RowAttacks(square, occupied);
}

// True when a piece of `by` among `attackers` (a subset of bits.side[by]) could capture on the
// square, with `occupied` as the blockers.
inline bool IsAttackedBits(const BoardBits& bits, int square, u32 by, u64 attackers, u64 occupied) {
    if (kAttacks.knight[square] & bits.type[kKnight] & attackers) return true;
    if (kAttacks.pawn[by ^ 1][square] & bits.type[kPawn] & attackers) return true;
    if (kAttacks.king[square] & bits.type[kKing] & attackers) return true;
    u64 diagonal = (bits.type[kBishop] | bits.type[kQueen]) & attackers;
    if ((kAttacks.diagonal[square] & diagonal) && (BishopAttacks(square, occupied) & diagonal)) return true;
    u64 straight = (bits.type[kRook] | bits.type[kQueen]) & attackers;
    return (kAttacks.straight[square] & straight) && (RookAttacks(square, occupied) & straight);
}

inline bool IsAttackedBits(const BoardBits& bits, int square, u32 by) {
    return IsAttackedBits(bits, square, by, bits.side[by], bits.side[0] | bits.side[1]);
}

// The squares strictly between two squares on one line; none when no line joins them.
inline u64 Between(int from, int to) {
    const int d = kAttacks.direction[from][to];
    return d < 0 ? 0 : kAttacks.ray[d][from] & ~kAttacks.ray[d][to] & ~SquareBit(to);
}

// What the side's legal moves must respect: the pieces that give check, the squares where a move of
// any other piece than the king must land (every square out of check; the checker or a square
// between it and the king in a single check; none in a double check) and the pieces pinned to the
// king, which may only move along the line from the king through them.
struct KingSafety {
    int king;  // the king's square, -1 when the side has none (then no move endangers it)
    u64 checkers;
    u64 evasions;
    u64 pinned;

    // The squares a move of the side's piece on the square may land on, the king's apart.
    u64 Allowed(int square) const {
        if (!(pinned & SquareBit(square))) return evasions;
        return evasions & kAttacks.ray[kAttacks.direction[king][square]][king];
    }
};

inline KingSafety KingSafetyOf(const BoardBits& bits, u32 side) {
    KingSafety s{-1, 0, ~0ull, 0};
    const u64 king = bits.type[kKing] & bits.side[side];
    if (!king) return s;
    const int k = s.king = std::countr_zero(king);
    const u64 enemy = bits.side[side ^ 1];
    const u64 occupied = bits.side[0] | bits.side[1];
    s.checkers = ((kAttacks.knight[k] & bits.type[kKnight]) | (kAttacks.pawn[side][k] & bits.type[kPawn]) |
                  (kAttacks.king[k] & bits.type[kKing])) &
                 enemy;
    // A slider on one of the king's lines checks with nothing between, and pins a lone own piece.
    const u64 snipers = ((kAttacks.diagonal[k] & (bits.type[kBishop] | bits.type[kQueen])) |
                         (kAttacks.straight[k] & (bits.type[kRook] | bits.type[kQueen]))) &
                        enemy;
    for (u64 rest = snipers; rest; rest &= rest - 1) {
        const int sniper = std::countr_zero(rest);
        const u64 between = Between(k, sniper) & occupied;
        if (!between) {
            s.checkers |= SquareBit(sniper);
        } else if (!(between & (between - 1))) {
            s.pinned |= between & bits.side[side];
        }
    }
    if (s.checkers) {
        const bool single = !(s.checkers & (s.checkers - 1));
        s.evasions = single ? s.checkers | Between(k, std::countr_zero(s.checkers)) : 0;
    }
    return s;
}

// The moves that take the king off its square or empty two squares of one row (en passant): whether
// the other side could then capture the king, told without applying the move.
[[gnu::noinline]] inline bool KeepsKingSafeByAttacks(const ChessPosition& p, const BoardBits& bits, u32 side,
                                                     const ChessMove& m, int king) {
    const PieceEntry& e = p.pieces[side][m.piece];
    const u64 from = SquareBit(e.square), to = SquareBit(m.square);
    const u64 occupied = bits.side[0] | bits.side[1];
    const u64 enemy = bits.side[side ^ 1];
    if (e.type == kKing) {
        if (e.x == m.x + 2 || m.x == e.x + 2) return true;  // castling is generated only when safe
        return !IsAttackedBits(bits, m.square, side ^ 1, enemy & ~to, occupied & ~from);
    }
    const u64 passed = SquareBit(m.square - 8 * PawnDirection(side));
    return !IsAttackedBits(bits, king, side ^ 1, enemy & ~passed, (occupied & ~from & ~passed) | to);
}

// Whether a generated move of the side leaves its king safe, told without applying the move.
[[gnu::always_inline]] inline bool KeepsKingSafe(const ChessPosition& p, const BoardBits& bits,
                                                 const KingSafety& safety, u32 side, const ChessMove& m) {
    if (safety.king < 0) return true;
    const PieceEntry& e = p.pieces[side][m.piece];
    const u64 to = SquareBit(m.square);
    const bool enPassant = e.type == kPawn && e.x != m.x && !((bits.side[0] | bits.side[1]) & to);
    if (e.type == kKing || enPassant) return KeepsKingSafeByAttacks(p, bits, side, m, safety.king);
    return (safety.Allowed(e.square) & to) != 0;
}
