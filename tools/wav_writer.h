/*
 * Writes the header with zero sizes as soon as the file opens, appends samples with Write, and has
 * Finish seek back to rewrite the header with the final byte count before closing. ok_ becomes
 * false at the first failure, and after that Write does nothing and Finish returns false. The
 * class owns its FILE*, so copying is deleted. WriteWav16 runs the open, write and finish steps
 * for one whole buffer.
 */
#pragma once
// Writes 16-bit PCM WAV files with the canonical 44-byte header, for the generators and the tests: whole,
// or streamed as the samples are made, the header's sizes filled in at the end.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>

class WavStream {
public:
    WavStream(const char* path, std::uint16_t channels, std::uint32_t rate)
        : file_(std::fopen(path, "wb")), channels_(channels), rate_(rate) {
        // ok_ is false when either the open or the first header write fails.
        ok_ = file_ && WriteHeader();
    }
    ~WavStream() {
        // This closes the file only when Finish was never called; the header then keeps its zero
        // sizes.
        if (file_) std::fclose(file_);
    }
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;

    // Samples little-endian, channels interleaved.
    void Write(std::span<const std::int16_t> samples) {
        // On little-endian hosts the int16 bytes are already in file order and are written
        // directly.
        if constexpr (std::endian::native == std::endian::little) {
            if (!ok_) return;
            ok_ = std::fwrite(samples.data(), 2, samples.size(), file_) == samples.size();
            dataBytes_ += 2 * samples.size();
            return;
        }
        // Other hosts pack up to 2048 samples at a time, low byte first.
        std::uint8_t bytes[4096];
        while (ok_ && !samples.empty()) {
            const std::size_t n = std::min<std::size_t>(samples.size(), sizeof bytes / 2);
            for (std::size_t i = 0; i < n; i++) {
                bytes[2 * i] = static_cast<std::uint16_t>(samples[i]) & 0xFF;
                bytes[2 * i + 1] = static_cast<std::uint16_t>(samples[i]) >> 8;
            }
            ok_ = std::fwrite(bytes, 1, 2 * n, file_) == 2 * n;
            dataBytes_ += 2 * n;
            samples = samples.subspan(n);
        }
    }
    // The header's sizes and the file's end; false when any write failed or the data passed 4 GB.
    bool Finish() {
        if (!file_) return false;
        // 36 is subtracted because the RIFF size field must hold 36 plus the data size within 32
        // bits.
        ok_ = ok_ && dataBytes_ <= 0xFFFFFFFFu - 36 && std::fseek(file_, 0, SEEK_SET) == 0 && WriteHeader();
        const bool closed = std::fclose(file_) == 0;
        // Clearing file_ keeps the destructor from closing the file a second time.
        file_ = nullptr;
        return ok_ && closed;
    }

private:
    bool WriteHeader() {
        const auto data = static_cast<std::uint32_t>(dataBytes_);
        const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels_ * 2);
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
        // The RIFF size counts everything after its first 8 bytes: 36 header bytes plus the data.
        put32(4, 36 + data);
        put32(16, 16);
        put16(20, 1);
        put16(22, channels_);
        put32(24, rate_);
        // The byte rate is rate times blockAlign; for example, 44100 Hz mono gives 88200.
        put32(28, rate_ * blockAlign);
        put16(32, blockAlign);
        put16(34, 16);
        put32(40, data);
        return std::fwrite(header, 1, sizeof header, file_) == sizeof header;
    }

    std::FILE* file_;
    std::uint16_t channels_;
    std::uint32_t rate_;
    std::uint64_t dataBytes_ = 0;
    bool ok_ = false;
};

inline bool WriteWav16(const char* path, std::span<const std::int16_t> samples, std::uint16_t channels,
                       std::uint32_t rate) {
    WavStream wav(path, channels, rate);
    wav.Write(samples);
    return wav.Finish();
}
