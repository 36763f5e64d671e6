// The chess engine object: the running game's position, the generators and legality tests, and the
// fixed working storage of the search. There is one, g_chessEngine.
#pragma once

#include <limits>

#include "chess/position.h"

struct KingSafety;

// The search's storage holds kMaxPlies plies: the root and at most kMaxSearchDepth plies below it.
constexpr int kMaxPlies = 32;
constexpr int kMaxSearchDepth = kMaxPlies - 1;
// The depth a search runs at: the engine's setting brought into 1..kMaxSearchDepth, so that no
// setting reaches past the plies' storage.
constexpr i32 ClampSearchDepth(i32 depth) {
    return depth < 1 ? 1 : depth > kMaxSearchDepth ? kMaxSearchDepth : depth;
}
// The plies whose best moves a search starts without; deeper ones keep those of earlier searches.
constexpr int kFreshBestMovePlies = 8;
// A side's terms: each piece's own term and, with the other side weak, its king-proximity term.
constexpr int kMaxSideTerms = 2 * kPiecesPerSide;

struct PlyBlock {
    MoveList moves;
    ChessPosition position;
    BoardBits bits;  // the search's square sets of `position`
};

// What the evaluation reads of a side's most recently generated move list.
struct MoveSummary {
    i32 count;    // moves in the list
    u64 targets;  // their target squares
};

// A side's score before its mobility and small-material terms: material, then the pieces' terms.
struct SidePartial {
    f32 partial;
    f32 small;  // the sum of 0.01 / value over the side's pieces
};

// A side's piece terms in the order they are summed, each with the squares whose change can alter
// it, so that a position one move away can reuse those the move leaves alone.
struct SideTerms {
    f32 material;
    f32 small;
    i32 count;
    f32 value[kMaxSideTerms];
    f32 prefix[kMaxSideTerms + 1];  // material plus the first i terms, summed in order
    u8 piece[kMaxSideTerms];
    u8 proximity[kMaxSideTerms];  // 1 for a king-proximity term, 0 for the piece's own term
    // Per square, the terms (bit i for term i) that its change can alter, and of those the terms
    // that a move of the other side can alter there without a capture.
    u32 dependents[64];
    u32 readers[64];
};

// How a position differs from the one a side's terms were collected in.
enum class TermChange : u8 {
    kOwnMove,      // the side itself moved (no promotion)
    kOtherMove,    // the other side moved and captured nothing
    kOtherCapture  // the other side moved and captured
};

// Per piece, the move counts of a side's knights, bishops, rooks, queens and king (castling apart),
// each with the squares whose change of occupancy can change it.
struct MoveCounts {
    i32 count[16];
    u64 reach[16];
    u32 pieces;  // bit per counted piece
    // The pawn moves, kept where neither castling, en passant nor an excluded move has a part, with
    // the squares whose change of occupancy can change them.
    bool pawnsKept;
    i32 pawnCount;
    u64 pawnReach;
};

// The entries of ChessEngine::pieceBounds; the last only pads them to four, summed side by side.
enum PieceBound { kPieceLeast = 0, kPieceMost = 1, kPieceMovesMost = 2, kPieceBoundPad = 3 };

struct ScoreRange {
    f32 low, high;
};

// Bounds on the score of a node's leaves, from the mover's view: those whose move captures nothing
// and promotes nothing, and by the type it captures those that capture without promoting.
struct LeafBounds {
    ScoreRange quiet;
    ScoreRange capture[7];

    // The bounds on the leaf after the side's generated move in `node`; none for a promotion, which
    // is always evaluated.
    ScoreRange After(const ChessPosition& node, u32 side, const ChessMove& move) const {
        if (move.type == kPawn) {
            if (move.y == PromotionRow(side)) {
                constexpr f32 kEndless = std::numeric_limits<f32>::infinity();
                return ScoreRange{-kEndless, kEndless};
            }
            // A pawn's diagonal step onto an empty square takes a pawn en passant.
            if (move.x != node.pieces[side][move.piece].x && node.board[move.square] == 0)
                return capture[kPawn];
        }
        const int target = node.board[move.square];
        return target == 0 ? quiet : capture[node.pieces[side ^ 1][PieceOfValue(target)].type];
    }
};

struct ExcludedMove {
    i32 piece;   // -1 none
    i32 square;  // -1 none
    i32 side;    // the side whose move it is; other sides' moves are never dropped
};

struct ChessEngine {
    PlyBlock plies[kMaxPlies];
    ChessPosition gamePosition;
    const MoveList* latestMoves[2];
    ChessMove bestMove[kMaxPlies];
    ChessMove previousBestMove[kMaxPlies];
    f32 pieceValue[7];       // by type 1..6; [0] is 0
    f32 proximityWeight[7];  // by type 1..6; [0] is 0
    ExcludedMove excludedMove;
    // Per side: 1 when the other side has more than half as many knights, bishops, rooks and queens
    // again; the weak side's king then seeks the centre and the other side's pieces its king.
    u8 weak[2];
    MoveList replyMoves;
    i32 depth;

    // Beside latestMoves, what the evaluation reads of those lists: the search sets these without
    // filling a list where the count and targets are all it needs.
    MoveSummary latestSummary[2];
    f32 smallMaterial[7];  // 0.01 / pieceValue, by type
    // What the leaves of one node share, taken at the first leaf that can serve each (see LeafScore).
    SideTerms leafTerms[2];
    MoveCounts leafCounts;
    // Per side and type, what a piece adds to its side's score at least, at most, and at most by its
    // moves' count (the entries below), for the leaves' bounds; PrepareLeafBounds sets them from `weak`.
    alignas(16) f32 pieceBounds[2][7][4];
    // Per ply, how far the move list was generated: lists above the leaves are filled a piece at a
    // time as the search reaches them (16 when complete).
    i32 generatedPieces[kMaxPlies];
    f32 searchScore;  // root score of the latest Think, from the searching side's view
    u64 searchNodes;  // AlphaBeta nodes visited by the latest Think

    ChessEngine();

    void SetInitialPosition();
    void SetExcludedMove(i32 piece, i32 square, u32 side) {
        excludedMove = ExcludedMove{piece, square, i32(side)};
    }
    void ClearExcludedMove() { excludedMove = ExcludedMove{-1, -1, -1}; }

    // Move generation in the fixed generation order: piece by piece in index order, each piece's
    // moves in its type's order. The pseudo-legal moves may leave the king attacked; they are what the
    // search tries and what the evaluation counts. The forms with BoardBits take the position's square
    // sets from the caller; the others build them.
    void GenerateMoves(const ChessPosition& position, u32 side, MoveList& list) const;
    void GenerateMoves(const ChessPosition& position, const BoardBits& bits, u32 side, MoveList& list) const;
    // Pseudo-legal moves of the side's pieces from `first` on, in order, while a piece is at most
    // `through` or the list holds fewer than `minCount` moves; returns the first piece not generated.
    u32 GeneratePieceMoves(const ChessPosition& position, const BoardBits& bits, u32 side, u32 first,
                           i32 through, i32 minCount, MoveList& list) const;
    // The legal moves alone, in the same order.
    void GenerateLegalMoves(const ChessPosition& position, const BoardBits& bits, u32 side,
                            MoveList& list) const;
    // The count and the target squares of the side's moves, from its square sets, for a side none
    // of whose moves is excluded.
    MoveSummary SummarizeMoves(const ChessPosition& position, const BoardBits& bits, u32 side) const;
    void GenerateReplies(ChessPosition& position, u32 side);
    // How many moves GenerateMoves would append for the side, from the square sets of the position.
    i32 CountMoves(const ChessPosition& position, const BoardBits& bits, u32 side) const;
    i32 CountPawnAndCastlingMoves(const ChessPosition& position, const BoardBits& bits, u32 side) const;
    i32 CountPieceMoves(const ChessPosition& position, const BoardBits& bits, u32 side, u32 piece,
                        u64& reach) const;
    // CountMoves that also keeps the per-piece counts; the update recounts, in a position whose
    // side's pieces stand where they stood (or were captured) and that differs only on `changed`,
    // what changed.
    i32 CollectMoveCounts(const ChessPosition& position, const BoardBits& bits, u32 side,
                          MoveCounts& counts) const;
    i32 UpdateMoveCounts(const MoveCounts& counts, const ChessPosition& position, const BoardBits& bits,
                         u32 side, u64 changed) const;

    // Legality.
    void LegalMovesOfPiece(ChessPosition& position, u32 side, u32 piece, MoveList& list);
    // Of the game position: a side without a legal move is mated when its king is attacked (a side
    // without a king never is) and stalemated otherwise.
    bool HasLegalMove(u32 side);
    bool IsKingInCheck(u32 side) const;
    bool IsCheckmate(u32 side);
    bool IsStalemate(u32 side);

    // Evaluation, from White's point of view. The forms with BoardBits take the position's square
    // sets from the caller; the others build them.
    f32 Evaluate(const ChessPosition& position) const;
    f32 Evaluate(const ChessPosition& position, const BoardBits& bits) const;
    f32 EvaluateSide(const ChessPosition& position, u32 side) const;
    f32 EvaluateSide(const ChessPosition& position, const BoardBits& bits, u32 side) const;
    f32 EvaluateKing(const ChessPosition& position, const BoardBits& bits, u32 side, u32 piece) const;
    // EvaluateSide in two steps, with the king's shelter read against `targets`.
    SidePartial EvaluateSidePieces(const ChessPosition& position, const BoardBits& bits, u32 side,
                                   u64 targets) const;
    f32 FinishSide(const SidePartial& pieces, i32 count) const;
    void CollectSideTerms(const ChessPosition& position, const BoardBits& bits, u32 side, u64 targets,
                          SideTerms& terms) const;
    // The side's partial score in `position`, which differs from the one `terms` were collected in
    // only on the `changed` squares, by one move as `change` says.
    SidePartial UpdateSideTerms(const SideTerms& terms, const ChessPosition& position, const BoardBits& bits,
                                u32 side, u64 targets, u64 changed, TermChange change) const;
    f32 KingProximity(const ChessPosition& position, u32 side, u32 piece, const PieceEntry& enemyKing) const;
    // The bounds over the leaves of `position`, whose side moves and has `moverCount` moves, from
    // pieceBounds, which PrepareLeafBounds fills once `weak` is set.
    void PrepareLeafBounds();
    LeafBounds BoundLeafScores(const ChessPosition& position, u32 side, i32 moverCount) const;

    // Search: `depth` plies (clamped to 1..kMaxSearchDepth) of alpha-beta for the side to move; returns
    // bestMove[0], whose type byte is the promotion type or 0 and whose piece is 255 when the side
    // has no legal move.
    const ChessMove* Think(const ChessPosition& position, u32 side);
    f32 AlphaBeta(i32 depth, i32 ply, u32 side, f32 alpha, f32 beta);
    // The phases of a node: its list made ready and ordered; the list generated up to the move at
    // `index` (false past the last move); a leaf child's score from the mover's view, with the
    // node's count of leaves so far; the lists of an inner child; the score of a node without a move.
    void PrepareNodeMoves(i32 ply, u32 side);
    bool ReachMove(i32 ply, u32 side, i32 index) {
        return index < plies[ply].moves.count || GenerateToMove(ply, side, index);
    }
    // ReachMove past the moves generated so far, out of line.
    bool GenerateToMove(i32 ply, u32 side, i32 index);
    f32 LeafScore(i32 ply, u32 side, bool promotes, int& leaves);
    void PrepareChildMoves(i32 depth, i32 ply, u32 side);
    f32 NoMoveScore(i32 depth, i32 ply, const KingSafety& safety) const;
    // A move that scores above the best so far: its score and it become the ply's best.
    void TakeBest(i32 ply, f32& best, f32 score, const ChessMove& move, u8 promotion);
    // Points latestMoves[side] at the list and records its summary for the evaluation.
    void SetLatestMoves(u32 side, const MoveList& list);
    // Brings the move that was best at this ply, then the one best before it, to the front.
    void OrderMoves(i32 ply, MoveList& list) const;

    bool IsExcluded(u32 side, u32 piece, int square) const {
        return i32(piece) == excludedMove.piece && square == excludedMove.square &&
               i32(side) == excludedMove.side;
    }
};

// True when a piece of `by` could capture on the square (attack by board scan, no move list).
bool IsSquareAttacked(const ChessPosition& position, int square, u32 by);

f32 EvaluatePawn(const ChessPosition& position, const BoardBits& bits, u32 side, u32 piece);
f32 EvaluateKnight(const ChessPosition& position, u32 side, u32 piece);
f32 EvaluateBishop(const ChessPosition& position, u32 side, u32 piece);
f32 EvaluateRook(const ChessPosition& position, u32 side, u32 piece);
f32 EvaluateQueen(const ChessPosition& position, u32 side, u32 piece);

extern ChessEngine g_chessEngine;
