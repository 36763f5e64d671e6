#pragma once

#include <cstdint>
#include <memory>

// Screen-space vertex of the 2D quads (pre-transformed, coloured, one coordinate set).
struct Vertex2D {
    float x, y, z, rhw;
    std::uint32_t color;  // ARGB
    float u, v;
};
static_assert(sizeof(Vertex2D) == 28);

constexpr std::uint32_t kFvf2D = 0x144;  // XYZRHW | DIFFUSE | TEX1

// Queue of screen-space triangles drawn in one call; off (no array) until the render-state command
// turns it on.
struct Batch2D {
    static constexpr int kMaxTriangles = 512;

    int triangleCount = 0;
    std::unique_ptr<Vertex2D[]> vertices;
};

// A colour float times 255, truncated toward zero, low eight bits kept; out-of-range values that would
// not fit an int count as 0.
inline std::uint32_t ColorByte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    return static_cast<std::uint32_t>(static_cast<int>(scaled)) & 0xFF;
}

inline std::uint32_t PackArgb(float r, float g, float b, float a) {
    return ColorByte(a) << 24 | ColorByte(r) << 16 | ColorByte(g) << 8 | ColorByte(b);
}
