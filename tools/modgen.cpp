// modgen OUTDIR: writes the game's music, our own piece in A minor, as an 8-channel XM (music1.xm, also
// shipped as the game's music1.zik) and as a 4-channel MOD of the same score (music1.mod).
// The output is the same on every run.

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/module_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each call advances a 32-bit linear congruential state, keeps its top 24 bits and maps them to
// [-1, 1). A fixed seed therefore gives the same samples on every run.
struct Noise {
    std::uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    }
};

// Note names to semitones from C-0; "." is no note.
int NoteNumber(const std::string& token) {
    // The last character is the octave digit and the rest is the name. "G#4" gives 4*12+8 = 56,
    // and an unknown name gives -1.
    static const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const std::string name = token.substr(0, token.size() - 1);
    for (int i = 0; i < 12; i++) {
        if (name == names[i]) return (token.back() - '0') * 12 + i;
    }
    return -1;
}

// Tokens are split at whitespace, with "." as a rest (-1). The result is padded with rests or cut
// to exactly 64 rows, so an empty text is 64 rests.
std::vector<int> Line(const std::string& text) {
    std::vector<int> notes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) notes.push_back(token == "." ? -1 : NoteNumber(token));
    notes.resize(64, -1);
    return notes;
}

// The score: a melody and a counter-line per pattern, over four chords of 16 rows each.
struct Section {
    std::string melody;
    std::string counter;
    std::vector<std::string> chords;  // root note of each bar, for bass and pad
    bool drums;
    bool lead;
    int bpm;  // 0 keeps the tempo
};

const std::vector<Section>& Score() {
    static const std::vector<Section> sections = {
        // 0: intro, pad and bass
        {"", "", {"A2", "F2", "C3", "G2"}, false, false, 125},
        // 1: theme
        {"A4 . . . C5 . E5 . D5 . C5 . B4 . . . "
         "A4 . . . F4 . A4 . C5 . . . A4 . . . "
         "G4 . . . E4 . G4 . C5 . D5 . E5 . . . "
         "D5 . . . B4 . G4 . B4 . . . . . . . ",
         "E4 . . . . . . . . . . . . . . . C4 . . . . . . . . . . . . . . . "
         "E4 . . . . . . . . . . . . . . . D4 . . . . . . . . . . . . . . . ",
         {"A2", "F2", "C3", "G2"}, true, true, 0},
        // 2: theme answered
        {"E5 . D5 . C5 . . . B4 . C5 . A4 . . . "
         "A4 . C5 . F5 . . . E5 . C5 . A4 . . . "
         "G4 . . . C5 . E5 . G5 . . . E5 . D5 . "
         "D5 . E5 . D5 . B4 . G4 . . . . . . . ",
         "C4 . . . . . . . A3 . . . . . . . C4 . . . . . . . F3 . . . . . . . "
         "E4 . . . . . . . G3 . . . . . . . B3 . . . . . . . D4 . . . . . . . ",
         {"A2", "F2", "C3", "G2"}, true, true, 0},
        // 3: bridge, a little faster
        {"D5 . . . F5 . . . A5 . . . F5 . . . "
         "E5 . . . C5 . . . A4 . . . C5 . . . "
         "B4 . . . G#4 . . . E4 . . . G#4 . . . "
         "B4 . . . . . . . E5 . . . . . . . ",
         "F4 . . . . . . . . . . . . . . . E4 . . . . . . . . . . . . . . . "
         "D4 . . . . . . . . . . . . . . . G#3 . . . . . . . . . . . . . . . ",
         {"D3", "A2", "E2", "E2"}, true, true, 126},
        // 4: breakdown, drums and bass
        {"", "", {"A2", "A2", "F2", "G2"}, true, false, 125},
        // 5: outro
        {"A4 . . . . . . . . . . . . . . . "
         "F4 . . . . . . . . . . . . . . . "
         "E4 . . . . . . . G4 . . . . . . . "
         "A4 . . . . . . . . . . . . . . . ",
         "", {"A2", "F2", "C3", "A2"}, false, true, 0},
    };
    return sections;
}

// Section i becomes pattern i, so this plays intro, theme, answer, theme, bridge, breakdown,
// answer, theme, outro.
const std::vector<int> kOrders = {0, 1, 2, 1, 3, 4, 2, 1, 5};

// These numbers are the 1-based positions in song.instruments, which is built in the same order.
enum Instrument { kLead = 1, kBass, kPad, kKick, kSnare, kHat };

// For cycle 32 and amplitude 24 this gives 16 samples at +24, then 16 at -24.
std::vector<std::int16_t> Square(int cycle, int amplitude) {
    std::vector<std::int16_t> data(cycle);
    for (int i = 0; i < cycle; i++) data[i] = static_cast<std::int16_t>(i < cycle / 2 ? amplitude : -amplitude);
    return data;
}

// Rises from -amplitude to +amplitude over the first half-cycle and falls back over the second.
// With cycle 64, i=16 gives 0 and i=32 gives +amplitude.
std::vector<std::int16_t> Triangle(int cycle, int amplitude) {
    std::vector<std::int16_t> data(cycle);
    for (int i = 0; i < cycle; i++) {
        const double t = static_cast<double>(i) / cycle;
        data[i] = static_cast<std::int16_t>(std::lround(amplitude * (t < 0.5 ? 4 * t - 1 : 3 - 4 * t)));
    }
    return data;
}

std::vector<std::int16_t> Pad(int length, double amplitude) {
    std::vector<std::int16_t> data(length);
    for (int i = 0; i < length; i++) {
        const double t = 2 * kPi * i / 64.0;
        const double swell = 0.75 + 0.25 * std::sin(2 * kPi * i / length);
        data[i] = static_cast<std::int16_t>(std::lround(amplitude * swell * (0.7 * std::sin(t) + 0.3 * std::sin(2.01 * t))));
    }
    return data;
}

// Phase advances at 8363 samples a second. The pitch falls from 155 Hz toward 45 Hz with a 0.04 s
// time constant and the level decays over 0.18 s. The last 200 samples ramp linearly to zero so
// the sample ends on silence.
std::vector<std::int16_t> Kick(int length, double amplitude) {
    std::vector<std::int16_t> data(length);
    double phase = 0;
    for (int i = 0; i < length; i++) {
        const double t = i / 8363.0;
        phase += 2 * kPi * (45.0 + 110.0 * std::exp(-t / 0.04)) / 8363.0;
        const double fade = i > length - 200 ? (length - i) / 200.0 : 1.0;
        data[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase) * std::exp(-t / 0.18) * fade));
    }
    return data;
}

// bright takes half the difference of successive noise values, which keeps the high frequencies.
// decay is in samples, so with 700 the level falls to 1/e after 700 samples.
std::vector<std::int16_t> NoiseBurst(int length, double amplitude, double decay, bool bright, std::uint32_t seed) {
    Noise noise{seed};
    std::vector<std::int16_t> data(length);
    double previous = 0;
    for (int i = 0; i < length; i++) {
        const double n = noise.Next();
        const double v = bright ? (n - previous) * 0.5 : n;
        previous = n;
        data[i] = static_cast<std::int16_t>(std::lround(amplitude * v * std::exp(-i / decay)));
    }
    return data;
}

WriterSample Sample(const std::string& name, std::vector<std::int16_t> data, int loopType, int volume) {
    WriterSample sample;
    sample.name = name;
    sample.data = std::move(data);
    sample.loopType = loopType;
    // A looped sample loops over all of its data, and an unlooped one gets length 0.
    sample.loopLength = loopType ? static_cast<std::uint32_t>(sample.data.size()) : 0;
    sample.volume = volume;
    return sample;
}

WriterInstrument XmInstrumentOf(WriterSample sample) {
    WriterInstrument instrument;
    instrument.name = sample.name;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}

WriterSong XmSong() {
    WriterSong song;
    song.name = "Orbit";
    song.channels = 8;
    song.speed = 6;
    song.bpm = 125;
    song.orders = kOrders;

    WriterInstrument lead = XmInstrumentOf(Sample("lead", Square(32, 24), 1, 48));
    lead.volume = {{{0, 0}, {2, 64}, {8, 44}, {40, 30}}, 1 | 2, 2, 0, 0};
    WriterInstrument bass = XmInstrumentOf(Sample("bass", Triangle(64, 44), 1, 56));
    bass.volume = {{{0, 64}, {12, 44}, {40, 24}, {70, 0}}, 1, 0, 0, 0};
    WriterSample padSample = Sample("pad", Pad(2048, 4000), 2, 40);
    padSample.sixteenBit = true;
    WriterInstrument pad = XmInstrumentOf(padSample);
    pad.volume = {{{0, 8}, {16, 48}, {40, 28}, {64, 48}}, 1 | 4, 0, 1, 3};
    pad.panning = {{{0, 16}, {48, 48}, {96, 16}}, 1 | 4, 0, 0, 2};
    WriterSample kickSample = Sample("kick", Kick(4000, 11000), 0, 60);
    kickSample.sixteenBit = true;
    // The order here must match the Instrument enum, since cells refer to instruments by those
    // numbers.
    song.instruments = {lead, bass, pad, XmInstrumentOf(kickSample),
                        XmInstrumentOf(Sample("snare", NoiseBurst(3000, 44, 700, false, 0x5A4E), 0, 44)),
                        XmInstrumentOf(Sample("hat", NoiseBurst(1200, 50, 180, true, 0x4A7), 0, 30))};

    // One pattern per section, in Score order, so pattern indices equal the section indices used
    // in kOrders.
    for (const Section& section : Score()) {
        WriterPattern pattern = EmptyPattern(64, song.channels);
        const std::vector<int> melody = Line(section.melody);
        const std::vector<int> counter = Line(section.counter);
        for (int row = 0; row < 64; row++) {
            auto& cells = pattern.cells[row];
            // Cells store the note plus one, so A4 (57) is written as 58. A volume column value of
            // 0x10+v sets volume v, here 28.
            if (section.lead && melody[row] >= 0) cells[0] = {melody[row] + 1, kLead, 0, 0, 0};
            if (counter[row] >= 0) cells[1] = {counter[row] + 1, kLead, 0x10 + 28, 0, 0};
            // Row 37 is bar 2, beat 5, and the bar chooses which chord root applies.
            const int bar = row / 16, beat = row % 16;
            const int root = NoteNumber(section.chords[bar]);
            // Bass strikes on beats 0, 4, 6, 8, 12 and 14 of each 16-row bar.
            if (beat % 4 == 0 || beat == 6 || beat == 14) cells[2] = {root + 1, kBass, 0, 0, 0};
            if (beat == 0) {
                // At each bar start the pad sounds the root an octave up (+12) and a fifth above
                // that (+19).
                cells[3] = {root + 12 + 1, kPad, 0x10 + 36, 0, 0};
                cells[4] = {root + 19 + 1, kPad, 0x10 + 30, 0, 0};
            }
            if (section.drums) {
                if (beat == 0 || beat == 8 || (bar == 3 && beat == 10)) cells[5] = {49, kKick, 0, 0, 0};
                if (beat == 4 || beat == 12) cells[6] = {49, kSnare, 0, 0, 0};
                if (beat % 2 == 0) cells[7] = {61, kHat, 0x10 + (beat % 4 == 0 ? 40 : 24), 0, 0};
            }
        }
        // Set after the row loop so the cell written on channel 1 keeps its note. Effect F with a
        // value of 32 or more sets the tempo, and every bpm here is 125 or 126.
        if (section.bpm) pattern.cells[0][1].effect = 0xF, pattern.cells[0][1].param = section.bpm;
        // Identifies the outro by address, since Score() returns the same static vector every
        // time.
        if (&section == &Score().back()) {
            // The outro's pad fades out through the volume column.
            for (int row = 48; row < 64; row += 4) {
                // Rows 48, 52, 56 and 60 get volumes 32, 28, 24 and 20. Row 48 replaces the lower
                // pad note that beat 0 had just placed there.
                pattern.cells[row][3] = {-1, 0, 0x10 + 36 - (row - 44), 0, 0};
            }
        }
        song.patterns.push_back(pattern);
    }
    return song;
}

// The same score on four channels: lead, bass, drums and the counter-line, in 8-bit samples.
WriterSong ModSong() {
    WriterSong song;
    song.name = "Orbit";
    song.channels = 4;
    song.orders = kOrders;
    // Sample already sets loopLength for looped samples; this also pins loopStart to 0.
    auto looped = [](WriterSample sample) {
        sample.loopStart = 0;
        sample.loopLength = static_cast<std::uint32_t>(sample.data.size());
        return sample;
    };
    // Divides by 256 to bring 16-bit values into 8-bit range, so the kick's 22000 peak becomes
    // about 85.
    auto eightBit = [](std::vector<std::int16_t> data) {
        for (std::int16_t& v : data) v = static_cast<std::int16_t>(v / 256);
        return data;
    };
    // Cells use these 1-based positions directly: 1 lead, 2 bass, 3 kick, 4 snare, 5 counter.
    song.samples = {looped(Sample("lead", Square(32, 56), 1, 40)), looped(Sample("bass", Triangle(64, 90), 1, 56)),
                    Sample("kick", eightBit(Kick(4000, 22000)), 0, 60),
                    Sample("snare", NoiseBurst(3000, 90, 700, false, 0x5A4E), 0, 44),
                    looped(Sample("counter", Triangle(32, 70), 1, 30))};
    for (const Section& section : Score()) {
        WriterPattern pattern = EmptyPattern(64, song.channels);
        const std::vector<int> melody = Line(section.melody);
        const std::vector<int> counter = Line(section.counter);
        for (int row = 0; row < 64; row++) {
            auto& cells = pattern.cells[row];
            // MOD notes count from C-1 of the period table: the XM note n - 12 sounds the same octave.
            if (section.lead && melody[row] >= 0) cells[0] = {melody[row] - 12, 1, 0, 0, 0};
            const int bar = row / 16, beat = row % 16;
            const int root = NoteNumber(section.chords[bar]);
            if (beat % 4 == 0 || beat == 6 || beat == 14) cells[1] = {root - 12, 2, 0, 0, 0};
            // Kick and snare share channel 2 and fall on different beats, so neither overwrites
            // the other.
            if (section.drums && (beat == 0 || beat == 8)) cells[2] = {37, 3, 0, 0, 0};
            if (section.drums && (beat == 4 || beat == 12)) cells[2] = {37, 4, 0, 0, 0};
            // Without a counter note, a section with no drums plays the root an octave up at each
            // bar start. In the intro, A2 (33) becomes 45 and is written as 33.
            const int line = counter[row] >= 0 ? counter[row] : (beat == 0 && !section.drums ? root + 12 : -1);
            if (line >= 0) cells[3] = {line - 12, 5, 0, 0, 0};
        }
        // The tempo goes on channel 3 after that channel's notes are placed, so they are kept.
        if (section.bpm) pattern.cells[0][3].effect = 0xF, pattern.cells[0][3].param = section.bpm;
        song.patterns.push_back(pattern);
    }
    return song;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: modgen OUTDIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<std::uint8_t> xm = WriteXm(XmSong());
    // The MOD is written only if the XM save succeeds, and either failure gives one message.
    if (!SaveBytes(folder + "/music1.xm", xm) || !SaveBytes(folder + "/music1.mod", WriteMod(ModSong()))) {
        std::fprintf(stderr, "modgen: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
