/*
 * Tests the MOD and XM readers and the period tables on songs built by the module writer, then
 * patched byte by byte, and on the shipped music files. Each reader test writes a song, changes
 * chosen header or pattern bytes, loads the result through Load, and checks what the reader kept,
 * cut or refused. The last tests read every 97-byte cut of the shipped files, and load the shipped
 * music through LoadModule into the song slots until they are full.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/module.h"
#include "audio/tests/module_fixtures.h"

namespace {

// Reads the whole file one byte at a time; a file that can't be opened gives an empty vector,
// which the shipped-module test stops on with ASSERT_FALSE.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    return bytes;
}

// One reader call's result: ok is what the reader returned, song owns the module for the test's
// scope, and reason is whatever text the reader pointed it at.
struct Loaded {
    bool ok;
    std::unique_ptr<ModuleSong> song;
    const char* reason;
};

// The caller's flag picks the reader, not the bytes' signature, so a test decides which reader
// sees the patched data.
Loaded Load(const std::vector<std::uint8_t>& bytes, bool xm) {
    Loaded loaded{false, std::make_unique<ModuleSong>(), ""};
    loaded.ok = xm ? ReadXmBytes(bytes, loaded.song.get(), &loaded.reason)
                   : ReadModBytes(bytes, loaded.song.get(), &loaded.reason);
    return loaded;
}

// BuildPeriodTables has to run before FinetunedPeriod or g_periodTable is read. Finetunes -8 and 8
// must give the same period for notes 0, 13, 49 and 95.
TEST(PeriodTables, FollowTheFixedTableWithTowardZeroSteps) {
    BuildPeriodTables();
    EXPECT_EQ(FinetunedPeriod(0, 0), 57976);
    EXPECT_EQ(FinetunedPeriod(49, 0), 3420);
    EXPECT_EQ(FinetunedPeriod(95, 0), 239);
    for (int n : {0, 13, 49, 95}) EXPECT_EQ(FinetunedPeriod(n, -8), FinetunedPeriod(n, 8)) << n;
    const std::uint32_t row8[13] = {14494, 13680, 12913, 12188, 11504, 10858, 10249, 9673, 9130, 8618, 8134, 7678, 7247};
    for (int k = 0; k < 13; k++) EXPECT_EQ(g_periodTable[8][k], row8[k]) << k;
    EXPECT_EQ(g_periodTable[8][37], 1710u);
    EXPECT_EQ(g_periodTable[0][0], 14919u);
    EXPECT_EQ(g_periodTable[15][71], 233u);
    // The period of note 49 at finetune 0, 3420, maps to 8372.5 Hz within 0.1.
    EXPECT_NEAR(PeriodToFrequency(3420), 8372.5f, 0.1f);
}

TEST(ModReader, PeriodsSignaturesAndLayout) {
    WriterSong song = ModFixture(1);
    song.orders = {0, 5, 1, 9};
    song.patterns.resize(6, EmptyPattern(64, 4));
    song.samples[0].finetune = -1;
    song.samples[0].data = {127, -128, 1, -1};
    song.samples[0].loopLength = 0;
    std::vector<std::uint8_t> bytes = WriteMod(song);
    // With orders {0, 5, 1, 9} and six patterns, the fourth order, 9, names no pattern; a song
    // length of 3 leaves it out.
    bytes[950] = 3;  // only the first three orders count
    struct PeriodCase {
        int period, note;
    };
    // The exact periods 856, 428, 214 and 113 read as notes 37, 49, 61 and 72, and 857, one off
    // 856, still reads as 37. 852, 1 and 0 read as -1, no note. The loop below writes them into
    // the first eight cells, four bytes apart from offset 1084, upper period byte first.
    const PeriodCase periods[] = {{856, 37}, {428, 49}, {214, 61}, {113, 72}, {857, 37}, {852, -1}, {1, -1}, {0, -1}};
    for (int i = 0; i < 8; i++) {
        bytes[1084 + i * 4] = static_cast<std::uint8_t>(periods[i].period >> 8);
        bytes[1084 + i * 4 + 1] = static_cast<std::uint8_t>(periods[i].period & 0xFF);
    }
    Loaded loaded = Load(bytes, false);
    ASSERT_TRUE(loaded.ok) << loaded.reason;
    const ModuleSong& s = *loaded.song;
    EXPECT_EQ(s.patternCount, 6u);
    EXPECT_EQ(s.songLength, 3u);
    // Cell i sits at track i % 4, row i / 4, so the eight cells fill rows 0 and 1 across the four
    // channels.
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(s.patterns[0].tracks[i % 4][i / 4].note, periods[i].note) << periods[i].period;
    }
    // The first written sample lands at index 1. Its 8-bit bytes are scaled by 128, and the
    // kSamplePadding entries after the four samples read 0.
    EXPECT_EQ(s.samples[1].finetune, -1);
    EXPECT_EQ(s.samples[1].length, 4u);
    ASSERT_EQ(s.samples[1].data.size(), 4u + kSamplePadding);
    EXPECT_EQ(s.samples[1].data[0], 127 * 128);
    EXPECT_EQ(s.samples[1].data[1], -128 * 128);
    EXPECT_EQ(s.samples[1].data[4], 0);

    // Each patched copy puts a different four-byte tag at offset 1080. M.K., FLT8 and CD81 give 4
    // channels, 8CHN gives 8 and 6CHN gives 6.
    const struct {
        const char* signature;
        std::uint32_t channels;
    } signatures[] = {{"M.K.", 4}, {"8CHN", 8}, {"6CHN", 6}, {"FLT8", 4}, {"CD81", 4}};
    for (const auto& c : signatures) {
        std::vector<std::uint8_t> patched = bytes;
        std::memcpy(patched.data() + 1080, c.signature, 4);
        Loaded again = Load(patched, false);
        ASSERT_TRUE(again.ok) << c.signature;
        EXPECT_EQ(again.song->channelCount, c.channels) << c.signature;
    }
}

// Loop type 3 reads back as 1, and 8-bit data is scaled by 256. The narrow sample's loop, from 2
// with length 9, is cut to the 2 samples left. Note 60 maps to sample 1 while unmapped notes stay
// on 0, and a BPM of 0 reads back as 32.
TEST(XmReader, SamplesLoopsAndDeltas) {
    WriterSong song = XmFixture(2, 1);
    WriterSample wide = LoopedSample(500, 1000, true);
    wide.loopType = 3;
    wide.data[0] = 32767;
    wide.data[1] = -32768;  // the delta wraps
    WriterSample narrow = LoopedSample(4, 0);
    narrow.data = {127, -128, 0, 5};
    narrow.loopType = 2;
    narrow.loopStart = 2;
    narrow.loopLength = 9;  // beyond the end: cut
    song.instruments[0].samples = {wide, narrow};
    song.instruments[0].map[60] = 1;
    song.instruments[0].volume = {{{0, 64}, {10, 0}}, 7, 20, 30, 3};
    song.bpm = 0;
    song.patterns[0].cells[3][1] = {0, 1, 0, 0, 0};  // a note byte of 0 is a note
    song.patterns[0].cells[4][0] = {120, 1, 0, 0, 0};  // past key off: no note
    Loaded loaded = Load(WriteXm(song), true);
    ASSERT_TRUE(loaded.ok) << loaded.reason;
    const XmInstrument& instrument = loaded.song->instruments[1];
    ASSERT_EQ(instrument.samples.size(), 2u);
    const XmSample& a = instrument.samples[0];
    EXPECT_EQ(a.length, 500u);
    EXPECT_EQ(a.loopType, 1u);
    EXPECT_EQ(a.data[0], 32767);
    EXPECT_EQ(a.data[1], -32768);
    const XmSample& b = instrument.samples[1];
    EXPECT_EQ(b.loopType, 2u);
    EXPECT_EQ(b.loopLength, 2u);
    EXPECT_EQ(b.data[0], 127 * 256);
    EXPECT_EQ(b.data[1], -128 * 256);
    EXPECT_EQ(b.data[3], 5 * 256);
    EXPECT_EQ(instrument.noteToSample[60], 1u);
    EXPECT_EQ(instrument.noteToSample[100], 0u);
    EXPECT_EQ(instrument.volumeSustain, 11u);
    EXPECT_EQ(loaded.song->bpm, 32u);
    EXPECT_EQ(loaded.song->patterns[0].tracks[1][3].note, 0);
    EXPECT_EQ(loaded.song->patterns[0].tracks[0][4].note, -1);
}

// Finds the sample header by its 12 bytes in the written file and overwrites the length field,
// little-endian, with claims up to the 32-bit limit, plus 33, one past the data. Every load must
// succeed with the length cut to 32, and data[0] is the first half's amplitude of 40, scaled by
// 256.
TEST(XmReader, SampleLengthBeyondTheFileIsCutToTheDataThere) {
    const std::vector<std::uint8_t> good = WriteXm(XmFixture(1, 1));
    // The sample header: length 32, loop start 0, loop length 32.
    const std::uint8_t header[12] = {32, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0};
    const auto at = std::search(good.begin(), good.end(), header, header + 12) - good.begin();
    // std::search returns the end when the header is missing, which makes at equal to the size.
    ASSERT_LT(at, static_cast<std::ptrdiff_t>(good.size()));
    for (std::uint32_t claimed : {0xFFFFFFFFu, 0xFFFFFFF8u, 4000000000u, 33u}) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
        Loaded loaded = Load(bytes, true);
        ASSERT_TRUE(loaded.ok) << claimed << ": " << loaded.reason;
        const XmSample& sample = loaded.song->instruments[1].samples[0];
        EXPECT_EQ(sample.length, 32u) << claimed;
        EXPECT_EQ(sample.data.size(), 32u + kSamplePadding) << claimed;
        EXPECT_EQ(sample.data[0], 40 * 256) << claimed;
    }
}

// Only the first ten bytes decide. A string matching "Extended M" passes whatever follows, and a
// lowercase m in the tenth byte fails. Every case rewrites the same temporary file.
TEST(XmReader, IsXmFileLooksAtTheFirstTenBytes) {
    const std::string dir = testing::TempDir();
    const struct {
        const char* text;
        bool xm;
    } cases[] = {{"Extended Module: xx", true}, {"Extended Mxxxxxxxxx", true}, {"Extended module: x", false}};
    for (const auto& c : cases) {
        const std::string path = dir + "/id.bin";
        SaveBytes(path, std::vector<std::uint8_t>(c.text, c.text + std::strlen(c.text)));
        EXPECT_EQ(IsXmFile(path.c_str()), c.xm) << c.text;
    }
}

// patch16 writes a little-endian 16-bit value into a fresh copy. The case names tie offsets 64,
// 68, 70 and 72 to song length, channels, patterns and instruments. Byte 81 set to 7 makes an
// order point past the file's two patterns. The row count is patched at 336 + 5, after the pattern
// header length byte at 336.
TEST(XmReader, RefusesCountsBeyondWhatThePlayerHolds) {
    const std::vector<std::uint8_t> good = WriteXm(XmFixture(2, 2));
    auto patch16 = [&](std::size_t at, int value) {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] = value & 0xFF;
        bytes[at + 1] = (value >> 8) & 0xFF;
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ok;
    };
    std::vector<std::uint8_t> badOrder = good;
    badOrder[81] = 7;
    std::vector<std::uint8_t> shortHeader = good;
    shortHeader[336] = 5;  // pattern header length 5: nothing skipped
    std::vector<std::uint8_t> rows = patch16(336 + 5, 300);
    const std::vector<Case> cases = {
        {"33 channels", patch16(68, 33), false},
        {"no channels", patch16(68, 0), false},
        {"200 instruments", patch16(72, 200), false},
        {"song length 300, cut to the 256 orders", patch16(64, 300), true},
        {"order past the patterns", badOrder, false},
        {"no patterns", patch16(70, 0), false},
        {"pattern of 300 rows", rows, false},
        {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 200), false},
    };
    for (const Case& c : cases) {
        Loaded loaded = Load(c.bytes, true);
        EXPECT_EQ(loaded.ok, c.ok) << c.name;
    }
    // A pattern header length of 5 still loads.
    EXPECT_TRUE(Load(shortHeader, true).ok);
}

// The cuts run from 0 in 97-byte steps and stop short of the full size. A read may fail, but any
// song it accepts must have every order below patternCount.
TEST(ModuleReaders, EveryCutOfTheShippedModulesGivesADefinedResult) {
    for (const char* name : {"music1.xm", "music1.mod"}) {
        const std::vector<std::uint8_t> bytes = ReadAll(std::string(ORBIT_RUNTIME_DIR) + "/data/music/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        const bool xm = std::string(name).ends_with(".xm");
        for (std::size_t size = 0; size < bytes.size(); size += 97) {
            Loaded loaded = Load(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size), xm);
            if (loaded.ok) {
                // What loaded is playable: every order names a pattern.
                for (std::uint32_t i = 0; i < loaded.song->songLength; i++) {
                    EXPECT_LT(loaded.song->orders[i], loaded.song->patternCount);
                }
            }
        }
    }
}

// MusicInit runs before the slots are reset. LoadModule returns the slot it filled, 0 and then 1,
// and the .zik file reads as an XM.
TEST(ModuleReaders, TheShippedMusicReadsBackAsWritten) {
    MusicInit();
    g_songSlots = SongSlots{};
    const std::string folder = std::string(ORBIT_RUNTIME_DIR) + "/data/";
    EXPECT_EQ(LoadModule((folder + "sound/music1.zik").c_str()), 0);
    EXPECT_EQ(LoadModule((folder + "music/music1.mod").c_str()), 1);
    const ModuleSong& xm = *g_songSlots.songs[0];
    EXPECT_EQ(xm.kind, kModuleXm);
    EXPECT_EQ(xm.channelCount, 8u);
    EXPECT_EQ(xm.songLength, 9u);
    EXPECT_EQ(xm.patternCount, 6u);
    EXPECT_EQ(xm.instrumentCount, 6u);
    EXPECT_EQ(xm.instruments[3].samples[0].loopType, 2u);
    EXPECT_TRUE(xm.instruments[3].samples[0].sixteenBit);
    EXPECT_EQ(xm.instruments[3].samples[0].length, 2048u);
    const ModuleSong& mod = *g_songSlots.songs[1];
    EXPECT_EQ(mod.kind, kModuleMod);
    EXPECT_EQ(mod.channelCount, 4u);
    EXPECT_EQ(mod.patternCount, 6u);
    EXPECT_EQ(mod.samples[1].loopLength, 32u);
    const std::string shortFile = testing::TempDir() + "/short.mod";
    // 1083 bytes end one short of offset 1084, where the first pattern cell sits in the MOD test
    // above, so LoadModule must refuse the file.
    SaveBytes(shortFile, std::vector<std::uint8_t>(1083, 1));
    EXPECT_EQ(LoadModule(shortFile.c_str()), -1);
    EXPECT_EQ(LoadModule((folder + "sound/none.zik").c_str()), -1);
    while (g_songSlots.count < kMaxSongs) ASSERT_GE(LoadModule((folder + "music/music1.mod").c_str()), 0);
    EXPECT_EQ(LoadModule((folder + "music/music1.mod").c_str()), -1);
    // This test has no fixture, so the slots are freed and reset here by hand.
    for (int i = 0; i < g_songSlots.count; i++) FreeModule(g_songSlots.songs[i]);
    g_songSlots = SongSlots{};
}

}  // namespace
