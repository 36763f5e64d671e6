/*
 * Checks the options file and the code that uses it. The default options encode to a fixed 28-byte
 * image, and a save followed by a load gives back the same struct. A save that cannot finish
 * leaves the previous file in place, and a load reads fields raw but ignores a file of any other
 * size. Validation pulls each field back into range. Saving and loading both go through the global
 * g_options, so each test puts it back to the defaults at its end.
 */
#include "game/options.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "game/tests/test_files.h"
#include "game/themes.h"

namespace {

TEST(Options, DefaultsMakeTheFirstFile) {
    uint8_t bytes[kOptionsFileSize];
    // The whole buffer is compared below, not chosen fields, so every byte is pinned, including
    // those no option sets.
    EncodeOptions(GameOptions{}, bytes);
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x01, 0x00, 0x01, 0x0F, 0x01, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kOptionsFileSize), expected);
}

TEST(Options, RoundTripThroughTheFile) {
    const auto folder = TestFolder();
    const std::string path = (folder / "OPTIONS.DAT").string();
    GameOptions a;
    a.soundSystem = 0;
    a.music = 0;
    a.soundEffects = 0;
    a.musicTrack = 2;
    a.resolution = 3;
    a.theme = 11;
    a.highDetail = 0;
    a.shadows = 0;
    a.bump = 1;
    a.reflections = 0;
    a.environment = 1;
    a.glow = 1;
    a.fullScreenEffect = 1;
    GameOptions b = a;
    b.shadows = 1;
    b.bump = 0;
    b.reflections = 1;
    b.environment = 0;
    // The expected byte 15 shows the four flags as bits. Row a (shadows 0, bump 1, reflections 0,
    // environment 1) gives 0x0A, bits 1 and 3. Row b flips each of them and gives 0x05, bits 0 and
    // 2. So shadows is bit 0, bump bit 1, reflections bit 2 and environment bit 3, and the
    // defaults set all four.
    const struct {
        GameOptions options;
        uint8_t flags;
    } rows[] = {{a, 0x0A}, {b, 0x05}, {GameOptions{}, 0x0F}};
    for (const auto& row : rows) {
        g_options = row.options;
        SaveOptions(path.c_str());
        const auto bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), 28u);
        EXPECT_EQ(bytes[15], row.flags);
        g_options = GameOptions{};
        // Theme 99 is set before the load, so a load that skipped the theme field would fail the
        // comparison.
        g_options.theme = 99;
        LoadOptions(path.c_str());
        // memcmp checks the whole struct, so every field has to survive the round trip, not only
        // the ones set above.
        EXPECT_EQ(std::memcmp(&g_options, &row.options, sizeof g_options), 0);
    }
    g_options = GameOptions{};
}

// The options are never written in place: a write cut short (a full disk, a kill) leaves the old file
// whole, and what a cut write left under the temporary name neither blocks the next write nor remains.
TEST(Options, AWriteCutShortKeepsTheOldFile) {
    const auto folder = TestFolder();
    const std::string path = (folder / "OPTIONS.DAT").string();
    g_options = GameOptions{};
    SaveOptions(path.c_str());
    const std::vector<uint8_t> before = ReadFileBytes(path);
    ASSERT_EQ(before.size(), 28u);

    // The cut-short write runs in a child process, so its file-size limit and early exit never
    // reach the test process.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child, so SaveOptions runs down its own failure path.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10, 10};
        // A 10-byte cap cannot hold the 28-byte file, so the write is always cut short.
        setrlimit(RLIMIT_FSIZE, &limit);
        g_options.theme = 5;
        SaveOptions(path.c_str());
        // _exit skips the child's copy of the test framework's exit handlers.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadFileBytes(path), before);

    // An empty leftover and a 40-byte leftover under the temporary name must neither stop the save
    // nor remain after it.
    for (const std::string& stale : {std::string(), std::string(40, 'x')}) {
        WriteFileText(folder / "OPTIONS.DAT.tmp", stale);
        g_options.theme = 3;
        SaveOptions(path.c_str());
        g_options = GameOptions{};
        LoadOptions(path.c_str());
        EXPECT_EQ(g_options.theme, 3);
        EXPECT_FALSE(std::filesystem::exists(folder / "OPTIONS.DAT.tmp"));
    }
    g_options = GameOptions{};
}

TEST(Options, ReadsRawValuesAndKeepsThemOnAShortFile) {
    const auto folder = TestFolder();
    std::vector<uint8_t> bytes(28, 0);
    // Two-byte fields are read little-endian and signed. FF FF gives theme -1 and 00 80 gives
    // resolution -32768, and LoadOptions keeps both without range checks.
    bytes[2] = 0xFF;  // theme
    bytes[3] = 0xFF;
    bytes[12] = 0x00;  // resolution 0x8000
    bytes[13] = 0x80;
    bytes[8] = 7;  // music track
    bytes[14] = 200;
    // 0xF2 has bit 0 and bit 3 clear and bit 1 set, so shadows is 0, environment 0 and bump 1, and
    // the high bits change nothing.
    bytes[15] = 0xF2;  // high bits are not options
    WriteFileBytes(folder / "raw", bytes);
    LoadOptions((folder / "raw").c_str());
    EXPECT_EQ(g_options.theme, -1);
    EXPECT_EQ(g_options.resolution, -32768);
    EXPECT_EQ(g_options.musicTrack, 7);
    EXPECT_EQ(g_options.highDetail, 200);
    EXPECT_EQ(g_options.shadows, 0);
    EXPECT_EQ(g_options.bump, 1);
    EXPECT_EQ(g_options.environment, 0);

    g_options = GameOptions{};
    const GameOptions defaults;
    // Any size but 28, empty included, leaves g_options equal to the defaults set just before.
    for (size_t size : {size_t(0), size_t(27), size_t(29)}) {
        WriteFileBytes(folder / "odd", std::vector<uint8_t>(size, 0x55));
        LoadOptions((folder / "odd").c_str());
        EXPECT_EQ(std::memcmp(&g_options, &defaults, sizeof g_options), 0) << size;
    }
    LoadOptions((folder / "missing").c_str());
    EXPECT_EQ(g_options.resolution, 1);
}

TEST(Options, ValidationPutsEveryValueInRange) {
    // Slot 1 gets a name but no folder, so validation must reject a theme whose dir is null.
    g_themes = ThemeTable{};
    const char* dirs[3] = {"marble", nullptr, "slate"};
    for (int t = 0; t < 3; t++) {
        g_themes.name[t] = "Name";
        g_themes.dir[t] = dirs[t];
        g_themes.high[t] = "hi";
        g_themes.low[t] = "lo";
    }
    // Out-of-range values fall back instead of clamping. Theme goes to 0 for -1, 3 and 16 and for
    // the folderless theme 1. Resolution goes to 1 for 7, -1 and 4, while 0 and 3 stay. Music
    // track goes to 0 for 5, -1 and 3, while 0 and 2 stay. Any nonzero flag, 2 or -5, becomes 1.
    const struct {
        int32_t theme, resolution, track, flag;
        int32_t wantTheme, wantResolution, wantTrack, wantFlag;
    } rows[] = {
        {2, 3, 2, 1, 2, 3, 2, 1},    {-1, 7, 5, 2, 0, 1, 0, 1},      {3, -1, -1, -5, 0, 1, 0, 1},
        {1, 0, 0, 0, 0, 0, 0, 0},  // theme 1 has no folder
        {16, 4, 3, 0, 0, 1, 0, 0},
    };
    for (const auto& row : rows) {
        GameOptions o;
        o.theme = row.theme;
        o.resolution = row.resolution;
        o.musicTrack = row.track;
        o.shadows = row.flag;
        o.glow = row.flag;
        ValidateOptions(&o, ThemeCount());
        EXPECT_EQ(o.theme, row.wantTheme) << row.theme;
        EXPECT_EQ(o.resolution, row.wantResolution);
        EXPECT_EQ(o.musicTrack, row.wantTrack);
        EXPECT_EQ(o.shadows, row.wantFlag);
        EXPECT_EQ(o.glow, row.wantFlag);
    }
    g_themes = ThemeTable{};
}

}  // namespace
