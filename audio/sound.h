#pragma once
// The sound device and the sound effects: short WAV samples in static buffers, played on demand.
// Everything here runs on the main thread.

#include <cstdint>

#include "platform/dsound/dsound.h"

struct SoundEffect {
    std::uint32_t slot;
    IDirectSoundBuffer* buffer;
    IDirectSoundBuffer8* buffer8;

    void FillBuffer(const void* samples, std::uint32_t bytes);
    void Play(int loop);
};

constexpr int kSoundEffectSlots = 512;

struct SoundEffectSlots {
    std::uint32_t inUse[kSoundEffectSlots];
    SoundEffect* effects[kSoundEffectSlots];
};

extern IDirectSound8* g_soundDevice;
extern std::int32_t g_soundReady;
extern SoundEffectSlots g_soundEffectSlots;

BOOL SoundEnumCallback(GUID* guid, const char* description, const char* module, void* context);
bool CreateSoundDevice(HWND window);
void ReleaseSoundDevice();
int SoundInit(HWND window);
void SoundShutdown();
// Null when every slot is taken or the device refuses the buffer.
SoundEffect* CreateEffectBuffer(std::uint32_t bytes);
void ReleaseEffect(SoundEffect* effect);
// Null, with a trace, for a file that is missing, damaged or not the canonical 44-byte-header WAV.
// Callers test the handle before playing it.
SoundEffect* LoadWav(const char* path);

// What LoadWav reads from a file: the sample bytes as the effect buffer holds them.
struct WavSamples {
    bool ok = false;
    const char* reason = "";
    std::uint16_t blockAlign = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t dataBytes = 0;  // n, as the file says
};
// Reads and converts a WAV file into 16-bit samples; the reason says why a file is refused.
WavSamples ReadWavFile(const char* path, std::int16_t** samples, std::uint32_t* bytes);
