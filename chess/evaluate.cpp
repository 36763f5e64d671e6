// Static evaluation in pawn units, summed in single precision in a fixed order: the search's choice
// between close moves depends on every rounding, so the order of the terms is part of the result.
// The per-square tables hold each term exactly as the plain sums compute it.
#include <bit>
#include <cmath>
#include <cstring>

#include "chess/bitboard.h"
#include "chess/engine.h"

namespace {

constexpr bool OnBoard(int x, int y) {
    return u32(x) < 8 && u32(y) < 8;
}

constexpr f32 kQueenRow[8] = {0.03f, 0.02f, 0.01f, 0.005f, 0.005f, 0.01f, 0.02f, 0.03f};

constexpr u8 kKingCentre[64] = {
    3, 0,  0,  5,  5,  0,  0,  3,  //
    0, 7,  10, 20, 20, 10, 7,  0,  //
    0, 10, 15, 30, 30, 15, 10, 0,  //
    0, 20, 30, 50, 50, 30, 20, 0,  //
    0, 20, 30, 50, 50, 30, 20, 0,  //
    0, 10, 15, 30, 30, 15, 10, 0,  //
    0, 7,  10, 20, 20, 10, 7,  0,  //
    3, 0,  0,  5,  5,  0,  0,  3,  //
};

// The lines of the evaluation as directions of kRayDx/kRayDy: the diagonals (+1, +1), (-1, -1),
// (+1, -1), (-1, +1), then the straight lines (+1, 0), (-1, 0), (0, -1), (0, +1).
constexpr int kLineOrder[8] = {0, 3, 2, 1, 4, 6, 7, 5};
// Reach a bishop needs per diagonal to count it open: forward diagonals 3, backward ones 2.
constexpr int kBishopOpen[2][4] = {{2, 3, 3, 2}, {3, 2, 2, 3}};

struct EvalTables {
    f32 pawn[2][8][8];         // by side, own pawns behind (1 right, 2 left, 4 straight), row
    u64 pawnBehind[2][64][3];  // the squares behind a pawn: right, left, straight (0 off the board)
    f32 knight[2][64];
    i8 line[8][64][3];  // the first three squares along each line, -1 off the board
    f32 openLines[5];   // 0.03 per open line
    f32 queen[5][8];    // by open diagonals and row
    u64 kingZone[64];   // the eight squares around
    u8 offBoard[64];    // squares of the king's nine that are off the board
    f32 shelter[11];
    f32 centre[64];
    u64 zone[7][64];  // by type: the squares whose occupancy a slider's term reads
    // Per square and line, for the open-line tests: the squares before the one the reach must
    // get to (all empty) and that square (not holding an own piece). A line whose far square is off
    // the board is never open: its near squares are the whole board, the piece's own included.
    u64 bishopNear[2][64][4], bishopFar[2][64][4];
    u64 straightNear[64][4], straightFar[64][4];
    u64 diagonalNear[64][4], diagonalFar[64][4];
};

constexpr EvalTables MakeEvalTables() {
    EvalTables t{};
    for (int side = 0; side < 2; ++side) {
        for (int mask = 0; mask < 8; ++mask) {
            for (int y = 0; y < 8; ++y) {
                f32 term = 0.0f;
                if (mask & 1) term += 0.01f;
                if (mask & 2) term += 0.01f;
                if (mask & 4) term -= 0.05f;
                f32 progress = side == 1 ? f32(y) * 0.125f : 1.0f - f32(y) * 0.125f;
                term += progress * progress * 0.00005f;
                t.pawn[side][mask][y] = term;
            }
        }
        for (int sq = 0; sq < 64; ++sq) {
            int x = sq & 7, y = sq >> 3, behind = y + (side == 0 ? 1 : -1);
            const int dx[3] = {1, -1, 0};
            for (int i = 0; i < 3; ++i) {
                if (OnBoard(x + dx[i], behind))
                    t.pawnBehind[side][sq][i] = u64(1) << (behind * 8 + x + dx[i]);
            }
            f32 term = 0.0f;
            if ((x - 4 < 2 && 4 - x < 2) && (y - 4 < 2 && 4 - y < 2)) term = 0.05f;
            if (sq == (side == 0 ? 57 : 1)) term += 0.1f;
            if (sq == (side == 0 ? 62 : 6)) term += 0.1f;
            t.knight[side][sq] = term;
        }
    }
    for (int sq = 0; sq < 64; ++sq) {
        int x = sq & 7, y = sq >> 3;
        for (int d = 0; d < 8; ++d) {
            for (int k = 0; k < 3; ++k) {
                int tx = x + kRayDx[kLineOrder[d]] * (k + 1), ty = y + kRayDy[kLineOrder[d]] * (k + 1);
                t.line[d][sq][k] = OnBoard(tx, ty) ? i8(ty * 8 + tx) : i8(-1);
            }
        }
        int off = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (!OnBoard(x + dx, y + dy)) {
                    ++off;
                } else if (dx || dy) {
                    t.kingZone[sq] |= u64(1) << ((y + dy) * 8 + x + dx);
                }
            }
        }
        t.offBoard[sq] = u8(off);
        auto lineMasks = [&](int d, int need, u64& near, u64& far) {
            near = far = 0;
            for (int k = 0; k < need; ++k) {
                if (t.line[d][sq][k] < 0) {
                    near = ~0ull;
                    far = 0;
                    return;
                }
                (k + 1 < need ? near : far) |= u64(1) << t.line[d][sq][k];
            }
        };
        for (int d = 0; d < 4; ++d) {
            for (int side = 0; side < 2; ++side) {
                lineMasks(d, kBishopOpen[side][d], t.bishopNear[side][sq][d], t.bishopFar[side][sq][d]);
            }
            lineMasks(d, 2, t.diagonalNear[sq][d], t.diagonalFar[sq][d]);
            lineMasks(d + 4, 2, t.straightNear[sq][d], t.straightFar[sq][d]);
        }
        for (int d = 0; d < 8; ++d) {
            for (int k = 0; k < 3; ++k) {
                if (t.line[d][sq][k] < 0) continue;
                u64 bit = u64(1) << t.line[d][sq][k];
                if (d < 4) t.zone[kBishop][sq] |= bit;
                if (d >= 4 && k < 2) t.zone[kRook][sq] |= bit;
                if (d < 4 && k < 2) t.zone[kQueen][sq] |= bit;
            }
        }
        t.centre[sq] = f32(kKingCentre[sq]) * 0.002f;
    }
    for (int n = 0; n < 5; ++n) {
        t.openLines[n] = 0.03f * f32(n);
        for (int y = 0; y < 8; ++y) t.queen[n][y] = 0.02f * f32(n) + kQueenRow[y];
    }
    for (int n = 0; n < 11; ++n) t.shelter[n] = f32(n) * 0.1f * 0.1f;
    return t;
}

constexpr EvalTables kEval = MakeEvalTables();

// The least and the greatest value of a piece's own term, by type, over every square and
// surrounding; the king's without its centre term, which only a weak side's king has.
struct TermRanges {
    f32 low[7];
    f32 high[7];
    f32 centreHigh;
};

constexpr TermRanges MakeTermRanges() {
    TermRanges r{};
    auto take = [&r](int type, f32 value) {
        r.low[type] = value < r.low[type] ? value : r.low[type];
        r.high[type] = value > r.high[type] ? value : r.high[type];
    };
    for (int side = 0; side < 2; ++side) {
        for (int mask = 0; mask < 8; ++mask) {
            for (int y = 0; y < 8; ++y) take(kPawn, kEval.pawn[side][mask][y]);
        }
        for (int sq = 0; sq < 64; ++sq) take(kKnight, kEval.knight[side][sq]);
    }
    for (int n = 0; n < 5; ++n) {
        take(kBishop, kEval.openLines[n]);
        take(kRook, kEval.openLines[n]);
        for (int y = 0; y < 8; ++y) take(kQueen, kEval.queen[n][y]);
    }
    for (int n = 0; n < 11; ++n) take(kKing, kEval.shelter[n]);
    for (int sq = 0; sq < 64; ++sq) {
        r.centreHigh = kEval.centre[sq] > r.centreHigh ? kEval.centre[sq] : r.centreHigh;
    }
    return r;
}

constexpr TermRanges kTermRange = MakeTermRanges();

// Distances from the other king: nearer than the first the proximity term is 0; the second is
// beyond the board's diagonal.
constexpr f32 kScoredDistance = 2.0f;
constexpr f32 kFarDistance = 10.0f;
// The most moves a piece of each type can have: a pawn's two steps and two captures, a king's eight
// steps and two castlings.
constexpr int kMostMoves[7] = {0, 4, 8, 13, 14, 27, 10};
// Far above what the roundings of the evaluation's sums (some fifty single-precision additions of
// values below 2048) and of the bound's own can reach, and far below the bound's slack.
constexpr f32 kRoundingMargin = 1.0f / 16.0f;

// The per-piece terms, inlined into the side's sum and also offered one by one.
inline f32 PawnTerm(const BoardBits& bits, u32 side, const PieceEntry& e) {
    const u64 ownPawns = bits.type[kPawn] & bits.side[side];
    const u64* behind = kEval.pawnBehind[side][e.square];
    int mask =
        (ownPawns & behind[0] ? 1 : 0) | (ownPawns & behind[1] ? 2 : 0) | (ownPawns & behind[2] ? 4 : 0);
    return kEval.pawn[side][mask][e.y];
}

// Lines whose reach gets to their far square: the near squares empty, the far one on the board
// and not holding an own piece.
inline int OpenLines(u64 occupied, u64 own, const u64* near, const u64* far) {
    // The four lines side by side, as the compiler's vector type (two SSE2 registers).
    using Lines = u64 __attribute__((vector_size(32)));
    Lines nearLines, farLines;
    std::memcpy(&nearLines, near, sizeof(Lines));
    std::memcpy(&farLines, far, sizeof(Lines));
    const Lines open = ((occupied & nearLines) | (own & farLines)) == 0;
    return -int(open[0] + open[1] + open[2] + open[3]);
}

inline f32 BishopTerm(const BoardBits& bits, u32 side, int square) {
    const u64 own = bits.side[side];
    return kEval.openLines[OpenLines(own | bits.side[side ^ 1], own, kEval.bishopNear[side][square],
                                     kEval.bishopFar[side][square])];
}

inline f32 RookTerm(const BoardBits& bits, u32 side, int square) {
    const u64 own = bits.side[side];
    return kEval.openLines[OpenLines(own | bits.side[side ^ 1], own, kEval.straightNear[square],
                                     kEval.straightFar[square])];
}

inline f32 QueenTerm(const BoardBits& bits, u32 side, const PieceEntry& e) {
    const u64 own = bits.side[side];
    int open =
        OpenLines(own | bits.side[side ^ 1], own, kEval.diagonalNear[e.square], kEval.diagonalFar[e.square]);
    return kEval.queen[open][e.y];
}

inline f32 KingTerm(const BoardBits& bits, u32 side, int square, u64 targets, bool weak) {
    // Off-board squares count; on the board, own pieces on squares the side's moves do not reach.
    int shelter = kEval.offBoard[square] + CountBits(kEval.kingZone[square] & bits.side[side] & ~targets);
    if (!(targets & SquareBit(square))) shelter += 2;
    f32 term = kEval.shelter[shelter];
    if (weak) term += kEval.centre[square];
    return term;
}

// A piece's own term by its type; 0 for an entry that has left the board.
[[gnu::always_inline]] inline f32 PieceTerm(const BoardBits& bits, u32 side, const PieceEntry& e, u64 targets,
                                            bool weak) {
    switch (e.type) {
        case kNoPiece:
            return 0.0f;
        case kPawn:
            return PawnTerm(bits, side, e);
        case kKnight:
            return kEval.knight[side][e.square];
        case kBishop:
            return BishopTerm(bits, side, e.square);
        case kRook:
            return RookTerm(bits, side, e.square);
        case kQueen:
            return QueenTerm(bits, side, e);
        default:
            return KingTerm(bits, side, e.square, targets, weak);
    }
}

}  // namespace

f32 EvaluatePawn(const ChessPosition& p, const BoardBits& bits, u32 side, u32 piece) {
    return PawnTerm(bits, side, p.pieces[side][piece]);
}

f32 EvaluateKnight(const ChessPosition& p, u32 side, u32 piece) {
    return kEval.knight[side][p.pieces[side][piece].square];
}

f32 EvaluateBishop(const ChessPosition& p, u32 side, u32 piece) {
    BoardBits bits;
    ComputeBoardBits(p, bits);
    return BishopTerm(bits, side, p.pieces[side][piece].square);
}

f32 EvaluateRook(const ChessPosition& p, u32 side, u32 piece) {
    BoardBits bits;
    ComputeBoardBits(p, bits);
    return RookTerm(bits, side, p.pieces[side][piece].square);
}

f32 EvaluateQueen(const ChessPosition& p, u32 side, u32 piece) {
    BoardBits bits;
    ComputeBoardBits(p, bits);
    return QueenTerm(bits, side, p.pieces[side][piece]);
}

f32 ChessEngine::EvaluateKing(const ChessPosition& p, const BoardBits& bits, u32 side, u32 piece) const {
    return KingTerm(bits, side, p.pieces[side][piece].square, latestSummary[side].targets, weak[side] != 0);
}

f32 ChessEngine::KingProximity(const ChessPosition& p, u32 side, u32 piece,
                               const PieceEntry& enemyKing) const {
    if (!weak[side ^ 1]) return 0.0f;
    const PieceEntry& e = p.pieces[side][piece];
    int dx = int(e.x) - int(enemyKing.x), dy = int(e.y) - int(enemyKing.y);
    f32 distance = std::sqrt(f32(dx * dx + dy * dy));
    if (distance < 2.0f) return 0.0f;
    return (8.0f - distance) * proximityWeight[e.type] * 0.0075f;
}

namespace {

inline const PieceEntry& EnemyKing(const ChessPosition& p, u32 side) {
    const PieceEntry* king = &p.pieces[side ^ 1][kKingSlot];
    if (king->type == kKing) return *king;
    for (const PieceEntry& e : p.pieces[side ^ 1]) {
        if (e.type == kKing) return e;
    }
    static const PieceEntry kNoKing = {kKing, 0, 0, 0};
    return kNoKing;
}

}  // namespace

namespace {

// Marks term `term` in the table entries of the squares.
inline void MarkSquares(u32 (&table)[64], u64 squares, int term) {
    for (; squares; squares &= squares - 1) table[std::countr_zero(squares)] |= 1u << term;
}

}  // namespace

void ChessEngine::CollectSideTerms(const ChessPosition& p, const BoardBits& bits, u32 side, u64 targets,
                                   SideTerms& t) const {
    const PieceEntry& enemyKing = EnemyKing(p, side);
    const bool proximity = weak[side ^ 1] != 0;
    std::memset(t.dependents, 0, sizeof(t.dependents));
    std::memset(t.readers, 0, sizeof(t.readers));
    // Material first, then the pieces' terms in index order: the float sums keep that order.
    f32 material = 0.0f;
    f32 small = 0.0f;
    int n = 0;
    for (u32 piece = 0; piece < 16; ++piece) {
        const PieceEntry& e = p.pieces[side][piece];
        if (e.type == kNoPiece) continue;
        material += pieceValue[e.type];
        small += smallMaterial[e.type];
        const u64 own = SquareBit(e.square);
        t.piece[n] = u8(piece);
        t.proximity[n] = 0;
        t.value[n] = PieceTerm(bits, side, e, targets, weak[side] != 0);
        if (e.type == kPawn) {
            const u64* behind = kEval.pawnBehind[side][e.square];
            MarkSquares(t.dependents, own | behind[0] | behind[1] | behind[2], n++);
            continue;
        }
        if (e.type == kKing) {
            MarkSquares(t.dependents, own | kEval.kingZone[e.square], n++);
            continue;
        }
        MarkSquares(t.readers, kEval.zone[e.type][e.square], n);
        MarkSquares(t.dependents, own | kEval.zone[e.type][e.square], n++);
        // Without the weak flag the proximity term is exactly 0 and adding it changes nothing.
        if (proximity) {
            t.piece[n] = u8(piece);
            t.proximity[n] = 1;
            t.value[n] = KingProximity(p, side, piece, enemyKing);
            MarkSquares(t.readers, SquareBit(enemyKing.square), n);
            MarkSquares(t.dependents, own | SquareBit(enemyKing.square), n++);
        }
    }
    t.material = material;
    t.small = small;
    t.count = n;
    f32 score = material;
    t.prefix[0] = score;
    for (int i = 0; i < n; ++i) t.prefix[i + 1] = score += t.value[i];
}

SidePartial ChessEngine::UpdateSideTerms(const SideTerms& t, const ChessPosition& p, const BoardBits& bits,
                                         u32 side, u64 targets, u64 changed, TermChange change) const {
    // Pawn, knight and king terms read only the side's own pieces; bishops, rooks and queens read
    // the squares along their lines, and proximity the other king.
    const u32(&table)[64] = change == TermChange::kOtherMove ? t.readers : t.dependents;
    u32 stale = 0;
    for (u64 rest = changed; rest; rest &= rest - 1) stale |= table[std::countr_zero(rest)];
    f32 score, small;
    int first;
    if (change == TermChange::kOtherCapture) {
        // A captured piece takes its value and its terms out: the sums start again from the material.
        f32 material = 0.0f;
        small = 0.0f;
        for (const PieceEntry& e : p.pieces[side]) {
            if (e.type == kNoPiece) continue;
            material += pieceValue[e.type];
            small += smallMaterial[e.type];
        }
        score = material;
        first = 0;
    } else {
        if (!stale) return SidePartial{t.prefix[t.count], t.small};
        // The sum up to the first stale term is the collected one; from there it is summed again.
        first = std::countr_zero(stale);
        score = t.prefix[first];
        small = t.small;
    }
    // Stale terms are recomputed first, so that the sum below runs without branches; a captured
    // piece's terms become 0, which leaves the sum as it is.
    f32 values[kMaxSideTerms];
    std::memcpy(values, t.value, sizeof(values));
    for (u32 b = stale; b; b &= b - 1) {
        const int i = std::countr_zero(b);
        const PieceEntry& e = p.pieces[side][t.piece[i]];
        if (t.proximity[i]) {
            values[i] = e.type == kNoPiece ? 0.0f : KingProximity(p, side, t.piece[i], EnemyKing(p, side));
            continue;
        }
        values[i] = PieceTerm(bits, side, e, targets, weak[side] != 0);
    }
    for (int i = first; i < t.count; ++i) score += values[i];
    return SidePartial{score, small};
}

SidePartial ChessEngine::EvaluateSidePieces(const ChessPosition& p, const BoardBits& bits, u32 side,
                                            u64 targets) const {
    // The sums of CollectSideTerms in the same order, without keeping the terms.
    f32 material = 0.0f;
    f32 small = 0.0f;
    for (const PieceEntry& e : p.pieces[side]) {
        if (e.type == kNoPiece) continue;
        material += pieceValue[e.type];
        small += smallMaterial[e.type];
    }
    const bool proximity = weak[side ^ 1] != 0;
    const PieceEntry& enemyKing = EnemyKing(p, side);
    f32 score = material;
    for (u32 piece = 0; piece < kPiecesPerSide; ++piece) {
        const PieceEntry& e = p.pieces[side][piece];
        if (e.type == kNoPiece) continue;
        score += PieceTerm(bits, side, e, targets, weak[side] != 0);
        if (proximity && e.type != kPawn && e.type != kKing)
            score += KingProximity(p, side, piece, enemyKing);
    }
    return SidePartial{score, small};
}

void ChessEngine::PrepareLeafBounds() {
    for (u32 type = 0; type < 7; ++type) {
        const f32 material = pieceValue[type] + 40.0f * smallMaterial[type];
        const bool proximity = type >= kKnight && type <= kQueen;
        // The proximity term is 0 nearer than kScoredDistance and never reaches kFarDistance.
        const f32 nearest = (8.0f - kScoredDistance) * proximityWeight[type] * 0.0075f;
        const f32 farthest = (8.0f - kFarDistance) * proximityWeight[type] * 0.0075f;
        for (u32 side = 0; side < 2; ++side) {
            const bool near = proximity && weak[side ^ 1];
            f32* bounds = pieceBounds[side][type];
            bounds[kPieceLeast] = material + kTermRange.low[type] + (near ? farthest : 0.0f);
            bounds[kPieceMost] = material + kTermRange.high[type] + (near ? nearest : 0.0f);
            bounds[kPieceMovesMost] = 0.002f * f32(kMostMoves[type]);
            bounds[kPieceBoundPad] = 0.0f;
        }
    }
}

LeafBounds ChessEngine::BoundLeafScores(const ChessPosition& p, u32 side, i32 moverCount) const {
    // Whatever the move, every term stays within its type's range, and the other side's count of
    // moves within its pieces' most; material, the small-material sums and the mover's count stay as
    // they are unless the move captures or promotes.
    using PieceBounds = f32 __attribute__((vector_size(16)));
    PieceBounds sums[2];
    for (u32 s = 0; s < 2; ++s) {
        PieceBounds sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (const PieceEntry& e : p.pieces[s]) {
            PieceBounds bounds;
            std::memcpy(&bounds, pieceBounds[s][e.type], sizeof(bounds));
            sum += bounds;
        }
        sums[s] = sum;
    }
    const u32 other = side ^ 1;
    const PieceBounds& own = sums[side];
    const PieceBounds& their = sums[other];
    const f32 count = 0.002f * f32(moverCount);
    const f32 high = count + (weak[side] ? kTermRange.centreHigh : 0.0f) + kRoundingMargin + own[kPieceMost] -
                     their[kPieceLeast];
    const f32 low = count - (weak[other] ? kTermRange.centreHigh : 0.0f) - kRoundingMargin +
                    own[kPieceLeast] - their[kPieceMost] - their[kPieceMovesMost];
    LeafBounds bounds;
    bounds.quiet = ScoreRange{low, high};
    // A capture takes the captured piece's part out of the other side's score.
    for (u32 type = 0; type < 7; ++type) {
        const f32* piece = pieceBounds[other][type];
        bounds.capture[type] =
            ScoreRange{low + piece[kPieceMost] + piece[kPieceMovesMost], high + piece[kPieceLeast]};
    }
    return bounds;
}

f32 ChessEngine::FinishSide(const SidePartial& pieces, i32 count) const {
    f32 score = pieces.partial;
    score += 0.002f * f32(count);
    score += 40.0f * pieces.small;
    return score;
}

f32 ChessEngine::EvaluateSide(const ChessPosition& p, const BoardBits& bits, u32 side) const {
    return FinishSide(EvaluateSidePieces(p, bits, side, latestSummary[side].targets),
                      latestSummary[side].count);
}

f32 ChessEngine::EvaluateSide(const ChessPosition& p, u32 side) const {
    BoardBits bits;
    ComputeBoardBits(p, bits);
    return EvaluateSide(p, bits, side);
}

f32 ChessEngine::Evaluate(const ChessPosition& p, const BoardBits& bits) const {
    return EvaluateSide(p, bits, 0) - EvaluateSide(p, bits, 1);
}

f32 ChessEngine::Evaluate(const ChessPosition& p) const {
    BoardBits bits;
    ComputeBoardBits(p, bits);
    return Evaluate(p, bits);
}
