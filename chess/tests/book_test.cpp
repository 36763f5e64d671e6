/*
 * Tests the opening book against the generated book file and against small books built here.
 * BookFile packs lines into a book file with one stored DEFLATE block. LineOf turns coordinate
 * moves into book half-moves by replaying them, and MoveTextOf prints a book pick back as
 * coordinates for comparison. The fixture empties the book and starts a new game before each test,
 * and frees the book after it. Each test drives PickBookMove through the game record and position,
 * with PlayRecorded, RebuildPosition or direct appends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "chess/book.h"
#include "chess/tests/record_test_util.h"

namespace {

// The generated book, read by three of the tests below.
const char* kGeneratedBook = ORBIT_RUNTIME_DIR "/data/db/chess.db";

std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a file that cannot be opened gives an empty vector.
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PutU32(std::vector<u8>& out, size_t at, u32 value) {
    // An ASSERT in a void helper returns from the helper on failure, leaving the bytes unwritten.
    ASSERT_LE(at + 4, out.size());
    // Low byte first, the order in which the last test reads the header fields back.
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = u8(value >> (8 * i));
}

// A book file of the given lines, packed as one stored DEFLATE block.
std::vector<u8> BookFile(const std::vector<BookLine>& lines) {
    const u32 size = u32(lines.size() * sizeof(BookLine));
    // Layout: the u32 line count at 16, the packed size at 20 (the 5-byte stored-block header plus
    // the data), the unpacked size at 24, and then the stream from byte 28.
    std::vector<u8> file(kBookHeaderSize + 5 + size);
    PutU32(file, 16, u32(lines.size()));
    PutU32(file, 20, 5 + size);
    PutU32(file, 24, size);
    file[28] = 1;  // final stored block
    // LEN and its ones' complement NLEN, each low byte first; for example, a size of 0x0100 gives
    // the bytes 00 01 FF FE.
    file[29] = u8(size), file[30] = u8(size >> 8), file[31] = u8(~size), file[32] = u8(~size >> 8);
    std::memcpy(file.data() + 33, lines.data(), size);
    return file;
}

// A book line from coordinate moves, replayed to know each piece's index and type.
BookLine LineOf(const std::string& moves, u8 startFlag = 0) {
    // The game is reset before and after, so the moves are played from the start position and the
    // caller gets the start position back.
    StartNewGame();
    BookLine line{};
    line.startFlag = startFlag;
    std::istringstream in(moves);
    int k = 0;
    for (std::string text; in >> text; ++k) {
        PlayRecorded(text);
        const MoveRecord& r = g_moveHistory[u32(k)];
        // The type is read after the move was played, from the piece's entry in the game position.
        line.moves[k] = BookHalfMove{u8(r.piece), g_chessEngine.gamePosition.pieces[r.side][r.piece].type,
                                     u8(r.x), u8(r.y)};
    }
    StartNewGame();
    return line;
}

std::string MoveTextOf(const ChessMove& m) {
    const PieceEntry& e = g_chessEngine.gamePosition.pieces[m.side][m.piece];
    // Files run a to h with x, and ranks count down from 8 at y = 0, so a piece at x 4, y 6 reads
    // as e2.
    return std::string{char('a' + e.x), char('8' - e.y), char('a' + m.x), char('8' - m.y)};
}

class OpeningBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartNewGame();
        // Each test starts with no book loaded and a new game.
        FreeOpeningBook();
    }
    void TearDown() override { FreeOpeningBook(); }

    void LoadLines(const std::vector<BookLine>& lines) {
        WriteBytes(path, BookFile(lines));
        LoadOpeningBook(path.c_str());
        // Loading must keep every line of the built file.
        ASSERT_EQ(g_openingBook.lineCount, lines.size());
    }

    TempFolder folder;
    std::string path = folder.Prefix() + "chess.db";
};

TEST_F(OpeningBookTest, EveryGeneratedLineIsFollowedLegallyToItsEnd) {
    LoadOpeningBook(kGeneratedBook);
    ASSERT_GE(g_openingBook.lineCount, 150u);
    std::set<std::pair<int, int>> firstMoves;
    for (u32 i = 0; i < g_openingBook.lineCount; ++i) {
        const BookLine line = g_openingBook.lines[i];
        // Only lines with startFlag 0 count here, by the target square of their first move.
        if (line.startFlag == 0) firstMoves.insert({line.moves[0].x, line.moves[0].y});
        StartNewGame();
        ResetBookMatches();
        // A line ends at its first empty half-move or after kBookLineMoves.
        for (u32 k = 0; k < u32(kBookLineMoves) && line.moves[k].type != kNoPiece; ++k) {
            SCOPED_TRACE(testing::Message() << "line " << i << " half-move " << k);
            const u32 side = k & 1;
            // The book must offer a move at every ply of a generated line, because the game so far
            // follows that line.
            ASSERT_TRUE(PickBookMove(side));
            EXPECT_EQ(g_bookMove.side, side);
            MoveRecord picked{i32(side), g_bookMove.piece, 0, g_bookMove.x, g_bookMove.y};
            // A separate static engine that excludes no move, as IsLegalRecord requires.
            static ChessEngine checker;
            EXPECT_TRUE(IsLegalRecord(checker, g_chessEngine.gamePosition, picked));
            // Then follow this line, whatever the book picked.
            const BookHalfMove& m = line.moves[k];
            const MoveRecord own{i32(side), m.piece, 0, m.x, m.y};
            ASSERT_TRUE(IsLegalRecord(checker, g_chessEngine.gamePosition, own));
            ApplyRecord(g_chessEngine.gamePosition, own);
            // Both the game position and the record advance by the line's own move.
            ASSERT_TRUE(AppendMoveRecord(own));
        }
    }
    EXPECT_GE(firstMoves.size(), 4u);  // e4, d4, c4, Nf3 at least
}

TEST_F(OpeningBookTest, LeavingTheBookEndsItsMoves) {
    LoadOpeningBook(kGeneratedBook);
    ASSERT_GT(g_openingBook.lineCount, 0u);
    PlayRecorded("e2e4 e7e5 g1f3");
    EXPECT_TRUE(PickBookMove(1));
    PlayRecorded("h7h5 d2d4");  // no line of ours plays this
    for (const char* next : {"h5h4", "b1c3", "a7a6", "f1d3"}) {
        // The side to move follows the shown ply: after five half-moves Black picks first, and
        // then the sides alternate.
        EXPECT_FALSE(PickBookMove(g_moveHistory.currentPly & 1));
        PlayRecorded(next);
    }
}

TEST_F(OpeningBookTest, OneOpeningLineAlwaysOpensTheGame) {
    LoadLines({LineOf("d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 e2e3 e8g8 f1d3 d7d5 g1f3 c7c5 e1g1 b8c6 a2a3"),
               LineOf("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3", 1)});
    // Twenty tries all give d2d4: the line marked 1 never opens the game for White.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(PickBookMove(0));
        EXPECT_EQ(MoveTextOf(g_bookMove), "d2d4");
    }
    // The second line is still followed in answer.
    PlayRecorded("e2e4");
    ASSERT_TRUE(PickBookMove(1));
    // e7e5 is the second line's reply to e2e4.
    EXPECT_EQ(MoveTextOf(g_bookMove), "e7e5");
}

TEST_F(OpeningBookTest, LinesSharingTheirStartBothStayCandidates) {
    LoadLines({LineOf("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3"),
               LineOf("e2e4 e7e5 f1c4 g8f6 d2d3 c7c6 g1f3 d7d5 c4b3 f8d6 b1c3 b8d7 e1g1 e8g8 f1e1")});
    PlayRecorded("e2e4 e7e5");
    std::set<std::string> seen;
    // Forty picks must show both lines' third moves and nothing else.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(PickBookMove(0));
        seen.insert(MoveTextOf(g_bookMove));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"g1f3", "f1c4"}));
}

TEST_F(OpeningBookTest, TakingMovesBackMatchesAgainFromTheShownPly) {
    LoadLines({LineOf("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3"),
               LineOf("e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 f2f3")});
    PlayRecorded("e2e4 e7e5 g1f3 b8c6 f1b5");
    ASSERT_TRUE(PickBookMove(1));
    EXPECT_EQ(MoveTextOf(g_bookMove), "a7a6");

    // Undo to Black's first move: the record still holds five half-moves.
    g_moveHistory.currentPly = 1;
    // Only the first record is replayed, and records 1 to 4 stay in the history, yet the pick must
    // match from ply 1 and give either line's second move.
    RebuildPosition(1);
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(PickBookMove(1));
        seen.insert(MoveTextOf(g_bookMove));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"e7e5", "c7c5"}));
}

TEST_F(OpeningBookTest, ABookMoveMustBeLegalForTheBooksPiece) {
    BookLine line = LineOf("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3");
    line.moves[2] =
        BookHalfMove{13, kBishop, 5, 5};  // the f1 bishop to f3: only the knight and queen go there
    LoadLines({line});
    PlayRecorded("e2e4 e7e5");
    EXPECT_FALSE(PickBookMove(0));

    // The first move is checked too.
    line.moves[0] = BookHalfMove{4, kPawn, 4, 3};  // e2-e5
    LoadLines({line});
    StartNewGame();
    EXPECT_FALSE(PickBookMove(0));
}

TEST_F(OpeningBookTest, TheExcludedMoveIsNotTakenFromTheBook) {
    LoadLines({LineOf("g1f3 g8f6 b1c3 b8c6 e2e4 e7e5 d2d4 e5d4 f3d4 f8b4 d4c6 b7c6 f1d3 d7d5 e4d5")});
    PlayRecorded("g1f3 g8f6");
    // Square 5 * 8 + 2 is row 5, file 2, which is c3 in this layout; piece 9 and this square give
    // the line's third half-move.
    g_chessEngine.SetExcludedMove(9, 5 * 8 + 2, 0);  // b1-c3
    EXPECT_FALSE(PickBookMove(0));
    g_chessEngine.ClearExcludedMove();
    // With the exclusion cleared, the same position yields the book move again.
    EXPECT_TRUE(PickBookMove(0));
}

TEST_F(OpeningBookTest, ABadBookFileGivesAnEmptyBook) {
    const std::vector<u8> good = ReadBytes(kGeneratedBook);
    ASSERT_GT(good.size(), 100u);
    auto with = [&](size_t at, u32 value) {
        std::vector<u8> bytes = good;
        PutU32(bytes, at, value);
        return bytes;
    };
    // The line count and packed size are read back low byte first, so that the cases can be built
    // around them.
    const u32 lines = u32(good[16] | good[17] << 8 | good[18] << 16 | good[19] << 24);
    const u32 packed = u32(good[20] | good[21] << 8 | good[22] << 16 | good[23] << 24);
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    };
    std::vector<u8> flipped = good;
    flipped[28] ^= 0x06;  // a reserved block type
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"header only", std::vector<u8>(good.begin(), good.begin() + 20)},
        {"more lines", with(16, lines + 1)},
        {"huge line count", with(16, 0xFFFFFFFFu)},
        {"no lines", with(16, 0)},
        {"packed size beyond the file", with(20, packed + 1)},
        {"huge packed size", with(20, 0xFFFFFFF0u)},
        {"unpacked size too large", with(24, (lines + 1) * 66)},
        {"unpacked size not whole lines", with(24, lines * 66 - 1)},
        {"stream cut short",
         [&] {
             // The packed size is halved and the file is cut to match, so the sizes agree but the
             // stream ends early.
             std::vector<u8> cut = with(20, packed / 2);
             cut.resize(28 + packed / 2);
             return cut;
         }()},
        {"corrupt stream", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first loads the good book, so the check shows that a bad file empties a loaded
        // book rather than leaving it in place.
        LoadOpeningBook(kGeneratedBook);
        ASSERT_GT(g_openingBook.lineCount, 0u);
        WriteBytes(path, c.bytes);
        LoadOpeningBook(path.c_str());
        EXPECT_EQ(g_openingBook.lineCount, 0u);
        // An emptied book holds no line storage as well as a zero count.
        EXPECT_EQ(g_openingBook.lines, nullptr);
        StartNewGame();
        EXPECT_FALSE(PickBookMove(0));
    }
    // A missing file also leaves the book empty.
    LoadOpeningBook((folder.Prefix() + "missing.db").c_str());
    EXPECT_EQ(g_openingBook.lineCount, 0u);
}

}  // namespace
