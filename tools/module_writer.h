#pragma once
// Writes MOD (4, 6 or 8 channels, "M.K." style signatures) and XM (version 0x0104) files from a song
// described in memory. Shared by the music generator and the audio tests, which build one small module
// per feature.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct WriterCell {
    int note = -1;  // MOD: period-table note 0..107; XM: note byte 1..96 (97 key off)
    int instrument = 0;
    int volume = 0;  // XM volume column
    int effect = 0;
    int param = 0;
};

struct WriterPattern {
    int rows = 64;
    std::vector<std::vector<WriterCell>> cells;  // [row][channel]
};

struct WriterSample {
    std::string name;
    std::vector<std::int16_t> data;  // MOD and 8-bit XM: -128..127; 16-bit XM: -32768..32767
    bool sixteenBit = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    int loopType = 0;  // XM: 0 none, 1 forward, 2 ping-pong (MOD loops when loopLength > 2)
    int volume = 64;
    int finetune = 0;  // MOD: -8..7; XM: -128..127
    int relativeNote = 0;
    int panning = 128;
};

struct WriterEnvelope {
    std::vector<std::array<int, 2>> points;  // {x, y}
    int type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
    int sustain = 0, loopStart = 0, loopEnd = 0;
};

struct WriterInstrument {
    std::string name;
    std::vector<WriterSample> samples;
    std::array<std::uint8_t, 96> map = {};
    WriterEnvelope volume, panning;
    int fadeout = 0;
};

struct WriterSong {
    std::string name;
    int channels = 4;
    std::vector<int> orders;
    std::vector<WriterPattern> patterns;
    std::vector<WriterSample> samples;          // MOD: samples 1..31
    std::vector<WriterInstrument> instruments;  // XM: instruments 1..n
    int speed = 6;
    int bpm = 125;
    int flags = 0;  // XM: bit 0 linear frequencies
    int restart = 0;
};

WriterPattern EmptyPattern(int rows, int channels);
std::vector<std::uint8_t> WriteMod(const WriterSong& song);
std::vector<std::uint8_t> WriteXm(const WriterSong& song);
bool SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The MOD period that the game reads back as this note.
int ModPeriodOfNote(int note);
