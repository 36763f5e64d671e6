// musicplay [--seconds S] [--null] [--capture OUT.wav] FILE: the game's music path (sound device, player
// threads, stream buffer) for S seconds, on SDL's audio device unless --null.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/module.h"
#include "audio/module_player.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "platform/dsound/dsound_test.h"
#include "tools/wav_writer.h"

namespace {

// Shared between the capture callback and main, guarded by mutex: total counts frames seen,
// firstSound is the frame of the first nonzero value (SIZE_MAX until one appears), and frames
// holds interleaved samples only when keep is set.
struct Tap {
    std::mutex mutex;
    std::vector<std::int16_t> frames;
    bool keep = false;
    std::size_t total = 0;
    std::size_t firstSound = SIZE_MAX;
};

void Collect(const std::int16_t* frames, std::size_t count, void* context) {
    auto& tap = *static_cast<Tap*>(context);
    std::lock_guard lock(tap.mutex);
    // Frames are interleaved stereo, so count frames hold count * 2 values; a nonzero value at i =
    // 7 with total 1024 marks frame 1027. Scanning stops once firstSound is set.
    for (std::size_t i = 0; i < count * 2 && tap.firstSound == SIZE_MAX; i++) {
        if (frames[i] != 0) tap.firstSound = tap.total + i / 2;
    }
    tap.total += count;
    if (tap.keep) tap.frames.insert(tap.frames.end(), frames, frames + count * 2);
}

// Caps --seconds at one day.
constexpr double kMaxSeconds = 86400.0;

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5.0;
    bool null = false;
    const char* capture = nullptr;
    const char* file = nullptr;
    bool usable = true;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        char* end = nullptr;
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::strtod(argv[++i], &end);
            // The value must parse completely and lie in 0..kMaxSeconds; a NaN fails both
            // comparisons and is refused too.
            if (end == argv[i] || *end != '\0' || !(seconds >= 0 && seconds <= kMaxSeconds)) usable = false;
        } else if (a == "--null") {
            null = true;
        } else if (a == "--capture" && i + 1 < argc && argv[i + 1][0] != '-') {
            capture = argv[++i];
        } else if (a[0] == '-' || file) {
            usable = false;
        } else {
            file = argv[i];
        }
    }
    if (!usable || !file) {
        std::fprintf(stderr, "usage: musicplay [--seconds S] [--null] [--capture OUT.wav] FILE\n");
        return 2;
    }
    DSoundProfile profile;
    profile.output = null ? DSoundOutput::Null : DSoundOutput::Automatic;
    // The profile has to be set before SoundInit so that the null or automatic output is the one
    // it opens.
    DSoundSetProfile(profile);
    if (SoundInit(nullptr) != 1) {
        std::fprintf(stderr, "musicplay: no sound device\n");
        return 1;
    }
    Tap tap;
    tap.keep = capture != nullptr;
    // Installed before the music starts so that the first audio frame is counted.
    DSoundSetCapture(Collect, &tap);
    MusicInit();
    if (LoadModule(file) < 0) {
        std::fprintf(stderr, "musicplay: %s: not a module the game can load\n", file);
        return 1;
    }
    SetRepeatSong(1);
    SetMusicFade(4);
    MusicStart();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto stopStart = std::chrono::steady_clock::now();
    MusicStop();
    // Measures only how long MusicStop takes to return.
    const double stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopStart).count();
    // The callback is removed before shutdown so it no longer writes into tap once the device goes
    // away.
    DSoundSetCapture(nullptr, nullptr);
    SoundShutdown();
    std::lock_guard lock(tap.mutex);
    // Frames at 44100 per second: a first sound at frame 4410 reports 100 ms.
    const double firstMs = tap.firstSound == SIZE_MAX ? -1.0 : tap.firstSound * 1000.0 / 44100.0;
    std::printf("output %s first-audio-ms %.0f frames %zu stop-ms %.0f\n", null ? "null" : "sdl", firstMs, tap.total, stopMs);
    // The capture is written before the pass checks, so a file exists even when the run then
    // fails.
    if (capture && !WriteWav16(capture, tap.frames, 2, 44100)) {
        std::fprintf(stderr, "musicplay: cannot write %s\n", capture);
        return 1;
    }
    if (stopMs > 2500.0 || tap.firstSound == SIZE_MAX) {
        std::fprintf(stderr, "musicplay: %s\n", tap.firstSound == SIZE_MAX ? "no music came out" : "stop hung");
        return 1;
    }
    return 0;
}
