// modcompare [--ref xmp|openmpt|both] [--pitch-factor F] [--ticks N] [--smooth R] [--pitch]
//            [--ref-skip T:N] [--skip-note-ends] FILE
// The game's mixer against the reference players, one line a tick with the normalised levels (over ticks
// t-R..t+R with --smooth R), then a verdict; --pitch adds a line per row with both fundamentals,
// --ref-skip drops the references' N ticks from our tick T (a row that a jump replaces here) and
// --skip-note-ends leaves out the levels where our rendering falls silent. Exit 1 when a metric fails
// (levels, onsets, end; with --pitch also the per-row pitch).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/module_compare.h"

namespace {

// 30000 ticks. At 125 BPM a tracker runs 50 ticks a second, so this is ten minutes of music.
constexpr int kDefaultMaxTicks = 50 * 600;

// Reads in 4096-byte chunks until fread returns 0 and appends each chunk to whatever bytes already
// holds. Only a failed fopen returns false, so an empty file succeeds with nothing added.
bool ReadFile(const char* path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::uint8_t buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // With no --ref the run compares against both references, and results keeps their order.
    std::vector<Reference> references = {Reference::Xmp, Reference::Openmpt};
    double pitchFactor = 1.0;
    int maxTicks = kDefaultMaxTicks;
    bool checkPitch = false;
    int radius = 0;
    ReferenceCut cut;
    bool skipNoteEnds = false;
    const char* path = nullptr;
    // Any argument that is not a known option becomes the path, and the last one wins. A trailing
    // option such as "--ticks" with no value after it is taken as the path too.
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--ref" && more) {
            // An unknown --ref name, like a malformed --ref-skip, clears path and ends the loop,
            // so the check below prints the usage.
            const std::string r = argv[++i];
            if (r == "xmp") references = {Reference::Xmp};
            else if (r == "openmpt") references = {Reference::Openmpt};
            else if (r != "both") path = nullptr, i = argc;
        } else if (a == "--pitch-factor" && more) {
            pitchFactor = std::atof(argv[++i]);
        } else if (a == "--ref-skip" && more) {
            // Both numbers are required: "120:6" drops the references' 6 ticks from our tick 120.
            if (std::sscanf(argv[++i], "%d:%d", &cut.fromTick, &cut.ticks) != 2) path = nullptr, i = argc;
        } else if (a == "--ticks" && more) {
            // atoi and atof give 0 for text that is not a number, and the check below rejects 0
            // for --ticks and --pitch-factor.
            maxTicks = std::atoi(argv[++i]);
        } else if (a == "--smooth" && more) {
            radius = std::atoi(argv[++i]);
        } else if (a == "--skip-note-ends") {
            skipNoteEnds = true;
        } else if (a == "--pitch") {
            checkPitch = true;
        } else {
            path = argv[i];
        }
    }
    if (!path || pitchFactor <= 0.0 || maxTicks <= 0 || radius < 0) {
        std::fprintf(stderr,
                     "usage: modcompare [--ref xmp|openmpt|both] [--pitch-factor F] [--ticks N] [--smooth R] "
                     "[--pitch] [--ref-skip T:N] [--skip-note-ends] FILE\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(path, &bytes)) {
        std::fprintf(stderr, "modcompare: %s: cannot read\n", path);
        return 1;
    }
    Rendering ours;
    TickTrack track;
    if (!RenderOurs(bytes, maxTicks, &ours, &track)) {
        std::fprintf(stderr, "modcompare: %s: not a module the game can load\n", path);
        return 1;
    }
    // XM files begin with "Extended Module: ", so ten matching bytes mark XM. Anything else is
    // treated as MOD when the expected pitch ratio is chosen.
    const bool xm = bytes.size() > 10 && std::memcmp(bytes.data(), "Extended M", 10) == 0;
    std::vector<Comparison> results;
    for (Reference which : references) {
        Rendering theirs;
        // Each reference is rendered for exactly as many frames as our rendering, so the tick
        // series line up.
        const long frames = static_cast<long>(ours.mono.size());
        if (!RenderReferenceCut(which, bytes, track, frames, cut, pitchFactor, &theirs)) {
            std::fprintf(stderr, "modcompare: %s: %s cannot load it\n", path, ReferenceName(which));
            return 1;
        }
        const double ratio = ExpectedPitchRatio(xm, which, pitchFactor);
        results.push_back(CompareRenderings(ours, track, theirs, ratio, radius, skipNoteEnds));
    }
    // results is never empty here, because references holds at least one entry and any failed
    // render has already returned.
    const std::size_t ticks = results[0].ours.size();
    for (std::size_t t = 0; t < ticks; t++) {
        std::printf("tick %zu row %d ours %.3f", t, track.rows[t], results[0].ours[t]);
        bool ok = true;
        for (std::size_t r = 0; r < results.size(); r++) {
            // A reference with fewer ticks than ours counts as silent (0) from its end onward.
            const float theirs = t < results[r].theirs.size() ? results[r].theirs[t] : 0.0f;
            std::printf(" %s %.3f", ReferenceName(references[r]), theirs);
            // Our index is clamped to the last tick. The per-tick "ok"/"DIFF" is printed only and
            // does not decide the exit code.
            ok = ok && std::abs(theirs - results[r].ours[std::min(t, results[r].ours.size() - 1)]) <= kLevelTolerance;
        }
        std::printf(" %s\n", ok ? "ok" : "DIFF");
    }
    bool pass = true;
    for (std::size_t r = 0; r < results.size(); r++) {
        const Comparison& c = results[r];
        std::printf("%s: max-diff %.3f at tick %d onsets %s end %s (ours %ld, %s %ld) pitch %.2f cents over %d rows\n",
                    ReferenceName(references[r]), c.maxLevelDiff, c.maxLevelTick,
                    c.onsetsEqual ? "equal" : "differ", c.endEqual ? "equal" : "differ", c.oursEnd,
                    ReferenceName(references[r]), c.theirsEnd, c.maxPitchCents, c.pitchRows);
        if (checkPitch) {
            for (const Comparison::RowPitch& row : c.rowPitches) {
                const char* name = ReferenceName(references[r]);
                std::printf("%s: row at tick %d ours %.2f Hz %s %.2f Hz off %.2f cents\n", name, row.firstTick,
                            row.ours, name, row.theirs, row.cents);
            }
        }
        // Passes alone decides the verdict, and the per-row pitch counts only when --pitch was
        // given.
        pass = pass && Passes(c, checkPitch);
    }
    return pass ? 0 : 1;
}
