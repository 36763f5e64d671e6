/*
 * Checks the move generator's perft node counts against published values for six positions loaded
 * from FEN, and checks that Perft and PerftDivide agree with each other. Each count list is
 * indexed by depth minus one. Depths whose published count is above kMaxNodes are skipped, and
 * sanitized builds use a lower cap.
 */
#include <gtest/gtest.h>

#include "chess/fen.h"
#include "chess/perft.h"

namespace {

struct PerftCase {
    const char* fen;
    std::vector<u64> counts;  // by depth from 1
};

// Published counts for well-known test positions.
const PerftCase kCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890, 3894594}},
};

#ifdef ORBIT_SANITIZED
// In a sanitized build the start position stops after depth 4, because 4865609 is above 500000;
// otherwise the 6000000 cap lets it run through depth 5.
constexpr u64 kMaxNodes = 500000;
#else
constexpr u64 kMaxNodes = 6000000;
#endif

TEST(Perft, MatchesPublishedCounts) {
    for (const PerftCase& c : kCases) {
        ChessPosition position;
        u32 side;
        std::string error;
        ASSERT_TRUE(LoadFen(c.fen, position, side, error)) << c.fen << ": " << error;
        for (size_t depth = 1; depth <= c.counts.size(); ++depth) {
            // Published counts rise with depth, so once one count is over the cap every deeper one
            // is too, and the loop can stop.
            if (c.counts[depth - 1] > kMaxNodes) break;
            EXPECT_EQ(Perft(g_chessEngine, position, side, int(depth)), c.counts[depth - 1])
                << c.fen << " depth " << depth;
        }
    }
}

// Counting the last ply by the legality shortcut must agree with applying every leaf move.
TEST(Perft, CountingTheLastPlyAgreesWithApplyingIt) {
    for (const PerftCase& c : kCases) {
        ChessPosition position;
        u32 side;
        std::string error;
        ASSERT_TRUE(LoadFen(c.fen, position, side, error));
        // Every case lists at least four depths, so counts[2] is the depth-3 figure. The false
        // argument selects the other way of counting the last ply.
        EXPECT_EQ(Perft(g_chessEngine, position, side, 3, false), c.counts[2]) << c.fen;
    }
}

TEST(Perft, DivideListsRootMovesInGenerationOrderWithEveryPromotion) {
    ChessPosition position;
    u32 side;
    std::string error;
    ASSERT_TRUE(LoadFen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", position, side, error));
    std::vector<std::string> texts;
    u64 total = 0;
    // With only a pawn on b7 and the two kings, the root has four promotions and five king moves.
    // Each promotion piece is its own root entry.
    for (const PerftRootMove& r : PerftDivide(g_chessEngine, position, side, 2)) {
        texts.push_back(MoveText(position, r.move, r.promotion));
        total += r.nodes;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"b7b8q", "b7b8r", "b7b8b", "b7b8n", "e1d2", "e1e2", "e1f2",
                                               "e1f1", "e1d1"}));
    // The node counts per root move must add up to the plain depth-2 count.
    EXPECT_EQ(total, Perft(g_chessEngine, position, side, 2));
}

}  // namespace
