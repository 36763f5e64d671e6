/*
 * Checks the sound-effect layer on the DirectSound layer's manual output, which renders mixes on
 * request. It covers WAV loading and its rejections, effect slot allocation and release, replay
 * position, device start-up failures and the shipped effect files. The helpers build WAV files
 * byte by byte in the test's temporary directory, so each header field can be set on its own.
 */
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dsound/dsound_test.h"

namespace {

// Header fields that WavBytes writes. The defaults make a 16-bit mono 44,100 Hz file, and each
// test changes only what it probes.
struct WavHeader {
    std::uint32_t formatBytes = 16;
    std::uint16_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint16_t blockAlign = 2;
    std::uint16_t bits = 16;
    std::uint32_t dataBytes = 0;  // 0: the size of the data given
};

// Lays out a little-endian RIFF file: a 12-byte RIFF header, a format chunk with 16 bytes of
// fields whatever formatBytes claims, then the data chunk header, 44 bytes before the samples. The
// RIFF size field holds 36 + n, the file size less its first 8 bytes.
std::vector<std::uint8_t> WavBytes(const WavHeader& h, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(s[i]));
    };
    auto u16 = [&](std::uint32_t v) {
        out.push_back(v & 0xFF);
        out.push_back((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::uint32_t n = h.dataBytes ? h.dataBytes : static_cast<std::uint32_t>(data.size());
    text("RIFF");
    u32(36 + n);
    text("WAVE");
    text("fmt ");
    u32(h.formatBytes);
    // Format tag 1, PCM.
    u16(1);
    u16(h.channels);
    u32(h.rate);
    u32(h.rate * h.blockAlign);
    u16(h.blockAlign);
    u16(h.bits);
    text("data");
    u32(n);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> Bytes16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = testing::TempDir() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // An empty vector leaves a zero-length file.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// The sound system on the manual output, shut down after each test.
class SoundSystem : public ::testing::Test {
protected:
    void SetUp() override {
        DSoundProfile profile;
        profile.output = DSoundOutput::Manual;
        DSoundSetProfile(profile);
        // Every test in this fixture starts with a working device.
        ASSERT_EQ(SoundInit(nullptr), 1);
    }
    void TearDown() override {
        SoundShutdown();
        // Puts the default profile back so later tests do not inherit the manual output.
        DSoundSetProfile({});
    }
    static std::vector<std::int16_t> Render(std::size_t frames) {
        std::vector<std::int16_t> out(frames * 2);
        EXPECT_TRUE(DSoundTestRender(frames, out.data()));
        return out;
    }
    // The effect's samples as the device plays them (the left channel of a mix with nothing else playing).
    static std::vector<std::int16_t> PlayedSamples(SoundEffect* effect, std::size_t count) {
        // Plays from wherever the effect's position stands, then checks that both sides of each
        // frame agree.
        effect->Play(0);
        const std::vector<std::int16_t> mix = Render(count);
        std::vector<std::int16_t> left(count);
        for (std::size_t i = 0; i < count; i++) {
            left[i] = mix[2 * i];
            EXPECT_EQ(mix[2 * i], mix[2 * i + 1]) << "frame " << i;
        }
        return left;
    }
};

TEST_F(SoundSystem, LoadWavFillsTheEffectAsTheGamePlaysIt) {
    const std::vector<std::int16_t> mono = {1, -2, 3000, -32768};
    SoundEffect* plain = LoadWav(WriteTemp("mono16.wav", WavBytes({}, Bytes16(mono))).c_str());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(PlayedSamples(plain, 4), mono);

    WavHeader eight;
    eight.blockAlign = 1;
    eight.bits = 8;
    SoundEffect* converted = LoadWav(WriteTemp("mono8.wav", WavBytes(eight, {127, 0, 255, 128})).c_str());
    ASSERT_NE(converted, nullptr);
    // 8-bit bytes become (byte − 127) × 128: 127 gives 0, 0 gives −16256, 255 gives 16384 and 128
    // gives 128.
    EXPECT_EQ(PlayedSamples(converted, 4), (std::vector<std::int16_t>{0, -16256, 16384, 128}));

    // Other rates and stereo are played as 44,100 Hz mono, byte for byte.
    WavHeader stereo;
    stereo.channels = 2;
    stereo.rate = 22050;
    stereo.blockAlign = 4;
    SoundEffect* asMono = LoadWav(WriteTemp("stereo22.wav", WavBytes(stereo, Bytes16({5, 6, 7, 8}))).c_str());
    ASSERT_NE(asMono, nullptr);
    EXPECT_EQ(PlayedSamples(asMono, 4), (std::vector<std::int16_t>{5, 6, 7, 8}));
    // The next frame is silent: the four-sample effect has played out and does not repeat.
    EXPECT_EQ(Render(1), (std::vector<std::int16_t>{0, 0}));
}

TEST_F(SoundSystem, LoadWavRefusesDamagedFiles) {
    const std::vector<std::uint8_t> good = WavBytes({}, Bytes16({1, 2, 3, 4}));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    WavHeader longFormat;
    longFormat.formatBytes = 18;
    WavHeader beyond;
    beyond.dataBytes = 10;
    WavHeader huge;
    // 2 GiB, far beyond the file; beyond claims 10 bytes where only 4 follow.
    huge.dataBytes = 0x80000000u;
    WavHeader empty;
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 43)},
        {"data cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"format chunk of 18", WavBytes(longFormat, Bytes16({1, 2}))},
        {"size beyond the file", WavBytes(beyond, Bytes16({1, 2}))},
        {"size of 2 GiB", WavBytes(huge, Bytes16({1, 2}))},
        {"no data", WavBytes(empty, {})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadWav(WriteTemp("bad.wav", c.bytes).c_str()), nullptr) << c.name;
    }
    EXPECT_EQ(LoadWav((testing::TempDir() + "/missing.wav").c_str()), nullptr);
    // No rejected file may leave a sound buffer alive.
    EXPECT_EQ(DSoundLiveBuffers(), 0);
}

TEST_F(SoundSystem, EffectsTakeTheLowestSlotsAndShutdownReleasesThem) {
    SoundEffect* first = CreateEffectBuffer(100);
    SoundEffect* second = CreateEffectBuffer(100);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Effects take the lowest free slot, and a released slot is reused first.
    EXPECT_EQ(first->slot, 0u);
    EXPECT_EQ(second->slot, 1u);
    ReleaseEffect(first);
    SoundEffect* again = CreateEffectBuffer(100);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->slot, 0u);
    EXPECT_EQ(DSoundLiveBuffers(), 2);
    // Shutdown releases every buffer and the device but leaves g_soundReady at 1; TearDown then
    // shuts down a second time.
    SoundShutdown();
    EXPECT_EQ(DSoundLiveBuffers(), 0);
    EXPECT_EQ(g_soundDevice, nullptr);
    EXPECT_EQ(g_soundReady, 1);
}

TEST_F(SoundSystem, EveryEffectSlotInUseGivesNoEffect) {
    // Fills every slot, so the next request gets null, and so does the zero-size request after it.
    for (int i = 0; i < kSoundEffectSlots; i++) ASSERT_NE(CreateEffectBuffer(2), nullptr) << i;
    EXPECT_EQ(CreateEffectBuffer(2), nullptr);
    EXPECT_EQ(DSoundLiveBuffers(), kSoundEffectSlots);
    EXPECT_EQ(CreateEffectBuffer(0), nullptr);
}

TEST_F(SoundSystem, PlayingAgainGoesOnFromThePlayPosition) {
    std::vector<std::int16_t> ramp(100);
    // Sample i holds i × 10, so a played value names its position.
    for (int i = 0; i < 100; i++) ramp[i] = static_cast<std::int16_t>(i * 10);
    SoundEffect* effect = LoadWav(WriteTemp("ramp.wav", WavBytes({}, Bytes16(ramp))).c_str());
    ASSERT_NE(effect, nullptr);
    effect->Play(0);
    Render(40);
    effect->Play(0);
    // Playing again does not rewind: frame 40 comes next, worth 400.
    EXPECT_EQ(Render(1), (std::vector<std::int16_t>{400, 400}));
    Render(59);
    // The end rewinds, so the next click sounds from the start.
    effect->Play(0);
    EXPECT_EQ(Render(2), (std::vector<std::int16_t>{0, 0, 10, 10}));

    g_soundReady = 0;
    effect->Play(0);
    g_soundReady = 1;
    // Stop keeps the position as well, so the next play resumes at sample 2, worth 20, after the
    // two frames rendered above.
    effect->buffer8->Stop();
    effect->Play(0);
    EXPECT_EQ(Render(1), (std::vector<std::int16_t>{20, 20}));
}

TEST(SoundInit, FailsWithoutADeviceOrWhenTheDeviceRefuses) {
    struct Case {
        const char* name;
        DSoundProfile profile;
        int result;
    };
    DSoundProfile primaryOnly;
    primaryOnly.output = DSoundOutput::Manual;
    primaryOnly.listDevices = true;
    DSoundProfile createFails = primaryOnly;
    createFails.devices = {"output"};
    createFails.failCreate = true;
    DSoundProfile levelFails = createFails;
    levelFails.failCreate = false;
    levelFails.failCooperativeLevel = true;
    DSoundProfile works = levelFails;
    works.failCooperativeLevel = false;
    const Case cases[] = {
        {"primary entry only", primaryOnly, 0},
        {"create fails", createFails, 0},
        {"cooperative level fails", levelFails, 0},
        {"one device", works, 1},
    };
    for (const Case& c : cases) {
        DSoundSetProfile(c.profile);
        g_soundReady = 0;
        // Set before each start-up: SoundInit must clear the slot table whether it succeeds or
        // fails.
        g_soundEffectSlots.inUse[7] = 1;
        EXPECT_EQ(SoundInit(nullptr), c.result) << c.name;
        EXPECT_EQ(g_soundReady, c.result) << c.name;
        EXPECT_EQ(g_soundDevice != nullptr, c.result == 1) << c.name;
        EXPECT_EQ(g_soundEffectSlots.inUse[7], 0u) << c.name;
        // Resets the device and slots before the next profile.
        SoundShutdown();
    }
    DSoundSetProfile({});
}

TEST(SoundFiles, TheShippedEffectsAreCanonicalAndQuietAtTheirEnds) {
    struct Case {
        const char* name;
        std::uint32_t bytes;
        int peak;
    };
    // 5292 bytes is 2646 samples, 0.06 s at 44,100 Hz, and 13230 bytes is 6615 samples, 0.15 s.
    // The peak is the level each sound was designed at.
    const Case cases[] = {{"son1.wav", 5292, 12000}, {"son2.wav", 13230, 20000}};
    for (const Case& c : cases) {
        const std::string path = std::string(ORBIT_RUNTIME_DIR) + "/data/sound/" + c.name;
        std::int16_t* samples = nullptr;
        std::uint32_t bytes = 0;
        const WavSamples wav = ReadWavFile(path.c_str(), &samples, &bytes);
        ASSERT_TRUE(wav.ok) << c.name << ": " << wav.reason;
        EXPECT_EQ(wav.channels, 1) << c.name;
        EXPECT_EQ(wav.sampleRate, 44100u) << c.name;
        EXPECT_EQ(wav.blockAlign, 2) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        int peak = 0;
        // The peak is the largest magnitude over all bytes / 2 samples. ±1 dB allows about 0.891
        // to 1.122 times the design, 10695 to 13464 for son1.
        for (std::uint32_t i = 0; i < bytes / 2; i++) peak = std::max(peak, std::abs(int{samples[i]}));
        // Within 1 dB of the design.
        EXPECT_NEAR(20 * std::log10(static_cast<double>(peak) / c.peak), 0.0, 1.0) << c.name;
        // The first and last samples must stay below 64 in magnitude, so each effect starts and
        // ends quiet.
        EXPECT_LT(std::abs(int{samples[0]}), 64) << c.name;
        EXPECT_LT(std::abs(int{samples[bytes / 2 - 1]}), 64) << c.name;
        // ReadWavFile hands the sample block to the caller, which frees it here.
        std::free(samples);
    }
}

}  // namespace
