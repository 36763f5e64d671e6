#pragma once
// Renders a module with the game's tick engines and mixer and with the reference players (libxmp,
// libopenmpt: oracles for tools and tests only), mono at 44.1 kHz, and compares them tick by tick.

#include <cstdint>
#include <string>
#include <vector>

enum class Reference { Xmp, Openmpt };

struct TickTrack {
    std::vector<long> starts;  // first frame of each tick (our tick grid), plus the end
    std::vector<int> rows;     // row of each tick
    std::vector<int> rowStarts;  // tick index where each row starts
    long endTick = -1;         // ticks played when the song ended, -1 if it did not in the window
};

struct Rendering {
    std::vector<float> mono;
    long endFrame = -1;  // frames played when the song ended, -1 if it did not in the window
};

// Ours: at most maxTicks ticks. False when the game's loader refuses the module.
bool RenderOurs(const std::vector<std::uint8_t>& bytes, int maxTicks, Rendering* out, TickTrack* track);
// A reference over the given number of frames. pitchFactor scales libopenmpt's pitch (1 = none).
bool RenderReference(Reference which, const std::vector<std::uint8_t>& bytes, long frames, double pitchFactor,
                     Rendering* out);

// Ticks of the reference that our player does not play: a B jump replaces the row it stands on at
// once, the references play that row out first. Cut from the reference, what follows lines up again.
struct ReferenceCut {
    int fromTick = -1;  // on our tick grid; -1 none
    int ticks = 0;
};
// RenderReference over frames frames after the cut.
bool RenderReferenceCut(Reference which, const std::vector<std::uint8_t>& bytes, const TickTrack& track,
                        long frames, const ReferenceCut& cut, double pitchFactor, Rendering* out);

struct Comparison {
    std::vector<float> ours, theirs;  // per-tick RMS, each normalised to its own loudest tick
    double maxLevelDiff = 0.0;
    int maxLevelTick = -1;
    bool onsetsEqual = true;
    int onsetMismatchTick = -1;
    bool endEqual = true;
    long oursEnd = -1, theirsEnd = -1;
    double maxPitchCents = 0.0;  // worst per-row pitch error after the expected ratio
    int pitchRows = 0;           // rows with a measurable pitch in both
    struct RowPitch {
        int firstTick;
        double ours, theirs, cents;  // fundamentals in Hz and the error after the expected ratio
    };
    std::vector<RowPitch> rowPitches;
};

// Our pitch over the reference's for this kind of module: our period clocks run sharp.
double ExpectedPitchRatio(bool xm, Reference which, double pitchFactor);
// radius: levels over the ticks t - radius .. t + radius. Beside 0 (one voice) a mix of voices needs a
// few ticks, as the voices' phases drift apart with our sharper pitch and move a single tick's level.
// skipNoteEnds: the tick in which our rendering falls silent and the one after are left out of the
// levels. Our periods run about 1 % sharp of the references', so an unlooped sample ends about 1 % of
// its length sooner here (a 38-tick note 0.4 tick sooner).
Comparison CompareRenderings(const Rendering& ours, const TickTrack& track, const Rendering& theirs,
                             double pitchRatio, int radius, bool skipNoteEnds = false);

constexpr double kLevelTolerance = 0.07;
constexpr double kPitchToleranceCents = 4.0;
bool Passes(const Comparison& comparison, bool checkPitch);
const char* ReferenceName(Reference which);
