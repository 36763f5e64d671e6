/*
 * Emulates DirectSound devices and buffers over one process-wide mixer. Each buffer is registered
 * in a shared list, and the mixer sums every playing buffer into 16-bit stereo at 44100 Hz in
 * blocks of 256 frames, clamping the sum. The mix is pulled by an SDL callback, by a null-device
 * thread paced by the clock, or by DSoundTestRender in manual mode. The profile picks the kind
 * when the first device opens, and the output is torn down when the last device is released. Lock
 * hands out a staging copy whose changes reach the mixed data only on Unlock, and test hooks set
 * the profile, render, mark buffers lost, count buffers and tap each mixed block.
 */
#include "platform/dsound/dsound.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dsound/dsound_test.h"

// Buffer QueryInterface answers only this identifier, compared byte for byte by SameGuid.
const GUID IID_IDirectSoundBuffer8 = {0x6F726201, 0x0D5B, 0x0008, {0x4F, 0x52, 0x42, 0x49, 0x54, 0x00, 0x00, 0x08}};

namespace {

constexpr DWORD kSampleRate = 44100;
// Largest buffer CreateSoundBuffer accepts: 16 << 20 = 16,777,216 bytes.
constexpr DWORD kMaxBufferBytes = 16u << 20;
// The output mixes in blocks of this many frames (5.8 ms), so a play cursor moves in steps no larger.
constexpr std::size_t kBlockFrames = 256;

struct Output {
    std::mutex mutex;
    // Buffers created and not yet fully released, mixed in this order. The mutex guards this list
    // along with the profile, counters, name and sink.
    std::vector<IDirectSoundBuffer*> buffers;
    DSoundProfile profile;
    // Counts live IDirectSound8 objects: the output opens as this goes from 0 to 1 and closes when
    // it returns to 0.
    int openDevices = 0;
    // The output actually running, which differs from profile.output after Automatic falls back to
    // Null.
    DSoundOutput kind = DSoundOutput::Manual;
    const char* name = "none";
    SDL_AudioDeviceID sdlDevice = 0;
    bool sdlAudioUp = false;

    std::thread nullThread;
    std::mutex nullMutex;
    std::condition_variable nullWake;
    // Read and written only under nullMutex, which together with nullWake paces and stops the null
    // thread.
    bool nullStop = false;

    // Optional tap that receives each mixed block, whatever the output kind.
    DSoundCaptureSink sink = nullptr;
    void* sinkContext = nullptr;
};

// Never destroyed: the audio thread may still call in while the process exits.
Output& TheOutput() {
    static Output* output = new Output;
    return *output;
}

// Reads a 16-bit sample in host byte order from a byte pointer without requiring alignment.
std::int16_t ReadSample(const std::uint8_t* bytes) {
    std::int16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Adds one buffer's next frames to the block and moves its cursor. A buffer that is not looping stops at
// its end and rewinds, so that playing it again starts it from the beginning.
void MixBuffer(IDirectSoundBuffer& buffer, std::int32_t* sum, std::size_t frames) {
    // A frame is 2 bytes mono or 4 stereo, so a 400-byte stereo buffer holds 100 frames.
    const std::size_t frameBytes = buffer.channels * 2u;
    const std::size_t total = buffer.data.size() / frameBytes;
    // A buffer with no whole frame is stopped so later mixes skip it.
    if (total == 0) {
        buffer.playing = false;
        return;
    }
    std::size_t frame = buffer.position / frameBytes;
    const std::uint8_t* data = buffer.data.data();
    if (frame >= total) frame = 0;
    for (std::size_t f = 0; f < frames; f++) {
        const std::uint8_t* at = data + frame * frameBytes;
        const std::int32_t left = ReadSample(at);
        // A mono sample feeds both channels.
        const std::int32_t right = frameBytes == 4 ? ReadSample(at + 2) : left;
        sum[2 * f] += left;
        sum[2 * f + 1] += right;
        // The end wraps to frame 0 either way. A looping buffer keeps mixing within the same
        // block, while a one-shot stops with its cursor at 0.
        if (++frame == total) {
            frame = 0;
            if (!buffer.looping) {
                buffer.playing = false;
                break;
            }
        }
    }
    // The cursor is kept in bytes, on a frame boundary.
    buffer.position = static_cast<DWORD>(frame * frameBytes);
}

// Called with the output's mutex held.
void MixLocked(Output& output, std::int16_t* out, std::size_t frames) {
    // Sums in 32 bits so several full-scale buffers can add up before the clamp. Requests longer
    // than one 256-frame block are mixed block by block.
    std::array<std::int32_t, kBlockFrames * 2> sum;
    std::array<std::int16_t, kBlockFrames * 2> block;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kBlockFrames);
        std::fill_n(sum.begin(), n * 2, 0);
        for (IDirectSoundBuffer* buffer : output.buffers) {
            if (buffer->playing) MixBuffer(*buffer, sum.data(), n);
        }
        for (std::size_t i = 0; i < n * 2; i++) {
            // Saturates to int16, so 30000 + 10000 = 40000 becomes 32767.
            block[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
        }
        // out is null for the null device, which only advances cursors and feeds the sink.
        if (out) {
            std::copy_n(block.begin(), n * 2, out);
            out += n * 2;
        }
        if (output.sink) output.sink(block.data(), n, output.sinkContext);
        frames -= n;
    }
}

void SdlCallback(void* context, Uint8* stream, int length) {
    Output& output = *static_cast<Output*>(context);
    std::lock_guard lock(output.mutex);
    // The device was opened for 16-bit stereo, so length bytes / 4 is the frame count.
    MixLocked(output, reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / 4);
}

// The null device: consumes frames in real time and throws the mix away.
void NullDeviceThread(Output* output) {
    using Clock = std::chrono::steady_clock;
    // Pacing uses total elapsed time since start, so uneven wake-ups don't drift: after 1 s, due
    // is 44100 frames and each pass mixes only what is not yet consumed.
    const auto start = Clock::now();
    std::uint64_t consumed = 0;
    std::unique_lock wait(output->nullMutex);
    while (!output->nullStop) {
        // Sleeps about one block, 256 * 1000000 / 44100 = 5804 µs, or until CloseOutput notifies.
        output->nullWake.wait_for(wait, std::chrono::microseconds(kBlockFrames * 1000000 / kSampleRate));
        if (output->nullStop) break;
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        const std::uint64_t due = static_cast<std::uint64_t>(elapsed.count()) * kSampleRate / 1000000;
        if (due <= consumed) continue;
        // Taken while nullMutex is held, so joining this thread with output.mutex held would
        // deadlock; CloseOutput runs without it.
        std::lock_guard lock(output->mutex);
        MixLocked(*output, nullptr, due - consumed);
        consumed = due;
    }
}

bool StartSdlAudio(Output& output) {
    // A failed start leaves sdlAudioUp false, so the next call tries again.
    if (!output.sdlAudioUp) output.sdlAudioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return output.sdlAudioUp;
}

void OpenOutput(Output& output) {
    output.kind = output.profile.output;
    if (output.kind == DSoundOutput::Automatic) {
        if (StartSdlAudio(output)) {
            SDL_AudioSpec want{};
            want.freq = kSampleRate;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = kBlockFrames;
            want.callback = SdlCallback;
            want.userdata = &output;
            SDL_AudioSpec have{};
            output.sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        // A zero device ID means SDL failed to open, and Automatic falls back to the null device.
        if (output.sdlDevice != 0) {
            output.name = "sdl";
            SDL_PauseAudioDevice(output.sdlDevice, 0);
            return;
        }
        output.kind = DSoundOutput::Null;
    }
    if (output.kind == DSoundOutput::Null) {
        output.name = "null";
        // Cleared so a thread started after an earlier close does not exit at once.
        output.nullStop = false;
        output.nullThread = std::thread(NullDeviceThread, &output);
        return;
    }
    // Manual makes sound only through DSoundTestRender.
    output.name = "manual";
}

void CloseOutput(Output& output) {
    if (output.sdlDevice != 0) {
        SDL_CloseAudioDevice(output.sdlDevice);
        output.sdlDevice = 0;
    }
    if (output.nullThread.joinable()) {
        {
            std::lock_guard lock(output.nullMutex);
            // Set under nullMutex so the thread cannot miss it between its check and its wait.
            output.nullStop = true;
        }
        output.nullWake.notify_all();
        output.nullThread.join();
    }
    output.name = "none";
}

std::vector<std::string> DeviceNames(Output& output) {
    // A profile device list replaces real enumeration.
    if (output.profile.listDevices) return output.profile.devices;
    // Listing SDL devices may start the SDL audio subsystem before any device opens.
    if (output.profile.output == DSoundOutput::Automatic && StartSdlAudio(output)) {
        std::vector<std::string> names;
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; i++) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            names.push_back(name ? name : "Audio output");
        }
        // Some drivers open a default device without listing any.
        if (names.empty()) names.push_back("Default audio output");
        return names;
    }
    return {"Null audio output"};
}

bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Stereo must give nBlockAlign 4 and nAvgBytesPerSec 44100 * 4 = 176400.
bool AcceptedFormat(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           format.nSamplesPerSec == kSampleRate && format.wBitsPerSample == 16 &&
           format.nBlockAlign == format.nChannels * 2 &&
           format.nAvgBytesPerSec == kSampleRate * format.nBlockAlign;
}

}  // namespace

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    if (!callback) return DSERR_INVALIDPARAM;
    std::vector<std::string> names;
    {
        Output& output = TheOutput();
        std::lock_guard lock(output.mutex);
        // The callback runs after the lock is released, so it may call back into these functions
        // without blocking on the non-recursive mutex.
        names = DeviceNames(output);
    }
    // A false return from any callback ends enumeration with DS_OK.
    if (!callback(nullptr, "Primary sound driver", "", context)) return DS_OK;
    for (std::size_t i = 0; i < names.size(); i++) {
        // Adding the index to the first field gives each listed device its own GUID.
        GUID guid = {0x6F726300u + static_cast<std::uint32_t>(i), 0x0D5B, 0x0001, {0x4F, 0x52, 0x42, 0x49, 0x54, 0, 0, 0}};
        if (!callback(&guid, names[i].c_str(), "sdl", context)) break;
    }
    return DS_OK;
}

HRESULT DirectSoundCreate8(const GUID*, IDirectSound8** object, void*) {
    if (!object) return DSERR_INVALIDPARAM;
    *object = nullptr;
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    // Checked before counting, so a failed create never opens the output.
    if (output.profile.failCreate) return DSERR_NODRIVER;
    if (output.openDevices++ == 0) OpenOutput(output);
    *object = new IDirectSound8;
    return DS_OK;
}

HRESULT IDirectSound8::SetCooperativeLevel(HWND, DWORD level) {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    // The window is ignored; any nonzero level succeeds unless the profile forces failure.
    if (output.profile.failCooperativeLevel || level == 0) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, void*) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    constexpr DWORD kKnownFlags = DSBCAPS_STATIC | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
    // Requires one of two description sizes, no flags outside kKnownFlags, and a format.
    if (!description || (description->dwSize != kDsBufferDescSize32 && description->dwSize != sizeof(DSBUFFERDESC)) ||
        (description->dwFlags & ~kKnownFlags) != 0 || !description->lpwfxFormat) {
        return DSERR_INVALIDPARAM;
    }
    if (!AcceptedFormat(*description->lpwfxFormat)) return DSERR_BADFORMAT;
    if (description->dwBufferBytes == 0 || description->dwBufferBytes > kMaxBufferBytes) return DSERR_INVALIDPARAM;

    auto* created = new IDirectSoundBuffer8;
    created->channels = description->lpwfxFormat->nChannels;
    // The mixer reads data; Lock hands out staging, which has the same size.
    created->data.assign(description->dwBufferBytes, 0);
    created->staging.assign(description->dwBufferBytes, 0);
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    // Registered under the mutex, so the mixer never sees it half set up.
    output.buffers.push_back(created);
    *buffer = created;
    return DS_OK;
}

ULONG IDirectSound8::AddRef() {
    std::lock_guard lock(TheOutput().mutex);
    return ++references;
}

ULONG IDirectSound8::Release() {
    Output& output = TheOutput();
    std::unique_lock lock(output.mutex);
    const ULONG left = --references;
    if (left > 0) return left;
    // The output closes only when this was also the last open device.
    const bool last = --output.openDevices == 0;
    lock.unlock();
    // The SDL callback takes the mutex, so the device closes without it.
    if (last) CloseOutput(output);
    delete this;
    return 0;
}

HRESULT IDirectSoundBuffer::QueryInterface(const GUID& iid, void** object) {
    if (!object) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (!SameGuid(iid, IID_IDirectSoundBuffer8)) return DSERR_NOINTERFACE;
    // The reference taken here is the one the caller's Release on the returned pointer drops.
    AddRef();
    *object = static_cast<IDirectSoundBuffer8*>(this);
    return DS_OK;
}

ULONG IDirectSoundBuffer::AddRef() {
    std::lock_guard lock(TheOutput().mutex);
    return ++references;
}

ULONG IDirectSoundBuffer::Release() {
    Output& output = TheOutput();
    {
        std::lock_guard lock(output.mutex);
        if (--references > 0) return references;
        // Leaves the mixer's list under the lock, so the audio thread cannot reach it once
        // deleted.
        std::erase(output.buffers, this);
    }
    // CreateSoundBuffer creates buffers as IDirectSoundBuffer8, so deletion goes through that
    // type.
    delete static_cast<IDirectSoundBuffer8*>(this);
    return 0;
}

HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                 DWORD* bytes2, DWORD flags) {
    // Outputs are cleared first so every failure leaves them null and zero.
    if (part1) *part1 = nullptr;
    if (bytes1) *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    std::lock_guard lock(TheOutput().mutex);
    if (lost) return DSERR_BUFFERLOST;
    // A second Lock before Unlock fails.
    if (locked) return DSERR_INVALIDCALL;
    const DWORD size = static_cast<DWORD>(data.size());
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    // The range must start inside the buffer and be 1 to size bytes long, and it may wrap past the
    // end.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // With size 1000, offset 900 and bytes 300, first is 100 and second 200, so part2 covers
    // 0..199. second never exceeds offset, so the two parts don't overlap. Without part2 or
    // bytes2, the lock shrinks to first.
    const DWORD first = std::min(bytes, size - offset);
    const DWORD second = part2 && bytes2 ? bytes - first : 0;
    // The caller sees the current contents, and the mixer keeps reading data until Unlock copies
    // the changes back.
    std::memcpy(staging.data() + offset, data.data() + offset, first);
    std::memcpy(staging.data(), data.data(), second);
    locked = true;
    lockOffset = offset;
    lockBytes = first + second;
    *part1 = staging.data() + offset;
    *bytes1 = first;
    if (second > 0) {
        *part2 = staging.data();
        *bytes2 = second;
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
    std::lock_guard lock(TheOutput().mutex);
    // part1 must be the exact pointer Lock returned.
    if (!locked || part1 != staging.data() + lockOffset) return DSERR_INVALIDPARAM;
    const DWORD size = static_cast<DWORD>(data.size());
    // Never copies back more than was locked, whatever counts the caller passes.
    const DWORD first = std::min({bytes1, lockBytes, size - lockOffset});
    std::memcpy(data.data() + lockOffset, staging.data() + lockOffset, first);
    // The wrapped part is written back only when part2 is staging's start.
    if (part2 == staging.data()) {
        const DWORD second = std::min(bytes2, lockBytes - first);
        std::memcpy(data.data(), staging.data(), second);
    }
    locked = false;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    std::lock_guard lock(TheOutput().mutex);
    if (lost) return DSERR_BUFFERLOST;
    // Playback continues from the current cursor, and the first two arguments are ignored.
    playing = true;
    looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
    std::lock_guard lock(TheOutput().mutex);
    playing = false;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
    std::lock_guard lock(TheOutput().mutex);
    if (playCursor) *playCursor = position;
    // The write cursor is reported equal to the play cursor.
    if (writeCursor) *writeCursor = position;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Restore() {
    std::lock_guard lock(TheOutput().mutex);
    lost = false;
    return DS_OK;
}

void DSoundSetProfile(const DSoundProfile& profile) {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    // The output kind is read at the next first device open; the failure flags and the device list
    // are read on each call.
    output.profile = profile;
}

bool DSoundTestRender(std::size_t frames, std::int16_t* out) {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    // SDL and null outputs mix on their own threads, so only an open Manual output renders here.
    if (output.openDevices == 0 || output.kind != DSoundOutput::Manual) return false;
    MixLocked(output, out, frames);
    return true;
}

void DSoundTestLoseBuffers() {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    // Lock and Play then fail with DSERR_BUFFERLOST until Restore.
    for (IDirectSoundBuffer* buffer : output.buffers) buffer->lost = true;
}

int DSoundLiveBuffers() {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    return static_cast<int>(output.buffers.size());
}

// The sink runs on the mixing thread with the output mutex held.
void DSoundSetCapture(DSoundCaptureSink sink, void* context) {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    output.sink = sink;
    output.sinkContext = context;
}

const char* DSoundOutputName() {
    Output& output = TheOutput();
    std::lock_guard lock(output.mutex);
    // Every assigned name is a string literal, so the pointer outlives the lock.
    return output.name;
}
