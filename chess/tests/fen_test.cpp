/*
 * Tests LoadFen and the move and square text helpers: loaded positions are compared with the
 * engine's initial position and checked field by field and in their piece-table layout, bad
 * strings must fail with a one-line error, and MoveText is checked on a castle and a promotion.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "chess/tests/chess_test_util.h"

namespace {

TEST(Fen, StartPositionMatchesTheInitialPosition) {
    static ChessEngine engine;
    engine.SetInitialPosition();
    u32 side = 1;
    ChessPosition p = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", &side);
    EXPECT_EQ(side, 0u);
    // Board and piece table must match byte for byte, so the loader gives each piece the index the
    // engine does.
    EXPECT_EQ(std::memcmp(p.board, engine.gamePosition.board, 64), 0);
    EXPECT_EQ(std::memcmp(p.pieces, engine.gamePosition.pieces, sizeof(p.pieces)), 0);
    EXPECT_EQ(p.castlingRights, kCastleAll);
    EXPECT_EQ(p.enPassantPawn, -1);
}

TEST(Fen, FieldsMapToThePosition) {
    u32 side;
    ChessPosition p = FromFen("r3k2r/8/8/3pP3/8/8/8/4K2R w Kq d6 0 3", &side);
    EXPECT_EQ(side, 0u);
    EXPECT_EQ(p.castlingRights, kCastleWhiteKingside | kCastleBlackQueenside);
    // enPassantPawn holds the file of the pawn that just double-stepped (d is 3), and
    // enPassantSide holds its owner.
    EXPECT_EQ(p.enPassantPawn, 3);
    EXPECT_EQ(p.enPassantSide, 1);
    ChessPosition q = FromFen("4k3/8/8/8/4P3/8/8/4K3 b - e3", &side);
    EXPECT_EQ(side, 1u);
    EXPECT_EQ(q.enPassantPawn, 4);
    EXPECT_EQ(q.enPassantSide, 0);
    ChessPosition check = FromFen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
    // Check status is worked out from the placement: the a1 rook attacks e1.
    EXPECT_EQ(check.status[0], kStatusInCheck);
    EXPECT_EQ(check.status[1], kStatusNormal);
}

TEST(Fen, PromotedPiecesTakeFreePawnIndices) {
    // Two White queens and three knights; White's pawns on b and g keep their file indices.
    ChessPosition p = FromFen("4k3/8/8/8/8/1P4P1/N1N5/QQ2K1N1 w - - 0 1");
    EXPECT_EQ(p.pieces[0][1].type, kPawn);
    EXPECT_EQ(p.pieces[0][6].type, kPawn);
    EXPECT_EQ(p.pieces[0][11].square, 56);   // the first queen in board order
    // Squares run from a8 (0) to h1 (63), so a1 is 56. The a1 queen keeps index 11, the b1 queen
    // takes free pawn index 0, and the third knight takes index 2.
    EXPECT_EQ(p.pieces[0][0].type, kQueen);  // the second takes the first free pawn index
    EXPECT_EQ(p.pieces[0][9].square, 48);    // a2 knight: queen's wing
    EXPECT_EQ(p.pieces[0][14].square, 50);   // c2 knight: the other knight index
    EXPECT_EQ(p.pieces[0][2].square, 62);    // g1 knight: no knight index left
    EXPECT_EQ(p.pieces[0][12].type, kKing);
    for (u32 s = 0; s < 2; ++s) {
        for (int i = 0; i < 16; ++i) {
            const PieceEntry& e = p.pieces[s][i];
            if (e.type == kNoPiece) continue;
            // A board cell holds the index plus one, negated for Black.
            EXPECT_EQ(p.board[e.square], s == 0 ? i + 1 : -(i + 1));
        }
    }
}

TEST(Fen, RejectsBadInput) {
    // Each string breaks one rule: fields, letters, square counts, kings, castling without its
    // rook, en passant square, last-rank pawn, side not to move in check, or too many pieces.
    const char* bad[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",
        "8/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w Z - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w K - 0 1",
        "4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - e3 0 1",
        "4k3/8/8/8/4P3/8/8/4K3 b - e6 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - - x 1",
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K2r b - - 0 1",
        "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",
        "qqqqkqqq/qqqqqqqq/q7/8/8/8/8/4K3 w - - 0 1",
    };
    for (const char* fen : bad) {
        ChessPosition p;
        u32 side;
        std::string error;
        EXPECT_FALSE(LoadFen(fen, p, side, error)) << fen;
        EXPECT_FALSE(error.empty()) << fen;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(Fen, MoveTextInCoordinateNotation) {
    ChessPosition p = FromFen("4k3/1P6/8/8/8/8/8/4K2R w K - 0 1");
    // Fields are type, x, y, square, piece, side; the source text comes from the piece's square in
    // the position, and a nonzero promotion type appends its letter.
    ChessMove castle{kKing, 6, 7, 62, 12, 0};
    EXPECT_EQ(MoveText(p, castle, 0), "e1g1");
    ChessMove promote{kPawn, 1, 0, 1, 1, 0};
    EXPECT_EQ(MoveText(p, promote, kQueen), "b7b8q");
    EXPECT_EQ(MoveText(p, promote, kKnight), "b7b8n");
    EXPECT_EQ(SquareName(0), "a8");
    EXPECT_EQ(SquareName(63), "h1");
}

}  // namespace
