/*
 * Tests the DirectSound facade: enumeration and device creation as the profile steers them, the
 * format checks of CreateSoundBuffer, the ring parts Lock hands out, mixing and clamping, cursor
 * movement, lost buffers, and cursors that keep real time. Most tests use the ManualDevice
 * fixture, whose manual output moves only when DSoundTestRender is called, so every mixed sample
 * and cursor value can be predicted exactly. A profile applies only to devices created after it is
 * set, so each test sets it before DirectSoundCreate8 and puts the default back with
 * DSoundSetProfile({}) before it ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_test.h"

namespace {

// Block align is two bytes per channel and the byte rate is the rate times that: stereo at 44,100
// Hz gives nBlockAlign 4 and nAvgBytesPerSec 176,400.
WAVEFORMATEX Pcm16(WORD channels, DWORD rate = 44100) {
    return {WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u, static_cast<WORD>(channels * 2), 16, 0};
}

// A device on the manual output, and helpers to make and fill buffers on it.
class ManualDevice : public ::testing::Test {
protected:
    // The profile has to be in place before the device is created, because it takes effect only
    // for devices created afterwards.
    void SetUp() override {
        DSoundProfile profile;
        profile.output = DSoundOutput::Manual;
        DSoundSetProfile(profile);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &device_, nullptr), DS_OK);
    }
    // Buffers are released before the device that made them, and the profile goes back to the
    // default so the next test starts on the automatic output.
    void TearDown() override {
        for (IDirectSoundBuffer* buffer : buffers_) buffer->Release();
        if (device_) device_->Release();
        DSoundSetProfile({});
    }

    IDirectSoundBuffer* Make(WORD channels, DWORD bytes) {
        WAVEFORMATEX format = Pcm16(channels);
        // 0xC2 is DSBCAPS_STATIC, DSBCAPS_CTRLPAN and DSBCAPS_CTRLVOLUME together.
        DSBUFFERDESC description{kDsBufferDescSize32, 0xC2, bytes, 0, &format, {}};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        // Each buffer made here is recorded so that TearDown releases it.
        if (buffer) buffers_.push_back(buffer);
        return buffer;
    }
    IDirectSoundBuffer* MakeMono(const std::vector<std::int16_t>& samples) {
        // Two bytes per 16-bit sample, so four samples make an 8-byte buffer.
        IDirectSoundBuffer* buffer = Make(1, static_cast<DWORD>(samples.size() * 2));
        Fill(buffer, samples);
        return buffer;
    }
    static void Fill(IDirectSoundBuffer* buffer, const std::vector<std::int16_t>& samples) {
        void* part = nullptr;
        DWORD bytes = 0;
        // With DSBLOCK_ENTIREBUFFER the offset and size are ignored and the whole buffer comes
        // back as one part, so `bytes` is the buffer's size and `samples` must hold at least that
        // much.
        ASSERT_EQ(buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::memcpy(part, samples.data(), bytes);
        ASSERT_EQ(buffer->Unlock(part, bytes, nullptr, 0), DS_OK);
    }
    static std::vector<std::int16_t> Render(std::size_t frames) {
        // Two samples per frame, because the mix is always stereo.
        std::vector<std::int16_t> out(frames * 2);
        EXPECT_TRUE(DSoundTestRender(frames, out.data()));
        return out;
    }
    static DWORD PlayCursor(IDirectSoundBuffer* buffer) {
        DWORD play = 0, write = 0;
        buffer->GetCurrentPosition(&play, &write);
        return play;
    }

    IDirectSound8* device_ = nullptr;
    std::vector<IDirectSoundBuffer*> buffers_;
};

// Left at its default, stopAfter is never reached and the enumeration runs to its end.
struct EnumCount {
    int entries = 0;
    int withGuid = 0;
    int stopAfter = 1000;
};

BOOL CountEntries(GUID* guid, const char*, const char*, void* context) {
    auto& count = *static_cast<EnumCount*>(context);
    count.entries++;
    if (guid) count.withGuid++;
    // Returning FALSE stops the enumeration. With stopAfter 2 and two devices, the call stops
    // after the primary entry and "one", giving 2 entries and 1 GUID.
    return count.entries < count.stopAfter ? TRUE : FALSE;
}

TEST(DSoundEnumerate, ListsThePrimaryEntryThenOneGuidPerDevice) {
    struct Case {
        std::vector<std::string> devices;
        int stopAfter;
        int entries;
        int withGuid;
    };
    // The first entry never carries a GUID, so for n listed devices the count is n + 1 entries
    // with n GUIDs.
    const Case cases[] = {
        {{}, 1000, 1, 0},
        {{"one"}, 1000, 2, 1},
        {{"one", "two"}, 1000, 3, 2},
        {{"one", "two"}, 2, 2, 1},
    };
    for (const Case& c : cases) {
        DSoundProfile profile;
        profile.listDevices = true;
        profile.devices = c.devices;
        DSoundSetProfile(profile);
        EnumCount count;
        count.stopAfter = c.stopAfter;
        EXPECT_EQ(DirectSoundEnumerateA(CountEntries, &count), DS_OK);
        EXPECT_EQ(count.entries, c.entries) << c.devices.size() << " devices";
        EXPECT_EQ(count.withGuid, c.withGuid) << c.devices.size() << " devices";
    }
    DSoundSetProfile({});
}

// With the default profile the system's devices are listed, so at least one entry carries a GUID.
TEST(DSoundEnumerate, TheSystemAlwaysListsAtLeastOneDevice) {
    DSoundSetProfile({});
    EnumCount count;
    EXPECT_EQ(DirectSoundEnumerateA(CountEntries, &count), DS_OK);
    EXPECT_GE(count.withGuid, 1);
}

TEST(DSoundCreate, FailuresComeFromTheProfile) {
    DSoundProfile profile;
    profile.output = DSoundOutput::Manual;
    profile.failCreate = true;
    DSoundSetProfile(profile);
    // The pointer is set to a non-null value first, so the check below can see that a failed
    // create writes null.
    IDirectSound8* device = reinterpret_cast<IDirectSound8*>(1);
    EXPECT_LT(DirectSoundCreate8(nullptr, &device, nullptr), 0);
    EXPECT_EQ(device, nullptr);

    profile.failCreate = false;
    // Creation now succeeds, and only SetCooperativeLevel fails.
    profile.failCooperativeLevel = true;
    DSoundSetProfile(profile);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    EXPECT_LT(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), 0);
    device->Release();
    DSoundSetProfile({});
}

TEST_F(ManualDevice, CreateSoundBufferAcceptsOnlyTheTwoFormatsOfTheGame) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        DWORD size;
        DWORD flags;
        DWORD bytes;
        HRESULT result;
    };
    WAVEFORMATEX eightBit = Pcm16(1);
    eightBit.wBitsPerSample = 8;
    eightBit.nBlockAlign = 1;
    eightBit.nAvgBytesPerSec = 44100;
    // 0x10002 is DSBCAPS_GETCURRENTPOSITION2 with DSBCAPS_STATIC. "own size" takes this build's
    // sizeof instead of 36, and its 4 bytes are a single stereo frame. Buffers of zero bytes or of
    // 16 MiB plus 2 are refused, and so are 8-bit samples, 22,050 Hz, three channels, a record
    // size of 20 and flag 0x1.
    const Case cases[] = {
        {"effect", Pcm16(1), 36, 0xC2, 5292, DS_OK},
        {"stream", Pcm16(2), 36, 0x10002, 112896, DS_OK},
        {"own size", Pcm16(2), sizeof(DSBUFFERDESC), 0x10002, 4, DS_OK},
        {"empty", Pcm16(1), 36, 0xC2, 0, DSERR_INVALIDPARAM},
        {"too large", Pcm16(1), 36, 0xC2, (16u << 20) + 2, DSERR_INVALIDPARAM},
        {"8-bit", eightBit, 36, 0xC2, 100, DSERR_BADFORMAT},
        {"22050 Hz", Pcm16(1, 22050), 36, 0xC2, 100, DSERR_BADFORMAT},
        {"3 channels", Pcm16(3), 36, 0xC2, 120, DSERR_BADFORMAT},
        {"record size 20", Pcm16(1), 20, 0xC2, 100, DSERR_INVALIDPARAM},
        {"unknown flag", Pcm16(1), 36, 0x1, 100, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX format = c.format;
        DSBUFFERDESC description{c.size, c.flags, c.bytes, 0, &format, {}};
        // Starts non-null so that each refusal is seen to clear it.
        IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), c.result) << c.name;
        if (c.result == DS_OK) {
            ASSERT_NE(buffer, nullptr) << c.name;
            buffer->Release();
        } else {
            EXPECT_EQ(buffer, nullptr) << c.name;
        }
    }
    // All the accepted buffers were released inside the loop, so none may still be alive.
    EXPECT_EQ(DSoundLiveBuffers(), 0);
}

TEST_F(ManualDevice, QueryInterfaceGivesTheSameBufferWithAReference) {
    IDirectSoundBuffer* buffer = Make(1, 8);
    IDirectSoundBuffer8* buffer8 = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer8)), DS_OK);
    EXPECT_EQ(static_cast<IDirectSoundBuffer*>(buffer8), buffer);
    // QueryInterface added one reference, so this Release leaves exactly the original one, held by
    // the fixture.
    EXPECT_EQ(buffer8->Release(), 1u);
    // Starts non-null so the failed call is seen to clear it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_LT(buffer->QueryInterface(GUID{}, &other), 0);
    EXPECT_EQ(other, nullptr);
}

TEST_F(ManualDevice, LockHandsOutRingParts) {
    IDirectSoundBuffer* buffer = Make(1, 100);
    struct Case {
        DWORD offset, bytes, flags;
        HRESULT result;
        DWORD first, second;
    };
    // In the 100-byte ring, 90 + 20 wraps into 10 bytes at offset 90 and 10 bytes at offset 0. An
    // offset of 100 lies past the end, 0 + 101 is longer than the ring, and zero bytes without
    // DSBLOCK_ENTIREBUFFER is refused.
    const Case cases[] = {
        {0, 100, 0, DS_OK, 100, 0},  {90, 20, 0, DS_OK, 10, 10}, {40, 7, DSBLOCK_ENTIREBUFFER, DS_OK, 100, 0},
        {100, 1, 0, DSERR_INVALIDPARAM, 0, 0}, {0, 101, 0, DSERR_INVALIDPARAM, 0, 0},
        {0, 0, 0, DSERR_INVALIDPARAM, 0, 0},
    };
    for (const Case& c : cases) {
        void* p1 = reinterpret_cast<void*>(1);
        void* p2 = reinterpret_cast<void*>(1);
        // The sizes start at 99, so a failed Lock must be seen to set both of them to 0.
        DWORD n1 = 99, n2 = 99;
        EXPECT_EQ(buffer->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.result) << c.offset << "+" << c.bytes;
        EXPECT_EQ(n1, c.first) << c.offset << "+" << c.bytes;
        EXPECT_EQ(n2, c.second) << c.offset << "+" << c.bytes;
        // A second part is handed out exactly when the region wraps.
        EXPECT_EQ(p2 != nullptr, c.second > 0);
        if (c.result == DS_OK) {
            EXPECT_NE(p1, nullptr);
            EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
        } else {
            EXPECT_EQ(p1, nullptr);
        }
    }
}

TEST_F(ManualDevice, WritesReachTheMixOnlyAtUnlock) {
    IDirectSoundBuffer* buffer = MakeMono({0, 0, 0, 0});
    // Looping keeps the 4-frame buffer playing across both renders.
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Frame 3, at offset 6, is part 1 and frame 0 is part 2, 2 bytes each.
    ASSERT_EQ(buffer->Lock(6, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    const std::int16_t values[2] = {300, 400};
    std::memcpy(p1, &values[0], 2);
    std::memcpy(p2, &values[1], 2);
    // The writes sit in the staging copy, so the mix is still silence. The 8 bytes consumed bring
    // the looping position back to 0.
    EXPECT_EQ(Render(4), (std::vector<std::int16_t>(8, 0)));
    // A buffer that is already locked cannot be locked again.
    EXPECT_EQ(buffer->Lock(0, 2, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    // p1 is rebuilt as p2 plus six, ring offset 6 when part 2 begins at offset 0 of the same copy.
    ASSERT_EQ(buffer->Unlock(p1 = static_cast<std::uint8_t*>(p2) + 6, 2, p2, 2), DS_OK);
    // From position 0 the committed ring reads 400, 0, 0, 300, and each mono sample is written to
    // both channels.
    EXPECT_EQ(Render(4), (std::vector<std::int16_t>{400, 400, 0, 0, 0, 0, 300, 300}));
}

TEST_F(ManualDevice, MonoPlaysOnBothChannelsAndSumsAreClamped) {
    IDirectSoundBuffer* a = MakeMono({1000, -1000, 30000, -30000});
    IDirectSoundBuffer* b = MakeMono({30000, -30000, 3});
    IDirectSoundBuffer* stereo = Make(2, 8);
    Fill(stereo, {7, -7, 8, -8});
    a->Play(0, 0, 0);
    // Only a plays, and each of its samples appears on both channels.
    EXPECT_EQ(Render(2), (std::vector<std::int16_t>{1000, 1000, -1000, -1000}));
    b->Play(0, 0, 0);
    stereo->Play(0, 0, 0);
    // Frame 0 is 30000 + 30000 + 7 on the left and 30000 + 30000 - 7 on the right, both clamped to
    // 32767. Frame 1 clamps the same way to -32768. By frame 2, a has used its 4 frames and the
    // stereo buffer its 2, leaving b's 3 alone.
    EXPECT_EQ(Render(3), (std::vector<std::int16_t>{32767, 32767, -32768, -32768, 3, 3}));
    // Every buffer played without looping and has reached its end, so the mix is silent.
    EXPECT_EQ(Render(1), (std::vector<std::int16_t>{0, 0}));
}

TEST_F(ManualDevice, CursorsFollowPlayStopAndTheEnd) {
    IDirectSoundBuffer* buffer = MakeMono(std::vector<std::int16_t>(100, 1));
    buffer->Play(0, 0, 0);
    // 60 mono frames at 2 bytes each put the cursor at 120.
    Render(60);
    EXPECT_EQ(PlayCursor(buffer), 120u);
    buffer->Stop();
    Render(10);
    // A stopped buffer does not move, however many frames are rendered.
    EXPECT_EQ(PlayCursor(buffer), 120u);
    buffer->Play(0, 0, 0);
    buffer->Play(0, 0, 0);  // playing again keeps the position
    Render(30);
    // The second Play kept position 120, and 30 more frames reach 180.
    EXPECT_EQ(PlayCursor(buffer), 180u);
    // The end stops the buffer and rewinds it; the frames after it are silence.
    const std::vector<std::int16_t> tail = Render(20);
    // Only 10 frames of the 200-byte buffer were left, so tail[19] is the right channel of its
    // last frame and tail[20] begins the silence.
    EXPECT_EQ(tail[19], 1);
    EXPECT_EQ(tail[20], 0);
    EXPECT_EQ(PlayCursor(buffer), 0u);
    Render(5);
    // The end stopped the buffer, so it stays at 0.
    EXPECT_EQ(PlayCursor(buffer), 0u);

    buffer->Play(0, 0, DSBPLAY_LOOPING);
    Render(130);
    // Looping over 130 frames is 260 bytes, which is 60 after wrapping past 200.
    EXPECT_EQ(PlayCursor(buffer), 60u);
}

TEST_F(ManualDevice, ALostBufferRefusesLockUntilRestored) {
    IDirectSoundBuffer* buffer = MakeMono({1, 2});
    DSoundTestLoseBuffers();
    void* p1 = reinterpret_cast<void*>(1);
    DWORD n1 = 0;
    EXPECT_EQ(buffer->Lock(0, 2, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    // A refused Lock clears the part pointer, just as the earlier refusals did.
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Restore(), DS_OK);
    ASSERT_EQ(buffer->Lock(0, 2, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
}

// The null device, and whatever SDL opens (its dummy driver under CI): the play cursor keeps time.
class DSoundRealTime : public ::testing::TestWithParam<DSoundOutput> {};

TEST_P(DSoundRealTime, CursorMovesInRealTime) {
    DSoundProfile profile;
    profile.output = GetParam();
    DSoundSetProfile(profile);
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    // The automatic output may open SDL or fall back to the null device, so only the null case has
    // a name that can be checked.
    if (GetParam() == DSoundOutput::Null) {
        EXPECT_STREQ(DSoundOutputName(), "null");
    }
    WAVEFORMATEX format = Pcm16(2);
    // One second of stereo audio: 44,100 frames of 4 bytes.
    DSBUFFERDESC description{kDsBufferDescSize32, 0x10002, 44100 * 4, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    const auto start = std::chrono::steady_clock::now();
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DWORD play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // At 176,400 bytes a second, the 300 ms sleep leads to about 52,920 bytes.
    const double expected = seconds * 44100 * 4;
    // Ahead of the clock only by what the output takes before playing it (up to 100 ms), behind it
    // only as far as a loaded machine delays the mixing thread.
    constexpr double kOutputLeadBytes = 0.1 * 44100 * 4;
    // Only 30% of the expected bytes are required, which leaves room for a slow or loaded machine;
    // the upper bound allows 10% over plus a lead of 17,640 bytes.
    EXPECT_GT(play, expected * 0.3);
    EXPECT_LT(play, expected * 1.1 + kOutputLeadBytes);
    buffer->Release();
    device->Release();
    DSoundSetProfile({});
}

// The lambda gives each instance a readable name instead of an index.
INSTANTIATE_TEST_SUITE_P(Outputs, DSoundRealTime, ::testing::Values(DSoundOutput::Null, DSoundOutput::Automatic),
                         [](const auto& info) { return info.param == DSoundOutput::Null ? "Null" : "Automatic"; });

}  // namespace
