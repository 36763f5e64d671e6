// Static evaluation in pawn units, summed in single precision in a fixed order: the search's choice
// between close moves depends on every rounding, so the order of the terms is part of the result.
#include <cmath>

#include "chess/engine.h"

namespace {

inline bool OnBoard(int x, int y) {
    return unsigned(x) < 8 && unsigned(y) < 8;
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

// Diagonals (+1, +1), (-1, -1), (+1, -1), (-1, +1); straight lines (+1, 0), (-1, 0), (0, -1), (0, +1).
constexpr int kDiagonalDx[4] = {1, -1, 1, -1};
constexpr int kDiagonalDy[4] = {1, -1, -1, 1};
constexpr int kStraightDx[4] = {1, -1, 0, 0};
constexpr int kStraightDy[4] = {0, 0, -1, 1};
// Reach a bishop needs per diagonal to count it open: forward diagonals 3, backward ones 2.
constexpr int kBishopOpen[2][4] = {{2, 3, 3, 2}, {3, 2, 2, 3}};

constexpr int kShelterDx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
constexpr int kShelterDy[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};

// Empty squares along the ray, plus one for an enemy piece that ends it.
inline int Reach(const ChessPosition& p, u32 side, int x, int y, int dx, int dy) {
    int reach = 0;
    for (x += dx, y += dy; OnBoard(x, y); x += dx, y += dy) {
        int v = p.board[y * 8 + x];
        if (v == 0) {
            ++reach;
            continue;
        }
        if (IsEnemyValue(v, side)) ++reach;
        break;
    }
    return reach;
}

inline bool HasOwnPawn(const ChessPosition& p, u32 side, int x, int y) {
    if (!OnBoard(x, y)) return false;
    int v = p.board[y * 8 + x];
    return IsOwnValue(v, side) && p.pieces[side][PieceOfValue(v)].type == kPawn;
}

}  // namespace

f32 EvaluatePawn(const ChessPosition& p, u32 side, u32 piece) {
    const PieceEntry& e = p.pieces[side][piece];
    const int x = e.x, y = e.y;
    const int behind = y + (side == 0 ? 1 : -1);
    f32 term = 0.0f;
    if (HasOwnPawn(p, side, x + 1, behind)) term += 0.01f;
    if (HasOwnPawn(p, side, x - 1, behind)) term += 0.01f;
    if (HasOwnPawn(p, side, x, behind)) term -= 0.05f;
    f32 progress = side == 1 ? f32(y) * 0.125f : 1.0f - f32(y) * 0.125f;
    term += progress * progress * 0.00005f;
    return term;
}

f32 EvaluateKnight(const ChessPosition& p, u32 side, u32 piece) {
    const PieceEntry& e = p.pieces[side][piece];
    f32 term = 0.0f;
    if (std::abs(e.x - 4) < 2 && std::abs(e.y - 4) < 2) term = 0.05f;
    if (e.square == (side == 0 ? 57 : 1)) term += 0.1f;
    if (e.square == (side == 0 ? 62 : 6)) term += 0.1f;
    return term;
}

f32 EvaluateBishop(const ChessPosition& p, u32 side, u32 piece) {
    const PieceEntry& e = p.pieces[side][piece];
    int open = 0;
    for (int d = 0; d < 4; ++d) {
        if (Reach(p, side, e.x, e.y, kDiagonalDx[d], kDiagonalDy[d]) >= kBishopOpen[side][d]) ++open;
    }
    return 0.03f * f32(open);
}

f32 EvaluateRook(const ChessPosition& p, u32 side, u32 piece) {
    const PieceEntry& e = p.pieces[side][piece];
    int open = 0;
    for (int d = 0; d < 4; ++d) {
        if (Reach(p, side, e.x, e.y, kStraightDx[d], kStraightDy[d]) >= 2) ++open;
    }
    return 0.03f * f32(open);
}

f32 EvaluateQueen(const ChessPosition& p, u32 side, u32 piece) {
    const PieceEntry& e = p.pieces[side][piece];
    int open = 0;
    for (int d = 0; d < 4; ++d) {
        if (Reach(p, side, e.x, e.y, kDiagonalDx[d], kDiagonalDy[d]) >= 2) ++open;
    }
    return 0.02f * f32(open) + kQueenRow[e.y];
}

f32 ChessEngine::EvaluateKing(const ChessPosition& p, u32 side, u32 piece) const {
    const PieceEntry& e = p.pieces[side][piece];
    const u64 targets = latestSummary[side].targets;
    int shelter = 0;
    for (int i = 0; i < 9; ++i) {
        int x = e.x + kShelterDx[i], y = e.y + kShelterDy[i];
        int weight = i == 4 ? 2 : 1;
        if (!OnBoard(x, y)) {
            shelter += weight;
        } else if (!(targets >> (y * 8 + x) & 1) && IsOwnValue(p.board[y * 8 + x], side)) {
            shelter += weight;
        }
    }
    f32 term = f32(shelter) * 0.1f * 0.1f;
    if (weak[side]) term += f32(kKingCentre[e.square]) * 0.002f;
    return term;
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

f32 ChessEngine::EvaluateSide(const ChessPosition& p, u32 side) const {
    const PieceEntry* enemyKing = nullptr;
    for (const PieceEntry& e : p.pieces[side ^ 1]) {
        if (e.type == kKing) {
            enemyKing = &e;
            break;
        }
    }
    static const PieceEntry kNoKing = {kKing, 0, 0, 0};
    if (!enemyKing) enemyKing = &kNoKing;

    f32 score = 0.0f;
    for (const PieceEntry& e : p.pieces[side]) {
        if (e.type != kNoPiece) score += pieceValue[e.type];
    }
    for (u32 piece = 0; piece < 16; ++piece) {
        switch (p.pieces[side][piece].type) {
            case kPawn:
                score += EvaluatePawn(p, side, piece);
                break;
            case kKnight:
                score += EvaluateKnight(p, side, piece);
                score += KingProximity(p, side, piece, *enemyKing);
                break;
            case kBishop:
                score += EvaluateBishop(p, side, piece);
                score += KingProximity(p, side, piece, *enemyKing);
                break;
            case kRook:
                score += EvaluateRook(p, side, piece);
                score += KingProximity(p, side, piece, *enemyKing);
                break;
            case kQueen:
                score += EvaluateQueen(p, side, piece);
                score += KingProximity(p, side, piece, *enemyKing);
                break;
            case kKing:
                score += EvaluateKing(p, side, piece);
                break;
            default:
                break;
        }
    }
    score += 0.002f * f32(latestSummary[side].count);
    f32 small = 0.0f;
    for (const PieceEntry& e : p.pieces[side]) {
        if (e.type != kNoPiece) small += 0.01f / pieceValue[e.type];
    }
    score += 40.0f * small;
    return score;
}

f32 ChessEngine::Evaluate(const ChessPosition& p) const {
    return EvaluateSide(p, 0) - EvaluateSide(p, 1);
}
