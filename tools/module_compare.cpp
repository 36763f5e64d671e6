/*
 * Checks the game's module player against libxmp or libopenmpt. RenderOurs plays the song through
 * the game's mixer one tick at a time and records a TickTrack: each tick's first frame, its row,
 * the ticks that open rows, and the tick where the song ends. RenderReference and
 * RenderReferenceCut render the same bytes with a reference library as 44.1 kHz mono, and the cut
 * variant drops a span of ticks. CompareRenderings measures everything on our tick grid: per-tick
 * RMS levels normalised to the loudest tick, note onsets, the end tick, and per-row pitch from
 * zero crossings. Passes applies the tolerances. RenderOurs resets the global song slots and
 * player state before it starts and again when it finishes.
 */
#include "tools/module_compare.h"

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/module.h"
#include "audio/module_player.h"

namespace {

constexpr int kRate = 44100;
// Our periods against the references' on the same note (the MOD clock and the XM table constant). The
// period tables round differently, which moves a single note by up to about 2 cents (near 4 against
// libopenmpt's XM table).
constexpr double kModPitchRatio = 1.01039;
// ExpectedPitchRatio divides the openmpt pitch factor out of these ratios.
constexpr double kXmPitchRatio = 1.0011;
// A rise of the normalised tick level that marks a note's start; the lower one is what the other
// rendering must show at the same tick, so that a level just at the threshold does not flip the verdict.
constexpr double kOnsetRise = 0.15;
// A rise of 0.2 in one rendering is an onset mismatch only if the other rose by 0.05 or less at
// that tick; a rise of 0.1 in the other counts as agreement.
constexpr double kOnsetRiseOther = 0.05;
// Rows quieter than this (normalised) or with fewer zero crossings have no pitch worth measuring.
constexpr double kPitchMinLevel = 0.2;
constexpr int kPitchMinCrossings = 8;
// A normalised tick level at or below this counts as silence.
constexpr float kSilentLevel = 0.02f;

void AppendStereoAsMono(const std::int16_t* chunk, int frames, std::vector<float>* mono) {
    // Left and right are summed rather than averaged. Levels are later normalised and pitch uses
    // only signs, so the doubled scale does no harm.
    for (int f = 0; f < frames; f++) mono->push_back(static_cast<float>(chunk[2 * f] + chunk[2 * f + 1]));
}

// Gives each tick the RMS of all frames from tick t-radius through t+radius, clamped to valid
// ticks, then divides by the loudest tick so the peak is 1.0. An all-silent rendering stays at 0.
// starts must hold ticks+1 entries. Example: radius 1, t 0 covers frames starts[0] up to
// starts[2].
std::vector<float> TickLevels(const std::vector<float>& mono, const std::vector<long>& starts, std::size_t ticks,
                              int radius) {
    std::vector<float> levels(ticks, 0.0f);
    for (std::size_t t = 0; t < ticks; t++) {
        double sum = 0.0;
        const std::size_t first = t >= static_cast<std::size_t>(radius) ? t - radius : 0;
        const std::size_t last = std::min(t + radius, ticks - 1);
        // The window end is clamped to the rendering's length. A window that lies wholly past the
        // end gives level 0.
        const long from = starts[first], to = std::min<long>(starts[last + 1], static_cast<long>(mono.size()));
        for (long f = from; f < to; f++) sum += static_cast<double>(mono[f]) * mono[f];
        levels[t] = to > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(to - from))) : 0.0f;
    }
    const float peak = levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
    if (peak > 0.0f) {
        for (float& level : levels) level /= peak;
    }
    return levels;
}

// Upward zero crossings, interpolated between frames: the mean period over the window.
double Fundamental(const std::vector<float>& mono, long from, long to) {
    to = std::min<long>(to, static_cast<long>(mono.size()));
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (long f = from + 1; f < to; f++) {
        if (mono[f - 1] < 0.0f && mono[f] >= 0.0f) {
            // The crossing point is interpolated linearly. For example, samples -1 then 3 put the
            // crossing a quarter of the way past frame f-1.
            const double at = static_cast<double>(f - 1) + mono[f - 1] / (mono[f - 1] - mono[f]);
            if (first < 0.0) first = at;
            last = at;
            crossings++;
        }
    }
    // A result of 0 means no usable pitch, and callers skip the row.
    if (crossings < kPitchMinCrossings || last <= first) return 0.0;
    // There are crossings-1 whole periods between the first and last crossing. For example, 9
    // crossings spanning 800 frames give 8*44100/800 = 441 Hz.
    return (crossings - 1) * kRate / (last - first);
}

bool FallsSilentAfter(const std::vector<float>& levels, std::size_t tick) {
    // True only for the last sounding tick before a silent one. The final tick has no successor,
    // so it never counts.
    return tick + 1 < levels.size() && levels[tick] > kSilentLevel && levels[tick + 1] <= kSilentLevel;
}

long TickOfFrame(const std::vector<long>& starts, long frame) {
    if (frame < 0) return -1;
    // Returns the index of the first tick start at or past frame. With starts {0, 735, 1470},
    // frame 735 maps to 1 and frame 800 maps to 2. A negative frame, meaning no end was found,
    // gives -1.
    return static_cast<long>(std::lower_bound(starts.begin(), starts.end(), frame) - starts.begin());
}

}  // namespace

const char* ReferenceName(Reference which) {
    return which == Reference::Xmp ? "xmp" : "openmpt";
}

bool RenderOurs(const std::vector<std::uint8_t>& bytes, int maxTicks, Rendering* out, TickTrack* track) {
    MusicInit();
    auto* song = new ModuleSong;
    const char* reason = "";
    // Only a header beginning with these ten bytes is read as XM; everything else goes to the MOD
    // reader.
    const bool xm = bytes.size() > 10 && std::memcmp(bytes.data(), "Extended M", 10) == 0;
    if (!(xm ? ReadXmBytes(bytes, song, &reason) : ReadModBytes(bytes, song, &reason))) {
        delete song;
        return false;
    }
    // Clears the slot table and sets the player's volume, fade and pattern-delay and loop
    // counters, so the result does not depend on an earlier render.
    g_songSlots = SongSlots{};
    g_songSlots.songs[0] = song;
    g_songSlots.count = 1;
    g_songSlots.current = song;
    g_modulePlayer.masterVolume = 1.0f;
    g_modulePlayer.fadeMode = -1;
    g_modulePlayer.patternDelay = 0;
    g_modulePlayer.patternLoopCount = 0;
    if (!PreparePlayer()) {
        // On failure the song is freed and the slots are cleared, so no song stays referenced.
        FreeModule(song);
        g_songSlots = SongSlots{};
        return false;
    }
    // Not "loaded": the mixer leaves the song where it is when it ends, so the end stays visible.
    g_songSlots.loaded = 0;
    *out = Rendering{};
    *track = TickTrack{};
    long frame = 0;
    for (int t = 0; t < maxTicks; t++) {
        track->starts.push_back(frame);
        track->rows.push_back(g_modulePlayer.row);
        // A tick counter of 0 means this tick opens a row.
        if (g_modulePlayer.tick == 0) track->rowStarts.push_back(t);
        const bool endedBefore = g_songSlots.ended != 0;
        // One frame runs exactly one tick; the rest of that tick is already buffered.
        AppendStereoAsMono(MixFrames(1), 1, &out->mono);
        const int rest = g_modulePlayer.bufferedFrames;
        if (rest > 0) AppendStereoAsMono(MixFrames(rest), rest, &out->mono);
        // The frame count advances by the one frame mixed plus the rest of the tick that was
        // buffered.
        frame += 1 + rest;
        // Only the first end is kept. endTick is the tick after the one during which ended was
        // set, and endFrame is the frame where that tick starts.
        if (!endedBefore && g_songSlots.ended && track->endTick < 0) {
            track->endTick = t + 1;
            out->endFrame = frame;
        }
    }
    // This closing entry gives starts maxTicks+1 entries, so starts[t+1] is valid for every tick.
    track->starts.push_back(frame);
    ReleasePlayer();
    FreeModule(song);
    g_songSlots = SongSlots{};
    return true;
}

bool RenderReference(Reference which, const std::vector<std::uint8_t>& bytes, long frames, double pitchFactor,
                     Rendering* out) {
    *out = Rendering{};
    if (which == Reference::Xmp) {
        xmp_context context = xmp_create_context();
        if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
            xmp_free_context(context);
            return false;
        }
        // Output is mono with linear interpolation, and the DSP setting is 0.
        xmp_start_player(context, kRate, XMP_FORMAT_MONO);
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        xmp_set_player(context, XMP_PLAYER_DSP, 0);
        xmp_frame_info info;
        while (static_cast<long>(out->mono.size()) < frames && xmp_play_frame(context) == 0) {
            xmp_get_frame_info(context, &info);
            // The first frame that reports a completed loop marks the end, at the count of samples
            // gathered before that frame.
            if (info.loop_count > 0 && out->endFrame < 0) out->endFrame = static_cast<long>(out->mono.size());
            const auto* samples = static_cast<const std::int16_t*>(info.buffer);
            // buffer_size is in bytes, two per mono 16-bit sample.
            for (int i = 0; i < info.buffer_size / 2; i++) out->mono.push_back(samples[i]);
        }
        xmp_end_player(context);
        xmp_release_module(context);
        xmp_free_context(context);
    } else {
        openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!module) return false;
        // Interpolation filter length 2, no volume ramping, Amiga resampler emulation off, and the
        // caller's pitch factor applied.
        openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
        openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 0);
        openmpt_module_ctl_set_boolean(module, "render.resampler.emulate_amiga", 0);
        openmpt_module_ctl_set_floatingpoint(module, "play.pitch_factor", pitchFactor);
        // The song's own length: the renderer may stop its last read a few ticks late.
        const long length = std::lround(openmpt_module_get_duration_seconds(module) * kRate);
        std::vector<std::int16_t> chunk(1024);
        while (static_cast<long>(out->mono.size()) < frames) {
            const std::size_t got = openmpt_module_read_mono(module, kRate, chunk.size(), chunk.data());
            out->mono.insert(out->mono.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
            // A short read means the module stopped.
            if (got < chunk.size()) break;
        }
        // An end is recorded only if it falls inside the requested frames.
        if (length < frames) out->endFrame = length;
        openmpt_module_destroy(module);
    }
    // The rendering is padded with zeros or truncated to exactly frames, so it lines up with ours
    // frame for frame.
    out->mono.resize(static_cast<std::size_t>(std::max(frames, 0L)), 0.0f);
    return true;
}

bool RenderReferenceCut(Reference which, const std::vector<std::uint8_t>& bytes, const TickTrack& track,
                        long frames, const ReferenceCut& cut, double pitchFactor, Rendering* out) {
    const long lastTick = static_cast<long>(track.starts.size()) - 1;
    // The cut must start at or after tick 0, hold at least one tick, and end no later than the
    // last recorded start; otherwise the full rendering is returned.
    if (cut.fromTick < 0 || cut.ticks <= 0 || cut.fromTick + cut.ticks > lastTick) {
        return RenderReference(which, bytes, frames, pitchFactor, out);
    }
    const long from = track.starts[static_cast<std::size_t>(cut.fromTick)];
    // The cut is measured in our tick frames. For example, with starts[10] = 7350 and starts[13] =
    // 9555, cutting three ticks from tick 10 removes 2205 frames.
    const long count = track.starts[static_cast<std::size_t>(cut.fromTick + cut.ticks)] - from;
    if (!RenderReference(which, bytes, frames + count, pitchFactor, out)) return false;
    out->mono.erase(out->mono.begin() + from, out->mono.begin() + from + count);
    // An end after the cut moves back by the removed length. An end inside the cut snaps to where
    // the cut began.
    if (out->endFrame >= from + count) {
        out->endFrame -= count;
    } else if (out->endFrame >= from) {
        out->endFrame = from;
    }
    return true;
}

double ExpectedPitchRatio(bool xm, Reference which, double pitchFactor) {
    // For openmpt the pitch factor raised their pitch, so dividing by it gives the ratio
    // ours/theirs that should remain.
    return (xm ? kXmPitchRatio : kModPitchRatio) / (which == Reference::Openmpt ? pitchFactor : 1.0);
}

Comparison CompareRenderings(const Rendering& ours, const TickTrack& track, const Rendering& theirs,
                             double pitchRatio, int radius, bool skipNoteEnds) {
    Comparison result;
    result.oursEnd = track.endTick;
    // The reference's end frame becomes one of our ticks. Both being -1 also counts as equal.
    result.theirsEnd = TickOfFrame(track.starts, theirs.endFrame);
    result.endEqual = result.oursEnd == result.theirsEnd;
    // Levels are compared while both play the song once.
    std::size_t ticks = track.starts.size() - 1;
    // Comparison stops at whichever end comes first.
    if (result.oursEnd >= 0) ticks = std::min<std::size_t>(ticks, static_cast<std::size_t>(result.oursEnd));
    if (result.theirsEnd >= 0) ticks = std::min<std::size_t>(ticks, static_cast<std::size_t>(result.theirsEnd));
    result.ours = TickLevels(ours.mono, track.starts, ticks, radius);
    result.theirs = TickLevels(theirs.mono, track.starts, ticks, radius);
    for (std::size_t t = 0; t < ticks; t++) {
        const bool ending =
            skipNoteEnds && (FallsSilentAfter(result.ours, t) || (t > 0 && FallsSilentAfter(result.ours, t - 1)));
        const double diff = ending ? 0.0 : std::fabs(result.ours[t] - result.theirs[t]);
        if (diff > result.maxLevelDiff) {
            result.maxLevelDiff = diff;
            result.maxLevelTick = static_cast<int>(t);
        }
        const double riseOurs = result.ours[t] - (t > 0 ? result.ours[t - 1] : 0.0f);
        const double riseTheirs = result.theirs[t] - (t > 0 ? result.theirs[t - 1] : 0.0f);
        if ((riseOurs > kOnsetRise && riseTheirs <= kOnsetRiseOther) ||
            (riseTheirs > kOnsetRise && riseOurs <= kOnsetRiseOther)) {
            // Only the first mismatching tick is recorded, though every mismatch clears
            // onsetsEqual.
            if (result.onsetsEqual) result.onsetMismatchTick = static_cast<int>(t);
            result.onsetsEqual = false;
        }
    }
    for (std::size_t r = 0; r < track.rowStarts.size(); r++) {
        // From the row's second tick: the references blend a new note in over its first frames and may
        // start a row a few frames off ours after a tempo change, and a window holding two notes counts
        // crossings of both.
        const std::size_t first = static_cast<std::size_t>(track.rowStarts[r]) + 1;
        const std::size_t end = r + 1 < track.rowStarts.size() ? static_cast<std::size_t>(track.rowStarts[r + 1]) : ticks;
        // Rows lying past the compared ticks are skipped, and so is a row with only one tick,
        // since it has no second tick to measure.
        if (end > ticks || first >= end) continue;
        float quietest = 1.0f;
        for (std::size_t t = first; t < end; t++) quietest = std::min({quietest, result.ours[t], result.theirs[t]});
        // Every tick of the window must reach 0.2 in both renderings.
        if (quietest < kPitchMinLevel) continue;
        const double f1 = Fundamental(ours.mono, track.starts[first], track.starts[end]);
        const double f2 = Fundamental(theirs.mono, track.starts[first], track.starts[end]);
        if (f1 <= 0.0 || f2 <= 0.0) continue;
        result.pitchRows++;
        // The expected ratio is divided out, so f1/f2 equal to pitchRatio gives 0 cents. One cent
        // is a ratio of about 1.000578.
        const double cents = 1200.0 * std::log2(f1 / f2 / pitchRatio);
        result.rowPitches.push_back({static_cast<int>(first), f1, f2, cents});
        result.maxPitchCents = std::max(result.maxPitchCents, std::fabs(cents));
    }
    return result;
}

bool Passes(const Comparison& comparison, bool checkPitch) {
    // Every check must hold. Pitch counts only when checkPitch is set.
    return comparison.maxLevelDiff <= kLevelTolerance && comparison.onsetsEqual && comparison.endEqual &&
           (!checkPitch || comparison.maxPitchCents <= kPitchToleranceCents);
}
