/*
 * Plays recorded moves into the shared game, exports it with ExportPgn into a temporary folder and
 * compares the file's full text with the expected header tags and move text. The fixture fills in
 * the window title, the timestamp and both player names that the header is built from. Each
 * Exported call rereads the file in binary mode, so line breaks compare byte for byte. Further
 * tests check the line wrapping of tokens, how player names are escaped inside tags, and the file,
 * rank or square prefix that PgnDisambiguation picks for ambiguous moves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "chess/pgn.h"
#include "chess/tests/chess_test_util.h"
#include "chess/tests/record_test_util.h"
#include "shared_state/start_texts.h"

namespace {

class PgnExport : public ::testing::Test {
protected:
    void SetUp() override {
        StartNewGame();
        std::strcpy(g_windowTitle, "Orbit Chess 3D");
        std::strcpy(g_timestamp, "Mon Dec 14 05:00:00 2026");
        std::strcpy(g_gameState.playerName[0], "Ann");
        std::strcpy(g_gameState.playerName[1], "Bob");
    }
    std::string Exported() {
        const std::string path = (folder.path / "game.pgn").string();
        EXPECT_TRUE(ExportPgn(path.c_str()));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    TempFolder folder;
};

// The Event tag is the window title followed by " Game", and the tags end with two extra line
// breaks, so an empty game exports as just this header.
const char* kHeader =
    "[Event \"Orbit Chess 3D Game\"]\n"
    "[Date \"Mon Dec 14 05:00:00 2026\"]\n"
    "[White \"Ann\"]\n"
    "[Black \"Bob\"]\n"
    "\n\n";

TEST_F(PgnExport, ShortGames) {
    struct Case {
        const char* moves;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"e2e4 e7e5 g1f3", "1. e4 e5 2. Nf3 "},
        // Pawn captures without their file, a disambiguated knight, a promotion written as the new
        // piece, castling as the king's move, and the 24th token on a new line.
        {"e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8q e7e5 g1f3 f8d6 f1e2 e8g8 e1g1 d8c7",
         "1. e4 d5 2. xd5 c6 3. xc6 Nf6 4. xb7 Nbd7 5. Qxa8 e5 6. Nf3 Bd6 7. Be2 Kg8 8. Kg1 \nQc7 "},
        {"e2e4 g8f6 e4e5 d7d5 e5d6", "1. e4 Nf6 2. e5 d5 3. xd6 "},  // en passant
        {"e2e4 d7d5 c2c4 e7e6 c4d5", "1. e4 d5 2. c4 e6 3. cxd5 "},  // two pawns could take
        {"f2f3 e7e5 g2g4 d8h4", "1. f3 e5 2. g4 Qh4 0-1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        StartNewGame();
        // Moves are coordinate pairs separated by spaces. The case ending in Qh4 is mate, so its
        // text ends with the result token "0-1".
        PlayRecorded(c.moves);
        EXPECT_EQ(Exported(), std::string(kHeader) + c.text);
    }
}

TEST_F(PgnExport, WholeRecordAfterUndoAndTheGameLeftAlone) {
    PlayRecorded("d2d4 d7d5 c2c4 e7e6 b1c3 g8f6");
    // Rewinding to ply 2 and rebuilding the position shows two things: the export writes every
    // recorded ply, not only those up to the current one, and it leaves the board and the ply as
    // it found them.
    g_moveHistory.currentPly = 2;
    RebuildPosition(2);
    const ChessPosition before = g_chessEngine.gamePosition;
    EXPECT_EQ(Exported(), std::string(kHeader) + "1. d4 d5 2. c4 e6 3. Nc3 Nf6 ");
    EXPECT_EQ(std::memcmp(g_chessEngine.gamePosition.board, before.board, sizeof before.board), 0);
    EXPECT_EQ(g_moveHistory.currentPly, 2u);
}

TEST_F(PgnExport, NamesCannotBreakTheirTags) {
    std::strcpy(g_gameState.playerName[0], "Ann \"The Rook\"");
    std::strcpy(g_gameState.playerName[1], "C:\\Bob\"]");
    const std::string text = Exported();
    // Quotes and backslashes inside a name are each escaped with a backslash.
    EXPECT_NE(text.find("[White \"Ann \\\"The Rook\\\"\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Black \"C:\\\\Bob\\\"]\"]\n"), std::string::npos) << text;
    // An opponent's name with a line break and other control characters stays on its tag's line.
    std::strcpy(g_gameState.playerName[1], "Eve\n[Result \"1-0\"]\r\x01\x7f");
    const std::string broken = Exported();
    EXPECT_EQ(broken.find("\n[Result"), std::string::npos) << broken;
    // Each control character becomes a space. The line break before "[Result" gives the single
    // space, and the three characters after "]" give the three spaces.
    EXPECT_NE(broken.find("[Black \"Eve [Result \\\"1-0\\\"]   \"]\n\n\n"), std::string::npos) << broken;
}

TEST(PgnTokens, LinesOfTwentyFourTokens) {
    PgnText out;
    for (int i = 1; i <= 50; ++i) PgnWriteToken(out, std::to_string(i));
    std::string expected;
    // A line break is written before tokens 24 and 48, so it follows the space after tokens 23 and
    // 47.
    for (int i = 1; i <= 50; ++i) expected += (i == 24 || i == 48 ? "\n" : "") + std::to_string(i) + " ";
    EXPECT_EQ(out.text, expected);
}

TEST(PgnDisambiguationTest, FileRankOrBoth) {
    struct Case {
        const char* fen;
        const char* move;
        const char* expected;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "g1f3", "g"},    // knights g1 and d2
        {"k7/8/8/8/8/4R3/8/K3R3 w - - 0 1", "e1e2", "1"},      // rooks on one file
        {"4k3/8/8/8/8/1N6/8/1N2KN2 w - - 0 1", "b1d2", "b1"},  // others on its file and its rank
        {"4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1", "b1d2", "1"},
        {"4k3/8/8/8/8/8/8/RN2K3 w - - 0 1", "b1c3", ""},       // the rook cannot go there
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "c4d5", "c"},  // two pawns can take
        {"4k3/8/8/8/8/8/4B3/3RK2R w - - 0 1", "h1f1", ""},     // the d1 rook is blocked by the king
    };
    // A separate engine leaves the shared one untouched. The move text maps file a to x 0 and rank
    // 8 to y 0.
    static ChessEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        u32 side;
        engine.gamePosition = FromFen(c.fen, &side);
        const std::string move = c.move;
        const u32 x = u32(move[0] - 'a'), y = u32('8' - move[1]);
        const i32 piece = engine.gamePosition.OwnPieceIndexAt(x, y, side);
        ASSERT_GE(piece, 0);
        const u32 type = engine.gamePosition.pieces[side][piece].type;
        EXPECT_EQ(PgnDisambiguation(engine, side, type, u32(piece), u32(move[2] - 'a'), u32('8' - move[3])),
                  c.expected);
    }
}

}  // namespace
