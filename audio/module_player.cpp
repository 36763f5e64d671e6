/*
 * Renders tracker songs of two formats, chosen per song by its kind, into a stereo chunk of 16-bit
 * samples. MixFrames pulls whole ticks until enough frames are buffered. Each tick applies the
 * master fade, runs the row effects on the row's first tick, and handles each channel's note. It
 * then renders each channel's tick into that channel's buffer after the frames already held, and
 * moves the tick, row and order on in EndTick before a song switch may happen. The channel buffers
 * are then summed through a clip table into outputChunk, and the leftover frames are shifted to
 * the front. All state lives in g_modulePlayer and g_songSlots: PreparePlayer must allocate the
 * buffers first, and requests for a song, repeat or fade are only stored until the mixer reads
 * them at a tick.
 */
#include "audio/module_player.h"

#include "audio/mix_kernels.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>


// The single player state; every function here reaches it through P().
ModulePlayer g_modulePlayer;

namespace {

// Wave reads these 32 entries for positions 0 to 31 and their negations for 32 to 63, giving the
// 64-step signed cycle that vibrato and tremolo follow.
constexpr std::int32_t kHalfSine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                        224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                        212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
// ChannelTick divides this by twice a MOD period to get the channel's playback frequency.
constexpr double kModClock = 14318181.0;
constexpr float kXmGainScale = 0.0000002384185791f;  // 2^-22
// Channel volumes are kept in 0 to 63; slides, tremolo and the master volume all clamp to it.
constexpr int kMaxVolume = 63;
// A cell holding this note makes XmNote clear period, instrument and volume, so ChannelTick
// renders silence.
constexpr int kXmKeyOff = 97;
constexpr int kVolumeColumnSet = 0x10;  // XM volume column values from here to the last set the volume
// Inclusive end of the range; subtracting kVolumeColumnSet gives 0 to 64, and VolumeEffects then
// clamps that to kMaxVolume.
constexpr int kVolumeColumnSetLast = 0x50;
// A new XM note restarts its fade here; each row's first tick subtracts fadeStep down to 0, and
// XmLevels scales the gain by it.
constexpr int kNewNoteFade = 65536;
// The most frames one tick may render: a chunk minus one frame already buffered, plus the tick, must fit
// in a channel buffer.
constexpr int kMaxFramesPerTick = kChannelBufferSamples / 2 - kChunkFrames + 1;

// A cell's effect byte. Effect 0 acts as arpeggio only when its param is nonzero, as PitchEffects
// checks.
enum Effect : std::uint8_t {
    kArpeggio = 0x0,
    kPortaUp = 0x1,
    kPortaDown = 0x2,
    kTonePorta = 0x3,
    kVibrato = 0x4,
    kTonePortaSlide = 0x5,
    kVibratoSlide = 0x6,
    kTremolo = 0x7,
    kPan = 0x8,
    kOffset = 0x9,
    kVolumeSlide = 0xA,
    kJump = 0xB,
    kSetVolume = 0xC,
    kBreak = 0xD,
    kExtended = 0xE,
    kSpeed = 0xF,
};
// With kExtended, these sit in the param's high nibble and the low nibble is their argument.
enum Extended : int {
    kFinePortaUp = 0x1,
    kFinePortaDown = 0x2,
    kSetFinetune = 0x5,
    kPatternLoop = 0x6,
    kExtendedPan = 0x8,
    kFineVolumeUp = 0xA,
    kFineVolumeDown = 0xB,
    kNoteCut = 0xC,
    kNoteDelay = 0xD,
    kPatternDelay = 0xE,
};

// Clamp range for a channel's period, built per format in PitchEffects.
struct Bounds {
    std::int32_t low, high;
};

ModulePlayer& P() {
    return g_modulePlayer;
}

// Reads the current order's pattern at the current row; a row past the track's end yields a shared
// empty cell. orderIndex and the channel are used without a check, so they must be in range.
const PatternCell& CurrentCell(const ModuleSong* song, int channel) {
    static const PatternCell kEmpty;
    const ModulePattern& pattern = song->patterns[song->orders[P().orderIndex]];
    const std::vector<PatternCell>& track = pattern.tracks[channel];
    return static_cast<std::uint32_t>(P().row) < track.size() ? track[P().row] : kEmpty;
}

std::uint32_t CurrentRowCount(const ModuleSong* song) {
    return song->patterns[song->orders[P().orderIndex]].rowCount;
}

// Wraps to order 0 past songLength and marks the song ended; SwitchSongs reads that flag after the
// tick.
void AdvanceOrder(const ModuleSong* song) {
    if (static_cast<std::uint32_t>(++P().orderIndex) >= song->songLength) {
        P().orderIndex = 0;
        g_songSlots.ended = 1;
        P().songEnds++;
    }
}

// Sets ticks per second to bpm × 0.4: bpm 125 gives 50 ticks per second and kSampleRate / 50
// frames per tick, capped so a tick fits the channel buffers.
void SetTempo(std::uint32_t bpm) {
    P().tickRate = static_cast<float>(bpm * 2 * 0.2);
    P().framesPerTick = std::min(static_cast<int>(kSampleRate / P().tickRate), kMaxFramesPerTick);
}

// Parameter nibbles: param 0x3A gives Hi 3 and Lo 10.
int Hi(const PatternCell& cell) {
    return cell.param >> 4;
}
int Lo(const PatternCell& cell) {
    return cell.param & 0x0F;
}
bool IsExtended(const PatternCell& cell, int which) {
    return cell.effect == kExtended && Hi(cell) == which;
}

// Only one nonzero nibble makes a slide: 0x30 gives +3, 0x04 gives −4, and 0x34 or 0x00 gives 0.
void SetVolumeSlide(MixChannel& ch, const PatternCell& cell) {
    ch.volumeSlide = 0;
    if (Lo(cell) != 0 && Hi(cell) == 0) ch.volumeSlide = -Lo(cell);
    if (Lo(cell) == 0 && Hi(cell) != 0) ch.volumeSlide = Hi(cell);
}

// Row effects at the first tick of a row. A jump or a pattern loop replaces the row at once: the rest of
// this channel's effects, and the channels after it, read the new row.
void RowEffects(const ModuleSong* song, bool xm) {
    for (std::uint32_t c = 0; c < song->channelCount; c++) {
        MixChannel& ch = P().channels[c];
        // Per-row state is cleared before the cell is read, so a slide, fine slide, cut or delay
        // lasts only for the row that sets it; −1 means no cut.
        ch.noteDelayTick = 0;
        ch.fineVolumeSlide = 0;
        ch.volumeSlide = 0;
        ch.noteCutTick = -1;
        const PatternCell* cell = &CurrentCell(song, c);
        // A param up to 32 sets ticks per row and a larger one sets the tempo. A speed of 0 makes
        // every tick end its row, since EndTick tests tick >= speed.
        if (cell->effect == kSpeed) {
            if (cell->param <= 32) {
                P().speed = cell->param;
            } else {
                SetTempo(cell->param);
            }
        }
        if (cell->effect == kJump) {
            P().orderIndex = cell->param;
            // A jump past the end of the song starts it again and counts as its end.
            if (static_cast<std::uint32_t>(P().orderIndex) >= song->songLength) {
                P().orderIndex = 0;
                g_songSlots.ended = 1;
                P().songEnds++;
            }
            // Restarting row, tick and loop row lets later channels and the note handling in Tick
            // read row 0 of the new order.
            P().row = 0;
            P().tick = 0;
            P().patternLoopRow = 0;
            cell = &CurrentCell(song, c);
        }
        // Any effect-0 cell restarts the arpeggio cycle; X and Y are kept for PitchEffects to add
        // on later ticks.
        if (cell->effect == kArpeggio) {
            ch.arpeggioStep = 0;
            ch.arpeggioX = Hi(*cell);
            ch.arpeggioY = Lo(*cell);
        }
        // A pan param of 0 to 255 becomes 0 to 1 for this channel.
        if (xm && cell->effect == kPan) P().channelPan[c] = cell->param / 255.0f;
        // Vibrato and tremolo share this code through references. A zero nibble keeps the earlier
        // depth or speed, and a note in the cell restarts the wave at 0.
        if (cell->effect == kVibrato || cell->effect == kTremolo) {
            std::int32_t& depth = cell->effect == kVibrato ? ch.vibratoDepth : ch.tremoloDepth;
            std::int32_t& speed = cell->effect == kVibrato ? ch.vibratoSpeed : ch.tremoloSpeed;
            std::int32_t& position = cell->effect == kVibrato ? ch.vibratoPosition : ch.tremoloPosition;
            if (Lo(*cell) != 0) depth = Lo(*cell);
            if (Hi(*cell) != 0) speed = Hi(*cell);
            if (cell->note >= 0) position = 0;
        }
        // A zero param keeps the remembered amount. XM stores the amount ×8 here, while
        // PitchEffects doubles MOD amounts when it applies them.
        if ((cell->effect == kPortaUp || cell->effect == kPortaDown) && cell->param != 0) {
            (cell->effect == kPortaUp ? ch.portaUp : ch.portaDown) = xm ? cell->param * 8 : cell->param;
        }
        if (cell->effect == kExtended) {
            switch (Hi(*cell)) {
                case kFineVolumeUp: ch.fineVolumeSlide = Lo(*cell); break;
                case kFineVolumeDown: ch.fineVolumeSlide = -Lo(*cell); break;
                case kPatternLoop:
                    // Low nibble 0 marks the loop start. Otherwise the count loads the nibble the
                    // first time and drops by one on later passes, jumping back while it stays
                    // above 0. With 2 the section plays three times, and the count is 0 again for
                    // the next loop.
                    if (Lo(*cell) == 0) {
                        P().patternLoopRow = P().row;
                    } else {
                        P().patternLoopCount = P().patternLoopCount != 0 ? P().patternLoopCount - 1 : Lo(*cell);
                        if (P().patternLoopCount > 0) P().row = P().patternLoopRow;
                    }
                    // The row may have changed, so the cell is read again.
                    cell = &CurrentCell(song, c);
                    break;
                case kNoteCut: ch.noteCutTick = Lo(*cell); break;
                case kPatternDelay:
                    // A delay already pending is not replaced, so a row repeated by it cannot
                    // restart it; EndTick counts it down.
                    if (P().patternDelay == 0) P().patternDelay = Lo(*cell);
                    break;
                // In MOD the fine value also becomes the remembered amount for a later porta with
                // a zero param; the fine slide itself is applied in PitchEffects on tick 0.
                case kFinePortaUp:
                    if (!xm) ch.portaUp = Lo(*cell);
                    break;
                case kFinePortaDown:
                    if (!xm) ch.portaDown = Lo(*cell);
                    break;
                case kExtendedPan:
                    if (xm) P().channelPan[c] = Lo(*cell) / 16.0f;
                    break;
                default: break;
            }
        }
        // This effect's volume slide is set here, while the tone-porta variant sets its slide in
        // the note functions.
        if (cell->effect == kVibratoSlide) SetVolumeSlide(ch, *cell);
    }
}

// A note or instrument restarts the sample unless tone porta or a pattern delay is active. It
// reloads the sample volume unless a slide effect or delay applies, and reads the period from
// g_periodTable by finetune row and note column.
void ModNote(const ModuleSong* song, MixChannel& ch, const PatternCell& cell) {
    const bool porta = cell.effect == kTonePorta || cell.effect == kTonePortaSlide;
    if (cell.note >= 0 || cell.instrument > 0) {
        ch.volumeSlide = 0;
        if (cell.instrument > 0) ch.instrument = cell.instrument;
        if (!porta && P().patternDelay == 0) ch.position = 0.0f;
        // Each new note or instrument stops any vibrato from before.
        ch.vibratoDepth = ch.vibratoSpeed = ch.vibratoPosition = 0;
        if (cell.instrument > 0 && cell.effect != kTonePortaSlide && cell.effect != kVibratoSlide &&
            P().patternDelay == 0) {
            ch.volume = song->samples[cell.instrument].volume;
        }
        if (cell.effect == kSetVolume) ch.volume = cell.param;
        if (ch.instrument > 0) {
            // Sample finetune of −8 to 7 becomes table row 0 to 15, e.g. −8 → 0 and 7 → 15.
            ch.finetune = std::clamp(song->samples[ch.instrument].finetune + 8, 0, 15);
            if (cell.note >= 0) ch.note = cell.note;
            const std::int32_t period = static_cast<std::int32_t>(g_periodTable[ch.finetune][ch.note]);
            // Tone porta only sets the target; PitchEffects slides the period toward it on later
            // ticks.
            if (porta) {
                ch.tonePortaTarget = period;
                if (cell.effect == kTonePorta && cell.param != 0) ch.tonePortaSpeed = cell.param;
                if (cell.effect == kTonePortaSlide) SetVolumeSlide(ch, cell);
            } else {
                ch.period = period;
            }
        }
    } else {
        if (cell.effect == kTonePorta && cell.param != 0) ch.tonePortaSpeed = cell.param;
        if (cell.effect == kTonePortaSlide) SetVolumeSlide(ch, cell);
    }
    // The offset applies even without a note: param 0x20 (32) starts at 8192.
    if (cell.effect == kOffset) ch.position = cell.param * 256.0f;
}

// Null when the instrument number is 0 or above instrumentCount, or when sampleIndex is outside
// that instrument's samples; ChannelTick then renders silence.
const XmSample* ChannelXmSample(const ModuleSong* song, const MixChannel& ch) {
    if (ch.instrument <= 0 || static_cast<std::uint32_t>(ch.instrument) > song->instrumentCount) return nullptr;
    const XmInstrument& instrument = song->instruments[ch.instrument];
    if (static_cast<std::uint32_t>(ch.sampleIndex) >= instrument.samples.size()) return nullptr;
    return &instrument.samples[ch.sampleIndex];
}

// Only a cell with a note changes the instrument, sample, envelopes or fade; other cells set just
// the tone porta speed, its slide and the offset. A note picks its sample through the instrument's
// noteToSample map, and key-off clears the channel after all this.
void XmNote(const ModuleSong* song, MixChannel& ch, const PatternCell& cell) {
    const bool porta = cell.effect == kTonePorta || cell.effect == kTonePortaSlide;
    // An instrument number outside 1 to instrumentCount is ignored and the channel keeps its old
    // one.
    const bool validInstrument = cell.instrument > 0 && cell.instrument <= song->instrumentCount;
    if (cell.note >= 0) {
        const int note = std::min<int>(cell.note, kNotesPerRow - 1);
        // A new note resets the fade and both envelopes to their start.
        ch.fadeVolume = kNewNoteFade;
        ch.volumeEnvelopeTick = ch.panningEnvelopeTick = 0;
        ch.volumeSlide = 0;
        if (validInstrument) ch.instrument = cell.instrument;
        if (!porta && P().patternDelay == 0) ch.position = 0.0f;
        const bool known = ch.instrument > 0 && static_cast<std::uint32_t>(ch.instrument) <= song->instrumentCount;
        const XmInstrument* instrument = known ? &song->instruments[ch.instrument] : nullptr;
        const bool hasSamples = instrument && !instrument->samples.empty();
        // The map is indexed by the note byte itself; an index past the instrument's samples plays nothing.
        const std::uint32_t mapped = hasSamples ? instrument->noteToSample[note] : 0;
        const bool mappedOk = hasSamples && mapped < instrument->samples.size();
        // The sample volume is loaded only when this cell names a valid instrument whose mapped
        // sample exists.
        if (validInstrument && cell.effect != kTonePortaSlide && cell.effect != kVibratoSlide &&
            P().patternDelay == 0 && mappedOk) {
            ch.volume = instrument->samples[mapped].volume;
        }
        if (cell.effect == kSetVolume) ch.volume = cell.param;
        if (hasSamples) {
            // An out-of-range index is still stored, so ChannelXmSample returns null and the
            // channel stays silent until the next note.
            ch.sampleIndex = static_cast<std::int32_t>(mapped);
            if (mappedOk) {
                const XmSample& sample = instrument->samples[mapped];
                ch.finetune = sample.finetune;
                // The sample's relative note shifts the played note: 48 with −12 plays 36, clamped
                // to the table's notes.
                ch.note = std::clamp(note + sample.relativeNote, 0, kNotesPerRow - 1);
                const std::int32_t period = FinetunedPeriod(ch.note, ch.finetune);
                if (porta) {
                    ch.tonePortaTarget = period;
                    // XM tone porta speed is stored ×8 because PitchEffects applies XM speeds
                    // unscaled and MOD speeds ×2.
                    if (cell.effect == kTonePorta && cell.param != 0) ch.tonePortaSpeed = cell.param * 8;
                    if (cell.effect == kTonePortaSlide) SetVolumeSlide(ch, cell);
                } else {
                    ch.period = period;
                    // Only a note that is not tone porta takes the instrument's fadeout step.
                    ch.fadeStep = static_cast<std::int32_t>(instrument->fadeout);
                }
            }
        }
        // Key-off is checked after the note handling, so it wins over whatever that set.
        if (cell.note == kXmKeyOff) {
            ch.period = 0;
            ch.instrument = 0;
            ch.volume = 0;
        }
    } else {
        if (cell.effect == kTonePorta && cell.param != 0) ch.tonePortaSpeed = cell.param * 8;
        if (cell.effect == kTonePortaSlide) SetVolumeSlide(ch, cell);
    }
    if (cell.effect == kOffset) ch.position = cell.param * 256.0f;
}

// Maps a pan in 0 to 1 onto 0 to 1, keeping 0, 0.5 and 1 and pushing other values outward: 0.25 →
// about 0.146 and 0.75 → about 0.854. Inputs outside 0 to 1 take the square root of a negative.
float BendPan(float p) {
    return p < 0.5f ? 0.5f - 0.5f * std::sqrt(1.0f - 2.0f * p) : 0.5f + 0.5f * std::sqrt(2.0f * p - 1.0f);
}

// A view of the sample data and loop a channel plays; a null data pointer means nothing to play.
struct Voice {
    const std::int16_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    int loopType = 0;  // 0 none, 1 forward, 2 ping-pong
};

// x mod n for x >= 0; a position has mostly just passed the loop's end, which needs no division.
std::int64_t Wrap(std::int64_t x, std::int64_t n) {
    return x < 2 * n ? (x < n ? x : x - n) : x % n;
}

// One frame with everything looked at: the loop's fold or turn, the next sample's index, the end.
// False when the sample ended at this frame.
bool RenderFrame(float& position, const Voice& voice, bool xm, float step, float gain, float pan,
                 std::int16_t* out) {
    // With a forward loop and a position past its end, the index folds back: s 100, l 50, i 160
    // gives Wrap(60, 50) + 100 = 110. position is rewritten so the next frame continues from
    // there.
    const std::int64_t s = voice.loopStart;
    const std::int64_t l = voice.loopLength;
    std::int64_t i = static_cast<std::int64_t>(position);
    const float fraction = position - static_cast<float>(i);
    position += step;
    std::int64_t j = i + 1;
    // The loop takes over only once i is beyond loopStart.
    if (voice.loopType == 1 && i > s) {
        // Inside the loop the fold is the identity: only a position past its end folds.
        if (i - s >= l) {
            i = Wrap(i - s, l) + s;
            position = static_cast<float>(i) + fraction + step;
        }
        j = i + 1;
        if (j >= s + l) j = xm ? Wrap(j - s, l) + s : s;
    } else if (voice.loopType == 2 && i > s) {
        // A ping-pong cycle spans 2l: r below l reads forward and the rest reads mirrored as s +
        // 2l − r, so with s 100 and l 50, r 70 reads index 130.
        std::int64_t r = i - s;
        if (r >= 2 * l) {
            r = Wrap(r, 2 * l);
            position = static_cast<float>(s + r) + fraction + step;
        }
        const std::int64_t rj = r + 1 < 2 * l ? r + 1 : 0;
        i = r < l ? s + r : s + 2 * l - r;
        j = rj < l ? s + rj : s + 2 * l - rj;
    }
    // Without a loop the sample ends here and writes nothing; RenderVoice zeroes the rest of the
    // tick.
    if (voice.loopType == 0 && (xm ? i >= voice.length : i > voice.length)) return false;
    const std::int32_t a = voice.data[i];
    std::int32_t b;
    // A next index beyond the data repeats the current sample in XM and reads index j − 1 in MOD.
    if (j >= voice.length) {
        b = xm ? a : voice.data[j - 1];
    } else {
        b = voice.data[j];
    }
    // WriteFrame gets both neighbours and the fraction between them, plus gain and pan.
    WriteFrame(a, b, fraction, gain, pan, out);
    return true;
}

// Renders one tick of a channel behind the buffered frames, in spans between the places where the loop
// folds or turns or the sample ends, which take one frame at a time. Returns false when the sample ended.
bool RenderVoice(MixChannel& ch, const Voice& voice, bool xm, float step, float gain, float pan,
                 std::int16_t* out, int frames) {
    // With s 100, l 50 and length 200, the forward limit is 149 (199 without a loop) and the
    // mirrored limit is 199.
    const std::int64_t s = voice.loopStart;
    const std::int64_t l = voice.loopLength;
    const std::int64_t length = voice.length;
    // Below this position a frame reads i and i + 1, both inside the sample, with no fold: up to the
    // loop's last pair, or anywhere at or before its start.
    const std::int64_t forwardLimit = std::min(voice.loopType != 0 ? std::max(s + l - 1, s + 1) : length, length - 1);
    // A ping-pong loop's mirrored half: positions s + l to s + 2l - 1 read from s + l down.
    const bool mirrored = voice.loopType == 2 && s + l <= length;
    // The mirrored reader is given 2(s + l), and 2(s + l) − i equals RenderFrame's s + 2l − r for
    // i = s + r: i 160 reads 140.
    const std::int64_t mirroredLimit = s + 2 * l - 1;
    float position = ch.position;
    int f = 0;
    // Each pass renders one run: a span on the grid, a plain span, or a single frame.
    while (f < frames) {
        const std::int64_t i = static_cast<std::int64_t>(position);
        SpanReader reader = {voice.data, false, 0};
        std::int64_t limit = -1;
        if (i < forwardLimit) {
            limit = forwardLimit;
        } else if (mirrored && i >= s + l && i < mirroredLimit) {
            limit = mirroredLimit;
            reader = {voice.data, true, static_cast<std::int32_t>(2 * (s + l))};
        }
        PositionGrid grid;
        int run = 0;
        if (limit >= 0) {
            // The grid path is tried first, the plain span when GridOf rejects the position or
            // gives no frames, and single frames when neither covers any.
            const bool onGrid = GridOf(position, step, &grid);
            if (onGrid && (run = GridFrames(grid, limit, frames - f)) > 0) {
                position = RenderGridSpan(grid, reader, gain, pan, out + 2 * f, run);
            } else if ((run = SpanFrames(position, step, limit, frames - f)) > 0) {
                // Only the frames that reach the next binade go this way (the position is below 1, at the
                // top of its binade or its step a tie); the grid takes over from there.
                run = static_cast<int>(std::min<double>(run, (NextBinade(position) - position) / step + 1.0));
                position = RenderSpan(position, reader, step, gain, pan, out + 2 * f, run);
            }
        }
        // Positions at a fold, a turn or the end go through RenderFrame one frame at a time.
        if (run == 0) {
            run = 1;
            if (!RenderFrame(position, voice, xm, step, gain, pan, out + 2 * f)) {
                // The rest of the tick is zeroed and false tells ChannelTick to stop the channel.
                std::memset(out + 2 * f, 0, static_cast<std::size_t>(frames - f) * 2 * sizeof(std::int16_t));
                return false;
            }
        }
        f += run;
    }
    // The advanced position is stored only when the sample played through the whole tick.
    ch.position = position;
    return true;
}

// Positions repeat every 64 steps: 40 reads −kHalfSine[8].
std::int32_t Wave(std::int32_t position) {
    const std::int32_t p = position & 63;
    return p < 32 ? kHalfSine[p] : -kHalfSine[p - 32];
}

// Four bytes per frame: two 16-bit samples.
void Silence(std::int16_t* out, int frames) {
    FillWords(out, 0, static_cast<std::uint32_t>(frames) * 4);
}

// Note cut and, in MOD, note delay, which hold the note back until their tick; XM's volume column.
void NoteTimingEffects(MixChannel& ch, const PatternCell& cell, bool xm) {
    const ModulePlayer& player = P();
    // A cut zeroes the volume at its tick and is then disarmed.
    if (ch.noteCutTick == player.tick) {
        ch.volume = 0;
        ch.noteCutTick = -1;
    }
    // MOD note delay saves the new note's volume, position and period and mutes it on tick 0, then
    // restores them at the delay tick; ChannelTick also stays silent before that tick.
    if (!xm && IsExtended(cell, kNoteDelay)) {
        if (player.tick == 0) {
            ch.savedVolume = ch.volume;
            ch.savedPosition = ch.position;
            ch.savedPeriod = ch.period;
            ch.volume = 0;
            ch.noteDelayTick = Lo(cell);
        } else if (ch.noteDelayTick == player.tick) {
            ch.volume = ch.savedVolume;
            ch.position = ch.savedPosition;
            ch.period = ch.savedPeriod;
            ch.noteDelayTick = -1;
        }
    }
    // The XM volume column sets the volume each tick of the row.
    if (xm && cell.volume >= kVolumeColumnSet && cell.volume <= kVolumeColumnSetLast) {
        ch.volume = cell.volume - kVolumeColumnSet;
    }
}

// The sample data the channel plays: none without a sample, or when the sample is empty.
Voice ChannelVoice(const ModuleSong* song, const MixChannel& ch, const XmSample* xmSample, bool xm) {
    Voice voice;
    if (xm) {
        if (xmSample && !xmSample->data.empty()) {
            voice = {xmSample->data.data(), xmSample->length, xmSample->loopStart, xmSample->loopLength,
                     static_cast<int>(xmSample->loopType)};
        }
    } else if (ch.instrument > 0 && ch.instrument <= kModSamples) {
        const ModSample& sample = song->samples[ch.instrument];
        if (!sample.data.empty()) {
            const bool looped = sample.loopLength != 0 && sample.loopLength != 2;
            voice = {sample.data.data(), sample.length, sample.loopStart, sample.loopLength, looped ? 1 : 0};
        }
    }
    return voice;
}

// The pitch effects move the channel's period; the returned period is the one heard this tick, which
// arpeggio and vibrato set apart from it.
std::int32_t PitchEffects(ModuleSong* song, MixChannel& ch, const PatternCell& cell, bool xm) {
    const bool first = P().tick == 0;
    // The clamp range uses XM notes 95 and 0 at finetune 0, or MOD table row 15 note 71 and row 0
    // note 0.
    const Bounds bounds = xm ? Bounds{FinetunedPeriod(95, 0), FinetunedPeriod(0, 0)}
                             : Bounds{static_cast<std::int32_t>(g_periodTable[15][71]),
                                      static_cast<std::int32_t>(g_periodTable[0][0])};
    // Clamps the stored period; called again after each change so it never leaves the range.
    auto bound = [&] { ch.period = std::clamp(ch.period, bounds.low, bounds.high); };
    bound();
    // Fine porta steps are ×8 in XM and ×2 in MOD, applied only on tick 0: a fine slide of 3 moves
    // a MOD period by 6.
    const int unit = xm ? 8 : 2;
    if (first && IsExtended(cell, kFinePortaUp)) ch.period -= Lo(cell) * unit, bound();
    if (first && IsExtended(cell, kFinePortaDown)) ch.period += Lo(cell) * unit, bound();
    // Writes the song's sample itself, so later notes of this instrument use it; nibbles 8 to 15
    // become −8 to −1, e.g. 0xE → −2.
    if (!xm && IsExtended(cell, kSetFinetune)) {
        song->samples[ch.instrument].finetune = Lo(cell) > 7 ? Lo(cell) - 16 : Lo(cell);
    }

    std::int32_t output = ch.period;
    // Each tick steps through base, +X and +Y. XM moves the finetune 16 per step and leaves
    // ch.period alone; MOD moves down the table rows and stores the result in ch.period.
    if (cell.effect == kArpeggio && cell.param != 0) {
        const int offset = ch.arpeggioStep == 0 ? 0 : ch.arpeggioStep == 1 ? ch.arpeggioX : ch.arpeggioY;
        if (xm) {
            output = FinetunedPeriod(ch.note, std::clamp(ch.finetune + 16 * offset, -128, 127));
        } else {
            output = static_cast<std::int32_t>(g_periodTable[std::clamp(ch.finetune + offset, 0, 15)][ch.note]);
            ch.period = output;
        }
        // Advances every tick; RowEffects resets it to 0 each row.
        ch.arpeggioStep = (ch.arpeggioStep + 1) % 3;
    }
    if (cell.effect == kVibrato || cell.effect == kVibratoSlide) {
        const std::int32_t w = Wave(ch.vibratoPosition);
        // Integer division truncates: w 100 with depth 4 adds 2 × (400 / 256) = 2 in MOD and 8 ×
        // (400 / 128) = 24 in XM.
        output += xm ? 8 * (w * ch.vibratoDepth / 128) : 2 * (w * ch.vibratoDepth / 256);
        ch.vibratoPosition += ch.vibratoSpeed;
    }
    if (cell.effect == kPortaUp || cell.effect == kPortaDown) {
        // Porta moves the period only after tick 0; MOD amounts double here, XM ones were scaled
        // ×8 in RowEffects.
        if (!first) {
            const std::int32_t amount = (cell.effect == kPortaUp ? ch.portaUp : ch.portaDown) * (xm ? 1 : 2);
            ch.period += cell.effect == kPortaUp ? -amount : amount;
        }
        bound();
        output = ch.period;
    }
    if (cell.effect == kTonePorta || cell.effect == kTonePortaSlide) {
        if (!first) {
            const std::int32_t speed = ch.tonePortaSpeed * (xm ? 1 : 2);
            // Tone porta never overshoots: MOD period 400, target 380, speed 8 moves by 16 to 384,
            // then stops at 380.
            if (ch.period < ch.tonePortaTarget) {
                ch.period = std::min(ch.period + speed, ch.tonePortaTarget);
            } else {
                ch.period = std::max(ch.period - speed, ch.tonePortaTarget);
            }
        }
        output = ch.period;
    }
    return output;
}

// The volume and panning effects. Returns tremolo's offset to the volume for this tick alone.
std::int32_t VolumeEffects(MixChannel& ch, int c, const PatternCell& cell, bool xm) {
    const bool first = P().tick == 0;
    // XM extended pan is applied on every tick of the row.
    if (xm && IsExtended(cell, kExtendedPan)) P().channelPan[c] = Lo(cell) / 16.0f;
    if (cell.effect == kSetVolume) ch.volume = cell.param;
    if (cell.effect == kVolumeSlide) SetVolumeSlide(ch, cell);
    std::int32_t tremolo = 0;
    if (cell.effect == kTremolo) {
        // Tremolo's offset is returned and never stored, so the volume itself does not drift.
        tremolo = Wave(ch.tremoloPosition) * ch.tremoloDepth / 64;
        ch.tremoloPosition += ch.tremoloSpeed;
    }
    // Tick 0 applies only the fine slide and later ticks only the regular slide: volume 60 with
    // slide +5 clamps to 63.
    ch.volume = std::clamp(ch.volume + (first ? ch.fineVolumeSlide : ch.volumeSlide), 0, kMaxVolume);
    return tremolo;
}

// Gain and pan that RenderVoice passes on for every frame of the tick.
struct Levels {
    float gain, pan;
};

// An XM channel's gain and pan at volume v: its fade, the master volume and the instrument's envelopes.
Levels XmLevels(const ModuleSong* song, const MixChannel& ch, const XmSample& sample, float channelPan,
                std::int32_t v) {
    const XmInstrument& instrument = song->instruments[ch.instrument];
    // Full fade 65536 at volume 63 and master 1 gives 65536 × 63 × 2^-22 ≈ 0.984.
    float gain = static_cast<float>(ch.fadeVolume) * static_cast<float>(v) * P().masterVolume * kXmGainScale;
    // Envelope bit 2 takes precedence over bit 4; any other nonzero type uses the plain envelope.
    if (instrument.volumeType != 0) {
        gain *= (instrument.volumeType & 2)   ? XmVolumeEnvelopeSustain(ch.instrument, ch.volumeEnvelopeTick)
                : (instrument.volumeType & 4) ? XmVolumeEnvelope(ch.instrument, ch.volumeEnvelopeTick)
                                              : XmVolumeEnvelopePlain(ch.instrument, ch.volumeEnvelopeTick);
    }
    float pan;
    // Panning checks bits 2, 1 and 4 in that order; with none set, the sample's pan scales the
    // channel's pan.
    if (instrument.panningType & 2) {
        pan = XmPanningEnvelopeSustain(ch.instrument, ch.panningEnvelopeTick);
    } else if (instrument.panningType & 1) {
        pan = XmPanningEnvelopePlain(ch.instrument, ch.panningEnvelopeTick);
    } else if (instrument.panningType & 4) {
        pan = XmPanningEnvelope(ch.instrument, ch.panningEnvelopeTick);
    } else {
        pan = static_cast<float>(sample.panning) / 255.0f * channelPan;
    }
    // Every pan source is bent by BendPan before mixing.
    return {gain, BendPan(pan)};
}

Levels ModLevels(float channelPan, std::int32_t v) {
    // The master volume scales the volume before the divide: v 63 at master 0.5 → 31 → gain 0.484.
    const int volume = std::clamp(static_cast<int>(static_cast<float>(v) * P().masterVolume), 0, kMaxVolume);
    return {static_cast<float>(volume) / 64.0f, channelPan};
}

// One tick of the channel after the row and note handling: effects, volume, then the frames.
void ChannelTick(ModuleSong* song, int c, bool xm) {
    ModulePlayer& player = P();
    MixChannel& ch = player.channels[c];
    const PatternCell& cell = CurrentCell(song, c);
    // This tick's frames go after those already buffered but not yet mixed.
    std::int16_t* out = player.channelBuffers[c] + 2 * player.bufferedFrames;
    const int frames = player.framesPerTick;

    // Timing effects run first so a cut or a delay on this tick decides the volume the other
    // effects start from.
    NoteTimingEffects(ch, cell, xm);
    const XmSample* xmSample = xm ? ChannelXmSample(song, ch) : nullptr;
    const Voice voice = ChannelVoice(song, ch, xmSample, xm);
    // Without a period, instrument or sample data, the channel writes silence and its effects do
    // not advance.
    if (ch.period == 0 || ch.instrument == 0 || !voice.data) {
        Silence(out, frames);
        return;
    }
    const std::int32_t output = PitchEffects(song, ch, cell, xm);
    const std::int32_t tremolo = VolumeEffects(ch, c, cell, xm);
    // An effect can leave no usable period; that tick is silent.
    if (output <= 0 || ch.period == 0) {
        Silence(out, frames);
        return;
    }

    const std::int32_t v = std::clamp(ch.volume + tremolo, 0, kMaxVolume);
    const Levels levels = xm ? XmLevels(song, ch, *xmSample, player.channelPan[c], v)
                             : ModLevels(player.channelPan[c], v);
    // Levels are computed before this check, but a delayed MOD note writes silence until its delay
    // tick.
    if (!xm && player.tick < ch.noteDelayTick) {
        Silence(out, frames);
        return;
    }
    // XM converts its period through PeriodToFrequency; MOD divides kModClock by twice the period.
    const float frequency = xm ? PeriodToFrequency(static_cast<float>(output))
                               : static_cast<float>(kModClock / (2.0 * output));
    // Samples advanced per output frame: 8000 Hz at 50 ticks per second over 800 frames per tick
    // gives 0.2.
    const float step = frequency / player.tickRate / static_cast<float>(player.framesPerTick);
    // A sample that ran out stops the channel until a later note sets a period.
    if (!RenderVoice(ch, voice, xm, step, levels.gain, levels.pan, out, frames)) ch.period = 0;
}

// The end of a tick: the row, the order and the song's end move on.
void EndTick(const ModuleSong* song) {
    ModulePlayer& player = P();
    // The row ends once tick reaches speed. While a pattern delay remains, each such tick
    // decrements it instead, and tick is not reset.
    if (++player.tick >= player.speed) {
        if (player.patternDelay > 0) {
            player.patternDelay--;
        } else {
            bool broke = false;
            // Every channel with a break advances the order once, so two breaks on one row skip
            // two orders, and the last one's param sets the row.
            for (std::uint32_t c = 0; c < song->channelCount; c++) {
                const PatternCell& cell = CurrentCell(song, c);
                if (cell.effect != kBreak) continue;
                player.row = cell.param;
                AdvanceOrder(song);
                player.tick = 0;
                broke = true;
            }
            if (!broke) {
                player.tick = 0;
                player.row++;
            }
            // A row past the pattern's length, including a break target beyond it, starts the next
            // order at row 0.
            if (static_cast<std::uint32_t>(player.row) >= CurrentRowCount(song)) {
                player.row = 0;
                player.patternLoopRow = 0;
                AdvanceOrder(song);
            }
        }
    }
    // The tick's frames count as buffered whether they were rendered or silent; MixFrames consumes
    // them.
    player.bufferedFrames += player.framesPerTick;
}

void Tick(ModuleSong* song, bool xm) {
    ModulePlayer& player = P();
    player.channelCount = static_cast<std::int32_t>(song->channelCount);
    if (xm) song->linearFrequency = 0;
    const bool first = player.tick == 0;
    // Row effects run before any note handling, so a jump or loop changes the row the notes read.
    if (first) RowEffects(song, xm);
    for (std::uint32_t c = 0; c < song->channelCount; c++) {
        MixChannel& ch = player.channels[c];
        if (xm) {
            // Envelope ticks advance every tick, before XmNote can reset them, so a new note
            // starts at 0.
            ch.volumeEnvelopeTick++;
            ch.panningEnvelopeTick++;
        }
        if (first) {
            if (xm) {
                // The fade drops once per row, before the note, which restarts it: fadeStep 4096
                // empties it in 16 rows.
                ch.fadeVolume = std::max(ch.fadeVolume - ch.fadeStep, 0);
                XmNote(song, ch, CurrentCell(song, c));
            } else {
                ModNote(song, ch, CurrentCell(song, c));
            }
        }
        // Each channel renders its tick after its own note handling, in channel order.
        ChannelTick(song, static_cast<int>(c), xm);
    }
    // Moving the row comes last, after every channel has read the current one.
    EndTick(song);
}

// Reads the current slot's song; null without a song or for numbers outside 1 to instrumentCount.
const XmInstrument* Instrument(int number) {
    const ModuleSong* song = g_songSlots.current;
    if (!song || number <= 0 || static_cast<std::uint32_t>(number) > song->instrumentCount) return nullptr;
    return &song->instruments[number];
}

// Linear blend between points k and k + 1, scaled so y 64 is 1: (0, 64) to (10, 32) at tick 5
// gives 48 / 64 = 0.75.
float Interpolate(const std::array<EnvelopePoint, kEnvelopePoints>& points, int k, int tick) {
    const float u = static_cast<float>(tick - points[k].x) / static_cast<float>(points[k + 1].x - points[k].x);
    return (points[k].y * (1.0f - u) + points[k + 1].y * u) / 64.0f;
}

// The first segment holding the tick gives its value; a tick before the first point or at or past
// the last one returns none.
float EnvelopePlain(const std::array<EnvelopePoint, kEnvelopePoints>& points, int tick, float none) {
    for (int k = 0; k + 1 < kEnvelopePoints; k++) {
        if (points[k].x <= tick && tick < points[k + 1].x) return Interpolate(points, k, tick);
    }
    return none;
}

float EnvelopeLoop(const std::array<EnvelopePoint, kEnvelopePoints>& points, std::uint32_t a, std::uint32_t b,
                   int tick, float none) {
    const int xa = points[a].x, xb = points[b].x;
    // A tick past the loop start folds into it: start 10, end 30, tick 45 gives (35 % 20) + 10 =
    // 25.
    if (tick > xa) {
        // A loop of no length holds its start.
        if (xb <= xa) return points[a].y / 64.0f;
        tick = (tick - xa) % (xb - xa) + xa;
    }
    return EnvelopePlain(points, tick, none);
}

// Only the segments before point n are searched; at or past them the envelope holds point n's
// value.
float EnvelopeSustain(const std::array<EnvelopePoint, kEnvelopePoints>& points, std::uint32_t n, int tick) {
    for (std::uint32_t k = 0; k < n; k++) {
        if (points[k].x <= tick && tick < points[k + 1].x) return Interpolate(points, static_cast<int>(k), tick);
    }
    return points[n].y / 64.0f;
}

}  // namespace

void ModTick(ModuleSong* song) {
    Tick(song, false);
}

void XmTick(ModuleSong* song) {
    Tick(song, true);
}

// Without the instrument, volume envelopes give 0 and panning ones give the centre, 0.5.
float XmVolumeEnvelopePlain(int instrument, int tick) {
    const XmInstrument* i = Instrument(instrument);
    return i ? EnvelopePlain(i->volumeEnvelope, tick, 0.0f) : 0.0f;
}
float XmVolumeEnvelope(int instrument, int tick) {
    const XmInstrument* i = Instrument(instrument);
    return i ? EnvelopeLoop(i->volumeEnvelope, i->volumeLoopStart, i->volumeLoopEnd, tick, 0.0f) : 0.0f;
}
float XmVolumeEnvelopeSustain(int instrument, int tick) {
    const XmInstrument* i = Instrument(instrument);
    return i ? EnvelopeSustain(i->volumeEnvelope, i->volumeSustain, tick) : 0.0f;
}
float XmPanningEnvelopePlain(int instrument, int tick) {
    const XmInstrument* i = Instrument(instrument);
    return i ? EnvelopePlain(i->panningEnvelope, tick, 0.5f) : 0.5f;
}
float XmPanningEnvelope(int instrument, int tick) {
    const XmInstrument* i = Instrument(instrument);
    return i ? EnvelopeLoop(i->panningEnvelope, i->panningLoopStart, i->panningLoopEnd, tick, 0.5f) : 0.5f;
}
float XmPanningEnvelopeSustain(int instrument, int tick) {
    const XmInstrument* i = Instrument(instrument);
    return i ? EnvelopeSustain(i->panningEnvelope, i->panningSustain, tick) : 0.5f;
}

// Only period, instrument, position, cut, delay and pan are reset; volumes, effect memories and
// envelope state keep their values.
void ResetChannels() {
    ModulePlayer& player = P();
    for (int c = 0; c < kMaxModuleChannels; c++) {
        MixChannel& ch = player.channels[c];
        ch.period = 0;
        ch.instrument = 0;
        ch.position = 0.0f;
        ch.noteCutTick = -1;
        ch.noteDelayTick = -1;
        player.channelPan[c] = 0.5f;
    }
    // With no current song the player counts no channels.
    player.channelCount = g_songSlots.current ? static_cast<std::int32_t>(g_songSlots.current->channelCount) : 0;
}

void StartCurrentSong() {
    ModulePlayer& player = P();
    player.tickRate = kDefaultTickRate;
    player.framesPerTick = kDefaultFramesPerTick;
    ResetChannels();
    // Speed 6 and the default tick rate hold unless the song is XM, which takes its own speed and
    // tempo.
    player.speed = 6;
    player.orderIndex = player.row = player.tick = 0;
    g_songSlots.ended = 0;
    const ModuleSong* song = g_songSlots.current;
    if (song && song->kind == kModuleXm) {
        player.speed = static_cast<std::int32_t>(song->ticksPerRow);
        SetTempo(song->bpm);
    }
}

namespace {

// Mode 1 lowers and 2 raises the master volume by fadeStep per tick, and 3 and 4 jump to 0 or 1;
// each sets −1 when it finishes. fadeStep 0.02 takes about 50 ticks to fall from 1.
void ApplyFade() {
    ModulePlayer& player = P();
    switch (player.fadeMode.load()) {
        case 1:
            player.masterVolume -= player.fadeStep;
            if (player.masterVolume < 0.0f) {
                player.masterVolume = 0.0f;
                player.fadeMode = -1;
            }
            break;
        case 2:
            player.masterVolume += player.fadeStep;
            if (player.masterVolume > 1.0f) {
                player.masterVolume = 1.0f;
                player.fadeMode = -1;
            }
            break;
        case 3:
            player.masterVolume = 0.0f;
            player.fadeMode = -1;
            break;
        case 4:
            player.masterVolume = 1.0f;
            player.fadeMode = -1;
            break;
        default: break;
    }
    // The ceiling caps the master volume after every fade step, and also without a fade.
    if (player.masterVolume > player.volumeCeiling) player.masterVolume = player.volumeCeiling;
}

void SwitchSongs() {
    ModulePlayer& player = P();
    if (!g_songSlots.loaded) return;
    // exchange consumes the request once; an out-of-range slot is dropped and the end-of-song rule
    // is checked instead.
    const std::int32_t request = player.switchRequest.exchange(-1);
    if (request >= 0 && request < g_songSlots.count) {
        g_songSlots.currentIndex = request;
    } else if (g_songSlots.ended == 1) {
        // Repeat mode 1 keeps the index, so StartCurrentSong restarts the same song.
        if (player.repeatSong != 1) g_songSlots.currentIndex = (g_songSlots.currentIndex + 1) % g_songSlots.count;
    } else {
        return;
    }
    g_songSlots.current = g_songSlots.songs[g_songSlots.currentIndex];
    StartCurrentSong();
}

}  // namespace

std::int16_t* MixFrames(int frames) {
    ModulePlayer& player = P();
    // At most one chunk per call; outputChunk holds two samples per frame.
    assert(frames > 0 && frames <= kChunkFrames);
    ModuleSong* song = g_songSlots.current;
    if (!song || !player.outputChunk) {
        if (player.outputChunk) FillWords(player.outputChunk, 0, static_cast<std::uint32_t>(frames) * 4);
        return player.outputChunk;
    }
    player.channelCount = static_cast<std::int32_t>(song->channelCount);
    // Ticks are rendered whole until the request is covered. kMaxFramesPerTick keeps the leftover
    // plus a tick within a channel buffer.
    while (player.bufferedFrames < frames) {
        ApplyFade();
        // The song is read again because the SwitchSongs call after the previous tick may have
        // changed it.
        song = g_songSlots.current;
        if (song->kind == kModuleXm) {
            XmTick(song);
        } else {
            ModTick(song);
        }
        SwitchSongs();
    }
    // The clip table is indexed from its middle, so negative channel sums index below this
    // pointer.
    SumChannels(player.channelBuffers, player.channelCount, player.clipTable + 65536, player.outputChunk, 2 * frames);
    // Frames past the request stay buffered for the next call and are shifted to the front of each
    // buffer.
    const int left = player.bufferedFrames - frames;
    for (int c = 0; c < kMaxModuleChannels; c++) {
        std::memmove(player.channelBuffers[c], player.channelBuffers[c] + 2 * frames,
                     static_cast<std::size_t>(left) * 4);
    }
    player.bufferedFrames = left;
    return player.outputChunk;
}

void BuildClipTable() {
    ModulePlayer& player = P();
    if (!player.clipTable) player.clipTable = static_cast<std::int16_t*>(std::malloc(kClipTableEntries * sizeof(std::int16_t)));
    for (int i = 0; i < kClipTableEntries; i++) {
        // Entry i holds i − 65536 clamped to ±32767, so the centre entry is 0.
        player.clipTable[i] = static_cast<std::int16_t>(std::clamp(i - 65536, -32767, 32767));
    }
}

void FreeClipTable() {
    std::free(P().clipTable);
    P().clipTable = nullptr;
}

// Read with exchange in SwitchSongs after the next tick; −1 means no request.
void SelectSong(int slot) {
    P().switchRequest = slot;
}

void SetRepeatSong(int flag) {
    P().repeatSong = flag;
}

void SetMusicFade(int mode) {
    P().fadeMode = mode;
}

// Thin wrappers around memcpy and memset; memset uses only value's low byte for every byte.
void CopyBytes(void* destination, const void* source, std::uint32_t bytes) {
    std::memcpy(destination, source, bytes);
}

void FillWords(void* destination, int value, std::uint32_t bytes) {
    std::memset(destination, value, bytes);
}

// Counters reset and tables are built before allocation. Buffers are allocated once and zeroed on
// each call, and any failed allocation releases everything and returns false.
bool PreparePlayer() {
    ModulePlayer& player = P();
    player.bufferedFrames = 0;
    player.songEnds = 0;
    BuildPeriodTables();
    BuildClipTable();
    if (!player.outputChunk) player.outputChunk = static_cast<std::int16_t*>(std::calloc(kChunkFrames * 2, sizeof(std::int16_t)));
    for (std::int16_t*& buffer : player.channelBuffers) {
        if (!buffer) buffer = static_cast<std::int16_t*>(std::malloc(kChannelBufferSamples * sizeof(std::int16_t)));
        if (buffer) FillWords(buffer, 0, kChannelBufferSamples * sizeof(std::int16_t));
    }
    if (!player.outputChunk || !player.clipTable ||
        std::any_of(std::begin(player.channelBuffers), std::end(player.channelBuffers), [](auto* b) { return !b; })) {
        ReleasePlayer();
        return false;
    }
    // The current song starts only once all buffers exist, and any earlier song request is
    // discarded.
    StartCurrentSong();
    player.switchRequest = -1;
    return true;
}

// Pointers are nulled after free, so PreparePlayer allocates afresh and a second release frees
// nothing twice.
void ReleasePlayer() {
    ModulePlayer& player = P();
    FreeClipTable();
    std::free(player.outputChunk);
    player.outputChunk = nullptr;
    for (std::int16_t*& buffer : player.channelBuffers) {
        std::free(buffer);
        buffer = nullptr;
    }
}
