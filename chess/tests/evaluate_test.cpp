#include <gtest/gtest.h>

#include <cmath>

#include "chess/bitboard.h"
#include "chess/tests/chess_test_util.h"

namespace {

// Terms are checked against values worked out by hand in double precision; the evaluation sums in
// single precision, so they agree to within a few units of the last place.
constexpr double kClose = 1e-6;

struct EvaluationFixture : ::testing::Test {
    ChessEngine& e = g_chessEngine;
    void SetUp() override {
        e.weak[0] = e.weak[1] = 0;
        e.latestSummary[0] = e.latestSummary[1] = MoveSummary{0, 0};
    }
    void TearDown() override { e.weak[0] = e.weak[1] = 0; }
};

using Evaluation = EvaluationFixture;

TEST_F(Evaluation, PawnTerms) {
    // White pawns e4, d3, e3 (e4 protected by d3, doubled over e3); Black pawns c5 (alone) and b6.
    ChessPosition p = FromFen("4k3/8/1p6/2p5/4P3/3PP3/8/4K3 w - - 0 1");
    BoardBits bits;
    ComputeBoardBits(p, bits);
    auto pawn = [&](u32 side, int x, int y) {
        return EvaluatePawn(p, bits, side, p.OwnPieceIndexAt(x, y, side));
    };
    EXPECT_NEAR(pawn(0, 4, 4), 0.01 - 0.05 + 0.5 * 0.5 * 0.00005, kClose);  // progress 1 - 4/8
    EXPECT_NEAR(pawn(0, 3, 5), 0.375 * 0.375 * 0.00005, kClose);
    EXPECT_NEAR(pawn(0, 4, 5), 0.375 * 0.375 * 0.00005, kClose);
    EXPECT_NEAR(pawn(1, 2, 3), 0.01 + 0.375 * 0.375 * 0.00005, kClose);  // b6 behind c5; progress 3/8
    EXPECT_NEAR(pawn(1, 1, 2), 0.25 * 0.25 * 0.00005, kClose);
}

TEST_F(Evaluation, KnightTerms) {
    ChessPosition p = FromFen("1n2k3/8/8/8/4N3/8/8/1N2K1N1 w - - 0 1");
    EXPECT_NEAR(EvaluateKnight(p, 0, p.OwnPieceIndexAt(1, 7, 0)), 0.1, kClose);   // b1, a start square
    EXPECT_NEAR(EvaluateKnight(p, 0, p.OwnPieceIndexAt(6, 7, 0)), 0.1, kClose);   // g1
    EXPECT_NEAR(EvaluateKnight(p, 0, p.OwnPieceIndexAt(4, 4, 0)), 0.05, kClose);  // (4, 4)
    EXPECT_NEAR(EvaluateKnight(p, 1, p.OwnPieceIndexAt(1, 0, 1)), 0.1, kClose);   // b8
    ChessPosition q = FromFen("4k3/8/8/8/8/8/8/2N1K3 w - - 0 1");
    EXPECT_NEAR(EvaluateKnight(q, 0, q.OwnPieceIndexAt(2, 7, 0)), 0.0, kClose);  // c1, beside b1
}

TEST_F(Evaluation, LineTerms) {
    ChessPosition start = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_NEAR(EvaluateBishop(start, 0, 10), 0.0, kClose);  // c1 behind its pawns
    EXPECT_NEAR(EvaluateRook(start, 0, 8), 0.0, kClose);
    EXPECT_NEAR(EvaluateQueen(start, 0, 11), 0.03, kClose);  // no open diagonal; row 7
    // A rook alone in the middle: four open lines.
    ChessPosition rook = FromFen("k7/8/8/8/3R4/8/8/7K w - - 0 1");
    EXPECT_NEAR(EvaluateRook(rook, 0, rook.OwnPieceIndexAt(3, 4, 0)), 4 * 0.03, kClose);
    // White bishop d4: forward diagonals need a reach of 3, backward ones 2. An enemy piece on the
    // third square forward counts; an own piece on the second square backward ends the line.
    ChessPosition bishop = FromFen("k7/8/5p2/8/3B4/8/1P6/7K w - - 0 1");
    // (+1,+1) e3 f2 g1: 3 >= 2 open; (-1,-1) c5 b6 a7: 3 >= 3 open; (+1,-1) e5 then f6 enemy: 2 < 3;
    // (-1,+1) c3 then b2 own: 1 < 2.
    EXPECT_NEAR(EvaluateBishop(bishop, 0, bishop.OwnPieceIndexAt(3, 4, 0)), 2 * 0.03, kClose);
    // The same for Black: its forward diagonals are (+1,+1) and (-1,+1).
    ChessPosition black = FromFen("k7/8/8/8/3b4/8/1P6/7K b - - 0 1");
    // (+1,+1) e3 f2 g1: 3 >= 3; (-1,-1) c5 b6 a7: 3 >= 2; (+1,-1) e5 f6 g7 h8: 4 >= 2; (-1,+1) c3 b2 enemy: 2
    // < 3.
    EXPECT_NEAR(EvaluateBishop(black, 1, black.OwnPieceIndexAt(3, 4, 1)), 3 * 0.03, kClose);
    // Queen d1 with open diagonals c2-b3 and e2-f3: 2 x 0.02 plus the row-7 value 0.03.
    ChessPosition queen = FromFen("k7/8/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_NEAR(EvaluateQueen(queen, 0, 11), 2 * 0.02 + 0.03, kClose);
}

TEST_F(Evaluation, KingShelter) {
    // A king in a corner with no own piece beside it: 2 for its square and 5 off the board.
    ChessPosition corner = FromFen("k7/8/8/8/8/8/8/7K w - - 0 1");
    BoardBits bits;
    ComputeBoardBits(corner, bits);
    EXPECT_NEAR(e.EvaluateKing(corner, bits, 0, 12), 7 * 0.01, kClose);
    // Start position: d2 e2 f2 d1 f1 own, e1 itself 2, three squares off the board.
    ChessPosition start = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ComputeBoardBits(start, bits);
    EXPECT_NEAR(e.EvaluateKing(start, bits, 0, 12), 10 * 0.01, kClose);
    // Squares the side's latest moves reach do not count, the king's own square included.
    e.latestSummary[0].targets = SquareBit(52) | SquareBit(60);
    EXPECT_NEAR(e.EvaluateKing(start, bits, 0, 12), 7 * 0.01, kClose);
    // A weak side's king adds its centralisation: 50 x 0.002 on e4.
    ChessPosition centre = FromFen("k7/8/8/8/4K3/8/8/8 w - - 0 1");
    ComputeBoardBits(centre, bits);
    e.latestSummary[0].targets = 0;
    e.weak[0] = 1;
    EXPECT_NEAR(e.EvaluateKing(centre, bits, 0, 12), 2 * 0.01 + 50 * 0.002, kClose);
}

TEST_F(Evaluation, KingProximityOnlyAgainstAWeakSide) {
    ChessPosition p = FromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const PieceEntry& blackKing = p.pieces[1][12];
    u32 rook = p.OwnPieceIndexAt(0, 7, 0);
    EXPECT_EQ(e.KingProximity(p, 0, rook, blackKing), 0.0f);
    e.weak[1] = 1;
    double distance = std::sqrt(4.0 * 4.0 + 7.0 * 7.0);
    EXPECT_NEAR(e.KingProximity(p, 0, rook, blackKing), (8.0 - distance) * 4.0 * 0.0075, kClose);
    ChessPosition near = FromFen("4k3/8/3R4/8/8/8/8/4K3 w - - 0 1");  // d6: distance sqrt(1 + 4) >= 2
    u32 r = near.OwnPieceIndexAt(3, 2, 0);
    EXPECT_NEAR(e.KingProximity(near, 0, r, near.pieces[1][12]), (8.0 - std::sqrt(5.0)) * 4.0 * 0.0075,
                kClose);
    ChessPosition touching = FromFen("4k3/3R4/8/8/8/8/8/4K3 w - - 0 1");  // d7: distance sqrt(2) < 2
    EXPECT_EQ(e.KingProximity(touching, 0, touching.OwnPieceIndexAt(3, 1, 0), touching.pieces[1][12]), 0.0f);
}

TEST_F(Evaluation, SideScoreAddsEveryTerm) {
    // White: king e1, rook a1; Black: king e8. Black is the weak side.
    ChessPosition p = FromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    e.weak[1] = 1;
    e.latestSummary[0] = MoveSummary{20, 0};
    double material = 1000.0 + 5.0;
    double rook = 2 * 0.03;  // (+1,0) b1 c1 d1 and (0,-1) up the a-file are open
    double proximity = (8.0 - std::sqrt(65.0)) * 4.0 * 0.0075;
    double king = 5 * 0.01;  // e1: its own square and three off the board
    double mobility = 20 * 0.002;
    double small = 40 * (0.01 / 1000.0 + 0.01 / 5.0);
    EXPECT_NEAR(e.EvaluateSide(p, 0), material + rook + proximity + king + mobility + small, 2e-4);
    // Black: the lone king, weak, on e8 (centralisation 5), no moves recorded.
    double blackKing = 5 * 0.01 + 5 * 0.002;
    EXPECT_NEAR(e.EvaluateSide(p, 1), 1000.0 + blackKing + 40 * 0.01 / 1000.0, 2e-4);
    EXPECT_EQ(e.Evaluate(p), e.EvaluateSide(p, 0) - e.EvaluateSide(p, 1));
}

TEST_F(Evaluation, StartPositionDiffersByPawnAdvanceAndMobility) {
    ChessPosition p = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    e.latestSummary[0] = e.latestSummary[1] = MoveSummary{20, 0};
    // Every White pawn has progress 0.25, every Black pawn 0.125.
    double advance = 8 * (0.25 * 0.25 - 0.125 * 0.125) * 0.00005;
    EXPECT_NEAR(e.Evaluate(p), advance, 1e-4);
    e.latestSummary[1].count = 10;
    EXPECT_NEAR(e.Evaluate(p), advance + 10 * 0.002, 1e-4);
}

}  // namespace
