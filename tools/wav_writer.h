#pragma once
// Writes 16-bit PCM WAV files with the canonical 44-byte header, for the generators and the tests.

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

inline bool WriteWav16(const char* path, std::span<const std::int16_t> samples, std::uint16_t channels,
                       std::uint32_t rate) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * 2);
    std::uint8_t header[44];
    auto put16 = [&](int at, std::uint32_t v) {
        header[at] = v & 0xFF;
        header[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](int at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    const char* ids[4] = {"RIFF", "WAVE", "fmt ", "data"};
    const int idAt[4] = {0, 8, 12, 36};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) header[idAt[i] + k] = static_cast<std::uint8_t>(ids[i][k]);
    put32(4, 36 + dataBytes);
    put32(16, 16);
    put16(20, 1);
    put16(22, channels);
    put32(24, rate);
    put32(28, rate * blockAlign);
    put16(32, blockAlign);
    put16(34, 16);
    put32(40, dataBytes);
    std::vector<std::uint8_t> bytes(header, header + 44);
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint16_t>(s) & 0xFF);
        bytes.push_back(static_cast<std::uint16_t>(s) >> 8);
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
