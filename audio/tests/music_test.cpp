/*
 * Runs the music threads on a test sound device whose output mode each test picks, capturing every
 * rendered frame to time the start, gaps, pause and stop. Start sets the device profile, starts
 * sound and music, loads the shipped music into slot 0 with repeat and a fade, installs the
 * capture callback and starts the stream. TearDown undoes these in reverse, removing the capture
 * before the sound shuts down.
 */
#include "audio/music.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/module_player.h"
#include "audio/sound.h"
#include "platform/dsound/dsound_test.h"

namespace {

using Clock = std::chrono::steady_clock;

// The sound side appends under the mutex, and a test locks it before reading frames.
struct Capture {
    std::mutex mutex;
    std::vector<std::int16_t> frames;
};

// count is in stereo frames, so count * 2 interleaved values are appended.
void Collect(const std::int16_t* frames, std::size_t count, void* context) {
    auto& capture = *static_cast<Capture*>(context);
    std::lock_guard lock(capture.mutex);
    capture.frames.insert(capture.frames.end(), frames, frames + count * 2);
}

// The music player on a sound device of the given output, with the shipped music in one slot.
class MusicThreadsTest : public ::testing::Test {
protected:
    // An ASSERT here returns only from Start; the test body still runs after a failure.
    void Start(DSoundOutput output) {
        DSoundProfile profile;
        profile.output = output;
        DSoundSetProfile(profile);
        ASSERT_EQ(SoundInit(nullptr), 1);
        MusicInit();
        ASSERT_EQ(LoadModule((std::string(ORBIT_RUNTIME_DIR) + "/data/sound/music1.zik").c_str()), 0);
        SetRepeatSong(1);
        SetMusicFade(4);
        DSoundSetCapture(Collect, &capture_);
        MusicStart();
        ASSERT_NE(g_musicThreads.streamThread, nullptr);
    }
    double StopMs() {
        const auto start = Clock::now();
        MusicStop();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    void TearDown() override {
        MusicStop();
        DSoundSetCapture(nullptr, nullptr);
        SoundShutdown();
        DSoundSetProfile({});
    }
    // Only the play cursor is read; the write cursor is not asked for.
    DWORD Cursor() {
        DWORD play = 0;
        g_musicThreads.streamBuffer->GetCurrentPosition(&play, nullptr);
        return play;
    }
    Capture capture_;
};

// The first non-zero value's index halves to a stereo frame at 44100 Hz. A chunk of 3528 frames is
// 80 ms, 3528 / 44100 = 0.08, and 2 values each.
TEST_F(MusicThreadsTest, MusicStartsAfterTheRingWithoutGapsAndStopsQuickly) {
    Start(DSoundOutput::Null);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_LT(StopMs(), 200.0);
    std::lock_guard lock(capture_.mutex);
    const std::vector<std::int16_t>& frames = capture_.frames;
    std::size_t first = 0;
    while (first < frames.size() && frames[first] == 0) first++;
    const double firstMs = first / 2 * 1000.0 / 44100.0;
    EXPECT_GT(firstMs, 600.0);
    EXPECT_LT(firstMs, 1000.0);  // 640 ms and a little, with room for a loaded or instrumented machine
    // No chunk of silence once the music runs: every 80 ms from the start holds sound.
    const std::size_t chunk = 3528 * 2;
    for (std::size_t at = first; at + chunk <= frames.size(); at += chunk) {
        bool sound = false;
        for (std::size_t i = at; i < at + chunk && !sound; i++) sound = frames[i] != 0;
        EXPECT_TRUE(sound) << "silent chunk at " << at / 2 * 1000.0 / 44100.0 << " ms";
    }
}

// Pauses nest: after two pauses the first resume leaves the cursor still and the second moves it
// on. A stop while paused must still return within 200 ms.
TEST_F(MusicThreadsTest, PauseStopsTheStreamAndResumeGoesOn) {
    Start(DSoundOutput::Null);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    MusicPause();
    MusicPause();
    const DWORD paused = Cursor();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Cursor(), paused);
    MusicResume();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Cursor(), paused);  // one pause is still in force
    MusicResume();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(Cursor(), paused);
    MusicPause();
    EXPECT_LT(StopMs(), 200.0);
}

// After the stop, the stream thread is null and the song slots are empty.
TEST_F(MusicThreadsTest, StopReturnsWhenThePlayCursorNeverMoves) {
    // The manual output moves only when a test renders: a stalled device.
    Start(DSoundOutput::Manual);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(StopMs(), 2500.0);
    EXPECT_EQ(g_musicThreads.streamThread, nullptr);
    EXPECT_EQ(g_songSlots.count, 0);
}

// Each round shuts the sound down, so the next Start's SoundInit begins afresh; no DirectSound
// buffer may stay alive after eight rounds.
TEST_F(MusicThreadsTest, RepeatedStartsAndStops) {
    for (int i = 0; i < 8; i++) {
        Start(DSoundOutput::Null);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_LT(StopMs(), 200.0) << i;
        SoundShutdown();
    }
    EXPECT_EQ(DSoundLiveBuffers(), 0);
}

// With no device, MusicStart creates no stream thread, and MusicStop must still return.
TEST(MusicStart, WithoutASoundDeviceStartsNothing) {
    ReleaseSoundDevice();
    MusicStart();
    EXPECT_EQ(g_musicThreads.streamThread, nullptr);
    MusicStop();
}

}  // namespace
