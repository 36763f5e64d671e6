/*
 * Tests the saved-game file, which has a 1068-byte header of little-endian words and two 512-byte
 * name fields, followed by 20 bytes per record. The SavedGames fixture fills the game state with
 * known players, clocks and strengths and points the saves folder at a TempFolder, so each test
 * writes and reads real files. The tests check the byte layout and that save and load round-trip
 * the record and state. They also check that the running turn is charged to the side to move, that
 * any malformed file is refused with nothing changed, that names stay terminated, and that the
 * temporary save file neither loses the old game nor confuses the load list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "chess/dialogs.h"
#include "chess/profile.h"
#include "chess/savegame.h"
#include "chess/tests/record_test_util.h"
#include "shared_state/folders.h"
#include "shared_state/ui_text.h"

namespace {

std::vector<u8> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads a little-endian word, the byte order the layout test expects throughout the file.
u32 U32At(const std::vector<u8>& bytes, size_t at) {
    return u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
}

// Writes the value little-endian over four existing bytes. The assertion keeps the offset inside
// the buffer, so a case never grows it by accident.
void PutU32(std::vector<u8>& bytes, size_t at, u32 value) {
    ASSERT_LE(at + 4, bytes.size());
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = u8(value >> (8 * i));
}

class SavedGames : public ::testing::Test {
protected:
    // g_gameState is reset in full after StartNewGame, then given fixed values that the layout
    // test expects at fixed offsets. The strengths -1 and 1 written to the file come from the
    // player profiles.
    void SetUp() override {
        StartNewGame();
        g_gameState = GameState{};
        std::strcpy(g_gameState.playerName[0], "Ann");
        std::strcpy(g_gameState.playerName[1], "Deep");
        g_gameState.playerKind[0] = 0;
        g_gameState.playerKind[1] = 2;
        g_gameState.timeControl = 3;
        g_gameState.clockUsed[0] = 65;
        g_gameState.clockUsed[1] = 70;
        g_gameState.turnPrepared = 1;
        g_playerProfiles[0].strength = -1;
        g_playerProfiles[1].strength = 1;
        // Saves go to this test's own folder; TearDown clears the setting so no later test writes
        // here.
        g_folders.saves = folder.Prefix();
    }
    void TearDown() override {
        g_folders.saves.clear();
        g_folders.players.clear();
        g_uiText = UiText{};
    }
    std::string Path(const char* name) const { return (folder.path / name).string(); }

    TempFolder folder;
};

TEST_F(SavedGames, FileLayout) {
    PlayRecorded("e2e4 e7e5 g1f3");
    ASSERT_TRUE(WriteSavedGame(Path("game.sav").c_str()));
    const std::vector<u8> bytes = ReadBytes(Path("game.sav"));
    // Header plus 20 bytes per record, so three records give 1128 bytes.
    ASSERT_EQ(bytes.size(), 1068u + 3 * 20);
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 4), (std::vector<u8>{0xEC, 0x03, 0x00, 0x00}));
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[4]), "Ann");
    // White's strength -1 stored as an unsigned word.
    EXPECT_EQ(U32At(bytes, 516), 0xFFFFFFFFu);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[520]), "Deep");
    // Set up by the fixture: 1032 holds Black's strength, 1040 and 1044 the player kinds, 1048 the
    // current ply, 1052 the time control, 1056 and 1060 the clocks, and 1064 the record count.
    const std::pair<size_t, u32> fields[] = {{1032, 1}, {1036, 1},  {1040, 0},  {1044, 2}, {1048, 3},
                                             {1052, 3}, {1056, 65}, {1060, 70}, {1064, 3}};
    for (const auto& [at, value] : fields) EXPECT_EQ(U32At(bytes, at), value) << at;
    // Each record is five words (side, piece, promotion, x, y) with y counted from rank 8, so e4
    // is x 4, y 4.
    const u32 records[15] = {0, 4, 0, 4, 4, 1, 4, 0, 4, 3, 0, 14, 0, 5, 5};  // e4, e5, Nf3
    for (int i = 0; i < 15; ++i) EXPECT_EQ(U32At(bytes, 1068 + 4 * size_t(i)), records[i]) << i;
}

TEST_F(SavedGames, SaveAndReloadGiveTheSameGame) {
    struct Case {
        const char* moves;
        u32 currentPly;
    };
    const Case cases[] = {
        {kEventfulGame, 16},  // castling, en passant, a promotion
        {kEventfulGame, 15},  // after an undo: the last record stays for redo
        {"e2e4 c7c5 g1f3 d7d6 d2d4", 5},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        StartNewGame();
        PlayRecorded(c.moves);
        // A currentPly below the length keeps the later records as the redo part, which must
        // survive the round trip.
        g_moveHistory.currentPly = c.currentPly;
        const MoveHistory saved = g_moveHistory;
        const GameState state = g_gameState;
        ASSERT_TRUE(WriteSavedGame(Path("round.sav").c_str()));

        StartNewGame();
        // The state is changed before loading, so every field checked below has to come from the
        // file.
        g_gameState.timeControl = 6;
        g_gameState.sideToMove = 1 - (c.currentPly & 1);
        g_gameState.playerKind[1] = -2;
        ASSERT_TRUE(ReadSavedGame(Path("round.sav").c_str()));
        EXPECT_EQ(g_moveHistory.historyLength, saved.historyLength);
        EXPECT_EQ(g_moveHistory.currentPly, c.currentPly);
        EXPECT_EQ(std::memcmp(g_moveHistory.moves, saved.moves, sizeof(MoveRecord) * saved.historyLength), 0);
        EXPECT_STREQ(g_gameState.playerName[0], "Ann");
        EXPECT_STREQ(g_gameState.playerName[1], "Deep");
        EXPECT_EQ(g_gameState.playerKind[0], state.playerKind[0]);
        EXPECT_EQ(g_gameState.playerKind[1], state.playerKind[1]);
        EXPECT_EQ(g_gameState.timeControl, 3u);
        EXPECT_EQ(g_gameState.clockUsed[0], 65u);
        EXPECT_EQ(g_gameState.clockUsed[1], 70u);
        EXPECT_EQ(g_gameState.turnPrepared, 1);
        EXPECT_EQ(g_gameState.sideToMove, c.currentPly & 1);
        // Loading puts the file's strengths into g_savedStrength.
        EXPECT_EQ(g_savedStrength[0], -1);
        EXPECT_EQ(g_savedStrength[1], 1);
        // The side to move follows the parity of currentPly both after loading and after
        // rebuilding to that ply.
        RebuildPosition(i32(g_moveHistory.currentPly));
        EXPECT_EQ(g_gameState.sideToMove, c.currentPly & 1);
    }
}

// The side to move's clock in the file holds the seconds of its running turn too, so that loading the
// game gives none of them back; the game's own clocks are left as they are.
TEST_F(SavedGames, TheRunningTurnIsInTheClockOfTheSideToMove) {
    struct Case {
        const char* moves;
        u32 used[2];
        u32 running;
        u32 saved[2];
    };
    const Case cases[] = {
        {"", {65, 70}, 45, {110, 70}},
        {"e2e4", {65, 70}, 45, {65, 115}},
        {"e2e4 e7e5", {65, 70}, 0, {65, 70}},
        // A remote clock near the top of its range stays there rather than wrap round to a fresh one.
        {"e2e4", {65, 0xFFFFFFF0u}, 45, {65, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        StartNewGame();
        PlayRecorded(c.moves);
        g_gameState.clockUsed[0] = c.used[0];
        g_gameState.clockUsed[1] = c.used[1];
        // The second argument holds the running turn's seconds, added with saturation to the saved
        // clock of the side to move. White to move gives 65 + 45 = 110, after e2e4 Black gets 70 +
        // 45 = 115, and 0xFFFFFFF0 + 45 stops at 0xFFFFFFFF.
        ASSERT_TRUE(WriteSavedGame(Path("running.sav").c_str(), c.running));
        EXPECT_EQ(g_gameState.clockUsed[0], c.used[0]);
        EXPECT_EQ(g_gameState.clockUsed[1], c.used[1]);
        ASSERT_TRUE(ReadSavedGame(Path("running.sav").c_str()));
        EXPECT_EQ(g_gameState.clockUsed[0], c.saved[0]);
        EXPECT_EQ(g_gameState.clockUsed[1], c.saved[1]);
    }
}

// Each case breaks one field of a good four-record file, or cuts, grows or empties the file.
// Reading it must fail and leave the game state, the record and the saved strengths exactly as
// before.
TEST_F(SavedGames, BadFilesAreRefusedAndChangeNothing) {
    PlayRecorded("e2e4 e7e5 g1f3 b8c6");
    ASSERT_TRUE(WriteSavedGame(Path("good.sav").c_str()));
    const std::vector<u8> good = ReadBytes(Path("good.sav"));
    auto with = [&](size_t at, u32 value) {
        std::vector<u8> bytes = good;
        PutU32(bytes, at, value);
        return bytes;
    };
    // Offset of the fourth record, after the header and three 20-byte records.
    const size_t record3 = 1068 + 3 * 20;  // Nc6: side 1, piece 9, promotion 0, x 2, y 2
    std::vector<u8> longer = good;
    longer.push_back(0);
    const std::vector<std::pair<const char*, std::vector<u8>>> cases = {
        {"empty", {}},
        {"short header", std::vector<u8>(good.begin(), good.begin() + 1067)},
        {"cut record", std::vector<u8>(good.begin(), good.end() - 1)},
        {"trailing byte", longer},
        {"more records than the file holds", with(1064, 5)},
        {"fewer records than the file holds", with(1064, 3)},
        {"beyond 4096 records", with(1064, 4097)},
        {"ply beyond the record", with(1048, 5)},
        {"White strength 4", with(516, 4)},
        {"Black strength -2", with(1032, u32(-2))},
        {"player kind 5", with(1040, 5)},
        {"player kind -3", with(1044, u32(-3))},
        {"time control 7", with(1052, 7)},
        {"record side", with(record3, 0)},
        {"record piece 16", with(record3 + 4, 16)},
        {"record promotion", with(record3 + 8, 5)},
        {"record x 8", with(record3 + 12, 8)},
        {"record y -1", with(record3 + 16, u32(-1))},
        {"illegal move", with(record3 + 12, 4)},  // b8 knight to e6
        {"pawn moves onto a pawn",
         [&] {
             // Count 5 with a fifth record appended, so the lengths agree and the move itself has
             // to be refused.
             std::vector<u8> bytes = with(1064, 5);
             bytes.resize(bytes.size() + 20);
             const u32 again[5] = {0, 4, 0, 4, 3};  // the e-pawn jumps to e5, where a pawn stands
             for (int i = 0; i < 5; ++i) PutU32(bytes, 1068 + 4 * 20 + 4 * size_t(i), again[i]);
             return bytes;
         }()},
    };
    // The live game differs from the file (d2d4 d7d5, time control 5), so any partial load would
    // show.
    StartNewGame();
    PlayRecorded("d2d4 d7d5");
    g_gameState.timeControl = 5;
    const GameState state = g_gameState;
    const MoveHistory history = g_moveHistory;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteBytes(Path("bad.sav"), bytes);
        // 2 is not the file's value, so an unchanged 2 shows that a refused load left the
        // strengths alone.
        g_savedStrength[0] = g_savedStrength[1] = 2;
        EXPECT_FALSE(ReadSavedGame(Path("bad.sav").c_str()));
        EXPECT_EQ(std::memcmp(&g_gameState, &state, sizeof state), 0);
        EXPECT_EQ(g_moveHistory.historyLength, 2u);
        EXPECT_EQ(g_moveHistory.currentPly, 2u);
        EXPECT_EQ(std::memcmp(g_moveHistory.moves, history.moves, 2 * sizeof(MoveRecord)), 0);
        EXPECT_EQ(g_savedStrength[0], 2);
    }
    // A missing file is refused in the same way.
    EXPECT_FALSE(ReadSavedGame(Path("missing.sav").c_str()));
    EXPECT_EQ(std::memcmp(&g_gameState, &state, sizeof state), 0);
}

TEST_F(SavedGames, NamesEndWithinTheirBuffers) {
    ASSERT_TRUE(WriteSavedGame(Path("names.sav").c_str()));
    std::vector<u8> bytes = ReadBytes(Path("names.sav"));
    // Fills White's whole 512-byte name field with no terminator. The load keeps 511 characters,
    // so the string ends within the buffer, and Black's name stays untouched.
    std::fill(bytes.begin() + 4, bytes.begin() + 516, u8('W'));
    WriteBytes(Path("names.sav"), bytes);
    ASSERT_TRUE(ReadSavedGame(Path("names.sav").c_str()));
    EXPECT_EQ(std::string(g_gameState.playerName[0]), std::string(511, 'W'));
    EXPECT_STREQ(g_gameState.playerName[1], "Deep");
}

TEST_F(SavedGames, AFailedSaveKeepsTheOldFile) {
    PlayRecorded("e2e4");
    ASSERT_TRUE(WriteSavedGame(Path("keep.sav").c_str()));
    const std::vector<u8> old = ReadBytes(Path("keep.sav"));
    PlayRecorded("e7e5");
    // A directory at the temporary path makes the save fail, and the old file must keep its bytes.
    std::filesystem::create_directory(Path("keep.sav.tmp"));  // the temporary file cannot be made
    EXPECT_FALSE(WriteSavedGame(Path("keep.sav").c_str()));
    EXPECT_EQ(ReadBytes(Path("keep.sav")), old);
    std::filesystem::remove(Path("keep.sav.tmp"));
    // Once the path is free the save succeeds with two records and leaves no temporary name
    // behind.
    EXPECT_TRUE(WriteSavedGame(Path("keep.sav").c_str()));
    EXPECT_EQ(ReadBytes(Path("keep.sav")).size(), 1068u + 2 * 20);
    EXPECT_FALSE(std::filesystem::exists(Path("keep.sav.tmp")));
}

// What a save killed midway left under the temporary name: the next save replaces the game and nothing
// else, the game loads, and the load list shows only games.
TEST_F(SavedGames, AStaleTemporaryFileNeitherMisleadsNorShows) {
    // A profile file that the leftover symlink points at; the save must replace the link without
    // writing through it, so these bytes stay all 7s.
    const std::string victim = Path("Ann.dat");
    const std::vector<u8> profile(sizeof(PlayerProfile), u8(7));
    // Three leftovers under the temporary name: an empty file, 600 bytes of data, and a symlink to
    // the profile.
    const std::vector<std::function<void()>> stale = {
        [&] { WriteBytes(Path("g1.sav.tmp"), {}); },
        [&] { WriteBytes(Path("g1.sav.tmp"), std::vector<u8>(600, u8(0xEC))); },
        [&] { std::filesystem::create_symlink(victim, Path("g1.sav.tmp")); },
    };
    for (size_t i = 0; i < stale.size(); i++) {
        StartNewGame();
        WriteBytes(victim, profile);
        stale[i]();
        ListFolderFiles((folder.Prefix() + "*.sav").c_str());
        EXPECT_EQ(g_fileList.count, i == 0 ? 0 : 1) << i;
        PlayRecorded("e2e4");
        ASSERT_TRUE(WriteSavedGame(Path("g1.sav").c_str())) << i;
        EXPECT_EQ(ReadBytes(victim), profile) << i;
        // symlink_status makes the link itself count, not its target, so a link that survived the
        // save would fail here.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Path("g1.sav.tmp")))) << i;
        ListFolderFiles((folder.Prefix() + "*.sav").c_str());
        ASSERT_EQ(g_fileList.count, 1) << i;
        EXPECT_STREQ(g_fileList.names[0], "g1.sav");
        StartNewGame();
        ASSERT_TRUE(ReadSavedGame(Path("g1.sav").c_str())) << i;
        EXPECT_EQ(g_moveHistory.historyLength, 1u) << i;
    }
}

// Strengths 0 to 3 map to the texts NOM1 to NOM4, and anything else gives nullptr. There is no
// fixture here, so the test restores g_uiText itself.
TEST(ComputerPlayers, NamesByStrength) {
    g_uiText.NOM1 = "Pawn";
    g_uiText.NOM2 = "Knight";
    g_uiText.NOM3 = "Rook";
    g_uiText.NOM4 = "Queen";
    EXPECT_STREQ(ComputerPlayerName(0), "Pawn");
    EXPECT_STREQ(ComputerPlayerName(3), "Queen");
    EXPECT_EQ(ComputerPlayerName(4), nullptr);
    EXPECT_EQ(ComputerPlayerName(-1), nullptr);
    g_uiText = UiText{};
}

}  // namespace
