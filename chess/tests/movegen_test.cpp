#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "chess/bitboard.h"
#include "chess/tests/chess_test_util.h"
#include "chess/tests/reference_movegen.h"

namespace {

std::vector<std::string> GeneratedTexts(const ChessPosition& p, u32 side) {
    static MoveList list;
    list.count = 0;
    g_chessEngine.GenerateMoves(p, side, list);
    Texts texts;
    for (i32 i = 0; i < list.count; ++i) texts.push_back(MoveText(p, list.moves[i], 0));
    return texts;
}

TEST(MoveGeneration, StartPositionOrder) {
    ChessPosition p = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(GeneratedTexts(p, 0),
              (Texts{"a2a4", "a2a3", "b2b4", "b2b3", "c2c4", "c2c3", "d2d4", "d2d3", "e2e4", "e2e3",
                     "f2f4", "f2f3", "g2g4", "g2g3", "h2h4", "h2h3", "b1c3", "b1a3", "g1h3", "g1f3"}));
    static MoveList list;
    list.count = 0;
    g_chessEngine.GenerateMoves(p, 0, list);
    EXPECT_EQ(list.moves[16].type, kKnight);
    EXPECT_EQ(list.moves[16].piece, 9);
    EXPECT_EQ(list.moves[16].square, 42);
    EXPECT_EQ(list.moves[16].side, 0);
}

TEST(MoveGeneration, PieceOrderOfRaysAndSteps) {
    // Queen: the four diagonals (+1,+1), (-1,-1), (+1,-1), (-1,+1), then (0,+1), (0,-1), (+1,0), (-1,0).
    ChessPosition p = FromFen("4k3/8/8/8/8/2p5/1Q6/K7 w - - 0 1");
    EXPECT_EQ(LegalTexts(p, 0, 11),
              (Texts{"b2c1", "b2a3", "b2c3", "b2b1", "b2b3", "b2b4", "b2b5", "b2b6", "b2b7", "b2b8", "b2c2",
                     "b2d2", "b2e2", "b2f2", "b2g2", "b2h2", "b2a2"}));
    // King: (-1,-1), (0,-1), (+1,-1), (+1,0), (+1,+1), (0,+1), (-1,+1), (-1,0).
    ChessPosition k = FromFen("8/8/8/3k4/8/8/8/K7 b - - 0 1");
    EXPECT_EQ(LegalTexts(k, 1, 12), (Texts{"d5c6", "d5d6", "d5e6", "d5e5", "d5e4", "d5d4", "d5c4", "d5c5"}));
}

TEST(MoveGeneration, BlockedPawnHasNoStep) {
    ChessPosition p = FromFen("4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1");
    EXPECT_EQ(LegalTexts(p, 0, 4), Texts{});
    ChessPosition q = FromFen("4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(LegalTexts(q, 0, 4), Texts{"e2e3"});
}

// A king may not step onto a square an enemy pawn attacks diagonally, and may step onto the square
// in front of it, which the pawn can only push to.
TEST(MoveGeneration, PawnsAttackDiagonallyNotForward) {
    ChessPosition p = FromFen("4k3/8/8/8/8/3p4/8/4K3 w - - 0 1");
    EXPECT_EQ(LegalTexts(p, 0, 12), (Texts{"e1d2", "e1f2", "e1f1", "e1d1"}));
    ChessPosition q = FromFen("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1");  // d2 attacks e1: check
    EXPECT_TRUE(IsSquareAttacked(q, 60, 1));
    EXPECT_FALSE(IsSquareAttacked(q, 59, 1));  // d1 is only where it would push
    EXPECT_TRUE(IsSquareAttacked(q, 58, 1));
}

TEST(MoveGeneration, CastlingNeedsSafeKingSquares) {
    struct Case {
        const char* fen;
        bool kingside, queenside;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
        {"4k3/8/8/8/8/8/7p/R3K2R w KQ - 0 1", false, true},    // h2 pawn attacks g1
        {"4k3/8/8/8/8/8/p7/R3K2R w KQ - 0 1", true, true},     // a2 pawn attacks b1 only
        {"4k3/8/8/8/8/8/1p6/R3K2R w KQ - 0 1", true, false},   // b2 pawn attacks c1
        {"4k3/8/8/8/8/6p1/8/R3K2R w KQ - 0 1", true, true},    // g3 pawn only pushes to g2
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},    // b1 attacked but empty: allowed
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // c1 attacked
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},    // d1 attacked
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false},    // b1 occupied
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, false},  // in check
        {"5rk1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},    // f1 attacked
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},     // no rights
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", true, true},
        {"r3k2r/6P1/8/8/8/8/8/4K3 b kq - 0 1", false, true},  // g7 pawn attacks f8 and h8
        {"r3k2r/P7/8/8/8/8/8/4K3 b kq - 0 1", true, true},    // a7 pawn attacks b8 only
        {"r3k2r/1P6/8/8/8/8/8/4K3 b kq - 0 1", true, false},  // b7 pawn attacks c8
    };
    for (const Case& c : cases) {
        u32 side;
        ChessPosition p = FromFen(c.fen, &side);
        Texts moves = LegalTexts(p, side, 12);
        std::string from = side == 0 ? "e1" : "e8";
        std::string rank = side == 0 ? "1" : "8";
        EXPECT_EQ(Contains(moves, from + "g" + rank), c.kingside) << c.fen;
        EXPECT_EQ(Contains(moves, from + "c" + rank), c.queenside) << c.fen;
    }
}

TEST(MoveGeneration, CastlingComesAfterTheKingSteps) {
    ChessPosition p = FromFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_EQ(LegalTexts(p, 0, 12), (Texts{"e1d2", "e1e2", "e1f2", "e1f1", "e1d1", "e1g1", "e1c1"}));
}

// Castling rights are remembered: a king or rook that has moved, or another rook on the corner,
// cannot castle even when everything stands where it started.
TEST(MoveGeneration, CastlingRightsAreRemembered) {
    struct Case {
        const char* fen;
        const char* moves;
        bool kingside, queenside;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "", true, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1d1 e8d8 d1e1 d8e8", false, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h2 e8d8 h2h1 d8e8", false, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1 e8d8 b1a1 d8e8", true, false},
        {"4k3/7R/8/8/8/8/6b1/4K2R b K - 0 1", "g2h1 h7h1 e8d8", false, false},  // another rook on h1
    };
    for (const Case& c : cases) {
        u32 side;
        ChessPosition p = FromFen(c.fen, &side);
        ASSERT_TRUE(PlayMoves(p, side, c.moves)) << c.moves;
        ASSERT_EQ(side, 0u);
        Texts moves = LegalTexts(p, 0, 12);
        EXPECT_EQ(Contains(moves, "e1g1"), c.kingside) << c.moves;
        EXPECT_EQ(Contains(moves, "e1c1"), c.queenside) << c.moves;
    }
}

// Castling looks for the castling side's own rook on the corner, never the other side's piece.
TEST(MoveGeneration, CastlingNeedsTheOwnRook) {
    // White's knight of index 14 stands on h8; Black's rook on h7 is given index 14 too.
    ChessPosition p = FromFen("r3k2N/7r/8/8/8/8/8/4K3 b q - 0 1");
    std::swap(p.pieces[1][14], p.pieces[1][15]);
    p.board[15] = -15;
    ASSERT_EQ(p.board[7], 15);
    ASSERT_EQ(p.pieces[1][14].type, kRook);
    p.castlingRights |= kCastleBlackKingside;  // even with the right forced on
    Texts moves = LegalTexts(p, 1, 12);
    EXPECT_FALSE(Contains(moves, "e8g8"));
    EXPECT_TRUE(Contains(moves, "e8c8"));
    // The rook that castles is the mover's, found by its square.
    ChessPosition q = FromFen("1r2k2r/8/8/8/8/8/8/R3K3 b k - 0 1");
    int rook = q.OwnPieceIndexAt(7, 0, 1);
    q.ApplyMove(1, 12, 6, 0);
    EXPECT_EQ(q.pieces[1][rook].square, 5);
    EXPECT_EQ(q.board[7], 0);
    EXPECT_EQ(q.pieces[0][8].square, 56);
}

// The excluded move is dropped from its own side's moves only, and never hides an attack.
TEST(MoveGeneration, ExcludedMoveAppliesToItsSideOnly) {
    // Black's queen (index 11) on f8 covers f1 (square 61); White's queen (index 11) on d3 reaches f1.
    ChessPosition p = FromFen("k4q2/8/8/8/8/3Q4/8/4K3 w - - 0 1");
    ASSERT_EQ(p.pieces[1][11].square, 5);
    ASSERT_EQ(p.pieces[0][11].square, 43);
    g_chessEngine.SetExcludedMove(11, 61, 1);
    Texts king = LegalTexts(p, 0, 12);
    Texts whiteQueen = LegalTexts(p, 0, 11);
    Texts blackQueen = LegalTexts(p, 1, 11);
    g_chessEngine.ClearExcludedMove();
    EXPECT_FALSE(Contains(king, "e1f1"));
    EXPECT_FALSE(Contains(king, "e1f2"));
    EXPECT_TRUE(Contains(king, "e1d1"));
    EXPECT_TRUE(Contains(whiteQueen, "d3f1"));
    EXPECT_FALSE(Contains(blackQueen, "f8f1"));
    EXPECT_TRUE(Contains(blackQueen, "f8f2"));
    EXPECT_TRUE(Contains(LegalTexts(p, 1, 11), "f8f1"));
}

TEST(MoveGeneration, EnPassantOnlyBesideTheDoubleSteppedPawnForOneMove) {
    u32 side;
    // A position where the only pawn beside the stepped one belongs to the side that stepped.
    ChessPosition q = FromFen("4k3/8/8/2pP4/8/8/4P3/4K3 w - - 0 1", &side);
    // Give Black's c5 pawn the index of White's e-pawn (4), so that "the other side's entry of that
    // index" would wrongly stand beside White's d5 pawn.
    int c5 = q.OwnPieceIndexAt(2, 3, 1);
    std::swap(q.pieces[1][c5], q.pieces[1][4]);
    q.board[26] = -5;
    ASSERT_EQ(q.pieces[1][4].square, 26);
    ASSERT_TRUE(PlayMoves(q, side, "e2e4"));
    EXPECT_EQ(q.enPassantPawn, 4);
    Texts white = GeneratedTexts(q, 0);
    EXPECT_FALSE(Contains(white, "d5c6"));

    // The real thing: d7-d5 beside White's e5 pawn gives e5xd6 for one move only.
    u32 s;
    ChessPosition r = FromFen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", &s);
    ASSERT_TRUE(PlayMoves(r, s, "d7d5"));
    EXPECT_TRUE(Contains(AllLegalTexts(r, 0), "e5d6"));
    ASSERT_TRUE(PlayMoves(r, s, "e1d1 e8d8"));
    EXPECT_FALSE(Contains(AllLegalTexts(r, 0), "e5d6"));
    // A single step beside the pawn gives nothing.
    ChessPosition t = FromFen("4k3/8/3p4/4P3/8/8/8/4K3 b - - 0 1", &s);
    ASSERT_TRUE(PlayMoves(t, s, "d6d5"));
    EXPECT_FALSE(Contains(AllLegalTexts(t, 0), "e5d6"));
}

TEST(Legality, PinnedPieceKeepsOnlyItsLine) {
    ChessPosition p = FromFen("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
    EXPECT_EQ(LegalTexts(p, 0, p.OwnPieceIndexAt(4, 6, 0)), Texts{});
    ChessPosition q = FromFen("4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1");
    EXPECT_EQ(LegalTexts(q, 0, q.OwnPieceIndexAt(4, 6, 0)), (Texts{"e2e3", "e2e4", "e2e5", "e2e6", "e2e7"}));
}

TEST(Legality, CheckmateAndStalemate) {
    struct Case {
        const char* fen;
        bool mate, stalemate;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, false},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", true, false},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false, true},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", true, false},
    };
    for (const Case& c : cases) {
        u32 side;
        g_chessEngine.gamePosition = FromFen(c.fen, &side);
        EXPECT_EQ(g_chessEngine.IsCheckmate(side), c.mate) << c.fen;
        EXPECT_EQ(g_chessEngine.IsStalemate(side), c.stalemate) << c.fen;
    }
}

TEST(Legality, ExcludedMoveOfTheOtherSideNeverCreatesAFalseStalemate) {
    // White's king on h1 has one legal move, to g1 (square 62); the excluded move is Black's.
    u32 side;
    g_chessEngine.gamePosition = FromFen("k7/8/8/8/8/8/r7/5b1K w - - 0 1", &side);
    g_chessEngine.SetExcludedMove(12, 62, 1);
    EXPECT_FALSE(g_chessEngine.IsStalemate(0));
    EXPECT_FALSE(g_chessEngine.IsCheckmate(0));
    Texts king = LegalTexts(g_chessEngine.gamePosition, 0, 12);
    g_chessEngine.ClearExcludedMove();
    EXPECT_EQ(king, Texts{"h1g1"});
}

// The move counter and target squares that the search takes from square sets must agree with
// the generator everywhere.
TEST(MoveGeneration, CountsAndTargetsAgreeWithGenerateMoves) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    };
    static MoveList first, second;
    for (const char* fen : fens) {
        u32 side;
        ChessPosition root = FromFen(fen, &side);
        first.count = 0;
        g_chessEngine.GenerateMoves(root, side, first);
        for (i32 i = 0; i < first.count; ++i) {
            ChessPosition child = root;
            child.ApplyMove(side, first.moves[i].piece, first.moves[i].x, first.moves[i].y);
            second.count = 0;
            g_chessEngine.GenerateMoves(child, side ^ 1, second);
            BoardBits bits;
            ComputeBoardBits(child, bits);
            ASSERT_EQ(g_chessEngine.CountMoves(child, bits, side ^ 1), second.count) << fen << " move " << i;
            u64 targets = 0;
            for (i32 j = 0; j < second.count; ++j) targets |= SquareBit(second.moves[j].square);
            const MoveSummary summary = g_chessEngine.SummarizeMoves(child, bits, side ^ 1);
            ASSERT_EQ(summary.count, second.count) << fen << " move " << i;
            ASSERT_EQ(summary.targets, targets) << fen << " move " << i;
            // And with each of those moves excluded in turn.
            for (i32 j = 0; j < second.count; j += 3) {
                g_chessEngine.SetExcludedMove(second.moves[j].piece, second.moves[j].square, side ^ 1);
                i32 generated = second.count - 1;
                i32 counted = g_chessEngine.CountMoves(child, bits, side ^ 1);
                g_chessEngine.ClearExcludedMove();
                ASSERT_EQ(counted, generated) << fen << " move " << i << " excluded " << j;
            }
        }
    }
}

// Positions with checks, pins, en passant on both wings and against a pinned pawn, castling on
// both wings and promotions with captures.
const char* const kWalkRoots[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/8/8/KPp4r/8/8/8/6k1 w - c6 0 1",
    "4k3/8/8/2Pp4/8/8/8/4K2b w - d6 0 1",
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1",
    "4k3/4r3/8/1b6/8/3N4/4B3/4K3 w - - 0 1",
};

// Calls `visit` with every position one and two plies below the root, reached by the moves that
// leave the mover's king safe (a promotion to a queen and to a knight).
void WalkTwoPlies(const char* fen, const std::function<void(const ChessPosition&, u32)>& visit) {
    u32 side;
    const ChessPosition root = FromFen(fen, &side);
    std::function<void(const ChessPosition&, u32, int)> walk = [&](const ChessPosition& p, u32 s, int plies) {
        visit(p, s);
        if (plies == 0) return;
        static MoveList lists[3];
        MoveList& list = lists[plies];
        list.count = 0;
        g_chessEngine.GenerateMoves(p, s, list);
        for (i32 i = 0; i < list.count; ++i) {
            for (u8 promotion : {kQueen, kKnight}) {
                ChessPosition next = p;
                const bool promotes =
                    next.ApplyMove(s, list.moves[i].piece, list.moves[i].x, list.moves[i].y);
                if (promotes) next.pieces[s][list.moves[i].piece].type = promotion;
                const int king = next.KingIndex(s);
                if (!IsSquareAttacked(next, next.pieces[s][king].square, s ^ 1)) walk(next, s ^ 1, plies - 1);
                if (!promotes) break;
            }
        }
    };
    walk(root, side, 2);
}

bool SameMoves(const MoveList& a, const MoveList& b) {
    return a.count == b.count && std::memcmp(a.moves, b.moves, sizeof(ChessMove) * size_t(a.count)) == 0;
}

// The square-set generator must give exactly the moves of the plain walk over the board, in the same
// order, since the search keeps the first of equally good moves.
TEST(MoveGeneration, AgreesWithThePlainRenderingInOrder) {
    static MoveList fast, plain;
    int positions = 0;
    for (const char* fen : kWalkRoots) {
        WalkTwoPlies(fen, [&](const ChessPosition& p, u32 side) {
            ++positions;
            for (u32 s : {side, side ^ 1}) {
                fast.count = plain.count = 0;
                g_chessEngine.GenerateMoves(p, s, fast);
                ReferenceMoveGeneration{g_chessEngine, p, s, plain}.Generate();
                ASSERT_TRUE(SameMoves(fast, plain)) << fen << " side " << s << " after " << positions;
            }
            // The same with one of the side's moves excluded.
            if (plain.count == 0 || positions % 7) return;
            const ChessMove& m = plain.moves[positions % plain.count];
            g_chessEngine.SetExcludedMove(m.piece, m.square, m.side);
            fast.count = plain.count = 0;
            g_chessEngine.GenerateMoves(p, m.side, fast);
            ReferenceMoveGeneration{g_chessEngine, p, m.side, plain}.Generate();
            g_chessEngine.ClearExcludedMove();
            ASSERT_TRUE(SameMoves(fast, plain)) << fen << " excluded, after " << positions;
        });
    }
    EXPECT_GT(positions, 5000);
}

// The legal moves are the generated moves that leave the king safe, in generation order.
TEST(Legality, LegalMovesAreTheSafeGeneratedMovesInOrder) {
    static MoveList legal, safe, generated;
    for (const char* fen : kWalkRoots) {
        WalkTwoPlies(fen, [&](const ChessPosition& p, u32 side) {
            BoardBits bits;
            ComputeBoardBits(p, bits);
            legal.count = safe.count = generated.count = 0;
            g_chessEngine.GenerateLegalMoves(p, bits, side, legal);
            g_chessEngine.GenerateMoves(p, side, generated);
            for (i32 i = 0; i < generated.count; ++i) {
                ChessPosition next = p;
                next.ApplyMove(side, generated.moves[i].piece, generated.moves[i].x, generated.moves[i].y);
                if (!IsSquareAttacked(next, next.pieces[side][next.KingIndex(side)].square, side ^ 1))
                    safe.moves[safe.count++] = generated.moves[i];
            }
            ASSERT_TRUE(SameMoves(legal, safe)) << fen;
        });
    }
}

}  // namespace
