// The chess engine object: the running game's position, the generators and legality tests, and the
// fixed working storage of the search. There is one, g_chessEngine.
#pragma once

#include "chess/position.h"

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

struct ExcludedMove {
    i32 piece;   // -1 none
    i32 square;  // -1 none
    i32 side;    // the side whose move it is; other sides' moves are never dropped
};

struct ChessEngine {
    PlyBlock plies[32];
    ChessPosition gamePosition;
    const MoveList* latestMoves[2];
    ChessMove bestMove[32];
    ChessMove previousBestMove[32];
    f32 pieceValue[7];       // by type 1..6; [0] is 0
    f32 proximityWeight[7];  // by type 1..6; [0] is 0
    ExcludedMove excludedMove;
    u8 weak[2];
    MoveList replyMoves;
    i32 depth;

    // Beside latestMoves, what the evaluation reads of those lists: the search sets these without
    // filling a list where the count and targets are all it needs.
    MoveSummary latestSummary[2];
    f32 searchScore;  // root score of the latest Think, from the searching side's view
    u64 searchNodes;  // AlphaBeta nodes visited by the latest Think

    ChessEngine();

    void SetInitialPosition();
    void SetExcludedMove(i32 piece, i32 square, u32 side) {
        excludedMove = ExcludedMove{piece, square, i32(side)};
    }
    void ClearExcludedMove() { excludedMove = ExcludedMove{-1, -1, -1}; }

    // Move generation (pseudo-legal, in the fixed generation order).
    void GeneratePawnMoves(const ChessPosition& position, u32 side, u32 piece, MoveList& list) const;
    void GenerateKnightMoves(const ChessPosition& position, u32 side, u32 piece, MoveList& list) const;
    void GenerateBishopMoves(const ChessPosition& position, u32 side, u32 piece, MoveList& list) const;
    void GenerateRookMoves(const ChessPosition& position, u32 side, u32 piece, MoveList& list) const;
    void GenerateQueenMoves(const ChessPosition& position, u32 side, u32 piece, MoveList& list) const;
    void GenerateKingMoves(const ChessPosition& position, u32 side, u32 piece, MoveList& list) const;
    void GenerateMoves(const ChessPosition& position, u32 side, MoveList& list) const;
    void GenerateReplies(ChessPosition& position, u32 side);
    // How many moves GenerateMoves would append for the side, from the square sets of the position.
    i32 CountMoves(const ChessPosition& position, const BoardBits& bits, u32 side) const;

    // Legality.
    void LegalMovesOfPiece(ChessPosition& position, u32 side, u32 piece, MoveList& list);
    bool IsCheckmate(u32 side);
    bool IsStalemate(u32 side);

    // Evaluation, from White's point of view.
    f32 Evaluate(const ChessPosition& position) const;
    f32 EvaluateSide(const ChessPosition& position, u32 side) const;
    f32 EvaluateKing(const ChessPosition& position, u32 side, u32 piece) const;
    f32 KingProximity(const ChessPosition& position, u32 side, u32 piece, const PieceEntry& enemyKing) const;

    // Search: `depth` plies of alpha-beta for the side to move; returns bestMove[0], whose type byte
    // is the promotion type or 0 and whose piece is 255 when the side has no legal move.
    const ChessMove* Think(const ChessPosition& position, u32 side);
    f32 AlphaBeta(i32 depth, i32 ply, u32 side, f32 alpha, f32 beta);
    // Points latestMoves[side] at the list and records its summary for the evaluation.
    void SetLatestMoves(u32 side, const MoveList& list);
    // Brings the move that was best at this ply, then the one best before it, to the front.
    void OrderMoves(i32 ply, MoveList& list) const;

    bool IsExcluded(u32 side, u32 piece, int square) const {
        return i32(piece) == excludedMove.piece && square == excludedMove.square &&
               i32(side) == excludedMove.side;
    }
    void Append(MoveList& list, u8 type, int x, int y, u32 piece, u32 side) const;
};

// True when a piece of `by` could capture on the square (attack by board scan, no move list).
bool IsSquareAttacked(const ChessPosition& position, int square, u32 by);
bool IsSquareTargeted(i32 square, const MoveList& list);
bool IsKingAttacked(const ChessPosition& position, u32 side, const MoveList& list);

f32 EvaluatePawn(const ChessPosition& position, u32 side, u32 piece);
f32 EvaluateKnight(const ChessPosition& position, u32 side, u32 piece);
f32 EvaluateBishop(const ChessPosition& position, u32 side, u32 piece);
f32 EvaluateRook(const ChessPosition& position, u32 side, u32 piece);
f32 EvaluateQueen(const ChessPosition& position, u32 side, u32 piece);

extern ChessEngine g_chessEngine;
