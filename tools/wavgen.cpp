// wavgen OUTDIR: synthesises the game's two effects, son1.wav (the click) and son2.wav (the move), as
// 44,100 Hz mono 16-bit WAV files. The output is the same on every run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/wav_writer.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// A small fixed-seed generator, so that the noise is the same everywhere.
struct Noise {
    std::uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    }
};

std::vector<std::int16_t> Quantise(const std::vector<double>& wave, int fadeSamples) {
    std::vector<std::int16_t> out(wave.size());
    for (std::size_t i = 0; i < wave.size(); i++) {
        double v = wave[i];
        const std::size_t fromEnd = wave.size() - 1 - i;
        if (fromEnd < static_cast<std::size_t>(fadeSamples)) v *= static_cast<double>(fromEnd) / fadeSamples;
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
    }
    return out;
}

// 60 ms: a 2.5 kHz ping with a 4 ms decay over a 1 ms tick of noise.
std::vector<std::int16_t> Click() {
    const int count = 2646;
    Noise noise{0x0C11C4u};
    std::vector<double> wave(count);
    for (int i = 0; i < count; i++) {
        const double t = i / kRate;
        double v = 12000.0 * std::sin(2 * kPi * 2500.0 * t) * std::exp(-t / 0.004);
        if (i < 44) v += 3000.0 * std::sin(kPi * i / 44.0) * noise.Next();
        wave[i] = v;
    }
    return Quantise(wave, 88);
}

// 150 ms: a knock on the board, a sine falling from 180 to 90 Hz with a 30 ms decay and a short thud of
// smoothed noise at its onset.
std::vector<std::int16_t> Move() {
    const int count = 6615;
    Noise noise{0x0B0A4Du};
    std::vector<double> wave(count);
    double phase = 0.0;
    double smooth = 0.0;
    for (int i = 0; i < count; i++) {
        const double t = i / kRate;
        const double frequency = 90.0 + 90.0 * std::exp(-t / 0.04);
        const double attack = std::min(1.0, t / 0.002);
        double v = 22000.0 * attack * std::sin(phase) * std::exp(-t / 0.030);
        phase += 2 * kPi * frequency / kRate;
        smooth += (noise.Next() - smooth) * 0.2;
        if (i < 220) v += 6000.0 * smooth * std::sin(kPi * i / 220.0);
        wave[i] = v;
    }
    return Quantise(wave, 220);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wavgen OUTDIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!WriteWav16((folder + "/son1.wav").c_str(), Click(), 1, 44100) ||
        !WriteWav16((folder + "/son2.wav").c_str(), Move(), 1, 44100)) {
        std::fprintf(stderr, "wavgen: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
