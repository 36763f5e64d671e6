#include <bit>
#include <cstring>

#include "chess/bitboard.h"
#include "chess/engine.h"

namespace {

inline bool OnBoard(int x, int y) {
    return u32(x) < 8 && u32(y) < 8;
}

// The generation order of the king's steps and of the sliders' rays (bishop rays first), as
// directions of kRayDx/kRayDy.
constexpr int kKingOrder[8] = {3, 7, 2, 4, 0, 5, 1, 6};
constexpr int kSlideOrder[8] = {0, 3, 2, 1, 5, 7, 4, 6};
constexpr int kDiagonalRays = 4;  // kSlideOrder starts with the four diagonal rays

// Per square, the targets of the knight's jumps or the king's steps that stay on the board, in
// generation order.
struct StepOrder {
    u8 count[64];
    u8 target[64][8];
};

constexpr StepOrder MakeStepOrder(bool king) {
    StepOrder t{};
    for (int sq = 0; sq < 64; ++sq) {
        for (int i = 0; i < 8; ++i) {
            const int x = (sq & 7) + (king ? kRayDx[kKingOrder[i]] : kKnightDx[i]);
            const int y = (sq >> 3) + (king ? kRayDy[kKingOrder[i]] : kKnightDy[i]);
            if (x >= 0 && x < 8 && y >= 0 && y < 8) t.target[sq][t.count[sq]++] = u8(y * 8 + x);
        }
    }
    return t;
}

constexpr StepOrder kKnightJumps = MakeStepOrder(false);
constexpr StepOrder kKingSteps = MakeStepOrder(true);

inline int TypeAt(const ChessPosition& p, int x, int y, u32 side) {
    int v = p.board[y * 8 + x];
    return IsOwnValue(v, side) ? p.pieces[side][PieceOfValue(v)].type : 0;
}

// Castling on one wing, with `attacked(square)` telling whether the other side could capture there.
// The squares between king and rook must be empty; the king's start, crossing and target squares safe.
template <typename Attacked>
bool CanCastle(const ChessPosition& p, const BoardBits& b, u32 side, bool kingside, Attacked attacked) {
    u8 right = side == 0 ? (kingside ? kCastleWhiteKingside : kCastleWhiteQueenside)
                         : (kingside ? kCastleBlackKingside : kCastleBlackQueenside);
    if (!(p.castlingRights & right)) return false;
    const int kingSquare = KingStartSquare(side);
    const int rookSquare = kingSquare + (kingside ? 3 : -4);
    if ((b.side[0] | b.side[1]) & Between(kingSquare, rookSquare)) return false;
    int king = p.board[kingSquare];
    if (!IsOwnValue(king, side) || p.pieces[side][PieceOfValue(king)].type != kKing) return false;
    int rook = p.board[rookSquare];
    if (!IsOwnValue(rook, side) || p.pieces[side][PieceOfValue(rook)].type != kRook) return false;
    const int step = kingside ? 1 : -1;
    return !attacked(kingSquare) && !attacked(kingSquare + step) && !attacked(kingSquare + 2 * step);
}

// The en-passant victim for `side`'s pawns: the other side's pawn that has just stepped two squares,
// or null.
inline const PieceEntry* EnPassantVictim(const ChessPosition& p, u32 side) {
    if (p.enPassantPawn < 0 || p.enPassantPawn > 15 || p.enPassantSide != i8(side ^ 1)) return nullptr;
    const PieceEntry& victim = p.pieces[side ^ 1][p.enPassantPawn];
    if (victim.type != kPawn) return nullptr;
    int behind = victim.square + 8 * PawnDirection(side);
    return p.board[behind] == 0 ? &victim : nullptr;
}

// A generated move as one word of ChessMove's bytes (type, x, y, square, piece, side): the mover's
// part is set once per piece, and each target adds the bytes of its square.
static_assert(std::endian::native == std::endian::little);
constexpr u64 MoverBytes(u8 type, u32 piece, u32 side) {
    return u64(type) | u64(piece) << 32 | u64(side) << 40;
}

struct TargetTable {
    u64 bytes[64];
};

constexpr TargetTable MakeTargetTable() {
    TargetTable t{};
    for (int sq = 0; sq < 64; ++sq) t.bytes[sq] = u64(sq & 7) << 8 | u64(sq >> 3) << 16 | u64(sq) << 24;
    return t;
}

constexpr TargetTable kTargets = MakeTargetTable();

// The piece of the side whose move is excluded, -1 when no move of the side is.
inline int ExcludedPieceOf(const ExcludedMove& excluded, u32 side) {
    const bool excludes = excluded.side == i32(side) && excluded.piece >= 0 &&
                          excluded.piece < kPiecesPerSide && excluded.square >= 0 && excluded.square < 64;
    return excludes ? excluded.piece : -1;
}

// One run of generation over a side's pieces: the position with its square sets, for legal moves
// what keeps the king safe, and the list the moves go to. The list's count is brought up to date
// when the run ends.
struct Generation {
    const ChessPosition& p;
    const BoardBits& b;
    const u32 side;
    const u64 own, enemy, occupied;
    const KingSafety* const safety;  // null for pseudo-legal moves
    const int excludedPiece;         // the side's piece whose move is excluded, -1 none
    const u64 excludedOpen;          // every square but that move's target
    MoveList& list;
    ChessMove* next;
    u64 mover = 0;     // MoverBytes of the piece being generated
    u64 open = ~0ull;  // its targets but the excluded move's

    Generation(const ChessEngine& engine, const ChessPosition& p, const BoardBits& b, u32 side,
               const KingSafety* safety, MoveList& list)
        : p(p),
          b(b),
          side(side),
          own(b.side[side]),
          enemy(b.side[side ^ 1]),
          occupied(b.side[0] | b.side[1]),
          safety(safety),
          excludedPiece(ExcludedPieceOf(engine.excludedMove, side)),
          excludedOpen(excludedPiece < 0 ? ~0ull : ~SquareBit(engine.excludedMove.square)),
          list(list),
          next(list.moves + list.count) {}
    ~Generation() { list.count = i32(next - list.moves); }

    void StartPiece(u32 piece, u8 type) {
        mover = MoverBytes(type, piece, side);
        open = i32(piece) == excludedPiece ? excludedOpen : ~0ull;
    }

    // Callers leave out the excluded move (`open`).
    [[gnu::always_inline]] void Add(int square) {
        const u64 move = mover | kTargets.bytes[square];
        std::memcpy(next++, &move, sizeof(ChessMove));
    }

    // The targets along ray d, nearest first.
    void AddRay(int d, u64 targets) {
        if (d & 2) {
            for (; targets; targets &= ~SquareBit(63 - std::countl_zero(targets)))
                Add(63 - std::countl_zero(targets));
        } else {
            for (; targets; targets &= targets - 1) Add(std::countr_zero(targets));
        }
    }

    // The targets, which lie among the steps from the square, in the steps' order.
    void AddSteps(const StepOrder& order, int from, u64 targets) {
        for (const u8* step = order.target[from]; targets; ++step) {
            if (!(targets & SquareBit(*step))) continue;
            targets ^= SquareBit(*step);
            Add(*step);
        }
    }

    // The squares the piece on the square may move to, the king's apart.
    u64 Allowed(int square) const { return safety ? safety->Allowed(square) & open : open; }

    // Whether the king may step onto the square: no piece of the other side could capture there once
    // the king has left its square.
    bool KingMayStep(int from, int to) const {
        return !IsAttackedBits(b, to, side ^ 1, enemy & ~SquareBit(to), occupied & ~SquareBit(from));
    }

    // Whether taking the pawn on `passed` en passant leaves the king safe: it empties two squares of
    // one row.
    bool EnPassantIsSafe(int from, int to, int passed) const {
        if (!safety || safety->king < 0) return true;
        const u64 gone = SquareBit(from) | SquareBit(passed);
        return !IsAttackedBits(b, safety->king, side ^ 1, enemy & ~SquareBit(passed),
                               (occupied & ~gone) | SquareBit(to));
    }
};

// Pawn moves in order: the two-square step, the one-square step, the captures towards the h-file and
// the a-file, then en passant. A promotion is one move; the promotion type is chosen later.
[[gnu::always_inline]] inline void GeneratePawnMoves(Generation& g, const PieceEntry& e) {
    const u64 allowed = g.Allowed(e.square);
    const PawnSteps steps = PawnStepsOf(SquareBit(e.square), g.side, ~g.occupied, g.enemy);
    if (steps.twice & allowed) g.Add(std::countr_zero(steps.twice));
    if (steps.single & allowed) g.Add(std::countr_zero(steps.single));
    if (steps.right & allowed) g.Add(std::countr_zero(steps.right));
    if (steps.left & allowed) g.Add(std::countr_zero(steps.left));
    const PieceEntry* victim = EnPassantVictim(g.p, g.side);
    if (victim && e.y == victim->y && (e.x == victim->x - 1 || e.x == victim->x + 1)) {
        const int to = victim->square + 8 * PawnDirection(g.side);
        if ((g.open & SquareBit(to)) && g.EnPassantIsSafe(e.square, to, victim->square)) g.Add(to);
    }
}

void GenerateKnightMoves(Generation& g, const PieceEntry& e) {
    g.AddSteps(kKnightJumps, e.square, kAttacks.knight[e.square] & ~g.own & g.Allowed(e.square));
}

// Bishops take the first four rays of kSlideOrder, rooks the last four and queens all eight. A slider
// hemmed in by its own pieces on every line has no move.
template <int kFirstRay, int kLastRay>
void GenerateSliderMoves(Generation& g, const PieceEntry& e) {
    constexpr bool diagonal = kFirstRay < kDiagonalRays;
    constexpr bool straight = kLastRay > kDiagonalRays;
    const u64 lines =
        (diagonal ? kAttacks.diagonal[e.square] : 0) | (straight ? kAttacks.straight[e.square] : 0);
    if (!(kAttacks.king[e.square] & lines & ~g.own)) return;
    const u64 allowed = ~g.own & g.Allowed(e.square);
    if (!allowed) return;
    u64 targets = ((diagonal ? BishopAttacks(e.square, g.occupied) : 0) |
                   (straight ? RookAttacks(e.square, g.occupied) : 0)) &
                  allowed;
    for (int r = kFirstRay; r < kLastRay && targets; ++r) {
        const u64 ray = targets & kAttacks.ray[kSlideOrder[r]][e.square];
        g.AddRay(kSlideOrder[r], ray);
        targets ^= ray;
    }
}

// The king's steps, then castling kingside and queenside.
void GenerateKingMoves(Generation& g, const PieceEntry& e) {
    u64 targets = kAttacks.king[e.square] & ~g.own & g.open;
    if (g.safety) {
        for (u64 rest = targets; rest; rest &= rest - 1) {
            if (!g.KingMayStep(e.square, std::countr_zero(rest))) targets &= ~(rest & -rest);
        }
    }
    g.AddSteps(kKingSteps, e.square, targets);
    if (!g.p.castlingRights || (g.safety && g.safety->checkers)) return;
    auto attacked = [&](int square) { return IsAttackedBits(g.b, square, g.side ^ 1); };
    // CanCastle comes first: it wants the king on its start square, whose target squares exist.
    if (CanCastle(g.p, g.b, g.side, true, attacked) && (g.open & SquareBit(e.square + 2)))
        g.Add(e.square + 2);
    if (CanCastle(g.p, g.b, g.side, false, attacked) && (g.open & SquareBit(e.square - 2)))
        g.Add(e.square - 2);
}

[[gnu::always_inline]] inline void GenerateMovesOfPiece(Generation& g, u32 piece) {
    const PieceEntry& e = g.p.pieces[g.side][piece];
    if (e.type == kNoPiece) return;
    g.StartPiece(piece, e.type);
    switch (e.type) {
        case kPawn:
            GeneratePawnMoves(g, e);
            break;
        case kKnight:
            GenerateKnightMoves(g, e);
            break;
        case kBishop:
            GenerateSliderMoves<0, kDiagonalRays>(g, e);
            break;
        case kRook:
            GenerateSliderMoves<kDiagonalRays, 8>(g, e);
            break;
        case kQueen:
            GenerateSliderMoves<0, 8>(g, e);
            break;
        case kKing:
            GenerateKingMoves(g, e);
            break;
        default:
            break;
    }
}

}  // namespace

u32 ChessEngine::GeneratePieceMoves(const ChessPosition& p, const BoardBits& b, u32 side, u32 first,
                                    i32 through, i32 minCount, MoveList& list) const {
    Generation g(*this, p, b, side, nullptr, list);
    u32 piece = first;
    while (piece < kPiecesPerSide && (i32(piece) <= through || g.next - list.moves < minCount))
        GenerateMovesOfPiece(g, piece++);
    return piece;
}

void ChessEngine::GenerateMoves(const ChessPosition& p, const BoardBits& b, u32 side, MoveList& list) const {
    Generation g(*this, p, b, side, nullptr, list);
    for (u32 piece = 0; piece < kPiecesPerSide; ++piece) GenerateMovesOfPiece(g, piece);
}

void ChessEngine::GenerateMoves(const ChessPosition& p, u32 side, MoveList& list) const {
    BoardBits b;
    ComputeBoardBits(p, b);
    GenerateMoves(p, b, side, list);
}

void ChessEngine::GenerateLegalMoves(const ChessPosition& p, const BoardBits& b, u32 side,
                                     MoveList& list) const {
    const KingSafety safety = KingSafetyOf(b, side);
    Generation g(*this, p, b, side, &safety, list);
    if (safety.evasions) {
        for (u32 piece = 0; piece < kPiecesPerSide; ++piece) GenerateMovesOfPiece(g, piece);
    } else {
        // In double check only the king moves.
        GenerateMovesOfPiece(g, PieceOfValue(p.board[safety.king]));
    }
}

namespace {

// The squares the side's pawns move to, en passant included.
inline u64 PawnTargets(const ChessPosition& p, const BoardBits& b, u32 side) {
    const u64 own = b.side[side];
    const u64 enemy = b.side[side ^ 1];
    const u64 pawns = b.type[kPawn] & own;
    const PawnSteps steps = PawnStepsOf(pawns, side, ~(own | enemy), enemy);
    u64 targets = steps.single | steps.twice | steps.right | steps.left;
    if (const PieceEntry* victim = EnPassantVictim(p, side)) {
        u64 beside = (victim->x > 0 ? SquareBit(victim->square - 1) : 0) |
                     (victim->x < 7 ? SquareBit(victim->square + 1) : 0);
        if (pawns & beside) targets |= SquareBit(victim->square + 8 * PawnDirection(side));
    }
    return targets;
}

// The squares a knight, bishop, rook, queen or king on the square attacks; none for a pawn.
inline u64 PieceAttacks(u8 type, int square, u64 occupied) {
    switch (type) {
        case kKnight:
            return kAttacks.knight[square];
        case kBishop:
            return BishopAttacks(square, occupied);
        case kRook:
            return RookAttacks(square, occupied);
        case kQueen:
            return BishopAttacks(square, occupied) | RookAttacks(square, occupied);
        case kKing:
            return kAttacks.king[square];
        default:
            return 0;
    }
}

// The castling targets of the side's king on the square.
inline u64 CastlingTargets(const ChessPosition& p, const BoardBits& b, u32 side, int king) {
    if (!p.castlingRights) return 0;
    auto attacked = [&](int square) { return IsAttackedBits(b, square, side ^ 1); };
    return (CanCastle(p, b, side, true, attacked) ? SquareBit(king + 2) : 0) |
           (CanCastle(p, b, side, false, attacked) ? SquareBit(king - 2) : 0);
}

}  // namespace

MoveSummary ChessEngine::SummarizeMoves(const ChessPosition& p, const BoardBits& b, u32 side) const {
    const u64 own = b.side[side];
    const u64 occupied = own | b.side[side ^ 1];
    i32 count = CountPawnAndCastlingMoves(p, b, side);
    u64 targets = PawnTargets(p, b, side);
    for (const PieceEntry& e : p.pieces[side]) {
        if (e.type <= kPawn) continue;
        const u64 reached = PieceAttacks(e.type, e.square, occupied) & ~own;
        count += CountBits(reached);
        targets |= reached;
        if (e.type == kKing) targets |= CastlingTargets(p, b, side, e.square);
    }
    return MoveSummary{count, targets};
}

void ChessEngine::GenerateReplies(ChessPosition& p, u32 side) {
    replyMoves.count = 0;
    GenerateMoves(p, side ^ 1, replyMoves);
    if (p.status[side] != kStatusCastled) {
        int king = p.KingIndex(side);
        const bool check = king >= 0 && IsSquareAttacked(p, p.pieces[side][king].square, side ^ 1);
        p.status[side] = check ? kStatusInCheck : kStatusNormal;
    }
}

// Pawn moves (the excluded one dropped) and castling moves of the side, from its square sets.
i32 ChessEngine::CountPawnAndCastlingMoves(const ChessPosition& p, const BoardBits& b, u32 side) const {
    const u32 other = side ^ 1;
    const u64 own = b.side[side];
    const u64 enemy = b.side[other];
    const u64 empty = ~(own | enemy);
    i32 count = 0;

    const u64 pawns = b.type[kPawn] & own;
    const PawnSteps steps = PawnStepsOf(pawns, side, empty, enemy);
    count +=
        CountBits(steps.single) + CountBits(steps.twice) + CountBits(steps.right) + CountBits(steps.left);
    const PieceEntry* victim = EnPassantVictim(p, side);
    if (victim) {
        if (victim->x > 0 && (pawns & SquareBit(victim->square - 1))) ++count;
        if (victim->x < 7 && (pawns & SquareBit(victim->square + 1))) ++count;
    }

    if (excludedMove.side == i32(side) && excludedMove.piece >= 0 && excludedMove.piece < kPiecesPerSide) {
        const PieceEntry& e = p.pieces[side][excludedMove.piece];
        if (e.type == kPawn) {
            // Only the excluded pawn's own targets are needed, to drop its excluded move.
            const PawnSteps its = PawnStepsOf(SquareBit(e.square), side, empty, enemy);
            u64 mine = its.single | its.twice | its.right | its.left;
            if (victim && e.y == victim->y && (e.x + 1 == victim->x || e.x == victim->x + 1)) {
                mine |= SquareBit(victim->square + 8 * PawnDirection(side));
            }
            if (mine & SquareBit(excludedMove.square)) --count;
        }
    }

    if (p.castlingRights) {
        const int king = p.KingIndex(side);
        auto attacked = [&](int square) { return IsAttackedBits(b, square, other); };
        if (king >= 0) {
            const int square = p.pieces[side][king].square;
            if (CanCastle(p, b, side, true, attacked)) count += !IsExcluded(side, king, square + 2);
            if (CanCastle(p, b, side, false, attacked)) count += !IsExcluded(side, king, square - 2);
        }
    }
    return count;
}

namespace {

// Moves of one knight, bishop, rook, queen or king (castling apart), the excluded one dropped;
// `reach` gets the squares whose change of occupancy can change that number.
[[gnu::always_inline]] inline i32 PieceMoveCount(const ChessEngine& engine, const ChessPosition& p,
                                                 const BoardBits& b, u32 side, u32 piece, u64& reach) {
    const PieceEntry& e = p.pieces[side][piece];
    const u64 occupied = b.side[0] | b.side[1];
    u64 attacks;
    switch (e.type) {
        case kKnight:
            attacks = kAttacks.knight[e.square];
            break;
        case kBishop:
            attacks = BishopAttacks(e.square, occupied);
            break;
        case kRook:
            attacks = RookAttacks(e.square, occupied);
            break;
        case kQueen:
            attacks = BishopAttacks(e.square, occupied) | RookAttacks(e.square, occupied);
            break;
        case kKing:
            attacks = kAttacks.king[e.square];
            break;
        default:
            reach = 0;
            return 0;
    }
    // A knight or king counts empty and enemy squares alike: only losing an own piece changes it.
    reach = e.type == kKnight || e.type == kKing ? attacks & b.side[side] : attacks;
    const u64 targets = attacks & ~b.side[side];
    const ExcludedMove& excluded = engine.excludedMove;
    return CountBits(targets) -
           (engine.IsExcluded(side, piece, excluded.square) && (targets & SquareBit(excluded.square)));
}

}  // namespace

i32 ChessEngine::CountPieceMoves(const ChessPosition& p, const BoardBits& b, u32 side, u32 piece,
                                 u64& reach) const {
    return PieceMoveCount(*this, p, b, side, piece, reach);
}

i32 ChessEngine::CollectMoveCounts(const ChessPosition& p, const BoardBits& b, u32 side,
                                   MoveCounts& counts) const {
    i32 total = CountPawnAndCastlingMoves(p, b, side);
    const u64 pawns = b.type[kPawn] & b.side[side];
    const PawnSteps reach = PawnStepsOf(pawns, side, ~0ull, ~0ull);
    counts.pawnsKept = !p.castlingRights && excludedMove.side != i32(side) && !EnPassantVictim(p, side);
    counts.pawnCount = total;
    counts.pawnReach = pawns | reach.single | reach.twice | reach.right | reach.left;
    counts.pieces = 0;
    for (u32 piece = 0; piece < kPiecesPerSide; ++piece) {
        u8 type = p.pieces[side][piece].type;
        if (type == kNoPiece || type == kPawn) continue;
        counts.pieces |= 1u << piece;
        counts.count[piece] = PieceMoveCount(*this, p, b, side, piece, counts.reach[piece]);
        total += counts.count[piece];
    }
    return total;
}

i32 ChessEngine::UpdateMoveCounts(const MoveCounts& counts, const ChessPosition& p, const BoardBits& b,
                                  u32 side, u64 changed) const {
    // Castling rights are only ever lost, so a position without them keeps none.
    const bool pawnsKept = counts.pawnsKept && !(changed & counts.pawnReach) && !EnPassantVictim(p, side);
    i32 total = pawnsKept ? counts.pawnCount : CountPawnAndCastlingMoves(p, b, side);
    for (u32 mask = counts.pieces; mask; mask &= mask - 1) {
        u32 piece = u32(std::countr_zero(mask));
        if (p.pieces[side][piece].type == kNoPiece) continue;
        if (counts.reach[piece] & changed) {
            u64 reach;
            total += PieceMoveCount(*this, p, b, side, piece, reach);
        } else {
            total += counts.count[piece];
        }
    }
    return total;
}

i32 ChessEngine::CountMoves(const ChessPosition& p, const BoardBits& b, u32 side) const {
    MoveCounts counts;
    return CollectMoveCounts(p, b, side, counts);
}

bool IsSquareAttacked(const ChessPosition& p, int square, u32 by) {
    const int x = square & 7, y = square >> 3;
    const int pawnRow = y - (by == 0 ? -1 : 1);  // row of a `by` pawn that attacks the square
    if (OnBoard(x + 1, pawnRow) && TypeAt(p, x + 1, pawnRow, by) == kPawn) return true;
    if (OnBoard(x - 1, pawnRow) && TypeAt(p, x - 1, pawnRow, by) == kPawn) return true;
    for (int i = 0; i < 8; ++i) {
        int tx = x + kKnightDx[i], ty = y + kKnightDy[i];
        if (OnBoard(tx, ty) && TypeAt(p, tx, ty, by) == kKnight) return true;
        tx = x + kRayDx[i];
        ty = y + kRayDy[i];
        if (OnBoard(tx, ty) && TypeAt(p, tx, ty, by) == kKing) return true;
    }
    for (int d = 0; d < 8; ++d) {
        int tx = x + kRayDx[d], ty = y + kRayDy[d];
        while (OnBoard(tx, ty) && p.board[ty * 8 + tx] == 0) {
            tx += kRayDx[d];
            ty += kRayDy[d];
        }
        if (!OnBoard(tx, ty)) continue;
        int type = TypeAt(p, tx, ty, by);
        if (type == kQueen || type == (d < 4 ? kBishop : kRook)) return true;
    }
    return false;
}

void ChessEngine::LegalMovesOfPiece(ChessPosition& p, u32 side, u32 piece, MoveList& list) {
    list.count = 0;
    const u32 type = p.pieces[side][piece].type;
    if (type < kPawn || type > kKing) return;
    if (type == kKing) GenerateReplies(p, side);
    BoardBits b;
    ComputeBoardBits(p, b);
    const KingSafety safety = KingSafetyOf(b, side);
    Generation g(*this, p, b, side, &safety, list);
    GenerateMovesOfPiece(g, piece);
}

bool ChessEngine::HasLegalMove(u32 side) {
    MoveList scratch;
    for (u32 piece = 0; piece < kPiecesPerSide; ++piece) {
        if (gamePosition.pieces[side][piece].type == kNoPiece) continue;
        LegalMovesOfPiece(gamePosition, side, piece, scratch);
        if (scratch.count > 0) return true;
    }
    return false;
}

bool ChessEngine::IsKingInCheck(u32 side) const {
    int king = gamePosition.KingIndex(side);
    return king >= 0 && IsSquareAttacked(gamePosition, gamePosition.pieces[side][king].square, side ^ 1);
}

bool ChessEngine::IsCheckmate(u32 side) {
    return !HasLegalMove(side) && IsKingInCheck(side);
}

bool ChessEngine::IsStalemate(u32 side) {
    return !HasLegalMove(side) && !IsKingInCheck(side);
}
