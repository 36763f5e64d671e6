// A plain rendering of the computer's search for checking the fast one: every node fills full move
// lists for both tests and the evaluation, and king safety is tested by board scan.
#pragma once

#include <cmath>
#include <cstdlib>

#include "chess/engine.h"

// The evaluation summed term by term as plainly as it reads: board scans, loops and a square root.
struct ReferenceEvaluation {
    const ChessEngine& e;

    static bool On(int x, int y) { return u32(x) < 8 && u32(y) < 8; }

    // Counts squares from (x, y) in direction (dx, dy): each empty square, plus one for a first
    // enemy piece. An own piece or the board edge ends the count without adding. Three empty
    // squares followed by an enemy give 4.
    static int Reach(const ChessPosition& p, u32 side, int x, int y, int dx, int dy) {
        int reach = 0;
        for (x += dx, y += dy; On(x, y); x += dx, y += dy) {
            int v = p.board[y * 8 + x];
            if (v == 0) {
                ++reach;
            } else {
                if (IsEnemyValue(v, side)) ++reach;
                break;
            }
        }
        return reach;
    }

    static bool OwnPawn(const ChessPosition& p, u32 side, int x, int y) {
        if (!On(x, y)) return false;
        int v = p.board[y * 8 + x];
        return IsOwnValue(v, side) && p.pieces[side][PieceOfValue(v)].type == kPawn;
    }

    // Rows grow toward rank 1 (y = 0 is rank 8, as in the record helpers), so for White b = 1
    // looks at the row behind the pawn. An own pawn diagonally behind adds 0.01 and one straight
    // behind takes off 0.05. A White pawn on e2 (y = 6) has progress 0.25 and adds 0.0625 ×
    // 0.00005.
    f32 Pawn(const ChessPosition& p, u32 side, const PieceEntry& e) const {
        int b = side == 0 ? 1 : -1;
        f32 t = 0.0f;
        if (OwnPawn(p, side, e.x + 1, e.y + b)) t += 0.01f;
        if (OwnPawn(p, side, e.x - 1, e.y + b)) t += 0.01f;
        if (OwnPawn(p, side, e.x, e.y + b)) t -= 0.05f;
        f32 progress = side == 1 ? f32(e.y) * 0.125f : 1.0f - f32(e.y) * 0.125f;
        return t + progress * progress * 0.00005f;
    }

    // Gives 0.05 to a knight on files and rows 3 to 5, plus 0.1 on b1 or g1 for White, or on b8 or
    // g8 for Black.
    f32 Knight(u32 side, const PieceEntry& e) const {
        f32 t = 0.0f;
        if (std::abs(e.x - 4) < 2 && std::abs(e.y - 4) < 2) t = 0.05f;
        if (e.square == (side == 0 ? 57 : 1)) t += 0.1f;
        if (e.square == (side == 0 ? 62 : 6)) t += 0.1f;
        return t;
    }

    // Counts the four directions whose reach is at least need. Need is 2 for rooks and queens; for
    // a bishop it is 2 or 3 depending on the direction, with the weights mirrored between the
    // sides.
    f32 Lines(const ChessPosition& p, u32 side, const PieceEntry& e, bool diagonal, bool bishop) const {
        const int ddx[4] = {1, -1, 1, -1}, ddy[4] = {1, -1, -1, 1};
        const int sdx[4] = {1, -1, 0, 0}, sdy[4] = {0, 0, -1, 1};
        const f32 white[4] = {1.0f, 1.5f, 1.5f, 1.0f}, black[4] = {1.5f, 1.0f, 1.0f, 1.5f};
        int n = 0;
        for (int d = 0; d < 4; ++d) {
            int reach = diagonal ? Reach(p, side, e.x, e.y, ddx[d], ddy[d])
                                 : Reach(p, side, e.x, e.y, sdx[d], sdy[d]);
            f32 need = bishop ? 2.0f * (side == 0 ? white[d] : black[d]) : 2.0f;
            if (f32(reach) >= need) ++n;
        }
        return n;
    }

    // Counts the 3×3 box around the king, with the king's own square weighted 2. Off-board squares
    // always count; other squares count when an own piece stands there and the square's bit in
    // latestSummary[side].targets is clear. A cornered king with three own untargeted neighbours
    // gets (5 + 2 + 3) × 0.01 = 0.1. The centre table is added only when weak[side] is set.
    f32 King(const ChessPosition& p, u32 side, const PieceEntry& k) const {
        static const u8 centre[64] = {3, 0,  0,  5,  5,  0,  0,  3, 0, 7,  10, 20, 20, 10, 7,  0,
                                      0, 10, 15, 30, 30, 15, 10, 0, 0, 20, 30, 50, 50, 30, 20, 0,
                                      0, 20, 30, 50, 50, 30, 20, 0, 0, 10, 15, 30, 30, 15, 10, 0,
                                      0, 7,  10, 20, 20, 10, 7,  0, 3, 0,  0,  5,  5,  0,  0,  3};
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int w = (dx == 0 && dy == 0) ? 2 : 1;
                int x = k.x + dx, y = k.y + dy;
                if (!On(x, y)) {
                    count += w;
                    continue;
                }
                bool targeted = (e.latestSummary[side].targets >> (y * 8 + x)) & 1;
                if (!targeted && IsOwnValue(p.board[y * 8 + x], side)) count += w;
            }
        }
        f32 t = f32(count) * 0.1f * 0.1f;
        if (e.weak[side]) t += f32(centre[k.square]) * 0.002f;
        return t;
    }

    // Applies only when the opposing side is weak. A piece at distance d of at least 2 from the
    // opposing king adds (8 − d) × proximityWeight × 0.0075, so d = 5 gives 3 × weight × 0.0075.
    f32 Proximity(u32 side, const PieceEntry& piece, const PieceEntry& king) const {
        if (!e.weak[side ^ 1]) return 0.0f;
        int dx = piece.x - king.x, dy = piece.y - king.y;
        f32 distance = std::sqrt(f32(dx * dx + dy * dy));
        if (distance < 2.0f) return 0.0f;
        return (8.0f - distance) * e.proximityWeight[piece.type] * 0.0075f;
    }

    // Sums material, the per-piece terms, 0.002 × latestSummary[side].count, and 40 times the sum
    // of 0.01 / pieceValue over the side's pieces. The king used for proximity is the first
    // opposing king in the piece table.
    f32 Side(const ChessPosition& p, u32 side) const {
        const PieceEntry* king = nullptr;
        for (const PieceEntry& k : p.pieces[side ^ 1]) {
            if (k.type == kKing && !king) king = &k;
        }
        f32 score = 0.0f;
        for (const PieceEntry& x : p.pieces[side]) {
            if (x.type != kNoPiece) score += e.pieceValue[x.type];
        }
        const f32 queenRow[8] = {0.03f, 0.02f, 0.01f, 0.005f, 0.005f, 0.01f, 0.02f, 0.03f};
        for (const PieceEntry& x : p.pieces[side]) {
            switch (x.type) {
                case kPawn:
                    score += Pawn(p, side, x);
                    break;
                case kKnight:
                    score += Knight(side, x);
                    score += Proximity(side, x, *king);
                    break;
                case kBishop:
                    score += 0.03f * Lines(p, side, x, true, true);
                    score += Proximity(side, x, *king);
                    break;
                case kRook:
                    score += 0.03f * Lines(p, side, x, false, false);
                    score += Proximity(side, x, *king);
                    break;
                case kQueen:
                    score += 0.02f * Lines(p, side, x, true, false) + queenRow[x.y];
                    score += Proximity(side, x, *king);
                    break;
                case kKing:
                    score += King(p, side, x);
                    break;
                default:
                    break;
            }
        }
        score += 0.002f * f32(e.latestSummary[side].count);
        f32 small = 0.0f;
        for (const PieceEntry& x : p.pieces[side]) {
            if (x.type != kNoPiece) small += 0.01f / e.pieceValue[x.type];
        }
        return score + 40.0f * small;
    }

    // Scored from White's view: a positive result favours side 0.
    f32 Evaluate(const ChessPosition& p) const { return Side(p, 0) - Side(p, 1); }
};

struct ReferenceSearch {
    ChessEngine& engine;
    u64 nodes = 0;

    bool KingAttacked(const ChessPosition& p, u32 side) {
        int king = p.KingIndex(side);
        return king >= 0 && IsSquareAttacked(p, p.pieces[side][king].square, side ^ 1);
    }

    // Negamax over e.plies. Ply 0 generates its own moves, while every deeper ply searches the
    // list its parent's tryChild left in child.moves. Each child first gets its replies and moves
    // generated, which also refreshes the summaries the evaluation reads. Children that leave the
    // mover's king attacked are skipped, and the loop ends once best reaches beta.
    f32 AlphaBeta(i32 depth, i32 ply, u32 side, f32 alpha, f32 beta) {
        ++nodes;
        ChessEngine& e = engine;
        PlyBlock& node = e.plies[ply];
        if (ply == depth) {
            f32 v = ReferenceEvaluation{e}.Evaluate(node.position);
            return side == 1 ? -v : v;
        }
        const u32 other = side ^ 1;
        if (ply == 0) {
            e.GenerateReplies(node.position, side);
            node.moves.count = 0;
            e.GenerateMoves(node.position, side, node.moves);
            e.SetLatestMoves(side, node.moves);
        }
        e.OrderMoves(ply, node.moves);
        PlyBlock& child = e.plies[ply + 1];
        f32 best = alpha;
        bool searched = false;
        auto tryChild = [&](const ChessMove& move, u8 promotion) {
            e.GenerateReplies(child.position, other);
            child.moves.count = 0;
            e.GenerateMoves(child.position, other, child.moves);
            e.SetLatestMoves(other, child.moves);
            if (KingAttacked(child.position, side)) return;
            searched = true;
            f32 score = -AlphaBeta(depth, ply + 1, other, -beta, -best);
            if (score > best) {
                best = score;
                e.previousBestMove[ply] = e.bestMove[ply];
                e.bestMove[ply] = move;
                e.bestMove[ply].type = promotion;
            }
        };
        for (i32 i = 0; best < beta && i < node.moves.count; ++i) {
            const ChessMove move = node.moves.moves[i];
            child.position = node.position;
            // A true result from ApplyMove is taken as a promotion. The child is then searched
            // once per type, queen first, each time overwriting the moved piece's type, and that
            // type is stored in the best move.
            if (!child.position.ApplyMove(side, move.piece, move.x, move.y)) {
                tryChild(move, 0);
                continue;
            }
            for (u8 t : {kQueen, kRook, kBishop, kKnight}) {
                child.position.pieces[side][move.piece].type = t;
                tryChild(move, t);
            }
        }
        if (searched) return best;
        // With no legal child, moves are generated again from the unmoved position so the latest
        // summaries describe it. A side in check then gets a loss and any other case gets 10000;
        // on odd plies the loss grows with the depth left, as (depth − ply + 1) × 2 × king value.
        child.position = node.position;
        e.GenerateReplies(child.position, other);
        child.moves.count = 0;
        e.GenerateMoves(child.position, other, child.moves);
        e.SetLatestMoves(other, child.moves);
        bool inCheck = KingAttacked(node.position, side);
        if (ply % 2 == 0) return inCheck ? -10000.0f : 10000.0f;
        return inCheck ? f32(depth - ply + 1) * e.pieceValue[kKing] * -2.0f : 10000.0f;
    }

    // A side is marked weak when the other side has more than 1.5 times its pieces from knight to
    // queen: 4 against 2 gives 8 > 6, weak, while 3 against 2 gives 6 > 6, not weak. The best
    // moves of the first eight plies are reset to piece 255, and then the search runs from ply 0
    // with a ±100000 window.
    f32 Think(const ChessPosition& position, u32 side, i32 depth) {
        ChessEngine& e = engine;
        int pieces[2] = {0, 0};
        for (u32 s = 0; s < 2; ++s) {
            for (const PieceEntry& p : position.pieces[s]) pieces[s] += p.type >= kKnight && p.type <= kQueen;
        }
        e.weak[1] = 2 * pieces[0] > 3 * pieces[1];
        e.weak[0] = 2 * pieces[1] > 3 * pieces[0];
        for (int ply = 0; ply < 8; ++ply) e.bestMove[ply].piece = e.previousBestMove[ply].piece = 255;
        e.plies[0].position = position;
        nodes = 0;
        return AlphaBeta(depth, 0, side, -100000.0f, 100000.0f);
    }
};
