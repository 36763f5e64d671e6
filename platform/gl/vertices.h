#pragma once
// A draw's vertices handed to GL. Vertices that GL cannot take as they lie in memory (pre-transformed
// positions, fixed-function tweening, cylindrical texture wrapping, flat shading) are first expanded on
// the CPU into one plain triangle or line list.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/backend.h"
#include "platform/gl/fixed_function.h"

struct GlLayout {
    bool pretransformed = false;
    bool normal = false;
    bool diffuse = false;
};

GlLayout DescribeGlLayout(const IDirect3DDevice9& device);

class GlVertices {
public:
    // Binds the vertex arrays and draws; the transforms, states and programs are already in force.
    // vertexProgram: a bound program reads both tweening streams itself.
    void Draw(const IDirect3DDevice9& device, const DrawCall& call, bool vertexProgram);
    // A sphere around the positions the draw reaches, kept per buffer until it is written again.
    GlBounds Bounds(const IDirect3DDevice9& device, const DrawCall& call);
    // The buffer is going away: forget what was measured of it.
    void Forget(const void* buffer) { bounds_.erase(buffer); }

    // A vertex as drawn from CPU memory: every attribute a draw may carry, in GL's plain formats.
    struct Expanded {
        float position[4];
        float normal[3];
        DWORD color0;
        DWORD color1;
        float position1[3];
        float normal1[3];
        float texCoords[8][4];
    };

private:
    std::vector<Expanded> expanded_;
    struct Measured {
        std::uint64_t version;
        UINT offset, stride, first, count;
        GlBounds bounds;
    };
    std::unordered_map<const void*, Measured> bounds_;
};
