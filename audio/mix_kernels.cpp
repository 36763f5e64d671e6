/*
 * Renders one voice's frames as interleaved 16-bit left/right pairs, and sums channel buffers into
 * the output. RenderSpan steps a float position one frame at a time. Where GridOf finds an exact
 * unit grid for the position, GridFrames bounds how many frames stay below the limit and inside
 * the binade. RenderGridSpan then computes those frames eight at a time with AVX2, four at a time
 * with SSE2, then one by one, each pass using WriteFrame's arithmetic. SpanFrames bounds the
 * one-by-one path instead. SumChannels adds channels eight samples at a time and falls back to the
 * caller's clip table wherever a group could saturate.
 */
#include "audio/mix_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Grid units start at 2^23 (the hidden bit) and stay below 2^24 within one binade, so every unit
// count fits both a float's 24 significant bits and a 32-bit lane.
constexpr std::int64_t kGridTop = std::int64_t{1} << 24;

#if defined(__SSE2__)
__m128i LoadPair(const std::int16_t* lowest, std::uint32_t i, bool mirrored) {
    std::int32_t both;
    // The four bytes at data[i] (forward) or data[mirror - i - 1] (mirrored, with lowest = data +
    // mirror - 1) hold both samples; memcpy reads them unaligned, and on this little-endian target
    // the lower-addressed sample lands in the low 16 bits.
    std::memcpy(&both, mirrored ? lowest - i : lowest + i, sizeof both);
    return _mm_cvtsi32_si128(both);
}

// The four frames' sample pairs at the whole parts i: each frame's two samples are neighbours, so one
// 32-bit load holds both, the lower one first.
inline __attribute__((always_inline)) __m128i LoadPairs(const std::int16_t* lowest, __m128i whole, bool mirrored) {
    const auto lane = [&](__m128i moved) {
        return LoadPair(lowest, static_cast<std::uint32_t>(_mm_cvtsi128_si32(moved)), mirrored);
    };
    // The shuffle constants 0x55, 0xAA and 0xFF copy lanes 1, 2 and 3 into lane 0 for the scalar
    // extract; the two 32-bit unpacks and the 64-bit unpack put the four pairs back in lane order.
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
    // Lane k starts at start + k x stride, and each iteration advances all eight lanes by eight
    // strides; the values stay exact in 32 bits while the positions stay below 2^24 units.
    __m256i units = _mm256_add_epi32(_mm256_set1_epi32(start),
                                     _mm256_mullo_epi32(_mm256_set1_epi32(stride), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const std::int16_t* lowest = kMirrored ? reader.data + reader.mirror - 1 : reader.data;
    int f = 0;
    for (; f + 8 <= frames; f += 8) {
        // The bits below shift are the fraction in units, and multiplying by the unit 2^-shift is
        // exact; e.g. shift 22 and units 13631488 give whole part 3 and fraction 1048576 x 2^-22 =
        // 0.25.
        const __m256 fraction = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(units, fractionMask)), unit);
        const __m256i whole = _mm256_srl_epi32(units, shift);
        const __m256i pair = _mm256_setr_m128i(LoadPairs(lowest, _mm256_castsi256_si128(whole), kMirrored),
                                               LoadPairs(lowest, _mm256_extracti128_si256(whole, 1), kMirrored));
        units = _mm256_add_epi32(units, stride8);
        // Shifting left and then arithmetically right sign-extends the lower-addressed sample; the
        // arithmetic shift alone gives the upper one.
        const __m256i lower = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
        const __m256i upper = _mm256_srai_epi32(pair, 16);
        // Mirrored reads run backwards, so the higher-addressed sample data[mirror - i] comes
        // first of the two, as in the scalar loop.
        const __m256i a = kMirrored ? upper : lower;
        const __m256i b = kMirrored ? lower : upper;
        // This keeps WriteFrame's order of operations, (b - a) x fraction + a, then the gain, with
        // truncating conversions.
        const __m256 interpolated =
            _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(b, a)), fraction), _mm256_cvtepi32_ps(a));
        const __m256i m = _mm256_cvttps_epi32(_mm256_mul_ps(interpolated, gain8));
        const __m256i left = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(m), pan8));
        const __m256i right = _mm256_sub_epi32(m, left);
        // The unpacks and the pack work within each 128-bit half, which leaves the frames in order.
        const __m256i low = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_unpacklo_epi32(left, right), 16), 16);
        const __m256i high = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_unpackhi_epi32(left, right), 16), 16);
        // Stores sixteen int16 values, the eight frames' left and right samples, from out[2f] on.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * f), _mm256_packs_epi32(low, high));
    }
    return f;
}

bool HasWideVectors() {
    // The function-local static runs the processor check once and keeps the result for every later
    // call.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <bool kMirrored>
float RenderGridSpanOf(const PositionGrid& grid, const SpanReader& reader, float gain, float pan, std::int16_t* out,
                     int frames) {
    // The mask for the bits below the whole part; e.g. shift 22 gives 0x3FFFFF.
    const std::int32_t mask = (std::int32_t{1} << grid.shift) - 1;
    int f = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    // The wide pass covers only whole groups of eight; f then says where the four-wide and scalar
    // passes resume.
    if (HasWideVectors()) f = RenderGridSpanWide<kMirrored>(grid, reader, gain, pan, out, frames);
#endif
#if defined(__SSE2__)
    const __m128i stride4 = _mm_set1_epi32(static_cast<std::int32_t>(4 * grid.stride));
    const __m128i fractionMask = _mm_set1_epi32(mask);
    const __m128 unit = _mm_set1_ps(grid.unit);
    const __m128 gain4 = _mm_set1_ps(gain);
    const __m128 pan4 = _mm_set1_ps(pan);
    // Restarts the lanes at the first frame the wide pass left undone.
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
    // The remaining frames go through WriteFrame at the same grid positions: fewer than four after
    // the vector passes, or all of them without SSE2.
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
    // The position after the span is exact, because the unit count is below 2^24 and the unit is a
    // power of two: start 12582912, stride 1258291, 3 frames and shift 22 give 16357785 x 2^-22.
    return static_cast<float>(grid.start + frames * grid.stride) * grid.unit;
}

}  // namespace

int SpanFrames(float position, float step, std::int64_t limit, int most) {
    constexpr double kRoundingMargin = 1.0 / 8388608.0;
    const double room = static_cast<double>(limit) - static_cast<double>(position);
    if (room <= 0.0) return 0;
    // Worked through: position 0, step 1 and limit 100 give room 100, and 100 / (1 + 100 x 2^-23)
    // - 1 ≈ 98.998, so 98 frames. A room of zero or less, or a quotient below 1, gives none.
    const double frames = room / (static_cast<double>(step) + static_cast<double>(limit) * kRoundingMargin) - 1.0;
    if (frames < 1.0) return 0;
    return frames >= most ? most : static_cast<int>(frames);
}

float RenderSpan(float position, const SpanReader& reader, float step, float gain, float pan, std::int16_t* out,
                 int frames) {
    for (int f = 0; f < frames; f++) {
        // For non-negative positions, the truncation is the floor.
        const std::int32_t i = static_cast<std::int32_t>(position);
        const float fraction = position - static_cast<float>(i);
        // Each addition rounds to float; this is the rounding that GridOf reproduces on its grid.
        position += step;
        if (reader.mirrored) {
            WriteFrame(reader.data[reader.mirror - i], reader.data[reader.mirror - i - 1], fraction, gain, pan, out + 2 * f);
        } else {
            WriteFrame(reader.data[i], reader.data[i + 1], fraction, gain, pan, out + 2 * f);
        }
    }
    return position;
}

bool GridOf(float position, float step, PositionGrid* grid) {
    constexpr int kMantissaBits = 23;
    constexpr int kExponentBias = 127;
    // Positions from 1 to 2^24: the grid's units are at most one sample.
    if (!(position >= 1.0f && position < 16777216.0f)) return false;
    const auto bits = std::bit_cast<std::uint32_t>(position);
    const int exponent = static_cast<int>(bits >> kMantissaBits) - kExponentBias;
    // Example: 3.0f has exponent 1, so shift 22, unit 2^-22, and start = mantissa 0x400000 plus
    // the hidden bit 0x800000 = 12582912, that is 3 x 2^22.
    grid->shift = kMantissaBits - exponent;
    // Builds the unit 2^(e-23) straight from its exponent field; e is 0..23 here, so the biased
    // exponent 104..127 gives a normal float.
    grid->unit = std::bit_cast<float>(static_cast<std::uint32_t>(exponent - kMantissaBits + kExponentBias) << kMantissaBits);
    grid->start = (bits & ((1u << kMantissaBits) - 1)) | (1u << kMantissaBits);
    // The float step times a power of two is exact in double; e.g. step 0.3f at shift 22 gives
    // 1258291.25, so stride 1258291.
    const double units = static_cast<double>(step) * static_cast<double>(std::int64_t{1} << grid->shift);
    const auto whole = static_cast<std::int64_t>(units);  // the step is positive
    const double rest = units - static_cast<double>(whole);
    // An exact half rounds to even by each position's parity, so no fixed stride exists; e.g. step
    // 2^-23 at shift 22 gives 0.5.
    if (rest == 0.5) return false;
    grid->stride = rest < 0.5 ? whole : whole + 1;
    return true;
}

float NextBinade(float position) {
    if (!(position >= 1.0f)) return 1.0f;
    return std::bit_cast<float>(((std::bit_cast<std::uint32_t>(position) >> 23) + 1) << 23);
}

int GridFrames(const PositionGrid& grid, std::int64_t limit, int most) {
    // end is the limit in units, capped one below the binade's top; e.g. start 12582912, stride
    // 1258291, shift 22 and limit 5 give end 16777215, room 4194302 and 3 frames.
    const std::int64_t end = std::min(limit << grid.shift, kGridTop - 1);
    if (grid.start >= end) return 0;
    // A zero stride (a step under half a unit) never moves the position, so the whole span fits.
    if (grid.stride == 0) return most;
    // A floating-point division is quicker than a 64-bit one; the quotient is put right if it rounded.
    const std::int64_t room = end - 1 - grid.start;
    auto frames = static_cast<std::int64_t>(static_cast<double>(room) / static_cast<double>(grid.stride));
    if (frames * grid.stride > room) frames--;
    // After both corrections, frames is exactly floor(room / stride), so the position after the
    // last frame, start + frames x stride, is at most end - 1.
    if ((frames + 1) * grid.stride <= room) frames++;
    return static_cast<int>(std::min<std::int64_t>(frames, most));
}

float RenderGridSpan(const PositionGrid& grid, const SpanReader& reader, float gain, float pan, std::int16_t* out,
                     int frames) {
    // Branching on the reader here picks a template, so the loops carry no per-frame test of the
    // direction.
    return reader.mirrored ? RenderGridSpanOf<true>(grid, reader, gain, pan, out, frames)
                           : RenderGridSpanOf<false>(grid, reader, gain, pan, out, frames);
}

namespace {

// The channels summed sample by sample in channel order through the clip table, so that the sum
// saturates at every step.
std::int16_t SaturatingSum(const std::int16_t* const* channelBuffers, int channels, const std::int16_t* clip,
                           int sample) {
    std::int32_t sum = 0;
    // Each lookup clamps the running sum back to 16 bits, so sum + sample stays within the table's
    // -65,536..65,535; with no channels the result is 0.
    for (int c = 0; c < channels; c++) sum = clip[sum + channelBuffers[c][sample]];
    return static_cast<std::int16_t>(sum);
}

}  // namespace

void SumChannels(const std::int16_t* const* channelBuffers, int channels, const std::int16_t* clip, std::int16_t* out,
                 int samples) {
    int from = 0;
#if defined(__SSE2__)
    constexpr int kGroup = 8;
    const __m128i zero = _mm_setzero_si128();
    for (; from + kGroup <= samples; from += kGroup) {
        __m128i sum = zero;
        __m128i magnitude = zero;
        // The sum wraps in 16 bits. It is kept only when the saturating magnitude total shows that
        // no partial sum can have left the 16-bit range.
        for (int c = 0; c < channels; c++) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channelBuffers[c] + from));
            sum = _mm_add_epi16(sum, x);
            // max(x, -x) read unsigned is |x|, also for -32,768.
            magnitude = _mm_adds_epu16(magnitude, _mm_max_epi16(x, _mm_sub_epi16(zero, x)));
        }
        // Magnitudes above 32,767 have the top bit of their upper byte set.
        constexpr int kUpperBytes = 0xAAAA;
        // A single lane over the bound sends all eight samples of the group through the table;
        // e.g. 20000 and -20000 total 40000 in magnitude and take that path, although they sum to
        // 0.
        if ((_mm_movemask_epi8(magnitude) & kUpperBytes) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + from), sum);
        } else {
            for (int k = from; k < from + kGroup; k++) out[k] = SaturatingSum(channelBuffers, channels, clip, k);
        }
    }
#endif
    // Handles the samples short of a full group, or all of them without SSE2.
    for (; from < samples; from++) out[from] = SaturatingSum(channelBuffers, channels, clip, from);
}
