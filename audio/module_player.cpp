#include "audio/module_player.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

ModulePlayer g_modulePlayer;

namespace {

constexpr std::int32_t kHalfSine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                        224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                        212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
constexpr double kModClock = 14318181.0;
constexpr float kXmGainScale = 0.0000002384185791f;  // 2^-22
constexpr int kMaxVolume = 63;
constexpr int kXmKeyOff = 97;
constexpr int kVolumeColumnSet = 0x10;  // XM volume column values from here to the last set the volume
constexpr int kVolumeColumnSetLast = 0x50;
constexpr int kNewNoteFade = 65536;
// The most frames one tick may render: a chunk minus one frame already buffered, plus the tick, must fit
// in a channel buffer.
constexpr int kMaxFramesPerTick = kChannelBufferSamples / 2 - kChunkFrames + 1;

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

struct Bounds {
    std::int32_t low, high;
};

ModulePlayer& P() {
    return g_modulePlayer;
}

const PatternCell& CurrentCell(const ModuleSong* song, int channel) {
    static const PatternCell kEmpty;
    const ModulePattern& pattern = song->patterns[song->orders[P().orderIndex]];
    const std::vector<PatternCell>& track = pattern.tracks[channel];
    return static_cast<std::uint32_t>(P().row) < track.size() ? track[P().row] : kEmpty;
}

std::uint32_t CurrentRowCount(const ModuleSong* song) {
    return song->patterns[song->orders[P().orderIndex]].rowCount;
}

void AdvanceOrder(const ModuleSong* song) {
    if (static_cast<std::uint32_t>(++P().orderIndex) >= song->songLength) {
        P().orderIndex = 0;
        g_songSlots.ended = 1;
        P().songEnds++;
    }
}

void SetTempo(std::uint32_t bpm) {
    P().tickRate = static_cast<float>(bpm * 2 * 0.2);
    P().framesPerTick = std::min(static_cast<int>(kSampleRate / P().tickRate), kMaxFramesPerTick);
}

int Hi(const PatternCell& cell) {
    return cell.param >> 4;
}
int Lo(const PatternCell& cell) {
    return cell.param & 0x0F;
}
bool IsExtended(const PatternCell& cell, int which) {
    return cell.effect == kExtended && Hi(cell) == which;
}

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
        ch.noteDelayTick = 0;
        ch.fineVolumeSlide = 0;
        ch.volumeSlide = 0;
        ch.noteCutTick = -1;
        const PatternCell* cell = &CurrentCell(song, c);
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
            P().row = 0;
            P().tick = 0;
            P().patternLoopRow = 0;
            cell = &CurrentCell(song, c);
        }
        if (cell->effect == kArpeggio) {
            ch.arpeggioStep = 0;
            ch.arpeggioX = Hi(*cell);
            ch.arpeggioY = Lo(*cell);
        }
        if (xm && cell->effect == kPan) P().channelPan[c] = cell->param / 255.0f;
        if (cell->effect == kVibrato || cell->effect == kTremolo) {
            std::int32_t& depth = cell->effect == kVibrato ? ch.vibratoDepth : ch.tremoloDepth;
            std::int32_t& speed = cell->effect == kVibrato ? ch.vibratoSpeed : ch.tremoloSpeed;
            std::int32_t& position = cell->effect == kVibrato ? ch.vibratoPosition : ch.tremoloPosition;
            if (Lo(*cell) != 0) depth = Lo(*cell);
            if (Hi(*cell) != 0) speed = Hi(*cell);
            if (cell->note >= 0) position = 0;
        }
        if ((cell->effect == kPortaUp || cell->effect == kPortaDown) && cell->param != 0) {
            (cell->effect == kPortaUp ? ch.portaUp : ch.portaDown) = xm ? cell->param * 8 : cell->param;
        }
        if (cell->effect == kExtended) {
            switch (Hi(*cell)) {
                case kFineVolumeUp: ch.fineVolumeSlide = Lo(*cell); break;
                case kFineVolumeDown: ch.fineVolumeSlide = -Lo(*cell); break;
                case kPatternLoop:
                    if (Lo(*cell) == 0) {
                        P().patternLoopRow = P().row;
                    } else {
                        P().patternLoopCount = P().patternLoopCount != 0 ? P().patternLoopCount - 1 : Lo(*cell);
                        if (P().patternLoopCount > 0) P().row = P().patternLoopRow;
                    }
                    cell = &CurrentCell(song, c);
                    break;
                case kNoteCut: ch.noteCutTick = Lo(*cell); break;
                case kPatternDelay:
                    if (P().patternDelay == 0) P().patternDelay = Lo(*cell);
                    break;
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
        if (cell->effect == kVibratoSlide) SetVolumeSlide(ch, *cell);
    }
}

void ModNote(const ModuleSong* song, MixChannel& ch, const PatternCell& cell) {
    const bool porta = cell.effect == kTonePorta || cell.effect == kTonePortaSlide;
    if (cell.note >= 0 || cell.instrument > 0) {
        ch.volumeSlide = 0;
        if (cell.instrument > 0) ch.instrument = cell.instrument;
        if (!porta && P().patternDelay == 0) ch.position = 0.0f;
        ch.vibratoDepth = ch.vibratoSpeed = ch.vibratoPosition = 0;
        if (cell.instrument > 0 && cell.effect != kTonePortaSlide && cell.effect != kVibratoSlide &&
            P().patternDelay == 0) {
            ch.volume = song->samples[cell.instrument].volume;
        }
        if (cell.effect == kSetVolume) ch.volume = cell.param;
        if (ch.instrument > 0) {
            ch.finetune = std::clamp(song->samples[ch.instrument].finetune + 8, 0, 15);
            if (cell.note >= 0) ch.note = cell.note;
            const std::int32_t period = static_cast<std::int32_t>(g_periodTable[ch.finetune][ch.note]);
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
    if (cell.effect == kOffset) ch.position = cell.param * 256.0f;
}

const XmSample* ChannelXmSample(const ModuleSong* song, const MixChannel& ch) {
    if (ch.instrument <= 0 || static_cast<std::uint32_t>(ch.instrument) > song->instrumentCount) return nullptr;
    const XmInstrument& instrument = song->instruments[ch.instrument];
    if (static_cast<std::uint32_t>(ch.sampleIndex) >= instrument.samples.size()) return nullptr;
    return &instrument.samples[ch.sampleIndex];
}

void XmNote(const ModuleSong* song, MixChannel& ch, const PatternCell& cell) {
    const bool porta = cell.effect == kTonePorta || cell.effect == kTonePortaSlide;
    const bool validInstrument = cell.instrument > 0 && cell.instrument <= song->instrumentCount;
    if (cell.note >= 0) {
        const int note = std::min<int>(cell.note, kNotesPerRow - 1);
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
        if (validInstrument && cell.effect != kTonePortaSlide && cell.effect != kVibratoSlide &&
            P().patternDelay == 0 && mappedOk) {
            ch.volume = instrument->samples[mapped].volume;
        }
        if (cell.effect == kSetVolume) ch.volume = cell.param;
        if (hasSamples) {
            ch.sampleIndex = static_cast<std::int32_t>(mapped);
            if (mappedOk) {
                const XmSample& sample = instrument->samples[mapped];
                ch.finetune = sample.finetune;
                ch.note = std::clamp(note + sample.relativeNote, 0, kNotesPerRow - 1);
                const std::int32_t period = FinetunedPeriod(ch.note, ch.finetune);
                if (porta) {
                    ch.tonePortaTarget = period;
                    if (cell.effect == kTonePorta && cell.param != 0) ch.tonePortaSpeed = cell.param * 8;
                    if (cell.effect == kTonePortaSlide) SetVolumeSlide(ch, cell);
                } else {
                    ch.period = period;
                    ch.fadeStep = static_cast<std::int32_t>(instrument->fadeout);
                }
            }
        }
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

float BendPan(float p) {
    return p < 0.5f ? 0.5f - 0.5f * std::sqrt(1.0f - 2.0f * p) : 0.5f + 0.5f * std::sqrt(2.0f * p - 1.0f);
}

struct Voice {
    const std::int16_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    int loopType = 0;  // 0 none, 1 forward, 2 ping-pong
};

void WriteFrame(std::int32_t a, std::int32_t b, float fraction, float gain, float pan, std::int16_t* out) {
    const std::int32_t m = static_cast<std::int32_t>((static_cast<float>(b - a) * fraction + static_cast<float>(a)) * gain);
    const std::int32_t left = static_cast<std::int32_t>(static_cast<float>(m) * pan);
    out[0] = static_cast<std::int16_t>(left);
    out[1] = static_cast<std::int16_t>(m - left);
}

// x mod n for x >= 0; a position has mostly just passed the loop's end, which needs no division.
std::int64_t Wrap(std::int64_t x, std::int64_t n) {
    return x < 2 * n ? (x < n ? x : x - n) : x % n;
}

// One frame with everything looked at: the loop's fold or turn, the next sample's index, the end.
// False when the sample ended at this frame.
bool RenderFrame(float& position, const Voice& voice, bool xm, float step, float gain, float pan,
                 std::int16_t* out) {
    const std::int64_t s = voice.loopStart;
    const std::int64_t l = voice.loopLength;
    std::int64_t i = static_cast<std::int64_t>(position);
    const float fraction = position - static_cast<float>(i);
    position += step;
    std::int64_t j = i + 1;
    if (voice.loopType == 1 && i > s) {
        // Inside the loop the fold is the identity: only a position past its end folds.
        if (i - s >= l) {
            i = Wrap(i - s, l) + s;
            position = static_cast<float>(i) + fraction + step;
        }
        j = i + 1;
        if (j >= s + l) j = xm ? Wrap(j - s, l) + s : s;
    } else if (voice.loopType == 2 && i > s) {
        std::int64_t r = i - s;
        if (r >= 2 * l) {
            r = Wrap(r, 2 * l);
            position = static_cast<float>(s + r) + fraction + step;
        }
        const std::int64_t rj = r + 1 < 2 * l ? r + 1 : 0;
        i = r < l ? s + r : s + 2 * l - r;
        j = rj < l ? s + rj : s + 2 * l - rj;
    }
    if (voice.loopType == 0 && (xm ? i >= voice.length : i > voice.length)) return false;
    const std::int32_t a = voice.data[i];
    std::int32_t b;
    if (j >= voice.length) {
        b = xm ? a : voice.data[j - 1];
    } else {
        b = voice.data[j];
    }
    WriteFrame(a, b, fraction, gain, pan, out);
    return true;
}

// A span's frames read sample pairs at fixed offsets from the position's whole part i: i and i + 1, or
// in the mirrored half of a ping-pong loop mirror - i and mirror - i - 1. No fold, turn or end falls
// inside a span, so its frames need no checks.
struct SpanReader {
    const std::int16_t* data;
    bool mirrored;
    std::int32_t mirror;
};

// How many frames from this position on stay below the limit. The position gains a rounding error of
// at most 2^-24 of its size with every step, so a margin of 2^-23 of the limit a frame is kept.
int SpanFrames(float position, float step, std::int64_t limit, int most) {
    constexpr double kRoundingMargin = 1.0 / 8388608.0;
    const double room = static_cast<double>(limit) - static_cast<double>(position);
    if (room <= 0.0) return 0;
    const double frames = room / (static_cast<double>(step) + static_cast<double>(limit) * kRoundingMargin) - 1.0;
    if (frames < 1.0) return 0;
    return frames >= most ? most : static_cast<int>(frames);
}

float RenderSpan(float position, const SpanReader& reader, float step, float gain, float pan, std::int16_t* out,
                 int frames) {
    for (int f = 0; f < frames; f++) {
        const std::int32_t i = static_cast<std::int32_t>(position);
        const float fraction = position - static_cast<float>(i);
        position += step;
        if (reader.mirrored) {
            WriteFrame(reader.data[reader.mirror - i], reader.data[reader.mirror - i - 1], fraction, gain, pan, out + 2 * f);
        } else {
            WriteFrame(reader.data[i], reader.data[i + 1], fraction, gain, pan, out + 2 * f);
        }
    }
    return position;
}

// The positions of a span on their float grid. In a binade [2^e, 2^(e+1)) every float is a whole
// number of units u = 2^(e-23), and adding the step rounds to the same whole number R of units each
// time, unless the step's remainder lies exactly half-way between two (then the rounding goes by the
// position). So while the positions stay in the binade the k-th is exactly (start + kR) u: its whole
// part is (start + kR) >> shift and its fraction the bits below, and frames can be worked out side by
// side instead of one after the other, with the same results.
struct PositionGrid {
    int shift = 0;  // 23 - e
    float unit = 0.0f;
    std::int64_t start = 0;
    std::int64_t stride = 0;
};

constexpr std::int64_t kGridTop = std::int64_t{1} << 24;

bool GridOf(float position, float step, PositionGrid* grid) {
    constexpr int kMantissaBits = 23;
    constexpr int kExponentBias = 127;
    // Positions from 1 to 2^24: the grid's units are at most one sample.
    if (!(position >= 1.0f && position < 16777216.0f)) return false;
    const auto bits = std::bit_cast<std::uint32_t>(position);
    const int exponent = static_cast<int>(bits >> kMantissaBits) - kExponentBias;
    grid->shift = kMantissaBits - exponent;
    grid->unit = std::bit_cast<float>(static_cast<std::uint32_t>(exponent - kMantissaBits + kExponentBias) << kMantissaBits);
    grid->start = (bits & ((1u << kMantissaBits) - 1)) | (1u << kMantissaBits);
    const double units = static_cast<double>(step) * static_cast<double>(std::int64_t{1} << grid->shift);
    const auto whole = static_cast<std::int64_t>(units);  // the step is positive
    const double rest = units - static_cast<double>(whole);
    if (rest == 0.5) return false;
    grid->stride = rest < 0.5 ? whole : whole + 1;
    return true;
}

// The lowest position of the next binade up: 1 below 1.
float NextBinade(float position) {
    if (!(position >= 1.0f)) return 1.0f;
    return std::bit_cast<float>(((std::bit_cast<std::uint32_t>(position) >> 23) + 1) << 23);
}

// Frames whose positions lie below the limit, with the position after the last still in the binade.
int GridFrames(const PositionGrid& grid, std::int64_t limit, int most) {
    const std::int64_t end = std::min(limit << grid.shift, kGridTop - 1);
    if (grid.start >= end) return 0;
    if (grid.stride == 0) return most;
    // A floating-point division is quicker than a 64-bit one; the quotient is put right if it rounded.
    const std::int64_t room = end - 1 - grid.start;
    auto frames = static_cast<std::int64_t>(static_cast<double>(room) / static_cast<double>(grid.stride));
    if (frames * grid.stride > room) frames--;
    if ((frames + 1) * grid.stride <= room) frames++;
    return static_cast<int>(std::min<std::int64_t>(frames, most));
}

#if defined(__SSE2__)
__m128i LoadPair(const std::int16_t* lowest, std::uint32_t i, bool mirrored) {
    std::int32_t both;
    std::memcpy(&both, mirrored ? lowest - i : lowest + i, sizeof both);
    return _mm_cvtsi32_si128(both);
}

// The four frames' sample pairs at the whole parts i: each frame's two samples are neighbours, so one
// 32-bit load holds both, the lower one first.
inline __attribute__((always_inline)) __m128i LoadPairs(const std::int16_t* lowest, __m128i whole, bool mirrored) {
    const auto lane = [&](__m128i moved) {
        return LoadPair(lowest, static_cast<std::uint32_t>(_mm_cvtsi128_si32(moved)), mirrored);
    };
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(lane(whole), lane(_mm_shuffle_epi32(whole, 0x55))),
                              _mm_unpacklo_epi32(lane(_mm_shuffle_epi32(whole, 0xAA)), lane(_mm_shuffle_epi32(whole, 0xFF))));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Eight frames at a time where the processor has AVX2, with the same arithmetic. The pairs are loaded
// one by one: a gather instruction is slower on some of these processors. Returns the frames done (a
// multiple of eight).
template <bool kMirrored>
__attribute__((target("avx2"))) int RenderGridSpanWide(const PositionGrid& grid, const SpanReader& reader, float gain,
                                                      float pan, std::int16_t* out, int frames) {
    const auto start = static_cast<std::int32_t>(grid.start);
    const auto stride = static_cast<std::int32_t>(grid.stride);
    const __m256i stride8 = _mm256_set1_epi32(8 * stride);
    const __m256i fractionMask = _mm256_set1_epi32((std::int32_t{1} << grid.shift) - 1);
    const __m128i shift = _mm_cvtsi32_si128(grid.shift);
    const __m256 unit = _mm256_set1_ps(grid.unit);
    const __m256 gain8 = _mm256_set1_ps(gain);
    const __m256 pan8 = _mm256_set1_ps(pan);
    __m256i units = _mm256_add_epi32(_mm256_set1_epi32(start),
                                     _mm256_mullo_epi32(_mm256_set1_epi32(stride), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const std::int16_t* lowest = kMirrored ? reader.data + reader.mirror - 1 : reader.data;
    int f = 0;
    for (; f + 8 <= frames; f += 8) {
        const __m256 fraction = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(units, fractionMask)), unit);
        const __m256i whole = _mm256_srl_epi32(units, shift);
        const __m256i pair = _mm256_setr_m128i(LoadPairs(lowest, _mm256_castsi256_si128(whole), kMirrored),
                                               LoadPairs(lowest, _mm256_extracti128_si256(whole, 1), kMirrored));
        units = _mm256_add_epi32(units, stride8);
        const __m256i lower = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
        const __m256i upper = _mm256_srai_epi32(pair, 16);
        const __m256i a = kMirrored ? upper : lower;
        const __m256i b = kMirrored ? lower : upper;
        const __m256 interpolated =
            _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(b, a)), fraction), _mm256_cvtepi32_ps(a));
        const __m256i m = _mm256_cvttps_epi32(_mm256_mul_ps(interpolated, gain8));
        const __m256i left = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(m), pan8));
        const __m256i right = _mm256_sub_epi32(m, left);
        // The unpacks and the pack work within each 128-bit half, which leaves the frames in order.
        const __m256i low = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_unpacklo_epi32(left, right), 16), 16);
        const __m256i high = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_unpackhi_epi32(left, right), 16), 16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * f), _mm256_packs_epi32(low, high));
    }
    return f;
}

bool HasWideVectors() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <bool kMirrored>
float RenderGridSpan(const PositionGrid& grid, const SpanReader& reader, float gain, float pan, std::int16_t* out,
                     int frames) {
    const std::int32_t mask = (std::int32_t{1} << grid.shift) - 1;
    int f = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasWideVectors()) f = RenderGridSpanWide<kMirrored>(grid, reader, gain, pan, out, frames);
#endif
#if defined(__SSE2__)
    const __m128i stride4 = _mm_set1_epi32(static_cast<std::int32_t>(4 * grid.stride));
    const __m128i fractionMask = _mm_set1_epi32(mask);
    const __m128 unit = _mm_set1_ps(grid.unit);
    const __m128 gain4 = _mm_set1_ps(gain);
    const __m128 pan4 = _mm_set1_ps(pan);
    const auto start = static_cast<std::int32_t>(grid.start + f * grid.stride);
    const auto stride = static_cast<std::int32_t>(grid.stride);
    __m128i units = _mm_setr_epi32(start, start + stride, start + 2 * stride, start + 3 * stride);
    const __m128i shift = _mm_cvtsi32_si128(grid.shift);
    // Forward pairs start at i, mirrored ones at mirror - i - 1.
    const std::int16_t* lowest = kMirrored ? reader.data + reader.mirror - 1 : reader.data;
    for (; f + 4 <= frames; f += 4) {
        const __m128 fraction = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(units, fractionMask)), unit);
        const __m128i pair = LoadPairs(lowest, _mm_srl_epi32(units, shift), kMirrored);
        units = _mm_add_epi32(units, stride4);
        const __m128i lower = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
        const __m128i upper = _mm_srai_epi32(pair, 16);
        const __m128i a = kMirrored ? upper : lower;
        const __m128i b = kMirrored ? lower : upper;
        const __m128 interpolated =
            _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(b, a)), fraction), _mm_cvtepi32_ps(a));
        const __m128i m = _mm_cvttps_epi32(_mm_mul_ps(interpolated, gain4));
        const __m128i left = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(m), pan4));
        const __m128i right = _mm_sub_epi32(m, left);
        // Interleaved and cut to 16 bits as the plain store does (the pack alone would saturate).
        const __m128i low = _mm_srai_epi32(_mm_slli_epi32(_mm_unpacklo_epi32(left, right), 16), 16);
        const __m128i high = _mm_srai_epi32(_mm_slli_epi32(_mm_unpackhi_epi32(left, right), 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f), _mm_packs_epi32(low, high));
    }
#endif
    for (; f < frames; f++) {
        const auto units = static_cast<std::int32_t>(grid.start + f * grid.stride);
        const std::int32_t i = units >> grid.shift;
        const float fraction = static_cast<float>(units & mask) * grid.unit;
        if (kMirrored) {
            WriteFrame(reader.data[reader.mirror - i], reader.data[reader.mirror - i - 1], fraction, gain, pan, out + 2 * f);
        } else {
            WriteFrame(reader.data[i], reader.data[i + 1], fraction, gain, pan, out + 2 * f);
        }
    }
    return static_cast<float>(grid.start + frames * grid.stride) * grid.unit;
}

// Renders one tick of a channel behind the buffered frames, in spans between the places where the loop
// folds or turns or the sample ends, which take one frame at a time. Returns false when the sample ended.
bool RenderVoice(MixChannel& ch, const Voice& voice, bool xm, float step, float gain, float pan,
                 std::int16_t* out, int frames) {
    const std::int64_t s = voice.loopStart;
    const std::int64_t l = voice.loopLength;
    const std::int64_t length = voice.length;
    // Below this position a frame reads i and i + 1, both inside the sample, with no fold: up to the
    // loop's last pair, or anywhere at or before its start.
    const std::int64_t forwardLimit = std::min(voice.loopType != 0 ? std::max(s + l - 1, s + 1) : length, length - 1);
    // A ping-pong loop's mirrored half: positions s + l to s + 2l - 1 read from s + l down.
    const bool mirrored = voice.loopType == 2 && s + l <= length;
    const std::int64_t mirroredLimit = s + 2 * l - 1;
    float position = ch.position;
    int f = 0;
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
            const bool onGrid = GridOf(position, step, &grid);
            if (onGrid && (run = GridFrames(grid, limit, frames - f)) > 0) {
                position = reader.mirrored ? RenderGridSpan<true>(grid, reader, gain, pan, out + 2 * f, run)
                                           : RenderGridSpan<false>(grid, reader, gain, pan, out + 2 * f, run);
            } else if ((run = SpanFrames(position, step, limit, frames - f)) > 0) {
                // Only the frames that reach the next binade go this way (the position is below 1, at the
                // top of its binade or its step a tie); the grid takes over from there.
                run = static_cast<int>(std::min<double>(run, (NextBinade(position) - position) / step + 1.0));
                position = RenderSpan(position, reader, step, gain, pan, out + 2 * f, run);
            }
        }
        if (run == 0) {
            run = 1;
            if (!RenderFrame(position, voice, xm, step, gain, pan, out + 2 * f)) {
                std::memset(out + 2 * f, 0, static_cast<std::size_t>(frames - f) * 2 * sizeof(std::int16_t));
                return false;
            }
        }
        f += run;
    }
    ch.position = position;
    return true;
}

std::int32_t Wave(std::int32_t position) {
    const std::int32_t p = position & 63;
    return p < 32 ? kHalfSine[p] : -kHalfSine[p - 32];
}

void Silence(std::int16_t* out, int frames) {
    FillWords(out, 0, static_cast<std::uint32_t>(frames) * 4);
}

// Note cut and, in MOD, note delay, which hold the note back until their tick; XM's volume column.
void NoteTimingEffects(MixChannel& ch, const PatternCell& cell, bool xm) {
    const ModulePlayer& player = P();
    if (ch.noteCutTick == player.tick) {
        ch.volume = 0;
        ch.noteCutTick = -1;
    }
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
    const Bounds bounds = xm ? Bounds{FinetunedPeriod(95, 0), FinetunedPeriod(0, 0)}
                             : Bounds{static_cast<std::int32_t>(g_periodTable[15][71]),
                                      static_cast<std::int32_t>(g_periodTable[0][0])};
    auto bound = [&] { ch.period = std::clamp(ch.period, bounds.low, bounds.high); };
    bound();
    const int unit = xm ? 8 : 2;
    if (first && IsExtended(cell, kFinePortaUp)) ch.period -= Lo(cell) * unit, bound();
    if (first && IsExtended(cell, kFinePortaDown)) ch.period += Lo(cell) * unit, bound();
    if (!xm && IsExtended(cell, kSetFinetune)) {
        song->samples[ch.instrument].finetune = Lo(cell) > 7 ? Lo(cell) - 16 : Lo(cell);
    }

    std::int32_t output = ch.period;
    if (cell.effect == kArpeggio && cell.param != 0) {
        const int offset = ch.arpeggioStep == 0 ? 0 : ch.arpeggioStep == 1 ? ch.arpeggioX : ch.arpeggioY;
        if (xm) {
            output = FinetunedPeriod(ch.note, std::clamp(ch.finetune + 16 * offset, -128, 127));
        } else {
            output = static_cast<std::int32_t>(g_periodTable[std::clamp(ch.finetune + offset, 0, 15)][ch.note]);
            ch.period = output;
        }
        ch.arpeggioStep = (ch.arpeggioStep + 1) % 3;
    }
    if (cell.effect == kVibrato || cell.effect == kVibratoSlide) {
        const std::int32_t w = Wave(ch.vibratoPosition);
        output += xm ? 8 * (w * ch.vibratoDepth / 128) : 2 * (w * ch.vibratoDepth / 256);
        ch.vibratoPosition += ch.vibratoSpeed;
    }
    if (cell.effect == kPortaUp || cell.effect == kPortaDown) {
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
    if (xm && IsExtended(cell, kExtendedPan)) P().channelPan[c] = Lo(cell) / 16.0f;
    if (cell.effect == kSetVolume) ch.volume = cell.param;
    if (cell.effect == kVolumeSlide) SetVolumeSlide(ch, cell);
    std::int32_t tremolo = 0;
    if (cell.effect == kTremolo) {
        tremolo = Wave(ch.tremoloPosition) * ch.tremoloDepth / 64;
        ch.tremoloPosition += ch.tremoloSpeed;
    }
    ch.volume = std::clamp(ch.volume + (first ? ch.fineVolumeSlide : ch.volumeSlide), 0, kMaxVolume);
    return tremolo;
}

struct Levels {
    float gain, pan;
};

// An XM channel's gain and pan at volume v: its fade, the master volume and the instrument's envelopes.
Levels XmLevels(const ModuleSong* song, const MixChannel& ch, const XmSample& sample, float channelPan,
                std::int32_t v) {
    const XmInstrument& instrument = song->instruments[ch.instrument];
    float gain = static_cast<float>(ch.fadeVolume) * static_cast<float>(v) * P().masterVolume * kXmGainScale;
    if (instrument.volumeType != 0) {
        gain *= (instrument.volumeType & 2)   ? XmVolumeEnvelopeSustain(ch.instrument, ch.volumeEnvelopeTick)
                : (instrument.volumeType & 4) ? XmVolumeEnvelope(ch.instrument, ch.volumeEnvelopeTick)
                                              : XmVolumeEnvelopePlain(ch.instrument, ch.volumeEnvelopeTick);
    }
    float pan;
    if (instrument.panningType & 2) {
        pan = XmPanningEnvelopeSustain(ch.instrument, ch.panningEnvelopeTick);
    } else if (instrument.panningType & 1) {
        pan = XmPanningEnvelopePlain(ch.instrument, ch.panningEnvelopeTick);
    } else if (instrument.panningType & 4) {
        pan = XmPanningEnvelope(ch.instrument, ch.panningEnvelopeTick);
    } else {
        pan = static_cast<float>(sample.panning) / 255.0f * channelPan;
    }
    return {gain, BendPan(pan)};
}

Levels ModLevels(float channelPan, std::int32_t v) {
    const int volume = std::clamp(static_cast<int>(static_cast<float>(v) * P().masterVolume), 0, kMaxVolume);
    return {static_cast<float>(volume) / 64.0f, channelPan};
}

// One tick of the channel after the row and note handling: effects, volume, then the frames.
void ChannelTick(ModuleSong* song, int c, bool xm) {
    ModulePlayer& player = P();
    MixChannel& ch = player.channels[c];
    const PatternCell& cell = CurrentCell(song, c);
    std::int16_t* out = player.channelBuffers[c] + 2 * player.bufferedFrames;
    const int frames = player.framesPerTick;

    NoteTimingEffects(ch, cell, xm);
    const XmSample* xmSample = xm ? ChannelXmSample(song, ch) : nullptr;
    const Voice voice = ChannelVoice(song, ch, xmSample, xm);
    if (ch.period == 0 || ch.instrument == 0 || !voice.data) {
        Silence(out, frames);
        return;
    }
    const std::int32_t output = PitchEffects(song, ch, cell, xm);
    const std::int32_t tremolo = VolumeEffects(ch, c, cell, xm);
    if (output <= 0 || ch.period == 0) {
        Silence(out, frames);
        return;
    }

    const std::int32_t v = std::clamp(ch.volume + tremolo, 0, kMaxVolume);
    const Levels levels = xm ? XmLevels(song, ch, *xmSample, player.channelPan[c], v)
                             : ModLevels(player.channelPan[c], v);
    if (!xm && player.tick < ch.noteDelayTick) {
        Silence(out, frames);
        return;
    }
    const float frequency = xm ? PeriodToFrequency(static_cast<float>(output))
                               : static_cast<float>(kModClock / (2.0 * output));
    const float step = frequency / player.tickRate / static_cast<float>(player.framesPerTick);
    if (!RenderVoice(ch, voice, xm, step, levels.gain, levels.pan, out, frames)) ch.period = 0;
}

// The end of a tick: the row, the order and the song's end move on.
void EndTick(const ModuleSong* song) {
    ModulePlayer& player = P();
    if (++player.tick >= player.speed) {
        if (player.patternDelay > 0) {
            player.patternDelay--;
        } else {
            bool broke = false;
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
            if (static_cast<std::uint32_t>(player.row) >= CurrentRowCount(song)) {
                player.row = 0;
                player.patternLoopRow = 0;
                AdvanceOrder(song);
            }
        }
    }
    player.bufferedFrames += player.framesPerTick;
}

void Tick(ModuleSong* song, bool xm) {
    ModulePlayer& player = P();
    player.channelCount = static_cast<std::int32_t>(song->channelCount);
    if (xm) song->linearFrequency = 0;
    const bool first = player.tick == 0;
    if (first) RowEffects(song, xm);
    for (std::uint32_t c = 0; c < song->channelCount; c++) {
        MixChannel& ch = player.channels[c];
        if (xm) {
            ch.volumeEnvelopeTick++;
            ch.panningEnvelopeTick++;
        }
        if (first) {
            if (xm) {
                ch.fadeVolume = std::max(ch.fadeVolume - ch.fadeStep, 0);
                XmNote(song, ch, CurrentCell(song, c));
            } else {
                ModNote(song, ch, CurrentCell(song, c));
            }
        }
        ChannelTick(song, static_cast<int>(c), xm);
    }
    EndTick(song);
}

const XmInstrument* Instrument(int number) {
    const ModuleSong* song = g_songSlots.current;
    if (!song || number <= 0 || static_cast<std::uint32_t>(number) > song->instrumentCount) return nullptr;
    return &song->instruments[number];
}

float Interpolate(const std::array<EnvelopePoint, kEnvelopePoints>& points, int k, int tick) {
    const float u = static_cast<float>(tick - points[k].x) / static_cast<float>(points[k + 1].x - points[k].x);
    return (points[k].y * (1.0f - u) + points[k + 1].y * u) / 64.0f;
}

float EnvelopePlain(const std::array<EnvelopePoint, kEnvelopePoints>& points, int tick, float none) {
    for (int k = 0; k + 1 < kEnvelopePoints; k++) {
        if (points[k].x <= tick && tick < points[k + 1].x) return Interpolate(points, k, tick);
    }
    return none;
}

float EnvelopeLoop(const std::array<EnvelopePoint, kEnvelopePoints>& points, std::uint32_t a, std::uint32_t b,
                   int tick, float none) {
    const int xa = points[a].x, xb = points[b].x;
    if (tick > xa) {
        // A loop of no length holds its start.
        if (xb <= xa) return points[a].y / 64.0f;
        tick = (tick - xa) % (xb - xa) + xa;
    }
    return EnvelopePlain(points, tick, none);
}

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
    player.channelCount = g_songSlots.current ? static_cast<std::int32_t>(g_songSlots.current->channelCount) : 0;
}

void StartCurrentSong() {
    ModulePlayer& player = P();
    player.tickRate = kDefaultTickRate;
    player.framesPerTick = kDefaultFramesPerTick;
    ResetChannels();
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

// The channels summed sample by sample in channel order through the clip table, so that the sum
// saturates at every step.
std::int16_t SaturatingSum(int sample) {
    const ModulePlayer& player = P();
    const std::int16_t* clip = player.clipTable + 65536;
    std::int32_t sum = 0;
    for (int c = 0; c < player.channelCount; c++) sum = clip[sum + player.channelBuffers[c][sample]];
    return static_cast<std::int16_t>(sum);
}

// A sample whose magnitudes add up to no more than the clip level cannot saturate on the way, and its
// plain sum is the same. Eight samples at a time add up in 16 bits (the magnitudes saturating at 65,535);
// a group with a larger magnitude, and the last few samples, take the table.
void SumChannels(int samples) {
    ModulePlayer& player = P();
    const int channels = player.channelCount;
    int from = 0;
#if defined(__SSE2__)
    constexpr int kGroup = 8;
    const __m128i zero = _mm_setzero_si128();
    for (; from + kGroup <= samples; from += kGroup) {
        __m128i sum = zero;
        __m128i magnitude = zero;
        for (int c = 0; c < channels; c++) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(player.channelBuffers[c] + from));
            sum = _mm_add_epi16(sum, x);
            // max(x, -x) read unsigned is |x|, also for -32,768.
            magnitude = _mm_adds_epu16(magnitude, _mm_max_epi16(x, _mm_sub_epi16(zero, x)));
        }
        // Magnitudes above 32,767 have the top bit of their upper byte set.
        constexpr int kUpperBytes = 0xAAAA;
        if ((_mm_movemask_epi8(magnitude) & kUpperBytes) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(player.outputChunk + from), sum);
        } else {
            for (int k = from; k < from + kGroup; k++) player.outputChunk[k] = SaturatingSum(k);
        }
    }
#endif
    for (; from < samples; from++) player.outputChunk[from] = SaturatingSum(from);
}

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
    if (player.masterVolume > player.volumeCeiling) player.masterVolume = player.volumeCeiling;
}

void SwitchSongs() {
    ModulePlayer& player = P();
    if (!g_songSlots.loaded) return;
    const std::int32_t request = player.switchRequest.exchange(-1);
    if (request >= 0 && request < g_songSlots.count) {
        g_songSlots.currentIndex = request;
    } else if (g_songSlots.ended == 1) {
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
    assert(frames > 0 && frames <= kChunkFrames);
    ModuleSong* song = g_songSlots.current;
    if (!song || !player.outputChunk) {
        if (player.outputChunk) FillWords(player.outputChunk, 0, static_cast<std::uint32_t>(frames) * 4);
        return player.outputChunk;
    }
    player.channelCount = static_cast<std::int32_t>(song->channelCount);
    while (player.bufferedFrames < frames) {
        ApplyFade();
        song = g_songSlots.current;
        if (song->kind == kModuleXm) {
            XmTick(song);
        } else {
            ModTick(song);
        }
        SwitchSongs();
    }
    SumChannels(2 * frames);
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
        player.clipTable[i] = static_cast<std::int16_t>(std::clamp(i - 65536, -32767, 32767));
    }
}

void FreeClipTable() {
    std::free(P().clipTable);
    P().clipTable = nullptr;
}

void SelectSong(int slot) {
    P().switchRequest = slot;
}

void SetRepeatSong(int flag) {
    P().repeatSong = flag;
}

void SetMusicFade(int mode) {
    P().fadeMode = mode;
}

void CopyBytes(void* destination, const void* source, std::uint32_t bytes) {
    std::memcpy(destination, source, bytes);
}

void FillWords(void* destination, int value, std::uint32_t bytes) {
    std::memset(destination, value, bytes);
}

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
    StartCurrentSong();
    player.switchRequest = -1;
    return true;
}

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
