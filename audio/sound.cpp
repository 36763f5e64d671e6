/*
 * Owns the DirectSound device and a fixed table of effect slots, each holding a static 16-bit mono
 * buffer. SoundInit creates the device, and SoundShutdown releases every used slot before
 * releasing the device. In between, LoadWav reads a file through ReadWavFile, takes a free slot
 * with CreateEffectBuffer and copies the samples in. ReleaseEffect frees one slot, which the next
 * CreateEffectBuffer can reuse.
 */
#include "audio/sound.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/trace.h"
#include "platform/win32/files.h"

IDirectSound8* g_soundDevice = nullptr;
std::int32_t g_soundReady = 0;
SoundEffectSlots g_soundEffectSlots;

namespace {

int g_soundDeviceCount = 0;

// In the fixed WAV layout, the RIFF, fmt and data headers take 44 bytes, with a 16-byte PCM format
// chunk.
constexpr std::uint32_t kWavHeaderBytes = 44;
constexpr std::uint32_t kFormatChunkBytes = 16;
// Far beyond any effect; keeps a damaged size field from asking for gigabytes.
constexpr std::uint32_t kMaxWavDataBytes = 8u << 20;

// Every effect buffer is 16-bit mono at 44.1 kHz, 2 bytes a sample; ReadWavFile widens 8-bit data
// to this width.
WAVEFORMATEX g_effectFormat = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

// The header fields are little-endian, so they are read byte by byte whatever the host's byte
// order.
std::uint16_t ReadU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t ReadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Lets unique_ptr close the file on every return path of ReadWavFile.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// DirectSound lists the primary sound driver with a null GUID, so counting only non-null GUIDs
// counts the actual devices. Returning TRUE continues the enumeration.
BOOL SoundEnumCallback(GUID* guid, const char*, const char*, void*) {
    if (guid) g_soundDeviceCount++;
    return TRUE;
}

// If the cooperative level is refused, g_soundDevice is already set and the caller must release
// it, as SoundInit does.
bool CreateSoundDevice(HWND window) {
    g_soundDeviceCount = 0;
    DirectSoundEnumerateA(SoundEnumCallback, nullptr);
    if (g_soundDeviceCount < 1) return false;
    if (FAILED(DirectSoundCreate8(nullptr, &g_soundDevice, nullptr))) return false;
    return SUCCEEDED(g_soundDevice->SetCooperativeLevel(window, DSSCL_PRIORITY));
}

void ReleaseSoundDevice() {
    if (g_soundDevice) g_soundDevice->Release();
    g_soundDevice = nullptr;
}

int SoundInit(HWND window) {
    // The slot table starts empty even when the device fails.
    for (std::uint32_t& flag : g_soundEffectSlots.inUse) flag = 0;
    if (!CreateSoundDevice(window)) {
        // A device that refused the cooperative level is of no use either.
        ReleaseSoundDevice();
        return 0;
    }
    // SoundEffect::Play checks this flag, so effects stay silent unless a device was created.
    g_soundReady = 1;
    return 1;
}

void SoundShutdown() {
    for (int slot = 0; slot < kSoundEffectSlots; slot++) {
        if (g_soundEffectSlots.inUse[slot] == 1) ReleaseEffect(g_soundEffectSlots.effects[slot]);
    }
    ReleaseSoundDevice();
}

// Takes the lowest free slot by a linear scan. The slot is marked only after both interfaces were
// obtained, so a failure leaves it free. The effect holds a reference to the base buffer and one
// to its version 8 interface; ReleaseEffect drops both.
SoundEffect* CreateEffectBuffer(std::uint32_t bytes) {
    if (!g_soundDevice) return nullptr;
    int slot = 0;
    while (slot < kSoundEffectSlots && g_soundEffectSlots.inUse[slot] == 1) slot++;
    if (slot == kSoundEffectSlots) {
        Trace("sound: every effect slot is in use");
        return nullptr;
    }
    DSBUFFERDESC description = {kDsBufferDescSize32, DSBCAPS_STATIC | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME,
                                bytes, 0, &g_effectFormat, {}};
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(g_soundDevice->CreateSoundBuffer(&description, &buffer, nullptr))) {
        Trace("sound: the device refused an effect buffer");
        return nullptr;
    }
    void* buffer8 = nullptr;
    if (FAILED(buffer->QueryInterface(IID_IDirectSoundBuffer8, &buffer8))) {
        buffer->Release();
        Trace("sound: an effect buffer without its version 8 interface");
        return nullptr;
    }
    auto* effect = new SoundEffect{static_cast<std::uint32_t>(slot), buffer, static_cast<IDirectSoundBuffer8*>(buffer8)};
    g_soundEffectSlots.inUse[slot] = 1;
    g_soundEffectSlots.effects[slot] = effect;
    return effect;
}

// A null effect is ignored; otherwise the slot is freed for reuse.
void ReleaseEffect(SoundEffect* effect) {
    if (!effect) return;
    g_soundEffectSlots.inUse[effect->slot] = 0;
    effect->buffer8->Release();
    effect->buffer->Release();
    delete effect;
}

// Copies from the buffer's start, at most what Lock granted; a failed lock leaves the buffer
// unchanged.
void SoundEffect::FillBuffer(const void* samples, std::uint32_t bytes) {
    void* part = nullptr;
    DWORD locked = 0;
    if (FAILED(buffer8->Lock(0, bytes, &part, &locked, nullptr, nullptr, 0))) return;
    std::memcpy(part, samples, locked < bytes ? locked : bytes);
    buffer8->Unlock(part, bytes, nullptr, 0);
}

// Does nothing until SoundInit has succeeded.
void SoundEffect::Play(int loop) {
    if (g_soundReady != 1) return;
    buffer8->Stop();
    buffer8->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

// Reads only the fixed 44-byte layout: the format chunk size at offset 16 must be 16, and the data
// size comes from offset 40 with no chunk search. A size of zero or above kMaxWavDataBytes is
// refused before allocation, and a file shorter than that size fails. Channel count and rate are
// reported but not tested here.
WavSamples ReadWavFile(const char* path, std::int16_t** samples, std::uint32_t* bytes) {
    WavSamples result;
    *samples = nullptr;
    *bytes = 0;
    std::unique_ptr<std::FILE, FileCloser> file(OpenPath(path, "rb"));
    if (!file) {
        result.reason = "cannot open the file";
        return result;
    }
    std::uint8_t header[kWavHeaderBytes];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        result.reason = "shorter than the 44-byte header";
        return result;
    }
    result.channels = ReadU16(header + 22);
    result.sampleRate = ReadU32(header + 24);
    result.blockAlign = ReadU16(header + 32);
    result.dataBytes = ReadU32(header + 40);
    if (ReadU32(header + 16) != kFormatChunkBytes) {
        result.reason = "the format chunk is not 16 bytes long";
        return result;
    }
    const std::uint32_t n = result.dataBytes;
    if (n == 0) {
        result.reason = "no sample data";
        return result;
    }
    if (n > kMaxWavDataBytes) {
        result.reason = "data size too large";
        return result;
    }
    std::vector<std::uint8_t> data(n);
    if (std::fread(data.data(), 1, n, file.get()) != n) {
        result.reason = "data size beyond the end of the file";
        return result;
    }
    // A block align under 2 means one byte a sample, widened to 16 bits at twice the size. Byte
    // 255 gives (255 - 127) * 128 = 16384, and byte 0 gives -16256.
    const bool eightBit = result.blockAlign < 2;
    const std::uint32_t outBytes = eightBit ? 2 * n : n;
    // The caller frees the output with free.
    auto* out = static_cast<std::int16_t*>(std::malloc(outBytes));
    if (!out) {
        result.reason = "out of memory";
        return result;
    }
    if (eightBit) {
        // Offset 127 and scale 128, as the game has always played its 8-bit effects.
        for (std::uint32_t i = 0; i < n; i++) out[i] = static_cast<std::int16_t>((data[i] - 127) * 128);
    } else {
        std::memcpy(out, data.data(), n);
    }
    *samples = out;
    *bytes = outBytes;
    result.ok = true;
    return result;
}

// The samples are freed once copied into the effect buffer, and also when no slot or buffer was
// available, in which case null is returned.
SoundEffect* LoadWav(const char* path) {
    std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    const WavSamples wav = ReadWavFile(path, &samples, &bytes);
    if (!wav.ok) {
        Trace((std::string("sound: ") + path + ": " + wav.reason).c_str());
        return nullptr;
    }
    SoundEffect* effect = CreateEffectBuffer(bytes);
    if (effect) effect->FillBuffer(samples, bytes);
    std::free(samples);
    return effect;
}
