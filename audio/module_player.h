#pragma once
// The tick engines and the music mixer: one tick of a song renders every channel into its buffer; the
// mixer runs ticks until a chunk is buffered, sums the channels with saturation and applies the fader.

#include <atomic>
#include <cstdint>

#include "audio/module.h"

struct MixChannel {
    std::int32_t period = 0;
    std::int32_t instrument = 0;
    float position = 0.0f;
    std::int32_t volume = 0;
    std::int32_t volumeSlide = 0;
    std::int32_t fineVolumeSlide = 0;
    std::int32_t noteCutTick = -1;
    std::int32_t noteDelayTick = -1;
    std::int32_t savedVolume = 0;
    float savedPosition = 0.0f;
    std::int32_t savedPeriod = 0;
    std::int32_t note = 0;
    std::int32_t finetune = 0;
    std::int32_t vibratoDepth = 0, vibratoSpeed = 0, vibratoPosition = 0;
    std::int32_t tremoloDepth = 0, tremoloSpeed = 0, tremoloPosition = 0;
    std::int32_t arpeggioStep = 0, arpeggioX = 0, arpeggioY = 0;
    std::int32_t portaUp = 0, portaDown = 0;
    std::int32_t tonePortaSpeed = 0, tonePortaTarget = 0;
    std::int32_t fadeVolume = 65536;
    std::int32_t fadeStep = 0;
    std::int32_t sampleIndex = 0;
    std::int32_t volumeEnvelopeTick = 0;
    std::int32_t panningEnvelopeTick = 0;
};

constexpr int kSampleRate = 44100;
constexpr int kChunkFrames = 3528;
constexpr int kChannelBufferSamples = 31894;
constexpr int kClipTableEntries = 131071;
constexpr float kDefaultTickRate = 50.0f;
constexpr int kDefaultFramesPerTick = 882;

struct ModulePlayer {
    std::int32_t orderIndex = 0;
    std::int32_t row = 0;
    std::int32_t tick = 0;
    std::int32_t patternLoopCount = 0;
    std::int32_t patternLoopRow = 0;
    std::int32_t patternDelay = 0;
    std::int32_t speed = 6;
    float tickRate = kDefaultTickRate;
    std::int32_t framesPerTick = kDefaultFramesPerTick;
    std::int32_t bufferedFrames = 0;
    // Song ends met since PreparePlayer: the last order passed, or a jump past it. The song starts again
    // at once, so this count is how a caller without the threads' end handling sees it.
    std::int32_t songEnds = 0;
    std::int32_t channelCount = 0;
    float masterVolume = 1.0f;
    float channelPan[kMaxModuleChannels] = {};
    std::int16_t* channelBuffers[kMaxModuleChannels] = {};
    MixChannel channels[kMaxModuleChannels];

    // Written by the main thread, read by the mixer between ticks.
    std::atomic<std::int32_t> switchRequest{-1};
    std::atomic<std::int32_t> repeatSong{0};
    std::atomic<std::int32_t> fadeMode{-1};
    float fadeStep = 0.1f;
    float volumeCeiling = 1.0f;

    std::int16_t* outputChunk = nullptr;
    std::int16_t* clipTable = nullptr;
};
extern ModulePlayer g_modulePlayer;

void ModTick(ModuleSong* song);
void XmTick(ModuleSong* song);

float XmVolumeEnvelopePlain(int instrument, int tick);
float XmVolumeEnvelope(int instrument, int tick);
float XmVolumeEnvelopeSustain(int instrument, int tick);
float XmPanningEnvelopePlain(int instrument, int tick);
float XmPanningEnvelope(int instrument, int tick);
float XmPanningEnvelopeSustain(int instrument, int tick);

// Renders n frames (at most one chunk) of the current song; the output chunk.
std::int16_t* MixFrames(int frames);
void ResetChannels();
void BuildClipTable();
void FreeClipTable();
void SelectSong(int slot);
void SetRepeatSong(int flag);
void SetMusicFade(int mode);
void CopyBytes(void* destination, const void* source, std::uint32_t bytes);
void FillWords(void* destination, int value, std::uint32_t bytes);

// The buffers the mixer works in (channel buffers, output chunk, clip table) and the start of the current
// song, without threads or a device: what MusicStart prepares before its threads run.
bool PreparePlayer();
void ReleasePlayer();
// The song's start: position, speed and tempo (an XM song's own).
void StartCurrentSong();
