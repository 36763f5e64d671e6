#pragma once
// Tracker modules (MOD and XM) as the music player holds them, the period tables, and the song slots.

#include <array>
#include <cstdint>
#include <vector>

constexpr int kMaxModuleChannels = 32;
constexpr int kMaxSongs = 32;
constexpr int kModSamples = 31;
constexpr int kMaxXmInstruments = 128;
constexpr int kMaxXmSamplesPerInstrument = 16;
constexpr int kEnvelopePoints = 12;
constexpr int kNotesPerRow = 120;
constexpr int kModNotes = 108;
// Sample data carries this many zero samples after its end, so that interpolation and the mirrored read
// of a ping-pong loop stay inside it.
constexpr int kSamplePadding = 10;

struct PatternCell {
    std::int16_t note = -1;  // MOD: period-table index; XM: the file's note byte (97 key off); -1 none
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;  // XM volume column
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    std::uint16_t period = 0;  // MOD: the raw period of the file
};

struct ModulePattern {
    std::array<std::vector<PatternCell>, kMaxModuleChannels> tracks;  // empty beyond the channel count
    std::uint32_t rowCount = 64;
};

struct ModSample {
    char name[22] = {};
    std::uint32_t length = 0;
    std::int32_t finetune = 0;  // -8..7
    std::int32_t volume = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::vector<std::int16_t> data;  // length + padding; empty when the length is 0
};

struct EnvelopePoint {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

struct XmSample {
    char name[22] = {};
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::int32_t finetune = 0;  // 1/128 semitone
    std::int32_t volume = 0;
    std::int32_t relativeNote = 0;
    std::uint32_t loopType = 0;  // 0 none, 1 forward, 2 ping-pong
    std::uint32_t panning = 128;
    bool sixteenBit = false;
    std::vector<std::int16_t> data;
};

struct XmInstrument {
    char name[22] = {};
    std::uint32_t sampleCount = 0;
    std::array<std::uint32_t, kNotesPerRow> noteToSample = {};
    std::array<EnvelopePoint, kEnvelopePoints> volumeEnvelope = {};
    std::array<EnvelopePoint, kEnvelopePoints> panningEnvelope = {};
    std::uint32_t volumePoints = 0, panningPoints = 0;
    std::uint32_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
    std::uint32_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0;
    std::uint32_t volumeType = 0, panningType = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
    std::uint32_t vibratoType = 0, vibratoDepth = 0, vibratoSweep = 0, vibratoRate = 0;
    std::uint32_t fadeout = 0;
    std::vector<XmSample> samples;
};

constexpr std::uint32_t kModuleMod = 0;
constexpr std::uint32_t kModuleXm = 1;

struct ModuleSong {
    std::uint32_t kind = kModuleMod;
    std::uint32_t channelCount = 4;
    std::array<std::uint32_t, 256> orders = {};
    std::uint32_t patternCount = 0;
    std::vector<ModulePattern> patterns;
    std::uint32_t songLength = 0;
    char name[20] = {};
    std::array<XmInstrument, kMaxXmInstruments + 1> instruments;  // 1..count
    std::uint32_t instrumentCount = 0;
    std::uint32_t linearFrequency = 0;
    std::array<ModSample, kModSamples + 1> samples;  // 1..31
    std::uint32_t restart = 0;
    std::uint32_t bpm = 125;
    std::uint32_t ticksPerRow = 6;
};

// The song slots; the player's own state lives in module_player.h.
struct SongSlots {
    std::array<ModuleSong*, kMaxSongs> songs = {};
    std::int32_t count = 0;
    std::int32_t currentIndex = 0;
    ModuleSong* current = nullptr;
    std::int32_t loaded = 0;
    std::int32_t ended = 0;
};
extern SongSlots g_songSlots;

// Periods by finetune row (0..15, finetune 8r - 64) and note; each row has room for 120 notes.
extern std::uint32_t g_periodTable[16][kNotesPerRow];

void MusicInit();
// The slot of the new song, or -1 (with a trace) when the file is refused or every slot is taken.
int LoadModule(const char* path);
int LoadModFile(const char* path);
int LoadXmFile(const char* path);
bool IsXmFile(const char* path);
// Fill a song from a file; false, with the reason, when the file is refused.
bool ReadModFile(const char* path, ModuleSong* song, const char** reason);
bool ReadXmFile(const char* path, ModuleSong* song, const char** reason);
// The same readers on bytes in memory.
bool ReadModBytes(const std::vector<std::uint8_t>& bytes, ModuleSong* song, const char** reason);
bool ReadXmBytes(const std::vector<std::uint8_t>& bytes, ModuleSong* song, const char** reason);
void FreeModule(ModuleSong* song);
void BuildPeriodTables();
int FinetunedPeriod(int note, int finetune);
float PeriodToFrequency(float period);
