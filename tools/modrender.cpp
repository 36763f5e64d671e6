// modrender [--seconds S | --ticks N | --until-end] [--song SLOT] [--fade MODE] [--mono] FILE OUT.wav:
// the game's tick engines and mixer, without threads or a device, into a 44.1 kHz 16-bit WAV.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "audio/module.h"
#include "audio/module_player.h"
#include "tools/wav_writer.h"

namespace {

struct ChunkLevels {
    int peak = 0;
    long clipped = 0;  // samples at the clip level
};

// Written without branches, so that the vectorizer takes the whole chunk a register at a time.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif
ChunkLevels Levels(const std::int16_t* samples, int count) {
    int high = 0, low = 0, clipped = 0;
    for (int i = 0; i < count; i++) {
        const int s = samples[i];
        high = std::max(high, s);
        low = std::min(low, s);
        clipped += (s == 32767) | (s == -32767);
    }
    return {std::max(high, -low), clipped};
}

// The longest render whose stereo data still fits the 4 GB a WAV header can give its size, near enough.
constexpr double kMaxSeconds = 24000.0;
constexpr long kMaxTicks = 10000000;
constexpr int kFadeModes = 4;

// A number option's value, the whole word and within [low, high]: "x" or "3s" is no 0 or 3.
bool ParseNumber(const char* text, double low, double high, double* value) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
    *value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10.0;
    long ticks = -1;
    bool untilEnd = false, mono = false;
    int slot = 0, fade = -1;
    std::vector<const char*> files;
    bool argumentsRead = true;
    for (int i = 1; i < argc && argumentsRead; i++) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        double number = 0;
        if (a == "--seconds" && more) {
            argumentsRead = ParseNumber(argv[++i], 0, kMaxSeconds, &seconds);
        } else if (a == "--ticks" && more) {
            argumentsRead = ParseNumber(argv[++i], 0, kMaxTicks, &number) && number == static_cast<long>(number);
            ticks = static_cast<long>(number);
        } else if (a == "--until-end") {
            untilEnd = true;
        } else if (a == "--song" && more) {
            argumentsRead = ParseNumber(argv[++i], -1e9, 1e9, &number) && number == static_cast<int>(number);
            slot = static_cast<int>(number);
        } else if (a == "--fade" && more) {
            argumentsRead = ParseNumber(argv[++i], 1, kFadeModes, &number) && number == static_cast<int>(number);
            fade = static_cast<int>(number);
        } else if (a == "--mono") {
            mono = true;
        } else if (a[0] == '-') {
            argumentsRead = false;  // never a module read or a WAV written under an option's name
        } else {
            files.push_back(argv[i]);
        }
    }
    if (!argumentsRead || files.size() != 2) {
        std::fprintf(stderr, "usage: modrender [--seconds S | --ticks N | --until-end] [--song SLOT] [--fade MODE] [--mono] FILE OUT.wav\n");
        return 2;
    }
    if (slot < 0 || slot >= kMaxSongs) {
        std::fprintf(stderr, "modrender: --song takes a slot from 0 to %d\n", kMaxSongs - 1);
        return 2;
    }
    MusicInit();
    for (int i = 0; i <= slot; i++) {
        if (LoadModule(files[0]) < 0) {
            std::fprintf(stderr, "modrender: %s: not a module the game can load\n", files[0]);
            return 1;
        }
    }
    SetRepeatSong(1);
    g_songSlots.currentIndex = slot;
    g_songSlots.current = g_songSlots.songs[slot];
    if (!PreparePlayer()) {
        std::fprintf(stderr, "modrender: out of memory\n");
        return 1;
    }
    if (fade >= 0) SetMusicFade(fade);

    // Each chunk goes to the file as it is mixed. Ticks are counted by the song's own rows; the mixer
    // renders whole chunks.
    const std::uint16_t channels = mono ? 1 : 2;
    WavStream wav(files[1], channels, 44100);
    std::vector<std::int16_t> monoChunk(kChunkFrames);
    long frames = 0, tickCount = 0, endedAt = -1;
    const long frameLimit = untilEnd ? 44100L * 600 : static_cast<long>(seconds * 44100);
    int peak = 0;
    long clipped = 0;
    while (true) {
        if (ticks >= 0 ? tickCount >= ticks : frames >= frameLimit) break;
        if (untilEnd && endedAt >= 0) break;
        const int before = g_modulePlayer.bufferedFrames;
        const std::int32_t orderBefore = g_modulePlayer.orderIndex;
        const std::int32_t endsBefore = g_modulePlayer.songEnds;
        const std::int16_t* chunk = MixFrames(kChunkFrames);
        const int rendered = g_modulePlayer.bufferedFrames + kChunkFrames - before;
        tickCount += rendered / std::max(1, g_modulePlayer.framesPerTick);
        // The song's end, or a jump back to an earlier order, which is how many songs loop.
        const bool ended = g_modulePlayer.songEnds != endsBefore ||
                           (g_modulePlayer.orderIndex < orderBefore && orderBefore > 0);
        if (endedAt < 0 && ended) endedAt = tickCount;
        const ChunkLevels levels = Levels(chunk, kChunkFrames * 2);
        peak = std::max(peak, levels.peak);
        clipped += levels.clipped;
        if (mono) {
            for (int f = 0; f < kChunkFrames; f++)
                monoChunk[f] = static_cast<std::int16_t>(std::clamp(chunk[2 * f] + chunk[2 * f + 1], -32768, 32767));
            wav.Write(monoChunk);
        } else {
            wav.Write(std::span<const std::int16_t>(chunk, kChunkFrames * 2));
        }
        frames += kChunkFrames;
    }
    if (!wav.Finish()) {
        std::fprintf(stderr, "modrender: cannot write %s\n", files[1]);
        return 1;
    }
    std::printf("frames %ld ticks %ld ended-at-tick %ld peak %d clipped %ld\n", frames, tickCount, endedAt, peak,
                clipped);
    ReleasePlayer();
    return 0;
}
