// modinfo FILE [--pattern N]: a module as the game loads it, and one pattern row by row.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/module.h"

namespace {

// Builds a three-character note name from the cell. A negative note prints "---". For XM, note 97
// prints "off" and notes count from 1, so XM note 49 gives n 48, names[0] and octave 4, which is
// "C-4". A MOD note of 48 prints the same text.
std::string NoteName(const PatternCell& cell, bool xm) {
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (cell.note < 0) return "---";
    if (xm && cell.note == 97) return "off";
    const int n = xm ? cell.note - 1 : cell.note;
    if (n < 0) return "???";
    return std::string(names[n % 12]) + std::to_string(n / 12);
}

}  // namespace

int main(int argc, char** argv) {
    // Only two forms are accepted: the file alone, or the file followed by exactly "--pattern N".
    // Anything else is a usage error with exit code 2.
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--pattern")) {
        std::fprintf(stderr, "usage: modinfo FILE [--pattern N]\n");
        return 2;
    }
    MusicInit();
    const int slot = LoadModule(argv[1]);
    // A negative slot means the loader refused the file. Exit code 1 keeps this apart from a usage
    // error.
    if (slot < 0) {
        std::fprintf(stderr, "modinfo: %s: not a module the game can load\n", argv[1]);
        return 1;
    }
    const ModuleSong& song = *g_songSlots.songs[slot];
    const bool xm = song.kind == kModuleXm;
    // MOD songs print fixed values for instruments, bpm and speed (31, 125 and 6) rather than
    // reading those fields.
    std::printf("kind %s channels %u length %u patterns %u instruments %u bpm %u speed %u\n", xm ? "XM" : "MOD",
                song.channelCount, song.songLength, song.patternCount, xm ? song.instrumentCount : 31u,
                xm ? song.bpm : 125u, xm ? song.ticksPerRow : 6u);
    if (xm) {
        // Instruments run from 1 through instrumentCount inclusive, so index 0 is never printed.
        for (std::uint32_t i = 1; i <= song.instrumentCount; i++) {
            const XmInstrument& instrument = song.instruments[i];
            for (std::size_t s = 0; s < instrument.samples.size(); s++) {
                const XmSample& sample = instrument.samples[s];
                std::printf("ins %u smp %zu len %u loop %u+%u %s %s vol %d fine %d rel %d\n", i, s, sample.length,
                            sample.loopStart, sample.loopLength,
                            sample.loopType == 2 ? "pingpong" : sample.loopType == 1 ? "forward" : "none",
                            sample.sixteenBit ? "16-bit" : "8-bit", sample.volume, sample.finetune, sample.relativeNote);
            }
        }
    } else {
        for (int s = 1; s <= kModSamples; s++) {
            const ModSample& sample = song.samples[s];
            // MOD samples also run from 1; a length of 0 marks an empty slot, which is skipped.
            if (sample.length == 0) continue;
            std::printf("smp %d len %u loop %u+%u vol %d fine %d\n", s, sample.length, sample.loopStart,
                        sample.loopLength, sample.volume, sample.finetune);
        }
    }
    if (argc == 4) {
        char* end = nullptr;
        const long n = std::strtol(argv[3], &end, 10);
        // The argument must be a whole decimal number with nothing after it, at least 0 and below
        // patternCount. Input such as "3x" or "-1" gets "no pattern".
        if (end == argv[3] || *end != '\0' || n < 0 || static_cast<std::uint32_t>(n) >= song.patternCount) {
            std::fprintf(stderr, "modinfo: no pattern %s\n", argv[3]);
            return 1;
        }
        const ModulePattern& pattern = song.patterns[n];
        for (std::uint32_t row = 0; row < pattern.rowCount; row++) {
            std::printf("%2u", row);
            for (std::uint32_t c = 0; c < song.channelCount; c++) {
                const PatternCell& cell = pattern.tracks[c][row];
                // Note, instrument and volume are printed, then the effect as one hex digit joined
                // to its two-digit parameter. For example, effect 0xA with param 0x0F shows as
                // "A0F".
                std::printf(" | %s %02X %02X %X%02X", NoteName(cell, xm).c_str(), cell.instrument, cell.volume,
                            cell.effect, cell.param);
            }
            std::printf("\n");
        }
    }
    return 0;
}
