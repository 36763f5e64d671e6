// wavinfo FILE...: what the game makes of each WAV file, one line a file.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio/sound.h"

// Runs each named WAV file through ReadWavFile, which fills a 16-bit sample buffer and its byte
// size, then prints the header fields with the sample peak and RMS. The caller frees the buffer
// after each file. The exit status is 2 with no arguments, 1 if any file failed, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wavinfo FILE...\n");
        return 2;
    }
    int status = 0;
    for (int a = 1; a < argc; a++) {
        std::int16_t* samples = nullptr;
        std::uint32_t bytes = 0;
        const WavSamples wav = ReadWavFile(argv[a], &samples, &bytes);
        // The loop still reports the remaining files, and the status stays 1 even if they succeed.
        if (!wav.ok) {
            std::fprintf(stderr, "wavinfo: %s: %s\n", argv[a], wav.reason);
            status = 1;
            continue;
        }
        // Each sample is two bytes, so an odd trailing byte is dropped.
        const std::uint32_t count = bytes / 2;
        int peak = 0;
        double energy = 0.0;
        for (std::uint32_t i = 0; i < count; i++) {
            // The cast to int comes before abs, so -32768 gives 32768.
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
            energy += static_cast<double>(samples[i]) * samples[i];
        }
        // Duration assumes 44100 samples per second, whatever the file's rate, so 4410 samples
        // print as 100.0 ms.
        std::printf("%s: block-align %u -> %s, channels %u, rate %u, data %u -> effect %u bytes (%u samples, "
                    "%.1f ms), peak %d, rms %.0f\n",
                    argv[a], wav.blockAlign, wav.blockAlign < 2 ? "8-bit" : "16-bit", wav.channels,
                    wav.sampleRate, wav.dataBytes, bytes, count, count * 1000.0 / 44100.0, peak,
                    count ? std::sqrt(energy / count) : 0.0);
        std::free(samples);
    }
    return status;
}
