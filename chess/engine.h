// The chess engine object: the running game's position, the generators and legality tests, and the
// fixed working storage of the search. There is one, g_chessEngine.
#pragma once

#include "chess/position.h"

struct PlyBlock {
    MoveList moves;
    ChessPosition position;
    BoardBits bits;  // the search's square sets of `position`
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

extern ChessEngine g_chessEngine;
