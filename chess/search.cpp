// Fixed-depth negamax alpha-beta in single precision. Each ply works in its own block of the engine;
// children are built by copying the parent's position and applying the move in place.
#include <cstddef>
#include <cstring>
#include <utility>

#include "chess/bitboard.h"
#include "chess/engine.h"

namespace {

constexpr u8 kPromotionOrder[4] = {kQueen, kRook, kBishop, kKnight};

// A move's target square and piece, the bytes the ordering compares, as one number.
inline u16 OrderKey(const ChessMove& move) {
    static_assert(offsetof(ChessMove, piece) == offsetof(ChessMove, square) + 1);
    u16 key;
    std::memcpy(&key, &move.square, sizeof(key));
    return key;
}

}  // namespace

void ChessEngine::SetLatestMoves(u32 side, const MoveList& list) {
    latestMoves[side] = &list;
    u64 targets = 0;
    for (i32 i = 0; i < list.count; ++i) targets |= u64(1) << list.moves[i].square;
    latestSummary[side] = MoveSummary{list.count, targets};
}

void ChessEngine::OrderMoves(i32 ply, MoveList& list) const {
    const u16 best = OrderKey(bestMove[ply]);
    const u16 previous = OrderKey(previousBestMove[ply]);
    int moved = 0;
    for (i32 i = 0; i < list.count && moved < 2; ++i) {
        if (OrderKey(list.moves[i]) == best) {
            std::swap(list.moves[i], list.moves[0]);
            ++moved;
        }
        if (list.count >= 2 && OrderKey(list.moves[i]) == previous) {
            std::swap(list.moves[i], list.moves[1]);
            ++moved;
        }
    }
}

const ChessMove* ChessEngine::Think(const ChessPosition& position, u32 side) {
    int pieces[2] = {0, 0};
    for (u32 s = 0; s < 2; ++s) {
        for (const PieceEntry& e : position.pieces[s]) {
            if (e.type >= kKnight && e.type <= kQueen) ++pieces[s];
        }
    }
    weak[1] = 2 * pieces[0] > 3 * pieces[1];
    weak[0] = 2 * pieces[1] > 3 * pieces[0];
    PrepareLeafBounds();
    for (int ply = 0; ply < kFreshBestMovePlies; ++ply) {
        bestMove[ply].piece = 255;
        previousBestMove[ply].piece = 255;
    }
    plies[0].position = position;
    ComputeBoardBits(position, plies[0].bits);
    searchNodes = 0;
    searchScore = AlphaBeta(ClampSearchDepth(depth), 0, side, -100000.0f, 100000.0f);
    return &bestMove[0];
}

void ChessEngine::PrepareNodeMoves(i32 ply, u32 side) {
    PlyBlock& node = plies[ply];
    if (ply == 0) {
        GenerateReplies(node.position, side);
        node.moves.count = 0;
        GenerateMoves(node.position, node.bits, side, node.moves);
        generatedPieces[0] = kPiecesPerSide;
        SetLatestMoves(side, node.moves);
    }
    if (generatedPieces[ply] < kPiecesPerSide) {
        // The ordering moves only the pieces' moves of the best and previous best moves and the
        // first two moves; the rest keep their places and are generated when reached.
        int needed = -1;
        if (bestMove[ply].piece < kPiecesPerSide) needed = bestMove[ply].piece;
        if (previousBestMove[ply].piece < kPiecesPerSide && previousBestMove[ply].piece > needed)
            needed = previousBestMove[ply].piece;
        generatedPieces[ply] = i32(GeneratePieceMoves(node.position, node.bits, side,
                                                      u32(generatedPieces[ply]), needed, 2, node.moves));
    }
    OrderMoves(ply, node.moves);
}

bool ChessEngine::GenerateToMove(i32 ply, u32 side, i32 index) {
    PlyBlock& node = plies[ply];
    if (generatedPieces[ply] < kPiecesPerSide) {
        generatedPieces[ply] = i32(GeneratePieceMoves(node.position, node.bits, side,
                                                      u32(generatedPieces[ply]), -1, index + 1, node.moves));
    }
    return index < node.moves.count;
}

// Leaves differ from their node only on the squares their move touches (where their square sets
// differ). From the second leaf evaluated on, the node's piece terms of both sides and the other
// side's move counts serve: a leaf recomputes only what its squares change. Most nodes here evaluate
// a single leaf (the rest are left to their bounds), which is evaluated whole.
f32 ChessEngine::LeafScore(i32 ply, u32 side, bool promotes, int& leaves) {
    // A leaf reads only the count of its side's moves (their targets never hold its own pieces, so
    // the king's shelter needs none of them): no list is filled.
    const PlyBlock& node = plies[ply];
    PlyBlock& child = plies[ply + 1];
    const u32 other = side ^ 1;
    ++searchNodes;
    latestMoves[other] = &child.moves;
    const u64 targets = latestSummary[side].targets;
    SidePartial mover, theirs;
    i32 count;
    if (leaves++ == 1) {
        CollectSideTerms(node.position, node.bits, side, targets, leafTerms[side]);
        CollectSideTerms(node.position, node.bits, other, 0, leafTerms[other]);
        CollectMoveCounts(node.position, node.bits, other, leafCounts);
    }
    if (leaves == 1) {
        mover = EvaluateSidePieces(child.position, child.bits, side, targets);
        theirs = EvaluateSidePieces(child.position, child.bits, other, 0);
        count = CountMoves(child.position, child.bits, other);
    } else {
        const u64 touched =
            (node.bits.side[0] ^ child.bits.side[0]) | (node.bits.side[1] ^ child.bits.side[1]);
        mover = promotes ? EvaluateSidePieces(child.position, child.bits, side, targets)
                         : UpdateSideTerms(leafTerms[side], child.position, child.bits, side, targets,
                                           touched, TermChange::kOwnMove);
        theirs =
            UpdateSideTerms(leafTerms[other], child.position, child.bits, other, 0, touched,
                            child.position.captured ? TermChange::kOtherCapture : TermChange::kOtherMove);
        count = UpdateMoveCounts(leafCounts, child.position, child.bits, other, touched);
    }
    latestSummary[other] = MoveSummary{count, 0};
    const f32 own = FinishSide(mover, latestSummary[side].count);
    const f32 their = FinishSide(theirs, count);
    const f32 value = side == 0 ? own - their : their - own;
    return other == 1 ? value : -value;
}

void ChessEngine::PrepareChildMoves(i32 depth, i32 ply, u32 side) {
    PlyBlock& child = plies[ply + 1];
    const u32 other = side ^ 1;
    child.moves.count = 0;
    if (ply + 2 == depth && excludedMove.side != i32(other)) {
        // Above the leaves most nodes try one move or a few: their list is generated as they reach
        // it, and what the leaves read of it comes from the square sets.
        generatedPieces[ply + 1] = 0;
        latestMoves[other] = &child.moves;
        latestSummary[other] = SummarizeMoves(child.position, child.bits, other);
    } else {
        GenerateMoves(child.position, child.bits, other, child.moves);
        generatedPieces[ply + 1] = kPiecesPerSide;
        SetLatestMoves(other, child.moves);
    }
}

f32 ChessEngine::NoMoveScore(i32 depth, i32 ply, const KingSafety& safety) const {
    // No legal move, or entered with alpha not below beta: scored as mate or stalemate.
    if (!safety.checkers) return 10000.0f;
    if (ply % 2 == 0) return -10000.0f;
    return f32(depth - ply + 1) * pieceValue[kKing] * -2.0f;
}

void ChessEngine::TakeBest(i32 ply, f32& best, f32 score, const ChessMove& move, u8 promotion) {
    best = score;
    previousBestMove[ply] = bestMove[ply];
    bestMove[ply] = move;
    bestMove[ply].type = promotion;
}

f32 ChessEngine::AlphaBeta(i32 depth, i32 ply, u32 side, f32 alpha, f32 beta) {
    ++searchNodes;
    PlyBlock& node = plies[ply];
    if (ply == depth) {
        f32 score = Evaluate(node.position, node.bits);
        return side == 1 ? -score : score;
    }
    PrepareNodeMoves(ply, side);

    PlyBlock& child = plies[ply + 1];
    const bool leafChildren = ply + 1 == depth;
    int leaves = 0;
    const KingSafety safety = KingSafetyOf(node.bits, side);
    const LeafBounds bounds =
        leafChildren ? BoundLeafScores(node.position, side, latestSummary[side].count) : LeafBounds{};
    f32 best = alpha;
    bool searched = false;
    for (i32 i = 0; best < beta && ReachMove(ply, side, i); ++i) {
        const ChessMove move = node.moves.moves[i];
        // The mover may not leave its king where the other side could take it.
        if (!KeepsKingSafe(node.position, node.bits, safety, side, move)) continue;
        searched = true;
        if (leafChildren) {
            // A leaf left to its bounds is counted: one that cannot beat the best so far changes
            // nothing; one sure to reach beta ends the node as its score would, and a parent never
            // reads the score of a child that reached beta (the root's score is the search's).
            const ScoreRange range = bounds.After(node.position, side, move);
            if (range.high <= best || (ply > 0 && range.low >= beta)) {
                ++searchNodes;
                if (range.high > best) TakeBest(ply, best, range.low, move, 0);
                continue;
            }
        }
        child.position = node.position;
        child.bits = node.bits;
        const u8 promotes = ApplyMoveWithBits(child.position, child.bits, side, move.piece, move.x, move.y);
        for (int k = 0; k < (promotes ? 4 : 1); ++k) {
            const u8 promotion = promotes ? kPromotionOrder[k] : 0;
            if (promotes) SetPieceType(child.position, child.bits, side, move.piece, promotion);
            f32 score;
            if (leafChildren) {
                score = LeafScore(ply, side, promotes != 0, leaves);
            } else {
                PrepareChildMoves(depth, ply, side);
                score = -AlphaBeta(depth, ply + 1, side ^ 1, -beta, -best);
            }
            if (score > best) TakeBest(ply, best, score, move, promotion);
        }
    }
    return searched ? best : NoMoveScore(depth, ply, safety);
}
