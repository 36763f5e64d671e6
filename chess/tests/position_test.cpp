/*
 * Exercises ChessPosition directly: the start layout, ApplyMove's effects on en passant, captures,
 * castling rights and promotion, and square lookups. It also checks that the square sets kept by
 * ApplyMoveWithBits and SetPieceType stay equal to sets recomputed from scratch. Squares are
 * numbered y*8+x, with y 0 on rank 8. As the expected values show, the board stores a piece's
 * index plus one, positive for side 0 and negative for side 1. Pawns take indices 0 to 7 by file,
 * rooks 8 and 15, knights 9 and 14, the queen 11 and the king 12.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "chess/bitboard.h"
#include "chess/tests/chess_test_util.h"

namespace {

// Returns a copy of the start position built on a private engine, so no test has to reset
// g_chessEngine.
ChessPosition Initial() {
    static ChessEngine engine;  // a second engine, as the PGN writer keeps one
    engine.SetInitialPosition();
    return engine.gamePosition;
}

TEST(ChessEngine, StartsEmptyWithItsTablesAndDepth) {
    ChessEngine& e = g_chessEngine;
    // The engine type is over 400000 bytes, as the last check requires, so fresh instances here
    // are kept in static storage.
    static ChessEngine fresh;
    EXPECT_EQ(fresh.depth, 3);
    EXPECT_EQ(fresh.excludedMove.piece, -1);
    EXPECT_EQ(fresh.excludedMove.square, -1);
    EXPECT_EQ(fresh.gamePosition.enPassantPawn, -1);
    for (const PieceEntry& entry : fresh.gamePosition.pieces[0]) EXPECT_EQ(entry.type, kNoPiece);
    const f32 values[] = {1.0f, 3.5f, 3.8f, 5.0f, 9.5f, 1000.0f};
    const f32 weights[] = {0.0f, 1.0f, 1.5f, 4.0f, 2.0f, 0.0f};
    // Piece types 1 to 6 index the value and weight tables, which are read from the shared engine.
    for (int t = 1; t <= 6; ++t) {
        EXPECT_EQ(e.pieceValue[t], values[t - 1]);
        EXPECT_EQ(e.proximityWeight[t], weights[t - 1]);
    }
    EXPECT_GT(sizeof(ChessEngine), 400000u);
}

TEST(ChessPosition, InitialPositionResetsEverything) {
    static ChessEngine engine;
    engine.SetInitialPosition();
    engine.gamePosition.status[0] = kStatusCastled;
    engine.gamePosition.enPassantPawn = 4;
    engine.gamePosition.castlingRights = 0;
    // Calling SetInitialPosition a second time must undo the changed status, en passant pawn and
    // castling rights.
    engine.SetInitialPosition();
    const ChessPosition& p = engine.gamePosition;
    EXPECT_EQ(p.board[60], 13);
    EXPECT_EQ(p.board[4], -13);
    EXPECT_EQ(p.board[56], 9);
    EXPECT_EQ(p.board[0], -9);
    EXPECT_EQ(p.board[48], 1);
    for (int sq = 16; sq < 48; ++sq) EXPECT_EQ(p.board[sq], 0) << sq;
    EXPECT_EQ(p.enPassantPawn, -1);
    EXPECT_EQ(p.status[0], kStatusNormal);
    EXPECT_EQ(p.status[1], kStatusNormal);
    EXPECT_EQ(p.castlingRights, kCastleAll);
    EXPECT_EQ(p.pieces[1][11].type, kQueen);
    EXPECT_EQ(p.pieces[1][11].square, 3);
}

TEST(ChessPosition, TwoSquareStepMarksThePawnForOneMove) {
    ChessPosition p = Initial();
    // ApplyMove returns 0 when no promotion is pending. The move e2-e4 marks pawn index 4 of side
    // 0 as passable.
    EXPECT_EQ(p.ApplyMove(0, 4, 4, 4), 0);
    EXPECT_EQ(p.enPassantPawn, 4);
    EXPECT_EQ(p.enPassantSide, 0);
    p.ApplyMove(1, 9, 2, 2);  // knight b8-c6
    // The next move, here a knight's, clears the mark, so an en passant capture is possible only
    // on the very next ply.
    EXPECT_EQ(p.enPassantPawn, -1);
    EXPECT_EQ(p.enPassantSide, -1);
    p.ApplyMove(1, 3, 3, 3);  // d7-d5: also a two-square step
    EXPECT_EQ(p.enPassantPawn, 3);
    EXPECT_EQ(p.enPassantSide, 1);
}

TEST(ChessPosition, EnPassantRemovesThePassedPawn) {
    u32 side;
    ChessPosition p = FromFen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", &side);
    p.ApplyMove(1, 3, 3, 3);  // d7-d5
    // captured reflects only the latest move: 0 here, 1 after the en passant capture, and 0 again
    // after the king's quiet move.
    EXPECT_EQ(p.captured, 0);
    p.ApplyMove(0, 4, 3, 2);  // e5xd6 en passant
    EXPECT_EQ(p.captured, 1);
    EXPECT_EQ(p.board[3 * 8 + 3], 0);
    EXPECT_EQ(p.pieces[1][3].type, kNoPiece);
    // The passed pawn's slot gets type kNoPiece and square 255, and its square is emptied. The
    // capturing pawn lands on d6, square 2*8+3, which holds its index 4 plus one.
    EXPECT_EQ(p.pieces[1][3].square, 255);
    EXPECT_EQ(p.board[2 * 8 + 3], 5);
    p.ApplyMove(0, 12, 4, 6);
    EXPECT_EQ(p.captured, 0);
}

TEST(ChessPosition, CastlingMovesTheOwnRookAndEndsTheRights) {
    ChessPosition p = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // The king (index 12) moving two files towards h1 is castling. The h1 rook (index 15) lands on
    // f1, square 61, and both of side 0's rights are gone.
    p.ApplyMove(0, 12, 6, 7);
    EXPECT_EQ(p.board[61], 16);
    EXPECT_EQ(p.board[63], 0);
    EXPECT_EQ(p.pieces[0][15].square, 61);
    EXPECT_EQ(p.status[0], kStatusCastled);
    EXPECT_EQ(p.castlingRights, kCastleBlackKingside | kCastleBlackQueenside);
    p.ApplyMove(1, 12, 2, 0);
    EXPECT_EQ(p.board[3], -9);
    EXPECT_EQ(p.board[0], 0);
    EXPECT_EQ(p.pieces[1][8].x, 3);
    EXPECT_EQ(p.status[1], kStatusCastled);
    EXPECT_EQ(p.castlingRights, 0);
}

TEST(ChessPosition, RightsFallWithTheKingOrRookOrItsCapture) {
    struct Case {
        u32 side, piece;
        int x, y;
        u8 rightsAfter;
    };
    // From "r3k2r/8/8/8/8/8/8/R3K2R w KQkq": the moved or captured piece's wing loses its right.
    const Case cases[] = {
        {0, 12, 4, 6, kCastleBlackKingside | kCastleBlackQueenside},                          // Ke1-e2
        {0, 15, 7, 4, kCastleWhiteQueenside | kCastleBlackKingside | kCastleBlackQueenside},  // Rh1-h4
        {0, 8, 0, 0, kCastleWhiteKingside | kCastleBlackKingside},                            // Ra1xa8
        {1, 15, 7, 7, kCastleWhiteQueenside | kCastleBlackQueenside},                         // Rh8xh1
    };
    for (const Case& c : cases) {
        ChessPosition p = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
        p.ApplyMove(c.side, c.piece, c.x, c.y);
        EXPECT_EQ(p.castlingRights, c.rightsAfter) << c.piece << " to " << c.x << "," << c.y;
    }
}

TEST(ChessPosition, PromotionIsReportedAndLeftToTheCaller) {
    ChessPosition p = FromFen("4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1");
    // The pawn stays a pawn and the call returns 1. The caller must set the new type, as the board
    // bits test does with a knight.
    EXPECT_EQ(p.ApplyMove(0, 1, 1, 0), 1);
    EXPECT_EQ(p.pieces[0][1].type, kPawn);
    EXPECT_EQ(p.ApplyMove(1, 6, 6, 7), 1);
    ChessPosition q = FromFen("4k3/8/1P6/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(q.ApplyMove(0, 1, 1, 1), 0);
}

TEST(ChessPosition, NegativeXRemovesThePiece) {
    ChessPosition p = Initial();
    p.ApplyMove(0, 4, 4, 4);
    // A negative x takes the g8 knight off the board. Unlike an ordinary move, this leaves the en
    // passant mark from e2-e4 in place.
    p.ApplyMove(1, 14, -1, -1);
    EXPECT_EQ(p.board[6], 0);
    EXPECT_EQ(p.pieces[1][14].type, kNoPiece);
    EXPECT_EQ(p.pieces[1][14].x, 255);
    EXPECT_EQ(p.pieces[1][14].square, 255);
    EXPECT_EQ(p.enPassantPawn, 4);
}

TEST(ChessPosition, LookupsBySquare) {
    ChessPosition p = Initial();
    EXPECT_FALSE(p.HasEnemyAt(4, 4, 0));
    EXPECT_FALSE(p.HasEnemyAt(4, 4, 1));
    // HasEnemyAt is true only for a piece of the other side than the one given. PieceIndexAt
    // ignores sides, and OwnPieceIndexAt returns -1 for the other side's piece.
    EXPECT_TRUE(p.HasEnemyAt(4, 0, 0));
    EXPECT_FALSE(p.HasEnemyAt(4, 0, 1));
    EXPECT_EQ(p.PieceIndexAt(4, 0), 12);
    EXPECT_EQ(p.PieceIndexAt(0, 7), 8);
    EXPECT_EQ(p.PieceIndexAt(4, 4), -1);
    EXPECT_EQ(p.OwnPieceIndexAt(4, 0, 0), -1);
    EXPECT_EQ(p.OwnPieceIndexAt(4, 0, 1), 12);
}

// The search's square sets must follow every kind of move exactly as the board does.
TEST(ChessPosition, BoardBitsFollowEveryMove) {
    const char* games[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    // The list is static and is emptied before each generation.
    static MoveList list;
    for (const char* fen : games) {
        u32 side;
        ChessPosition p = FromFen(fen, &side);
        BoardBits bits;
        ComputeBoardBits(p, bits);
        // Walk a deterministic line: always the last generated move that is legal.
        for (int ply = 0; ply < 40; ++ply) {
            list.count = 0;
            g_chessEngine.GenerateMoves(p, side, list);
            bool moved = false;
            // Generated moves can leave the mover in check. Each candidate is applied to copies
            // and skipped if the mover's own king is attacked, working back from the end of the
            // list until one move stands.
            for (i32 i = list.count - 1; i >= 0 && !moved; --i) {
                ChessPosition next = p;
                BoardBits nextBits = bits;
                const ChessMove& m = list.moves[i];
                ChessPosition plain = p;
                // Both ways of applying a move must report the same promotion flag. After a forced
                // knight promotion, they must also leave byte-identical positions.
                u8 promotes = ApplyMoveWithBits(next, nextBits, side, m.piece, m.x, m.y);
                EXPECT_EQ(plain.ApplyMove(side, m.piece, m.x, m.y), promotes);
                if (IsSquareAttacked(next, next.pieces[side][next.KingIndex(side)].square, side ^ 1))
                    continue;
                if (promotes) {
                    SetPieceType(next, nextBits, side, m.piece, kKnight);
                    plain.pieces[side][m.piece].type = kKnight;
                }
                EXPECT_EQ(std::memcmp(&next, &plain, sizeof(next)), 0);
                BoardBits expected;
                ComputeBoardBits(next, expected);
                EXPECT_EQ(std::memcmp(&nextBits, &expected, sizeof(expected)), 0) << fen << " ply " << ply;
                p = next;
                bits = nextBits;
                side ^= 1;
                moved = true;
            }
            // When no move is legal, that game's walk ends early.
            if (!moved) break;
        }
    }
}

}  // namespace
