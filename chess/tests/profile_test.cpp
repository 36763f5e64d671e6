/*
 * Tests player profiles stored as fixed-size binary files in the players folder. The fixture
 * points that folder at a temporary folder for each test and clears it afterwards. SaveProfile
 * writes a profile under its name plus ".dat", and LoadProfile reads it back. LoadProfile must
 * refuse short, malformed or out-of-range files and names reaching outside the folder, and then
 * leave the caller's record untouched. The rating tests check ExpectedScore's table, the period
 * formula in RatingAfterPeriod, and RecordGameResult, which counts results, rates both players
 * after ten games, saves them and skips games against a negative player kind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "chess/profile.h"
#include "chess/tests/record_test_util.h"
#include "shared_state/folders.h"
#include "shared_state/ui_text.h"

namespace {

std::vector<u8> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    // Truncation matters because the short case writes 1051 bytes over an earlier, full-length
    // Bad.dat.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

PlayerProfile Profile(const char* name, i16 rating, i32 strength = -1) {
    // Value-initialising zeroes the name's padding and every unset field, so the byte-for-byte
    // file check and the whole-record memcmp calls compare known bytes. A strength of -1 is what
    // the default human profile carries.
    PlayerProfile p{};
    std::strcpy(p.name, name);
    p.rating = rating;
    p.strength = strength;
    return p;
}

class Profiles : public ::testing::Test {
protected:
    void SetUp() override {
        g_folders.players = folder.Prefix();
        // Both slots get non-negative kinds, so games are rated. The unrated test later sets a
        // negative kind.
        g_gameState.playerKind[0] = 0;
        g_gameState.playerKind[1] = 1;
    }
    void TearDown() override {
        g_folders.players.clear();
        // Resets the shared UI text, which the default-profile test fills in.
        g_uiText = UiText{};
    }
    PlayerProfile Loaded(const char* fileName) {
        PlayerProfile p{};
        EXPECT_TRUE(LoadProfile(p, fileName)) << fileName;
        return p;
    }
    TempFolder folder;
};

TEST_F(Profiles, FileIsTheRecordByteForByte) {
    PlayerProfile p = Profile("Alice", 1623);
    p.avatar = 3;
    p.opponentMean = 1550.5f;  // 0x44C1D000
    p.gamesTotal = 42;
    p.gamesInPeriod = 7;
    p.winsInPeriod = 4;
    p.drawsInPeriod = 2;
    ASSERT_TRUE(SaveProfile(p));

    // The file holds 1052 bytes: the name zero-padded to 1024 bytes, then the fields from offset
    // 1024.
    std::vector<u8> expected(1052, 0);
    std::memcpy(expected.data(), "Alice", 5);
    const u8 fields[] = {0x57, 0x06, 3, 0, 0x00, 0xD0, 0xC1, 0x44, 42, 0, 0,    0,    7,    0,
                         0,    0,    4, 0, 0,    0,    2,    0,    0,  0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(expected.data() + 1024, fields, sizeof fields);
    EXPECT_EQ(ReadBytes(folder.path / "Alice.dat"), expected);

    const PlayerProfile back = Loaded("Alice.dat");
    // Loading the saved file must restore every byte of the record.
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
}

TEST_F(Profiles, BadProfileFilesLeaveTheRecordUnchanged) {
    ASSERT_TRUE(SaveProfile(Profile("Good", 1400)));
    const std::vector<u8> good = ReadBytes(folder.path / "Good.dat");
    // Returns a copy of the good file with bytes overwritten from the given offset, so each case
    // breaks one field and keeps the rest valid.
    auto with = [&](size_t at, std::vector<u8> bytes) {
        std::vector<u8> changed = good;
        std::copy(bytes.begin(), bytes.end(), changed.begin() + std::ptrdiff_t(at));
        return changed;
    };
    const std::vector<std::pair<const char*, std::vector<u8>>> cases = {
        {"short", std::vector<u8>(good.begin(), good.begin() + 1051)},
        {"unterminated name", std::vector<u8>(1024, 'a')},
        {"empty name", with(0, {0})},
        {"zero-filled", std::vector<u8>(good.size(), 0)},
        {"avatar 6", with(1026, {6, 0})},
        {"strength 4", with(1048, {4, 0, 0, 0})},
        {"mean not a number", with(1028, {0, 0, 0xC0, 0x7F})},
        {"negative game count", with(1032, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"ten games in the period", with(1036, {10, 0, 0, 0})},
        {"more wins than games", with(1040, {1, 0, 0, 0})},
        {"wins and draws past the int range", with(1036, {9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::vector<u8> file = bytes;
        // The 1024-byte case is laid over the start of a full-size file, giving a name with no
        // terminator inside an otherwise valid file.
        if (file.size() == 1024) file = with(0, bytes);
        WriteBytes(folder.path / "Bad.dat", file);
        PlayerProfile p = Profile("Kept", 1234);
        EXPECT_FALSE(LoadProfile(p, "Bad.dat"));
        EXPECT_STREQ(p.name, "Kept");
        EXPECT_EQ(p.rating, 1234);
    }
    PlayerProfile p = Profile("Kept", 1234);
    EXPECT_FALSE(LoadProfile(p, "Missing.dat"));
    // A name that reaches into the parent folder is refused even though a file exists there.
    EXPECT_FALSE(LoadProfile(p, "../Good.dat"));
    EXPECT_STREQ(p.name, "Kept");
}

TEST_F(Profiles, NamesThatLeaveTheFolderAreRefused) {
    std::filesystem::create_directory(folder.path / "players");
    g_folders.players = folder.Prefix() + "players/";
    for (const char* name :
         {"../Mallory", "a/b", "..", ".", ".hidden", "c:evil", "back\\slash", "bell\a", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SaveProfile(Profile(name, 1500)));
    }
    // The players folder stays empty, and the temporary folder still holds only that subfolder, so
    // no refused name wrote a file beside it either.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path / "players"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
    // Spaces, an apostrophe, parentheses and non-ASCII letters are accepted.
    EXPECT_TRUE(SaveProfile(Profile("Zoë O'Neil (2)", 1500)));
}

TEST_F(Profiles, DefaultProfilesForTheHumanAndEveryComputerStrength) {
    g_uiText.NOM0 = "Player";
    g_uiText.NOM1 = "Pawn";
    g_uiText.NOM2 = "Knight";
    g_uiText.NOM3 = "Rook";
    g_uiText.NOM4 = "Queen";
    // Each of the five UI names becomes a file name. NOM0 is the human, and NOM1 to NOM4 are
    // computer players whose strength runs from 0 to 3 in that order.
    CreateDefaultProfiles();
    const PlayerProfile human = Loaded("Player.dat");
    EXPECT_EQ(human.rating, 1500);
    EXPECT_EQ(human.avatar, 0);
    EXPECT_EQ(human.strength, -1);
    i32 strength = 0;
    for (const char* file : {"Pawn.dat", "Knight.dat", "Rook.dat", "Queen.dat"}) {
        const PlayerProfile computer = Loaded(file);
        EXPECT_EQ(computer.rating, 1300);
        EXPECT_EQ(computer.strength, strength++);
        EXPECT_GE(computer.avatar, 0);
        EXPECT_LE(computer.avatar, 5);
        EXPECT_EQ(computer.gamesTotal + computer.gamesInPeriod + computer.winsInPeriod, 0);
        EXPECT_EQ(computer.opponentMean, 0.0f);
    }
}

TEST(Rating, ExpectedScoreFromTheTable) {
    // The expected scores mirror around zero: 4 gives 0.51 and -4 gives 0.49. Differences of
    // -50000 and below, including INT32_MIN, give 0.
    const std::pair<i32, f32> cases[] = {
        {0, 0.50f},   {3, 0.50f},   {4, 0.51f},     {-4, 0.49f},    {10, 0.51f},       {144, 0.69f},
        {145, 0.70f}, {152, 0.70f}, {153, 0.71f},   {-159, 0.29f},  {160, 0.71f},      {-161, 0.28f},
        {728, 0.99f}, {729, 1.00f}, {-50000, 0.0f}, {-60000, 0.0f}, {INT32_MIN, 0.0f},
    };
    for (const auto& [difference, score] : cases) {
        EXPECT_NEAR(ExpectedScore(difference), score, 1e-6f) << difference;
    }
}

TEST(Rating, RatingAfterPeriodFollowsTheFormula) {
    struct Case {
        i16 rating;
        f32 mean;
        i32 total, games, wins, draws;
        i32 expected;
    };
    const Case cases[] = {
        // 1500 against 1300: E = 1 - 0.24; 1500 + (6.5 - 7.6) x 25 = 1472.5
        {1500, 1300.0f, 10, 10, 6, 1, 1472},
        // 1300 against 1500: E = 0.24; 1300 + (3.5 - 2.4) x 25 = 1327.5
        {1300, 1500.0f, 10, 10, 3, 1, 1327},
        {2400, 2400.0f, 30, 10, 5, 1, 2405},  // K 10: 2400 + 0.5 x 10
        {2399, 2399.0f, 30, 10, 5, 1, 2406},  // K 15: 2399 + 7.5
        {2399, 2399.0f, 29, 10, 5, 1, 2411},  // K 25: 2399 + 12.5
        // The difference to the mean is truncated first: 105.4 -> 105 -> E = 1 - 0.36, not 1 - 0.35;
        // 1600 + (5.5 - 6.4) x 15 = 1586.5
        {1600, 1494.6f, 50, 10, 5, 1, 1586},
    };
    for (const Case& c : cases) {
        PlayerProfile p{};
        p.rating = c.rating;
        p.opponentMean = c.mean;
        p.gamesTotal = c.total;
        p.gamesInPeriod = c.games;
        p.winsInPeriod = c.wins;
        p.drawsInPeriod = c.draws;
        // The .5 results drop to the integer below, for example 1472.5 to 1472, and the profile
        // passed in keeps its rating.
        EXPECT_EQ(RatingAfterPeriod(p), c.expected) << c.rating << " " << c.mean;
        EXPECT_EQ(p.rating, c.rating);
    }
}

TEST_F(Profiles, TenGamesMakeOnePeriod) {
    PlayerProfile white = Profile("White", 1500), black = Profile("Black", 1300, 0);
    const i32 results[10] = {1, 1, -1, 1, 0, 1, -1, 1, -1, 1};  // White: 6 wins, 1 draw, 3 losses
    // Nine games only accumulate: the rating stays, gamesInPeriod counts them, and each
    // opponentMean takes the other player's rating.
    for (int game = 0; game < 9; ++game) RecordGameResult(white, black, results[game]);
    EXPECT_EQ(white.rating, 1500);
    EXPECT_EQ(white.gamesInPeriod, 9);
    EXPECT_EQ(white.opponentMean, 1300.0f);
    EXPECT_EQ(black.opponentMean, 1500.0f);
    // The tenth game closes the period. Both ratings change as in the first two cases of the
    // formula test, the period counters reset, and gamesTotal reaches 10.
    RecordGameResult(white, black, results[9]);
    EXPECT_EQ(white.rating, 1472);
    EXPECT_EQ(black.rating, 1327);
    for (const PlayerProfile* p : {&white, &black}) {
        EXPECT_EQ(p->gamesTotal, 10);
        EXPECT_EQ(p->gamesInPeriod + p->winsInPeriod + p->drawsInPeriod, 0);
    }
    // The rated profile is also saved, so the file matches the record in memory.
    const PlayerProfile saved = Loaded("White.dat");
    EXPECT_EQ(std::memcmp(&saved, &white, sizeof saved), 0);
}

TEST_F(Profiles, DrawsAndUnratedGames) {
    PlayerProfile white = Profile("White", 1500), black = Profile("Black", 1300, 0);
    // A result of 0 is a draw and is counted for both players.
    RecordGameResult(white, black, 0);
    EXPECT_EQ(white.drawsInPeriod, 1);
    EXPECT_EQ(black.drawsInPeriod, 1);
    EXPECT_EQ(white.winsInPeriod + black.winsInPeriod, 0);

    g_gameState.playerKind[1] = -1;  // a LAN opponent
    const PlayerProfile whiteBefore = white, blackBefore = black;
    // With slot 1's kind negative, the game leaves both records byte-for-byte unchanged.
    RecordGameResult(white, black, 1);
    EXPECT_EQ(std::memcmp(&white, &whiteBefore, sizeof white), 0);
    EXPECT_EQ(std::memcmp(&black, &blackBefore, sizeof black), 0);
}

}  // namespace
