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

inline int TypeAt(const ChessPosition& p, int x, int y, u32 side) {
    int v = p.board[y * 8 + x];
    return IsOwnValue(v, side) ? p.pieces[side][PieceOfValue(v)].type : 0;
}

// Castling on one wing, with `attacked(square)` telling whether the other side could capture there.
// The king's start, crossing and target squares must be safe; the squares between king and rook empty.
template <typename Attacked>
bool CanCastle(const ChessPosition& p, u32 side, bool kingside, Attacked attacked) {
    u8 right = side == 0 ? (kingside ? kCastleWhiteKingside : kCastleWhiteQueenside)
                         : (kingside ? kCastleBlackKingside : kCastleBlackQueenside);
    if (!(p.castlingRights & right)) return false;
    const int kingSquare = KingStartSquare(side);
    const int rookSquare = kingSquare + (kingside ? 3 : -4);
    int king = p.board[kingSquare];
    if (!IsOwnValue(king, side) || p.pieces[side][PieceOfValue(king)].type != kKing) return false;
    int rook = p.board[rookSquare];
    if (!IsOwnValue(rook, side) || p.pieces[side][PieceOfValue(rook)].type != kRook) return false;
    if (kingside) {
        if (p.board[kingSquare + 1] || p.board[kingSquare + 2]) return false;
        return !attacked(kingSquare) && !attacked(kingSquare + 1) && !attacked(kingSquare + 2);
    }
    if (p.board[kingSquare - 1] || p.board[kingSquare - 2] || p.board[kingSquare - 3]) return false;
    return !attacked(kingSquare) && !attacked(kingSquare - 1) && !attacked(kingSquare - 2);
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

}  // namespace

[[gnu::always_inline]] inline void ChessEngine::Append(MoveList& list, u8 type, int x, int y, u32 piece,
                                                       u32 side) const {
    ChessMove& m = list.moves[list.count];
    m.type = type;
    m.x = u8(x);
    m.y = u8(y);
    m.square = i8(y * 8 + x);
    m.piece = u8(piece);
    m.side = u8(side);
    list.count += !IsExcluded(side, piece, y * 8 + x);
}

void ChessEngine::GeneratePawnMoves(const ChessPosition& p, u32 side, u32 piece, MoveList& list) const {
    const PieceEntry& e = p.pieces[side][piece];
    const int x = e.x, y = e.y;
    const int d = PawnDirection(side);
    if (y == PawnStartRow(side) && OnBoard(x, y + 2 * d) && p.board[(y + 2 * d) * 8 + x] == 0 &&
        p.board[(y + d) * 8 + x] == 0) {
        Append(list, kPawn, x, y + 2 * d, piece, side);
    }
    if (OnBoard(x, y + d) && p.board[(y + d) * 8 + x] == 0) Append(list, kPawn, x, y + d, piece, side);
    if (OnBoard(x + 1, y + d) && IsEnemyValue(p.board[(y + d) * 8 + x + 1], side)) {
        Append(list, kPawn, x + 1, y + d, piece, side);
    }
    if (OnBoard(x - 1, y + d) && IsEnemyValue(p.board[(y + d) * 8 + x - 1], side)) {
        Append(list, kPawn, x - 1, y + d, piece, side);
    }
    if (const PieceEntry* victim = EnPassantVictim(p, side)) {
        if (y == victim->y && (x == victim->x - 1 || x == victim->x + 1)) {
            Append(list, kPawn, victim->x, victim->y + d, piece, side);
        }
    }
}

void ChessEngine::GenerateKnightMoves(const ChessPosition& p, u32 side, u32 piece, MoveList& list) const {
    const PieceEntry& e = p.pieces[side][piece];
    for (int i = 0; i < 8; ++i) {
        int tx = e.x + kKnightDx[i], ty = e.y + kKnightDy[i];
        if (OnBoard(tx, ty) && !IsOwnValue(p.board[ty * 8 + tx], side))
            Append(list, e.type, tx, ty, piece, side);
    }
}

namespace {

template <typename AppendFn>
inline void Slide(const ChessPosition& p, u32 side, const PieceEntry& e, int firstRay, int lastRay,
                  AppendFn append) {
    for (int r = firstRay; r < lastRay; ++r) {
        const int dx = kRayDx[kSlideOrder[r]], dy = kRayDy[kSlideOrder[r]];
        int tx = e.x + dx, ty = e.y + dy;
        while (OnBoard(tx, ty)) {
            int v = p.board[ty * 8 + tx];
            if (IsOwnValue(v, side)) break;
            append(tx, ty);
            if (v != 0) break;
            tx += dx;
            ty += dy;
        }
    }
}

}  // namespace

void ChessEngine::GenerateBishopMoves(const ChessPosition& p, u32 side, u32 piece, MoveList& list) const {
    const PieceEntry& e = p.pieces[side][piece];
    Slide(p, side, e, 0, 4, [&](int tx, int ty) { Append(list, e.type, tx, ty, piece, side); });
}

void ChessEngine::GenerateRookMoves(const ChessPosition& p, u32 side, u32 piece, MoveList& list) const {
    const PieceEntry& e = p.pieces[side][piece];
    Slide(p, side, e, 4, 8, [&](int tx, int ty) { Append(list, e.type, tx, ty, piece, side); });
}

void ChessEngine::GenerateQueenMoves(const ChessPosition& p, u32 side, u32 piece, MoveList& list) const {
    const PieceEntry& e = p.pieces[side][piece];
    Slide(p, side, e, 0, 8, [&](int tx, int ty) { Append(list, e.type, tx, ty, piece, side); });
}

void ChessEngine::GenerateKingMoves(const ChessPosition& p, u32 side, u32 piece, MoveList& list) const {
    const PieceEntry& e = p.pieces[side][piece];
    for (int i = 0; i < 8; ++i) {
        int tx = e.x + kRayDx[kKingOrder[i]], ty = e.y + kRayDy[kKingOrder[i]];
        if (OnBoard(tx, ty) && !IsOwnValue(p.board[ty * 8 + tx], side))
            Append(list, e.type, tx, ty, piece, side);
    }
    if (!p.castlingRights) return;
    auto attacked = [&](int square) { return IsSquareAttacked(p, square, side ^ 1); };
    if (CanCastle(p, side, true, attacked)) Append(list, e.type, e.x + 2, e.y, piece, side);
    if (CanCastle(p, side, false, attacked)) Append(list, e.type, e.x - 2, e.y, piece, side);
}

void ChessEngine::GeneratePieceMoves(const ChessPosition& p, u32 side, u32 piece, MoveList& list) const {
    switch (p.pieces[side][piece].type) {
        case kPawn:
            GeneratePawnMoves(p, side, piece, list);
            break;
        case kKnight:
            GenerateKnightMoves(p, side, piece, list);
            break;
        case kBishop:
            GenerateBishopMoves(p, side, piece, list);
            break;
        case kRook:
            GenerateRookMoves(p, side, piece, list);
            break;
        case kQueen:
            GenerateQueenMoves(p, side, piece, list);
            break;
        case kKing:
            GenerateKingMoves(p, side, piece, list);
            break;
        default:
            break;
    }
}

void ChessEngine::GenerateMoves(const ChessPosition& p, u32 side, MoveList& list) const {
    for (u32 piece = 0; piece < kPiecesPerSide; ++piece) GeneratePieceMoves(p, side, piece, list);
}

u64 ChessEngine::TargetSquares(const ChessPosition& p, const BoardBits& b, u32 side) const {
    const u32 other = side ^ 1;
    const u64 own = b.side[side];
    const u64 enemy = b.side[other];
    const u64 occupied = own | enemy;
    const u64 pawns = b.type[kPawn] & own;
    const PawnSteps steps = PawnStepsOf(pawns, side, ~occupied, enemy);
    u64 targets = steps.single | steps.twice | steps.right | steps.left;
    if (const PieceEntry* victim = EnPassantVictim(p, side)) {
        u64 beside = (victim->x > 0 ? SquareBit(victim->square - 1) : 0) |
                     (victim->x < 7 ? SquareBit(victim->square + 1) : 0);
        if (pawns & beside) targets |= SquareBit(victim->square + 8 * PawnDirection(side));
    }
    for (u32 piece = 0; piece < kPiecesPerSide; ++piece) {
        const PieceEntry& e = p.pieces[side][piece];
        switch (e.type) {
            case kKnight:
                targets |= kAttacks.knight[e.square] & ~own;
                break;
            case kBishop:
                targets |= BishopAttacks(e.square, occupied) & ~own;
                break;
            case kRook:
                targets |= RookAttacks(e.square, occupied) & ~own;
                break;
            case kQueen:
                targets |= (BishopAttacks(e.square, occupied) | RookAttacks(e.square, occupied)) & ~own;
                break;
            case kKing: {
                targets |= kAttacks.king[e.square] & ~own;
                if (p.castlingRights) {
                    auto attacked = [&](int square) { return IsAttackedBits(b, square, other); };
                    if (CanCastle(p, side, true, attacked)) targets |= SquareBit(e.square + 2);
                    if (CanCastle(p, side, false, attacked)) targets |= SquareBit(e.square - 2);
                }
                break;
            }
            default:
                break;
        }
    }
    return targets;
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
            if (CanCastle(p, side, true, attacked)) count += !IsExcluded(side, king, square + 2);
            if (CanCastle(p, side, false, attacked)) count += !IsExcluded(side, king, square - 2);
        }
    }
    return count;
}

// Moves of one knight, bishop, rook, queen or king (castling apart), the excluded one dropped;
// `reach` gets the squares whose change of occupancy can change that number.
i32 ChessEngine::CountPieceMoves(const ChessPosition& p, const BoardBits& b, u32 side, u32 piece,
                                 u64& reach) const {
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
    return CountBits(targets) -
           (IsExcluded(side, piece, excludedMove.square) && (targets & SquareBit(excludedMove.square)));
}

i32 ChessEngine::CollectMoveCounts(const ChessPosition& p, const BoardBits& b, u32 side,
                                   MoveCounts& counts) const {
    i32 total = CountPawnAndCastlingMoves(p, b, side);
    counts.pieces = 0;
    for (u32 piece = 0; piece < kPiecesPerSide; ++piece) {
        u8 type = p.pieces[side][piece].type;
        if (type == kNoPiece || type == kPawn) continue;
        counts.pieces |= 1u << piece;
        counts.count[piece] = CountPieceMoves(p, b, side, piece, counts.reach[piece]);
        total += counts.count[piece];
    }
    return total;
}

i32 ChessEngine::UpdateMoveCounts(const MoveCounts& counts, const ChessPosition& p, const BoardBits& b,
                                  u32 side, u64 changed) const {
    i32 total = CountPawnAndCastlingMoves(p, b, side);
    for (u32 mask = counts.pieces; mask; mask &= mask - 1) {
        u32 piece = u32(std::countr_zero(mask));
        if (p.pieces[side][piece].type == kNoPiece) continue;
        if (counts.reach[piece] & changed) {
            u64 reach;
            total += CountPieceMoves(p, b, side, piece, reach);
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
    GeneratePieceMoves(p, side, piece, list);
    const int king = p.KingIndex(side);
    i32 kept = 0;
    for (i32 i = 0; i < list.count; ++i) {
        const ChessMove& m = list.moves[i];
        ChessPosition scratch = p;
        scratch.ApplyMove(side, piece, m.x, m.y);
        if (king >= 0 && IsSquareAttacked(scratch, scratch.pieces[side][king].square, side ^ 1)) continue;
        list.moves[kept++] = m;
    }
    list.count = kept;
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
