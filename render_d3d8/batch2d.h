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
