#pragma once
// The module player's mixing kernels: one voice's frames over a span in which no loop fold or turn and
// no sample end falls, one frame at a time or, on the positions' float grid, four or eight side by side
// with the same results; and the channels' sum into the output.

#include <cstdint>

// One interpolated frame, split between the left and right channels.
inline void WriteFrame(std::int32_t a, std::int32_t b, float fraction, float gain, float pan, std::int16_t* out) {
    const std::int32_t m = static_cast<std::int32_t>((static_cast<float>(b - a) * fraction + static_cast<float>(a)) * gain);
    const std::int32_t left = static_cast<std::int32_t>(static_cast<float>(m) * pan);
    out[0] = static_cast<std::int16_t>(left);
    out[1] = static_cast<std::int16_t>(m - left);
}

// A span's frames read sample pairs at fixed offsets from the position's whole part i: i and i + 1, or
// in the mirrored half of a ping-pong loop mirror - i and mirror - i - 1. No fold, turn or end falls
// inside a span, so its frames need no checks.
struct SpanReader {
    const std::int16_t* data;
    bool mirrored;
    std::int32_t mirror;
};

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

// How many frames from this position on stay below the limit. The position gains a rounding error of
// at most 2^-24 of its size with every step, so a margin of 2^-23 of the limit a frame is kept.
int SpanFrames(float position, float step, std::int64_t limit, int most);
// The span's frames one after the other; returns the position after them.
float RenderSpan(float position, const SpanReader& reader, float step, float gain, float pan, std::int16_t* out,
                 int frames);
// False where the position has no grid (below 1, from 2^24 on) or the step's rounding is a tie.
bool GridOf(float position, float step, PositionGrid* grid);
// The lowest position of the next binade up: 1 below 1.
float NextBinade(float position);
// Frames whose positions lie below the limit, with the position after the last still in the binade.
int GridFrames(const PositionGrid& grid, std::int64_t limit, int most);
// The span's frames on the grid, several at a time where the processor allows; returns the position
// after them.
float RenderGridSpan(const PositionGrid& grid, const SpanReader& reader, float gain, float pan, std::int16_t* out,
                     int frames);

// A plain sum of samples whose magnitudes add up to no more than the clip level cannot saturate on the
// way and is the same as the clipped one. Eight samples at a time add up in 16 bits (the magnitudes
// saturating at 65,535); a group with a larger magnitude, and the last few samples, go through the clip
// table (indexed from -65,536 to 65,535) channel by channel.
void SumChannels(const std::int16_t* const* channelBuffers, int channels, const std::int16_t* clip, std::int16_t* out,
                 int samples);
