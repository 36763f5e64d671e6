/*
 * Tests of the move record: PlayRecorded plays coordinate moves into g_moveHistory, and
 * RebuildPosition replays a prefix of it into the game position. The GameRecord fixture starts a
 * new game before each test and swaps in TakeHandedOver as g_positionRebuiltHook, putting the
 * earlier hook back afterwards, so every rebuild can be counted and the position it handed over
 * compared. The tests cover rebuilding to each ply, castling, en passant and promotion, stopping
 * at an illegal record, dropping the redo tail on append, the capacity limit and the two
 * repetition checks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chess/tests/record_test_util.h"

namespace {

// Compares only the board, the piece table and both status words byte by byte; en passant and
// castling-right fields are left out, which is why the start-position test checks enPassantPawn on
// its own.
bool SamePlacement(const ChessPosition& a, const ChessPosition& b) {
    return std::memcmp(a.board, b.board, sizeof a.board) == 0 &&
           std::memcmp(a.pieces, b.pieces, sizeof a.pieces) == 0 && a.status[0] == b.status[0] &&
           a.status[1] == b.status[1];
}

// What the records handed to the drawing side through their hook, as the board scene takes it.
ChessPosition g_handedOver;
// Counts hook calls; each RebuildPosition is expected to raise it by exactly one.
int g_handOvers = 0;

void TakeHandedOver() {
    g_handedOver = g_chessEngine.gamePosition;
    ++g_handOvers;
}

class GameRecord : public ::testing::Test {
protected:
    void SetUp() override {
        StartNewGame();
        // Kept so TearDown can restore the earlier hook, and no later test goes on calling
        // TakeHandedOver.
        installed_ = g_positionRebuiltHook;
        g_positionRebuiltHook = TakeHandedOver;
    }
    void TearDown() override { g_positionRebuiltHook = installed_; }

private:
    void (*installed_)() = nullptr;
};

TEST_F(GameRecord, RebuildReachesEveryPlyOfTheGame) {
    // played[n] holds the position after n plies, with the initial position at index 0.
    std::vector<ChessPosition> played{g_chessEngine.gamePosition};
    std::istringstream in(kEventfulGame);
    for (std::string move; in >> move;) {
        PlayRecorded(move);
        played.push_back(g_chessEngine.gamePosition);
    }
    const i32 length = i32(g_moveHistory.historyLength);
    ASSERT_EQ(length, 16);
    // Goes backwards from the full game to the start, so each rebuild has to reach a position
    // earlier than the current one.
    for (i32 n = length; n >= 0; --n) {
        // 7 is a value no rebuild sets. For n above 0 the rebuild must write the side to move as n
        // % 2 (n = 5 gives 1, Black), while rebuilding to 0 must leave the 7 untouched.
        g_gameState.sideToMove = 7;
        const int handOvers = g_handOvers;
        // The result is the number of plies replayed; every record here is legal, so it equals n.
        EXPECT_EQ(RebuildPosition(n), n);
        SCOPED_TRACE(n);
        EXPECT_TRUE(SamePlacement(g_chessEngine.gamePosition, played[size_t(n)]));
        EXPECT_EQ(g_handOvers, handOvers + 1);
        EXPECT_TRUE(SamePlacement(g_handedOver, played[size_t(n)]));
        EXPECT_EQ(g_gameState.sideToMove, n == 0 ? 7u : u32(n % 2));
    }
}

TEST_F(GameRecord, ReplayedCastlingEnPassantAndPromotion) {
    PlayRecorded(kEventfulGame);
    RebuildPosition(i32(g_moveHistory.historyLength));
    const ChessPosition& p = g_chessEngine.gamePosition;
    EXPECT_EQ(p.status[0], kStatusCastled);
    EXPECT_EQ(p.board[61], 16);                // the h-rook castled to f1
    EXPECT_EQ(p.pieces[0][2].type, kNoPiece);  // the c-pawn taken en passant
    EXPECT_EQ(p.pieces[1][3].type, kKnight);   // Black's d-pawn became a knight on a1
    EXPECT_EQ(p.board[56], -4);

    // At 15 plies b2a1n is not yet played, so Black's piece 3 is still a pawn; at 6 plies e1g1 is
    // still to come.
    RebuildPosition(15);
    EXPECT_EQ(g_chessEngine.gamePosition.pieces[1][3].type, kPawn);
    RebuildPosition(6);  // before White castled
    EXPECT_EQ(g_chessEngine.gamePosition.status[0], kStatusNormal);
    EXPECT_EQ(g_chessEngine.gamePosition.board[61], 0);
}

TEST_F(GameRecord, RebuildToTheStartClearsEverything) {
    PlayRecorded("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d4");  // castled, d-pawn just stepped two
    RebuildPosition(0);
    ChessEngine fresh;
    fresh.SetInitialPosition();
    EXPECT_TRUE(SamePlacement(g_chessEngine.gamePosition, fresh.gamePosition));
    EXPECT_EQ(g_chessEngine.gamePosition.enPassantPawn, -1);
}

TEST_F(GameRecord, ReplayStopsAtARecordThatIsNotLegal) {
    PlayRecorded("e2e4 d7d5 e4d5 d8d5");
    const std::vector<MoveRecord> bad = {
        {0, 4, 0, 4, 3},   // the e-pawn again, though it was captured on d5
        {0, 14, 0, 6, 4},  // a knight move that no knight makes
        {1, 11, 0, 0, 3},  // Black moving twice
        {0, 12, 0, 6, 7},  // castling through the own bishop
        {0, 3, 4, 3, 5},   // a promotion type on an ordinary move
    };
    for (const MoveRecord& r : bad) {
        // Each bad record overwrites slot 4, right after the four legal plies, and the length is
        // set to include it.
        g_moveHistory[4] = r;
        g_moveHistory.historyLength = 5;
        // Replay must stop before the bad record and report only the four good plies, leaving the
        // position after d8d5.
        EXPECT_EQ(RebuildPosition(5), 4) << r.piece;
        EXPECT_EQ(g_chessEngine.gamePosition.board[3 * 8 + 3], -12);  // Black's queen on d5
    }
}

TEST_F(GameRecord, AppendAfterUndoDropsTheRestAndStopsWhenFull) {
    PlayRecorded("e2e4 e7e5 g1f3 b8c6");
    // Stepping back to ply 2 as an undo does and then playing d2d4 must drop the two later
    // records: the length becomes 3 and slot 2 holds White's piece 3, the d-pawn.
    g_moveHistory.currentPly = 2;
    RebuildPosition(2);
    PlayRecorded("d2d4");
    EXPECT_EQ(g_moveHistory.historyLength, 3u);
    EXPECT_EQ(g_moveHistory.currentPly, 3u);
    EXPECT_EQ(g_moveHistory[2].piece, 3);

    // With one slot left, the first append fills it. The second is refused and leaves the length,
    // the ply and the last record (y 2, from the first append) as they were.
    g_moveHistory.historyLength = g_moveHistory.currentPly = kMaxHistoryLength - 1;
    EXPECT_TRUE(AppendMoveRecord(MoveRecord{1, 9, 0, 2, 2}));
    EXPECT_FALSE(AppendMoveRecord(MoveRecord{0, 9, 0, 2, 5}));
    EXPECT_EQ(g_moveHistory.historyLength, kMaxHistoryLength);
    EXPECT_EQ(g_moveHistory.currentPly, kMaxHistoryLength);
    EXPECT_EQ(g_moveHistory[kMaxHistoryLength - 1].y, 2);
}

// A move list with the results IsRepetition8 and IsRepetition12 should give once it is played.
struct RepetitionCase {
    const char* name;
    const char* moves;
    bool eight;
    bool twelve;
};

// Knights going out and back: the side to move's own moves repeat whatever the other side does.
const RepetitionCase kRepetitions[] = {
    {"seven records", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", false, false},
    {"two-move cycle twice", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", true, false},
    {"cycle after other moves", "e2e4 e7e5 g1f3 b8c6 f3g1 c6b8 g1f3 b8c6 f3g1 c6b8", true, false},
    {"opponent varies", "g1f3 g8f6 f3g1 f6g8 g1f3 b8c6 f3g1 c6b8", true, false},
    {"almost: other square", "g1f3 g8f6 f3g1 f6g8 g1h3 g8f6 h3g1 f6g8", false, false},
    {"three-move cycle twice", "e2e4 e7e5 d1h5 b8c6 h5f3 c6b8 f3d1 b8c6 d1h5 c6b8 h5f3 b8c6 f3d1 c6b8", false,
     true},
    {"almost three-move cycle", "e2e4 e7e5 d1h5 b8c6 h5f3 c6b8 f3d1 b8c6 d1h5 c6b8 h5f3 b8c6 f3e2 c6b8",
     false, false},
};

TEST_F(GameRecord, RepetitionTests) {
    for (const RepetitionCase& c : kRepetitions) {
        SCOPED_TRACE(c.name);
        // The fixture's setup runs once per test, so each case starts its own game here.
        StartNewGame();
        PlayRecorded(c.moves);
        EXPECT_EQ(IsRepetition8(), c.eight);
        EXPECT_EQ(IsRepetition12(), c.twelve);
    }
}

TEST_F(GameRecord, RepetitionLooksAtTheWholeRecordNotTheShownPly) {
    PlayRecorded("g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8");
    // Moving the shown ply back does not change the answer, so the check reads the record up to
    // historyLength.
    g_moveHistory.currentPly = 2;
    EXPECT_TRUE(IsRepetition8());
    // The last eight records form two knight cycles, so the record four from the end is g1f3
    // again, made by White's piece 14.
    const MoveRecord& next = g_moveHistory[g_moveHistory.historyLength - 4];
    EXPECT_EQ(next.piece, 14);
    EXPECT_EQ(next.x + 8 * next.y, 45);  // f3: the move that would start the cycle again
}

}  // namespace
