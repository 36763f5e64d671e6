/*
 * Checks the shared g_modulePlayer on songs written in memory by the fixture writers. It covers
 * row timing, effects, envelopes, panning, voice rendering, mixing, fading and song switching,
 * against hand-worked numbers or a reference model in the test. Songs are loaded with UseSongs and
 * stepped with RunTick or MixFrames. Tests that loop over cases release each song before loading
 * the next, and TearDown releases what remains.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/module_player.h"
#include "audio/tests/module_fixtures.h"

namespace {

class Player : public ::testing::Test {
protected:
    // Runs even when an assertion ends a test early, so no test's songs outlive it.
    void TearDown() override { ReleaseSongs(); }
};

struct RowChange {
    int ticks;
    int order;
    int row;
};

// Steps one tick at a time until the order or row changes or the tick counter wraps to 0, so a row
// that starts again at the same place still counts. After 199 ticks without that, it returns -1 in
// every field.
RowChange TicksToNextRow() {
    const int order = g_modulePlayer.orderIndex, row = g_modulePlayer.row;
    for (int ticks = 1; ticks < 200; ticks++) {
        RunTick();
        if (g_modulePlayer.orderIndex != order || g_modulePlayer.row != row || g_modulePlayer.tick == 0) {
            return {ticks, g_modulePlayer.orderIndex, g_modulePlayer.row};
        }
    }
    return {-1, -1, -1};
}

TEST_F(Player, RowTimingFollowsSpeedTempoDelaysAndJumps) {
    struct Case {
        const char* name;
        int effect, param;
        RowChange expected;
        bool ended;
    };
    // Each count is how long row 0 lasts under its effect: a plain row at speed 6 takes 6 ticks,
    // F03 makes it 3 and F20 makes it 32.
    const Case cases[] = {
        {"speed 6", 0, 0, {6, 0, 1}, false},
        {"F03", 0xF, 0x03, {3, 0, 1}, false},
        {"F00", 0xF, 0x00, {1, 0, 1}, false},
        {"F20", 0xF, 0x20, {32, 0, 1}, false},
        {"EE3", 0xE, 0xE3, {9, 0, 1}, false},
        {"D10", 0xD, 0x10, {6, 1, 16}, false},
        {"D40", 0xD, 0x40, {6, 2, 0}, false},
        // A jump replaces the row at its first tick.
        {"B02", 0xB, 0x02, {1, 2, 0}, false},
        {"B09 past the end", 0xB, 0x09, {6, 0, 1}, true},
    };
    for (const Case& c : cases) {
        WriterSong song = XmFixture(2, 3);
        // Row 0, second channel: cells are indexed by row, then channel.
        song.patterns[0].cells[0][1] = {49, 1, 0, c.effect, c.param};
        UseSongs({WriteXm(song)});
        EXPECT_EQ(g_modulePlayer.speed, 6) << c.name;
        const RowChange change = TicksToNextRow();
        EXPECT_EQ(change.ticks, c.expected.ticks) << c.name;
        EXPECT_EQ(change.order, c.expected.order) << c.name;
        EXPECT_EQ(change.row, c.expected.row) << c.name;
        EXPECT_EQ(g_songSlots.ended, c.ended ? 1 : 0) << c.name;
        ReleaseSongs();
    }
}

TEST_F(Player, TempoAboveThirtyTwoSetsTheTickRate) {
    WriterSong song = XmFixture(1, 1);
    // 0x21 is 33, which sets the tick rate rather than the speed: 13.2 is 33 × 2 / 5, and 44,100 /
    // 13.2 = 3340.9 gives 3340 frames per tick.
    song.patterns[0].cells[0][0] = {49, 1, 0, 0xF, 0x21};
    UseSongs({WriteXm(song)});
    RunTick();
    EXPECT_FLOAT_EQ(g_modulePlayer.tickRate, 13.2f);
    EXPECT_EQ(g_modulePlayer.framesPerTick, 3340);
}

TEST_F(Player, TheLastRowEndsTheSongAtOrderZero) {
    WriterSong song = XmFixture(1, 2, 2);
    song.speed = 1;
    UseSongs({WriteXm(song)});
    for (int i = 0; i < 3; i++) RunTick();
    EXPECT_EQ(g_songSlots.ended, 0);
    // At speed 1 each RunTick plays one row; the fourth ends the song and puts the player back at
    // order 0.
    RunTick();
    EXPECT_EQ(g_songSlots.ended, 1);
    EXPECT_EQ(g_modulePlayer.orderIndex, 0);
}

TEST_F(Player, VolumeEffectsTickByTick) {
    struct Case {
        const char* name;
        bool xm;
        WriterCell cell;
        std::vector<int> volumes;  // after ticks 0..5
    };
    // A0F takes 15 off per tick after tick 0: 63, 48, 33, 18, 3, then 0, where the slide is
    // clamped.
    const Case cases[] = {
        {"A0F slides down", true, {49, 1, 0, 0xA, 0x0F}, {63, 48, 33, 18, 3, 0}},
        {"A20 slides up", true, {49, 1, 0x10 + 20, 0, 0}, {20, 20, 20, 20, 20, 20}},
        {"C40 stops at 63", true, {49, 1, 0, 0xC, 0x40}, {63, 63, 63, 63, 63, 63}},
        {"volume column 0x50", true, {49, 1, 0x50, 0, 0}, {63, 63, 63, 63, 63, 63}},
        // The volume column applies again on every tick, over the fine slide.
        {"EA3 once", true, {49, 1, 0x10 + 10, 0xE, 0xA3}, {13, 10, 10, 10, 10, 10}},
        {"EC2 cuts at tick 2", true, {49, 1, 0, 0xE, 0xC2}, {63, 63, 0, 0, 0, 0}},
        {"ED0 stays silent", false, {49, 1, 0, 0xE, 0xD0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        WriterSong song = c.xm ? XmFixture(1, 1) : ModFixture(1);
        song.patterns[0].cells[0][0] = c.cell;
        UseSongs({c.xm ? WriteXm(song) : WriteMod(song)});
        for (std::size_t t = 0; t < c.volumes.size(); t++) {
            RunTick();
            // Read after each tick, so volumes[0] is the state once tick 0 has run.
            EXPECT_EQ(g_modulePlayer.channels[0].volume, c.volumes[t]) << c.name << " tick " << t;
        }
        ReleaseSongs();
    }
}

TEST_F(Player, EnvelopesInterpolateLoopAndHold) {
    WriterSong song = XmFixture(1, 1);
    WriterInstrument plain = song.instruments[0];
    // Points are (tick, value) pairs on a 0–64 scale, followed by flags and three point indices.
    // Plain falls from 64 to 0 over ten ticks: tick 5 gives 32/64 = 0.5 and tick 9 gives 6.4/64 =
    // 0.1.
    plain.volume = {{{0, 64}, {10, 0}}, 1, 0, 0, 0};
    WriterInstrument looped = song.instruments[0];
    // Volume repeats ticks 4 to 12, which are points 1 to 3. Tick 13 maps to 4 + (13 − 4) mod 8 =
    // 5, a quarter of the way from 64 to 32, so 56/64; tick 21 also maps to 5.
    looped.volume = {{{0, 0}, {4, 64}, {8, 32}, {12, 64}}, 1 | 4, 0, 1, 3};
    // Panning holds at point 2 (tick 8, value 32): tick 6 is halfway from 64 to 32, so 0.75, and
    // tick 40 stays at 0.5.
    looped.panning = {{{0, 0}, {4, 64}, {8, 32}}, 1 | 2, 2, 0, 0};
    WriterInstrument same = song.instruments[0];
    // Loop start and end are both point 1, so the value holds at 48 from tick 4 on.
    same.volume = {{{0, 0}, {4, 48}, {8, 32}}, 1 | 4, 0, 1, 1};
    // Instruments are numbered from 1 in the cases below; plain sets no panning envelope and is
    // expected at 0.5.
    song.instruments = {plain, looped, same};
    UseSongs({WriteXm(song)});
    const struct {
        float (*envelope)(int, int);
        int instrument, tick;
        float value;
    } cases[] = {
        {XmVolumeEnvelopePlain, 1, 0, 1.0f},      {XmVolumeEnvelopePlain, 1, 5, 0.5f},
        {XmVolumeEnvelopePlain, 1, 9, 0.1f},      {XmVolumeEnvelopePlain, 1, 10, 0.0f},
        {XmVolumeEnvelope, 2, 2, 0.5f},           {XmVolumeEnvelope, 2, 13, 56 / 64.0f},
        {XmVolumeEnvelope, 2, 21, 56 / 64.0f},    {XmPanningEnvelopeSustain, 2, 2, 0.5f},
        {XmPanningEnvelopeSustain, 2, 6, 0.75f},   {XmPanningEnvelopeSustain, 2, 40, 0.5f},
        {XmVolumeEnvelope, 3, 30, 48 / 64.0f},    {XmPanningEnvelopePlain, 1, 3, 0.5f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.envelope(c.instrument, c.tick), c.value, 1e-5) << "instrument " << c.instrument << " tick " << c.tick;
    }
}

TEST_F(Player, XmPanFollowsTheFormulaAndItsBend) {
    WriterSong song = XmFixture(1, 1);
    WriterSample flat = LoopedSample(32, 40);
    for (std::int16_t& v : flat.data) v = 40;
    // Here p = 128/255 × 0.5 ≈ 0.251, and the bent pan 0.5 − 0.5 × √(1 − 2p) ≈ 0.147 is the
    // expected left share. The next test's reference model uses the same formula.
    flat.panning = 128;
    song.instruments[0].samples = {flat};
    song.patterns[0].cells[0][0] = {49, 1, 0, 0, 0};
    UseSongs({WriteXm(song)});
    RunTick();
    const int left = g_modulePlayer.channelBuffers[0][0];
    const int right = g_modulePlayer.channelBuffers[0][1];
    ASSERT_GT(left + right, 0);
    EXPECT_NEAR(static_cast<double>(left) / (left + right), 0.147, 0.002);
}

// The renderer works in spans and several frames at a time; every frame must be what the one-frame-at-a
// -time rules give: forward, ping-pong and unlooped samples, notes whose steps are small and large.
TEST_F(Player, XmVoicesRenderAsFrameByFrame) {
    constexpr int kLength = 300, kLoopStart = 37, kLoopLength = 150, kRowsPerNote = 8;
    const int notes[] = {61, 85, 37, 73};
    // 0 plays once, 1 loops forward and 2 loops back and forth, as the reference model below
    // treats them.
    for (int loopType : {0, 1, 2}) {
        SCOPED_TRACE(loopType);
        WriterSong song = XmFixture(1, 1);
        WriterSample sample;
        sample.sixteenBit = true;
        std::uint32_t seed = 99;
        for (int i = 0; i < kLength; i++) {
            // A fixed seed gives the same noise on each run, with every value between −20000 and
            // 20000.
            seed = seed * 1664525u + 1013904223u;
            sample.data.push_back(static_cast<std::int16_t>(static_cast<int>(seed >> 16) % 40001 - 20000));
        }
        sample.loopType = loopType;
        sample.loopStart = loopType ? kLoopStart : 0;
        sample.loopLength = loopType ? kLoopLength : 0;
        song.instruments[0].samples = {sample};
        for (int n = 0; n < 4; n++) song.patterns[0].cells[n * kRowsPerNote][0] = {notes[n], 1, 0, 0, 0};
        UseSongs({WriteXm(song)});

        // Works out to 0.984375, the factor from interpolated sample to output.
        const float gain = 65536.0f * 63.0f * 1.0f * 0.0000002384185791f;
        const float p = 128 / 255.0f * 0.5f;
        const float pan = p < 0.5f ? 0.5f - 0.5f * std::sqrt(1.0f - 2.0f * p) : 0.5f + 0.5f * std::sqrt(2.0f * p - 1.0f);
        const std::int64_t s = kLoopStart, l = kLoopLength;
        float position = 0.0f, step = 0.0f;
        bool playing = false;
        // Four notes of 48 ticks each. At each note's first tick the model resets the position and
        // takes the new step before RunTick plays it.
        for (int tick = 0; tick < 4 * kRowsPerNote * 6; tick++) {
            if (tick % (kRowsPerNote * 6) == 0) {
                const float frequency = PeriodToFrequency(static_cast<float>(FinetunedPeriod(notes[tick / (kRowsPerNote * 6)], 0)));
                step = frequency / kDefaultTickRate / static_cast<float>(kDefaultFramesPerTick);
                position = 0.0f;
                playing = true;
            }
            RunTick();
            const std::int16_t* out = g_modulePlayer.channelBuffers[0];
            for (int f = 0; f < kDefaultFramesPerTick; f++) {
                std::int16_t left = 0, right = 0;
                if (playing) {
                    // i picks the sample and the fraction interpolates toward j. Position moves on
                    // before any wrap, so a wrap rebuilds it from the folded index plus step,
                    // keeping the same advance.
                    std::int64_t i = static_cast<std::int64_t>(position);
                    const float fraction = position - static_cast<float>(i);
                    position += step;
                    std::int64_t j = i + 1;
                    // Forward loop: fold back into 37..186, so i = 190 becomes (190 − 37) mod 150
                    // + 37 = 40; a neighbour at 187 wraps to 37.
                    if (loopType == 1 && i > s) {
                        if (i - s >= l) {
                            i = (i - s) % l + s;
                            position = static_cast<float>(i) + fraction + step;
                        }
                        j = i + 1;
                        if (j >= s + l) j = (j - s) % l + s;
                    } else if (loopType == 2 && i > s) {
                        std::int64_t r = i - s;
                        if (r >= 2 * l) {
                            r %= 2 * l;
                            position = static_cast<float>(s + r) + fraction + step;
                        }
                        const std::int64_t rj = r + 1 < 2 * l ? r + 1 : 0;
                        i = r < l ? s + r : s + 2 * l - r;
                        j = rj < l ? s + rj : s + 2 * l - rj;
                    }
                    // An unlooped voice falls silent once i passes sample 299 and stays silent
                    // until the next note.
                    if (loopType == 0 && i >= kLength) {
                        playing = false;
                    } else {
                        const std::int32_t a = sample.data[static_cast<std::size_t>(i)];
                        // Past the last sample b equals a, so there is nothing to interpolate
                        // toward.
                        const std::int32_t b = j >= kLength ? a : sample.data[static_cast<std::size_t>(j)];
                        const auto m = static_cast<std::int32_t>((static_cast<float>(b - a) * fraction + static_cast<float>(a)) * gain);
                        // Left takes the truncated pan share and right takes the rest, so the two
                        // always sum to m.
                        const auto l16 = static_cast<std::int32_t>(static_cast<float>(m) * pan);
                        left = static_cast<std::int16_t>(l16);
                        right = static_cast<std::int16_t>(m - l16);
                    }
                }
                ASSERT_EQ(out[2 * f], left) << "tick " << tick << " frame " << f;
                ASSERT_EQ(out[2 * f + 1], right) << "tick " << tick << " frame " << f;
            }
        }
        ReleaseSongs();
    }
}

TEST_F(Player, UnloopedSamplesEndAndModLoopLengthTwoDoesNotLoop) {
    // A MOD loop length of 2 must act as no loop, so the voice ends and its period reads 0 within
    // three ticks; length 4 loops and keeps a period.
    for (const std::uint32_t loopLength : {2u, 4u}) {
        WriterSong song = ModFixture(1);
        song.samples[0].loopLength = loopLength;
        song.patterns[0].cells[0][0] = {49, 1, 0, 0, 0};
        UseSongs({WriteMod(song)});
        for (int t = 0; t < 3; t++) RunTick();
        EXPECT_EQ(g_modulePlayer.channels[0].period != 0, loopLength == 4) << loopLength;
        ReleaseSongs();
    }
}

TEST_F(Player, MixFramesSaturatesInChannelOrder) {
    UseSongs({WriteXm(XmFixture(3, 1))});
    // Two stereo frames per channel, summed in channel order with a clamp to ±32767 after each
    // channel.
    const std::int16_t values[3][4] = {{30000, -30000, 30000, 100}, {30000, -30000, -30000, 100}, {-1000, 0, 0, 100}};
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 4; i++) g_modulePlayer.channelBuffers[c][i] = values[c][i];
    // Marks the written frames as ready; MixFrames must consume all of them.
    g_modulePlayer.bufferedFrames = 2;
    const std::int16_t* out = MixFrames(2);
    EXPECT_EQ(out[0], 31767);  // 30000 + 30000 saturates at 32767 before the -1000
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 300);
    EXPECT_EQ(g_modulePlayer.bufferedFrames, 0);
}

// Every sample of a chunk, loud ones and quiet ones side by side, against the sum clamped step by step.
TEST_F(Player, MixFramesSaturatesEverySampleInChannelOrder) {
    constexpr int kChannels = 4;
    constexpr int kFrames = 301;
    UseSongs({WriteXm(XmFixture(kChannels, 1))});
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int c = 0; c < kChannels; c++) {
        for (int i = 0; i < 2 * kFrames; i++) {
            // Blocks of loud samples (often saturating, with the extremes) between quiet ones.
            const bool loud = (i / 24) % 2 == 0;
            const std::int32_t r = static_cast<std::int32_t>(next() >> 16);
            std::int16_t v = static_cast<std::int16_t>(loud ? r - 32768 : r % 2001 - 1000);
            // Every 97th sample is an extreme: 32767 on even channels, −32768 on odd ones.
            if (i % 97 == 0) v = c % 2 ? -32768 : 32767;
            g_modulePlayer.channelBuffers[c][i] = v;
        }
    }
    g_modulePlayer.bufferedFrames = kFrames;
    const std::int16_t* out = MixFrames(kFrames);
    int saturated = 0;
    for (int i = 0; i < 2 * kFrames; i++) {
        std::int32_t sum = 0;
        bool clipped = false;
        for (int c = 0; c < kChannels; c++) {
            const std::int32_t plain = sum + g_modulePlayer.channelBuffers[c][i];
            sum = std::clamp(plain, -32767, 32767);
            clipped = clipped || sum != plain;
        }
        saturated += clipped;
        ASSERT_EQ(out[i], sum) << "sample " << i;
    }
    // Shows the data really drove the mix into saturation, so the clamp was exercised.
    EXPECT_GT(saturated, 50);
}

TEST_F(Player, FadesSilenceWhileTicksGoOn) {
    WriterSong song = XmFixture(1, 1);
    // A note every four rows keeps the channel sounding, so silence can only come from the fade.
    for (int row = 0; row < 64; row += 4) song.patterns[0].cells[row][0] = {49, 1, 0, 0, 0};
    UseSongs({WriteXm(song)});
    // After one chunk in mode 3 the volume is 0 and the output is silent, yet the ticks went on to
    // 4.
    SetMusicFade(3);
    std::int16_t* out = MixFrames(kChunkFrames);
    EXPECT_EQ(g_modulePlayer.masterVolume, 0.0f);
    EXPECT_TRUE(std::all_of(out, out + 2 * kChunkFrames, [](std::int16_t v) { return v == 0; }));
    EXPECT_EQ(g_modulePlayer.tick, 4);
    SetMusicFade(4);
    out = MixFrames(kChunkFrames);
    EXPECT_EQ(g_modulePlayer.masterVolume, 1.0f);
    EXPECT_TRUE(std::any_of(out, out + 2 * kChunkFrames, [](std::int16_t v) { return v != 0; }));
    SetMusicFade(1);
    // Eleven ticks' worth of frames take mode 1 down to volume 0, after which fadeMode reads −1.
    for (int i = 0; i < 11; i++) MixFrames(kDefaultFramesPerTick);
    EXPECT_EQ(g_modulePlayer.masterVolume, 0.0f);
    EXPECT_EQ(g_modulePlayer.fadeMode.load(), -1);
}

TEST_F(Player, SongsSwitchOnRequestAndAtTheirEnd) {
    WriterSong song = XmFixture(1, 2, 1);
    song.speed = 1;
    const std::vector<std::uint8_t> bytes = WriteXm(song);
    UseSongs({bytes, bytes, bytes});
    auto tick = [] { MixFrames(kDefaultFramesPerTick); };
    tick();
    // The request takes effect at the next tick, starting slot 2 at order 0.
    SelectSong(2);
    tick();
    EXPECT_EQ(g_songSlots.currentIndex, 2);
    EXPECT_EQ(g_modulePlayer.orderIndex, 0);
    tick();
    tick();  // song 2 ends: on to slot 0
    EXPECT_EQ(g_songSlots.currentIndex, 0);
    // With repeat on, a finished song starts again in its slot instead of moving on.
    SetRepeatSong(1);
    tick();
    tick();
    EXPECT_EQ(g_songSlots.currentIndex, 0);
    tick();
    SelectSong(0);  // the current slot starts again
    tick();
    EXPECT_EQ(g_songSlots.currentIndex, 0);
    EXPECT_EQ(g_modulePlayer.orderIndex, 0);
}

}  // namespace
