#include <gtest/gtest.h>

#include <cstring>

#include "chess/tests/chess_test_util.h"
#include "chess/tests/reference_search.h"

namespace {

struct SearchResult {
    std::string move;  // coordinate text, "none" without a legal move
    f32 score;
    u64 nodes;
};

SearchResult RunThink(const ChessPosition& position, u32 side, int depth) {
    g_chessEngine.depth = depth;
    const ChessMove* m = g_chessEngine.Think(position, side);
    if (m->piece == 255) return {"none", g_chessEngine.searchScore, g_chessEngine.searchNodes};
    return {MoveText(position, *m, m->type), g_chessEngine.searchScore, g_chessEngine.searchNodes};
}

SearchResult RunReference(const ChessPosition& position, u32 side, int depth) {
    static ChessEngine engine;
    engine.excludedMove = g_chessEngine.excludedMove;
    ReferenceSearch search{engine};
    f32 score = search.Think(position, side, depth);
    const ChessMove& m = engine.bestMove[0];
    if (m.piece == 255) return {"none", score, search.nodes};
    return {MoveText(position, m, m.type), score, search.nodes};
}

struct Position {
    const char* fen;
    int maxDepth;
};

const Position kPositions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5},
    {"6k1/5pp1/8/8/8/8/r4PPP/3R2K1 w - - 0 1", 5},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5},
    {"8/8/4k3/8/2R5/8/4K3/8 w - - 0 1", 5},                                // the stronger side's terms
    {"6k1/5ppp/8/8/8/8/2q5/R5K1 b - - 0 1", 5},                            // Black to move, mates near
    {"4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1", 5},                              // promotions both ways
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 5},                              // en passant
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 5},                                  // mate in two
    {"7k/8/6QK/8/8/8/8/8 w - - 0 1", 4},                                   // stalemate traps
    {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 3},  // mated: no move
};

// The fast search must find exactly what the plain one finds: the move, the score to the last bit
// and the number of nodes, which also pins the move ordering.
TEST(Search, AgreesWithThePlainRendering) {
    for (const Position& p : kPositions) {
        u32 side;
        ChessPosition position = FromFen(p.fen, &side);
#ifdef ORBIT_SANITIZED
        int maxDepth = std::min(p.maxDepth, 3);
#else
        int maxDepth = p.maxDepth;
#endif
        for (int depth = 1; depth <= maxDepth; ++depth) {
            SearchResult fast = RunThink(position, side, depth);
            SearchResult plain = RunReference(position, side, depth);
            EXPECT_EQ(fast.move, plain.move) << p.fen << " depth " << depth;
            EXPECT_EQ(std::memcmp(&fast.score, &plain.score, sizeof(f32)), 0)
                << p.fen << " depth " << depth << ": " << fast.score << " vs " << plain.score;
            EXPECT_EQ(fast.nodes, plain.nodes) << p.fen << " depth " << depth;
        }
    }
}

// Results recorded from the search as it stood before its generator was rebuilt on square sets: the
// plain rendering above shares the generator, so only these pin the generation order the results
// depend on. Scores are exact to the bit.
struct KnownResult {
    const char* fen;
    int depth;
    const char* excluded;  // the move left out, as coordinate text, or null
    const char* move;
    f32 score;
    u64 nodes;
};

const KnownResult kKnownResults[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, nullptr, "e2e3", 0x1.6358p+0f, 35300},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, nullptr, "c3d5",
     -0x1.0a8p+0f, 18536},
    {"6k1/5pp1/8/8/8/8/r4PPP/3R2K1 w - - 0 1", 5, nullptr, "d1d8", 0x1.76ccp+0f, 22323},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, nullptr, "e2a6", 0x1.25ep-2f,
     20021},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, nullptr, "c4c5", -0x1.236cp+1f,
     21697},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, nullptr, "d7c8q", 0x1.44p+1f, 9969},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, nullptr, "b4f4", 0x1.cap-6f, 56922},
    {"8/8/4k3/8/2R5/8/4K3/8 w - - 0 1", 6, nullptr, "c4e4", 0x1.5498p+2f, 54763},
    {"6k1/5ppp/8/8/8/8/2q5/R5K1 b - - 0 1", 4, nullptr, "c2c5", 0x1.1801p+3f, 4268},
    {"4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1", 6, nullptr, "b7b8q", 0x1.346a8p+3f, 5647},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 6, nullptr, "e5d6", 0x1.688p-5f, 1830},
    {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 6, nullptr, "d4e3", 0x1.688p-5f, 1345},
    {"8/8/8/KPp4r/8/8/8/6k1 w - c6 0 1", 6, nullptr, "b5b6", -0x1.57dep+2f, 13708},
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 6, nullptr, "c6c7", 0x1.f4p+12f, 17114},
    {"7k/8/6QK/8/8/8/8/8 w - - 0 1", 6, nullptr, "g6e8", 0x1.77p+13f, 13342},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 5, nullptr, "a1a8", 0x1.4c5ap+3f, 19168},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 5, nullptr, "a8a1", 0x1.4c5ap+3f, 19995},
    {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", 6, nullptr, "e1f2", -0x1.3d1cp+0f, 38855},  // a pinned bishop
    {"4k3/8/8/b7/8/8/3P4/4K3 w - - 0 1", 6, nullptr, "e1e2", -0x1.536ap+1f, 7221},    // a pinned pawn
    {"rnbqk1nr/pppp1ppp/8/4p3/1b1PP3/8/PPP2PPP/RNBQKBNR w KQkq - 1 3", 5, nullptr, "c2c3", 0x1.76dp+0f,
     22603},
    {"r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", 4, nullptr, "a7a6", -0x1.6668p+0f,
     15439},
    {"rnbqkbnr/ppp2ppp/8/3pp3/4P3/5Q2/PPPP1PPP/RNB1KBNR b KQkq - 1 3", 4, nullptr, "d5e4", -0x1.57dp+0f,
     26329},
    {"r1bqk2r/pppp1Bpp/2n2n2/2b1p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 4", 5, nullptr, "e8f7", 0x1.e304p+1f,
     42792},  // in check
    {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", 6, nullptr, "a7b8q", 0x1.36c1p+3f, 13368},
    {"8/2k1P1q1/8/8/8/8/8/4K3 w - - 0 1", 6, nullptr, "e7e8n", 0x1.d796p+1f, 43554},
    {"2r3k1/1q1nbppp/p3p3/1p1pP3/3P1P2/P1N1BQ2/1P4PP/2R3K1 b - - 0 22", 4, nullptr, "d7b8", -0x1.5818p+0f,
     15667},
    {"r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7", 4, nullptr, "c1g5",
     -0x1.884p-2f, 30120},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, "e2a6", "d5d6", 0x1.232p+1f,
     4111},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, "d7c8", "e1f2", 0x1.d50cp+1f, 3411},
    {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 3, "d4e3", "d4d3", -0x0p+0f, 83},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, "h1h8", "a1a8", 0x1.4b33p+3f, 896},
};

TEST(Search, KeepsItsKnownResults) {
    for (const KnownResult& k : kKnownResults) {
        u32 side;
        ChessPosition position = FromFen(k.fen, &side);
        if (k.excluded) {
            const std::string from(k.excluded, 2), to(k.excluded + 2, 2);
            const int piece = position.OwnPieceIndexAt(u32(from[0] - 'a'), u32('8' - from[1]), side);
            g_chessEngine.SetExcludedMove(piece, ('8' - to[1]) * 8 + (to[0] - 'a'), side);
        }
        SearchResult r = RunThink(position, side, k.depth);
        g_chessEngine.ClearExcludedMove();
        EXPECT_EQ(r.move, k.move) << k.fen << " depth " << k.depth;
        EXPECT_EQ(std::memcmp(&r.score, &k.score, sizeof(f32)), 0)
            << k.fen << ": " << r.score << " vs " << k.score;
        EXPECT_EQ(r.nodes, k.nodes) << k.fen << " depth " << k.depth;
    }
}

TEST(Search, AgreesWithThePlainRenderingWithAnExcludedMove) {
    u32 side;
    ChessPosition position =
        FromFen("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", &side);
    SearchResult first = RunThink(position, side, 3);
    const ChessMove best = g_chessEngine.bestMove[0];
    g_chessEngine.SetExcludedMove(best.piece, best.square, side);
    SearchResult fast = RunThink(position, side, 3);
    SearchResult plain = RunReference(position, side, 3);
    g_chessEngine.ClearExcludedMove();
    EXPECT_NE(fast.move, first.move);
    EXPECT_EQ(fast.move, plain.move);
    EXPECT_EQ(fast.score, plain.score);
    EXPECT_EQ(fast.nodes, plain.nodes);
}

TEST(Search, MateInOneAtDepthThree) {
    u32 side;
    ChessPosition position = FromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", &side);
    SearchResult r = RunThink(position, side, 3);
    EXPECT_EQ(r.move, "a1a8");
    EXPECT_EQ(r.score, 6000.0f);  // mate at ply 1: 2000 x depth
}

TEST(Search, FindsTheWinningMoveAtDepthThree) {
    struct Case {
        const char* fen;
        const char* move;
    };
    const Case cases[] = {
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "a8a1"},       // back-rank mate, for Black
        {"4k3/pp6/8/3q4/8/8/3R1PPP/6K1 w - - 0 1", "d2d5"},  // a hanging queen
        {"4k3/8/8/8/3Q4/8/3r4/4K3 b - - 0 1", "d2d4"},       // the same for Black
        {"8/1P6/8/8/8/k7/8/4K3 w - - 0 1", "b7b8q"},         // a promotion is to a queen...
        {"8/2k1P1q1/8/8/8/8/8/4K3 w - - 0 1", "e7e8n"},      // ...unless a knight checks and forks
    };
    for (const Case& c : cases) {
        u32 side;
        ChessPosition position = FromFen(c.fen, &side);
        EXPECT_EQ(RunThink(position, side, 3).move, c.move) << c.fen;
    }
}

TEST(Search, MateInTwoAtDepthFive) {
    u32 side;
    ChessPosition position = FromFen("k7/8/2K5/8/8/8/8/7R w - - 0 1", &side);
    EXPECT_LT(RunThink(position, side, 3).score, 2000.0f);  // no mate within three plies
    SearchResult r = RunThink(position, side, 5);
    EXPECT_EQ(r.score, 6000.0f);  // mate at ply 3: 2000 x (5 - 3 + 1)
    // Kc7 (the king's moves come before the rook's) forces Ka7, then Ra1 mates.
    EXPECT_EQ(r.move, "c6c7");
    ASSERT_TRUE(PlayMoves(position, side, "c6c7 a8a7 h1a1"));
    g_chessEngine.gamePosition = position;
    EXPECT_TRUE(g_chessEngine.IsCheckmate(1));
}

TEST(Search, NoLegalMoveGivesPiece255) {
    u32 side;
    ChessPosition mated = FromFen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", &side);
    g_chessEngine.depth = 3;
    EXPECT_EQ(g_chessEngine.Think(mated, side)->piece, 255);
    EXPECT_EQ(g_chessEngine.searchScore, -10000.0f);
    ChessPosition stalemated = FromFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", &side);
    EXPECT_EQ(g_chessEngine.Think(stalemated, side)->piece, 255);
    EXPECT_EQ(g_chessEngine.searchScore, 10000.0f);
}

TEST(Search, AvoidsStalematingTheOpponent) {
    // Qg6-f7 or Qg6-g7?? would stalemate or lose the queen; the search keeps Black a move.
    u32 side;
    ChessPosition position = FromFen("7k/8/6QK/8/8/8/8/8 w - - 0 1", &side);
    for (int depth : {1, 2, 3}) {
        SearchResult r = RunThink(position, side, depth);
        ChessPosition after = position;
        u32 s = side;
        ASSERT_TRUE(PlayMoves(after, s, r.move)) << r.move;
        g_chessEngine.gamePosition = after;
        EXPECT_FALSE(g_chessEngine.IsStalemate(1)) << "depth " << depth << ": " << r.move;
    }
}

// Whatever the position, the chosen move is one of the side's legal moves, with a promotion type
// exactly when a pawn reaches its last row.
TEST(Search, ChosenMoveIsAlwaysLegal) {
    const char* fens[] = {
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
        "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
        "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        for (int depth = 1; depth <= 3; ++depth) {
            u32 side;
            ChessPosition position = FromFen(fen, &side);
            SearchResult r = RunThink(position, side, depth);
            const ChessMove m = g_chessEngine.bestMove[0];
            ASSERT_NE(r.move, "none") << fen;
            Texts legal = LegalTexts(position, side, m.piece);
            EXPECT_TRUE(Contains(legal, r.move.substr(0, 4))) << fen << " depth " << depth << ": " << r.move;
            const PieceEntry& e = position.pieces[side][m.piece];
            bool promotes = e.type == kPawn && m.y == PromotionRow(side);
            EXPECT_EQ(m.type != 0, promotes) << fen << ": " << r.move;
        }
    }
}

// The plies' storage bounds the depth: a setting past it searches at the deepest depth the storage
// holds, and one below a ply searches one ply rather than reporting no move.
TEST(Search, DepthIsClampedToThePliesStorage) {
    const struct {
        i32 setting, searched;
    } cases[] = {
        {-7, 1},
        {0, 1},
        {1, 1},
        {5, 5},
        {kMaxSearchDepth, kMaxSearchDepth},
        {kMaxSearchDepth + 1, kMaxSearchDepth},
        {kMaxPlies, kMaxSearchDepth},
        {1000, kMaxSearchDepth},
    };
    for (const auto& c : cases) EXPECT_EQ(ClampSearchDepth(c.setting), c.searched) << c.setting;

    u32 side;
    ChessPosition position = FromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", &side);
    const SearchResult one = RunThink(position, side, 1);
    for (int setting : {0, -3}) {
        SearchResult r = RunThink(position, side, setting);
        EXPECT_EQ(r.move, one.move) << setting;
        EXPECT_EQ(r.score, one.score) << setting;
        EXPECT_EQ(r.nodes, one.nodes) << setting;
    }
}

TEST(Search, NeverReturnsTheExcludedMove) {
    u32 side;
    ChessPosition position = FromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", &side);
    g_chessEngine.SetExcludedMove(position.OwnPieceIndexAt(0, 7, 0), 0, 0);  // Ra1-a8 mates
    SearchResult r = RunThink(position, side, 3);
    g_chessEngine.ClearExcludedMove();
    EXPECT_NE(r.move, "a1a8");
    EXPECT_NE(r.move, "none");
}

TEST(Search, LeavesTheGamePositionAlone) {
    g_chessEngine.SetInitialPosition();
    ChessPosition before = g_chessEngine.gamePosition;
    g_chessEngine.depth = 3;
    g_chessEngine.Think(g_chessEngine.gamePosition, 0);
    EXPECT_EQ(std::memcmp(&before, &g_chessEngine.gamePosition, sizeof(before)), 0);
}

}  // namespace

// What a leaf takes over from its node (the pieces' terms of both sides, the other side's move
// counts) must give what the leaf computed whole gives, bit for bit, after every move: quiet moves,
// captures, en passant, castling, and with the weak side's king-proximity terms.
TEST(Search, LeafUpdatesAgreeWithTheWholeLeaf) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/8/8/8/8/8/3P4/R3K2R w KQ - 0 1",
    };
    static MoveList moves;
    ChessEngine& engine = g_chessEngine;
    for (const char* fen : fens) {
        for (u8 weak = 0; weak < 2; ++weak) {
            u32 side;
            const ChessPosition node = FromFen(fen, &side);
            const u32 other = side ^ 1;
            engine.weak[0] = engine.weak[1] = weak;
            BoardBits bits;
            ComputeBoardBits(node, bits);
            const u64 targets = engine.SummarizeMoves(node, bits, side).targets;
            SideTerms mover, theirs;
            MoveCounts counts;
            engine.CollectSideTerms(node, bits, side, targets, mover);
            engine.CollectSideTerms(node, bits, other, 0, theirs);
            engine.CollectMoveCounts(node, bits, other, counts);
            moves.count = 0;
            engine.GenerateMoves(node, bits, side, moves);
            for (i32 i = 0; i < moves.count; ++i) {
                const ChessMove& m = moves.moves[i];
                ChessPosition leaf = node;
                BoardBits leafBits = bits;
                if (ApplyMoveWithBits(leaf, leafBits, side, m.piece, m.x, m.y)) continue;
                const u64 touched = (bits.side[0] ^ leafBits.side[0]) | (bits.side[1] ^ leafBits.side[1]);
                const std::string where = std::string(fen) + " move " + MoveText(node, m, 0);
                const SidePartial ownWhole = engine.EvaluateSidePieces(leaf, leafBits, side, targets);
                const SidePartial ownKept = engine.UpdateSideTerms(mover, leaf, leafBits, side, targets,
                                                                   touched, TermChange::kOwnMove);
                EXPECT_EQ(std::memcmp(&ownWhole, &ownKept, sizeof(SidePartial)), 0) << where;
                const SidePartial theirWhole = engine.EvaluateSidePieces(leaf, leafBits, other, 0);
                const SidePartial theirKept = engine.UpdateSideTerms(
                    theirs, leaf, leafBits, other, 0, touched,
                    leaf.captured ? TermChange::kOtherCapture : TermChange::kOtherMove);
                EXPECT_EQ(std::memcmp(&theirWhole, &theirKept, sizeof(SidePartial)), 0) << where;
                EXPECT_EQ(engine.UpdateMoveCounts(counts, leaf, leafBits, other, touched),
                          engine.CountMoves(leaf, leafBits, other))
                    << where;
            }
        }
    }
    engine.weak[0] = engine.weak[1] = 0;
}

// A leaf the search leaves to its bounds must score within them: every leaf but a promotion's,
// computed whole, lies between its bounds, whatever the move (quiet, capture, en passant, castling)
// and with the weak side's terms. The bounds also stay close enough to the scores to spare most leaves.
TEST(Search, LeafBoundsHoldEveryLeaf) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/8/8/8/8/8/3P4/R3K2R w KQ - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "2r3k1/1q1nbppp/p3p3/1p1pP3/3P1P2/P1N1BQ2/1P4PP/2R3K1 b - - 0 22",
        "7k/8/6QK/8/8/8/8/8 w - - 0 1",
        // With few pieces the bounds come close to the scores.
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
        "8/8/4k3/8/2R5/8/4K3/8 w - - 0 1",
        "8/8/8/8/8/4k3/3r4/4K3 w - - 0 1",
        "8/8/8/8/3k4/4q3/8/4K2R w K - 0 1",
        "8/8/3k4/2N5/3R4/8/8/4K3 b - - 0 1",
    };
    static MoveList moves;
    ChessEngine& engine = g_chessEngine;
    for (const char* fen : fens) {
        // Neither side, White, Black: at most one side is weak.
        for (u8 weak = 0; weak < 3; ++weak) {
            u32 side;
            const ChessPosition node = FromFen(fen, &side);
            const u32 other = side ^ 1;
            engine.weak[0] = weak == 1;
            engine.weak[1] = weak == 2;
            engine.PrepareLeafBounds();
            BoardBits bits;
            ComputeBoardBits(node, bits);
            const MoveSummary summary = engine.SummarizeMoves(node, bits, side);
            const LeafBounds bounds = engine.BoundLeafScores(node, side, summary.count);
            moves.count = 0;
            engine.GenerateMoves(node, bits, side, moves);
            for (i32 i = 0; i < moves.count; ++i) {
                const ChessMove& m = moves.moves[i];
                ChessPosition leaf = node;
                BoardBits leafBits = bits;
                if (ApplyMoveWithBits(leaf, leafBits, side, m.piece, m.x, m.y)) continue;
                const f32 own = engine.FinishSide(
                    engine.EvaluateSidePieces(leaf, leafBits, side, summary.targets), summary.count);
                const f32 their = engine.FinishSide(engine.EvaluateSidePieces(leaf, leafBits, other, 0),
                                                    engine.CountMoves(leaf, leafBits, other));
                const f32 score = own - their;
                const ScoreRange range = bounds.After(node, side, m);
                const std::string where =
                    std::string(fen) + " weak " + std::to_string(weak) + " move " + MoveText(node, m, 0);
                EXPECT_LE(range.low, score) << where;
                EXPECT_LE(score, range.high) << where;
                EXPECT_LT(range.high - score, 2.5f) << where;
                EXPECT_LT(score - range.low, 2.5f) << where;
            }
        }
    }
    engine.weak[0] = engine.weak[1] = 0;
}

namespace {

// A piece's own term through the evaluation's per-piece functions.
f32 OwnTerm(const ChessEngine& engine, const ChessPosition& p, const BoardBits& bits, u32 side, u32 piece) {
    switch (p.pieces[side][piece].type) {
        case kPawn:
            return EvaluatePawn(p, bits, side, piece);
        case kKnight:
            return EvaluateKnight(p, side, piece);
        case kBishop:
            return EvaluateBishop(p, side, piece);
        case kRook:
            return EvaluateRook(p, side, piece);
        case kQueen:
            return EvaluateQueen(p, side, piece);
        default:
            return engine.EvaluateKing(p, bits, side, piece);
    }
}

// The bounds hold a king's value of 1000, whose single-precision sums round by about 1e-4; a move's
// part of a count is 0.002.
constexpr f32 kBoundRounding = 1e-3f;

// Each piece of the side: its terms within its type's least and most, its moves within its most.
void ExpectPieceBoundsHold(ChessEngine& engine, const ChessPosition& p, const BoardBits& bits, u32 side,
                           const std::string& where) {
    engine.latestSummary[side] = engine.SummarizeMoves(p, bits, side);
    const i32 king = p.KingIndex(side ^ 1);
    f32 pawnsMost = 2 * 0.002f;  // the pawns' moves are counted with the two castlings
    for (u32 piece = 0; piece < kPiecesPerSide; ++piece) {
        const u8 type = p.pieces[side][piece].type;
        // A weak side's king adds its centre term, which the bounds add apart.
        if (type == kNoPiece || (type == kKing && engine.weak[side])) continue;
        const f32* bounds = engine.pieceBounds[side][type];
        const f32 material = engine.pieceValue[type] + 40.0f * engine.smallMaterial[type];
        f32 term = OwnTerm(engine, p, bits, side, piece);
        if (type != kPawn && type != kKing && king >= 0)
            term += engine.KingProximity(p, side, piece, p.pieces[side ^ 1][king]);
        EXPECT_GE(term, bounds[kPieceLeast] - material - kBoundRounding) << where << " piece " << piece;
        EXPECT_LE(term, bounds[kPieceMost] - material + kBoundRounding) << where << " piece " << piece;
        u64 reach;
        const i32 count = engine.CountPieceMoves(p, bits, side, piece, reach);
        EXPECT_LE(0.002f * f32(count), bounds[kPieceMovesMost] + kBoundRounding)
            << where << " piece " << piece;
        if (type == kPawn) pawnsMost += bounds[kPieceMovesMost];
    }
    EXPECT_LE(0.002f * f32(engine.CountPawnAndCastlingMoves(p, bits, side)), pawnsMost + kBoundRounding)
        << where;
}

}  // namespace

// The parts the leaves' bounds are summed from, piece by piece and without their slack: each
// piece's own term (with its king-proximity term against a weak side) lies within its type's least
// and most, and its count of moves within its most, in every leaf of the positions.
TEST(Search, PieceBoundsHoldEveryTerm) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/8/8/8/3k4/4q3/8/4K2R w K - 0 1",
        "8/8/3k4/2N5/3R4/8/8/4K3 b - - 0 1",
        "8/8/4k3/8/2R5/8/4K3/8 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    };
    static MoveList moves;
    ChessEngine& engine = g_chessEngine;
    for (const char* fen : fens) {
        for (u8 weak = 0; weak < 3; ++weak) {
            engine.weak[0] = weak == 1;
            engine.weak[1] = weak == 2;
            engine.PrepareLeafBounds();
            u32 side;
            const ChessPosition node = FromFen(fen, &side);
            BoardBits bits;
            ComputeBoardBits(node, bits);
            moves.count = 0;
            engine.GenerateMoves(node, bits, side, moves);
            for (i32 i = 0; i < moves.count; ++i) {
                const ChessMove& m = moves.moves[i];
                ChessPosition leaf = node;
                BoardBits leafBits = bits;
                if (ApplyMoveWithBits(leaf, leafBits, side, m.piece, m.x, m.y))
                    SetPieceType(leaf, leafBits, side, m.piece, kQueen);
                const std::string where =
                    std::string(fen) + " weak " + std::to_string(weak) + " move " + MoveText(node, m, 0);
                for (u32 s = 0; s < 2; ++s) ExpectPieceBoundsHold(engine, leaf, leafBits, s, where);
            }
        }
    }
    engine.weak[0] = engine.weak[1] = 0;
}
