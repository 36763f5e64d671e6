// The effects where this player departs on purpose from what trackers usually do, tick by tick: each row
// names the usual behaviour, which would fail it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/module.h"
#include "audio/module_player.h"
#include "audio/tests/module_fixtures.h"

namespace {

constexpr double kModClock = 14318181.0;
constexpr int kSpeed = 6;
constexpr int kSampleVolume = 32;
// A constant sample: a MOD byte of 100 reads back as 12,800, which at gain v / 64 renders 200 v.
constexpr int kModLevel = 100;
constexpr int kRenderedPerVolume = kModLevel * 128 / 64;

// What a row of the table watches after each tick.
enum class Seen {
    Period,  // the channel's base period
    Output,  // the period the tick played at, read from how far the position moved
    Volume,  // the volume the tick rendered at, tremolo included, read from the rendered frames
    Note,    // the note the channel holds, which tells the row that played
};

// The MOD period table's entry: finetune row r holds the periods of finetune 8r - 64.
int ModPeriod(int row, int note) {
    return FinetunedPeriod(note, 8 * row - 64) / 4;
}
constexpr int kRow0 = 8;  // the row of finetune 0

// The half-sine wave that vibrato and tremolo read, at position p.
int Wave(int p) {
    static const int kHalf[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                  224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                  212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
    p &= 63;
    return p < 32 ? kHalf[p] : -kHalf[p - 32];
}

// The position after one tick at the given output period, frame by frame as the renderer steps.
float Advance(float position, int output, bool xm) {
    const float frequency =
        xm ? PeriodToFrequency(static_cast<float>(output)) : static_cast<float>(kModClock / (2.0 * output));
    const float step = frequency / g_modulePlayer.tickRate / static_cast<float>(g_modulePlayer.framesPerTick);
    for (int f = 0; f < g_modulePlayer.framesPerTick; f++) position += step;
    return position;
}

// The whole period nearest the expected one that moves the position from start to end, or -1.
int OutputPeriod(float start, float end, int expected, bool xm) {
    for (int d = 0; d <= 64; d++) {
        for (int p : {expected - d, expected + d}) {
            if (p > 0 && std::fabs(Advance(start, p, xm) - end) < 0.01f) return p;
        }
    }
    return -1;
}

struct PlacedCell {
    int row;
    int channel;
    WriterCell cell;
};

struct EffectCase {
    const char* name;
    bool xm;
    std::vector<PlacedCell> cells;
    Seen seen;
    std::vector<int> expected;  // one value per tick from the song's start
    const char* usual;          // what a usual tracker would give instead
};

// A song of constant, unlooped samples long enough for every tick of the table, at the given volume.
std::vector<std::uint8_t> Song(const EffectCase& c) {
    WriterSample sample;
    sample.name = "level";
    sample.volume = kSampleVolume;
    if (c.xm) {
        sample.sixteenBit = true;
        sample.data.assign(20000, kModLevel * 128);
        WriterSong song = XmFixture(2, 1);
        song.instruments[0].samples = {sample};
        for (const PlacedCell& p : c.cells) song.patterns[0].cells[p.row][p.channel] = p.cell;
        return WriteXm(song);
    }
    sample.data.assign(8000, kModLevel);
    WriterSong song = ModFixture(1);
    song.samples = {sample};
    for (const PlacedCell& p : c.cells) song.patterns[0].cells[p.row][p.channel] = p.cell;
    return WriteMod(song);
}

// A note (not a tone portamento) restarts the sample at the first tick of its row.
bool Restarts(const EffectCase& c, int tick) {
    if (tick % kSpeed != 0) return false;
    for (const PlacedCell& p : c.cells) {
        if (p.channel == 0 && p.row == tick / kSpeed && p.cell.note >= 0 && p.cell.effect != 0x3 &&
            p.cell.effect != 0x5)
            return true;
    }
    return false;
}

std::vector<int> Repeat(std::vector<int> values, int times) {
    std::vector<int> out;
    for (int i = 0; i < times; i++) out.insert(out.end(), values.begin(), values.end());
    return out;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const std::vector<int>& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Vibrato of the given depth from wave position p, speed s, for a tick each: MOD adds 2 (w d / 256).
std::vector<int> ModVibrato(int base, int depth, int p, int s) {
    std::vector<int> out;
    for (int t = 0; t < kSpeed; t++, p += s) out.push_back(base + 2 * (Wave(p) * depth / 256));
    return out;
}

class Effects : public ::testing::Test {
protected:
    void TearDown() override { ReleaseSongs(); }
};

TEST_F(Effects, DepartFromTheUsualTrackerRulesTickByTick) {
    const int c37 = ModPeriod(kRow0, 37);
    const int c36 = ModPeriod(kRow0, 36);
    const int xm49 = FinetunedPeriod(49, 0);
    const WriterCell note37 = {37, 1, 0, 0, 0};
    // Tremolo of depth 4 and speed 8 from position 0: 4 w / 64 over the volume.
    std::vector<int> tremolo;
    for (int t = 0; t < kSpeed; t++) tremolo.push_back(kSampleVolume + Wave(8 * t) * 4 / 64);
    // Tone portamento at 0x20: 64 units a tick after the first, stopping on the target.
    std::vector<int> slide;
    for (int t = 0, p = c37; t < kSpeed; t++) {
        slide.push_back(p);
        p = std::min(p + 2 * 0x20, c36);
    }

    const EffectCase cases[] = {
        {"MOD arpeggio 037",
         false,
         {{0, 0, {37, 1, 0, 0x0, 0x37}}},
         Seen::Period,
         Repeat({c37, ModPeriod(kRow0 + 3, 37), ModPeriod(kRow0 + 7, 37)}, 2),
         "notes 37, 40 and 44: the offsets in semitones, the base period left alone"},
        {"XM arpeggio 037",
         true,
         {{0, 0, {49, 1, 0, 0x0, 0x37}}},
         Seen::Output,
         Repeat({xm49, FinetunedPeriod(49, 16 * 3), FinetunedPeriod(49, 16 * 7)}, 2),
         "notes 49, 52 and 56: the offsets in semitones"},
        {"XM arpeggio keeps the base period",
         true,
         {{0, 0, {49, 1, 0, 0x0, 0x37}}},
         Seen::Period,
         Repeat({xm49}, kSpeed),
         "the same"},
        {"MOD vibrato 448, then 600",
         false,
         {{0, 0, {37, 1, 0, 0x4, 0x48}}, {1, 0, {-1, 0, 0, 0x4, 0x48}}, {2, 0, {-1, 0, 0, 0x6, 0x00}}},
         Seen::Output,
         Concat({Repeat({c37}, kSpeed), ModVibrato(c37, 8, 0, 4), ModVibrato(c37, 8, 24, 4)}),
         "the note row vibrates too (its note does not clear depth and speed), no row moves on its first "
         "tick, and the depth is w d / 128 in Amiga units, twice this"},
        {"MOD tremolo 784",
         false,
         {{0, 0, {37, 1, 0, 0x7, 0x84}}},
         Seen::Volume,
         tremolo,
         "the first tick keeps the volume and the wave starts a tick later"},
        {"MOD tone portamento 320",
         false,
         {{0, 0, note37}, {1, 0, {36, 0, 0, 0x3, 0x20}}},
         Seen::Period,
         Concat({Repeat({c37}, kSpeed), slide}),
         "the same stop; a slide that moves on the first tick, by 32 a tick, or past the target would show"},
        {"MOD E6 loop jumps at the loop row's first tick",
         false,
         {{0, 0, {37, 1, 0, 0xE, 0x60}},
          {0, 1, {-1, 0, 0, 0xF, 0x01}},
          {1, 0, {39, 1, 0, 0, 0}},
          {2, 0, {41, 1, 0, 0xE, 0x62}},
          {3, 0, {43, 1, 0, 0, 0}}},
         Seen::Note,
         {37, 39, 37, 39, 37, 39, 41, 43},
         "37, 39, 41 three times, then 43: the E62 row plays on every pass and the jump comes at its end"},
        {"MOD E53 tunes the sample's next notes",
         false,
         {{0, 0, {37, 1, 0, 0xE, 0x53}}, {1, 0, note37}},
         Seen::Period,
         Concat({Repeat({c37}, kSpeed), Repeat({ModPeriod(kRow0 + 3, 37)}, kSpeed)}),
         "the E53 row's own note already in finetune 3, and the sample's stored finetune untouched"},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "; a usual tracker: " + c.usual);
        UseSongs({Song(c)});
        ASSERT_TRUE(g_songSlots.current);
        MixChannel& ch = g_modulePlayer.channels[0];
        for (std::size_t t = 0; t < c.expected.size(); t++) {
            const float before = Restarts(c, static_cast<int>(t)) ? 0.0f : ch.position;
            RunTick();
            int seen = 0;
            switch (c.seen) {
                case Seen::Period:
                    seen = ch.period;
                    break;
                case Seen::Output:
                    seen = OutputPeriod(before, ch.position, c.expected[t], c.xm);
                    break;
                case Seen::Volume:
                    seen = (g_modulePlayer.channelBuffers[0][0] + g_modulePlayer.channelBuffers[0][1]) /
                           kRenderedPerVolume;
                    break;
                case Seen::Note:
                    seen = ch.note;
                    break;
            }
            EXPECT_EQ(seen, c.expected[t]) << "tick " << t;
        }
        ReleaseSongs();
    }
}

// E5 writes into the song's sample record, where the next song start still finds it.
TEST_F(Effects, E5ChangesTheStoredFinetune) {
    EffectCase c = {"E5D", false, {{0, 0, {37, 1, 0, 0xE, 0x5D}}}, Seen::Period, {}, ""};
    UseSongs({Song(c)});
    EXPECT_EQ(g_songSlots.current->samples[1].finetune, 0);
    RunTick();
    EXPECT_EQ(g_songSlots.current->samples[1].finetune, 0xD - 16);
}

}  // namespace
