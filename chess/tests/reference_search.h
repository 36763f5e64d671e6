// A plain rendering of the computer's search for checking the fast one: every node fills full move
// lists for both tests and the evaluation, and king safety is tested by board scan.
#pragma once

#include "chess/engine.h"

struct ReferenceSearch {
    ChessEngine& engine;
    u64 nodes = 0;

    bool KingAttacked(const ChessPosition& p, u32 side) {
        int king = p.KingIndex(side);
        return king >= 0 && IsSquareAttacked(p, p.pieces[side][king].square, side ^ 1);
    }

    f32 AlphaBeta(i32 depth, i32 ply, u32 side, f32 alpha, f32 beta) {
        ++nodes;
        ChessEngine& e = engine;
        PlyBlock& node = e.plies[ply];
        if (ply == depth) {
            f32 v = e.Evaluate(node.position);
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
        child.position = node.position;
        e.GenerateReplies(child.position, other);
        child.moves.count = 0;
        e.GenerateMoves(child.position, other, child.moves);
        e.SetLatestMoves(other, child.moves);
        bool inCheck = KingAttacked(node.position, side);
        if (ply % 2 == 0) return inCheck ? -10000.0f : 10000.0f;
        return inCheck ? f32(depth - ply + 1) * e.pieceValue[kKing] * -2.0f : 10000.0f;
    }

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
