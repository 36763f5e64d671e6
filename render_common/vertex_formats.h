#pragma once

#include <cstdint>

#include "platform/d3d9/types.h"

// The seven base vertex layouts. A blended form (format id + 32) puts four blend weights and four
// matrix indices after the position, so every later part moves kBlendShift bytes on.
struct VertexColourTex1 {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(VertexColourTex1) == 24);

struct VertexColour {
    float x, y, z;
    std::uint32_t colour;
};
static_assert(sizeof(VertexColour) == 16);

struct VertexColourTex2 {
    float x, y, z;
    std::uint32_t colour;
    float uv[2][2];
};
static_assert(sizeof(VertexColourTex2) == 32);

struct VertexNormalTex1 {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(VertexNormalTex1) == 32);

struct VertexColourTex3 {
    float x, y, z;
    std::uint32_t colour;
    float uv[3][2];
};
static_assert(sizeof(VertexColourTex3) == 40);

struct VertexNormalColourTex2 {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t colour;
    float uv[2][2];
};
static_assert(sizeof(VertexNormalColourTex2) == 44);

struct VertexNormalColourTex4 {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t colour;
    float uv[4][2];
};
static_assert(sizeof(VertexNormalColourTex4) == 60);

// The base format ids the drawing chooses its path by (a format id & kBaseFormatMask).
constexpr int kBaseFormatMask = 15;
constexpr int kColourFormat = 2;       // position and colour, no texture
constexpr int kTwoTextureFormat = 4;   // two coordinate sets for the object's two textures
constexpr int kNormalFormat = 5;       // position, normal, one coordinate set: what the shaders read
constexpr int kLightmappedFormat = 6;  // as 4, the lightmap's coordinates in the second set
constexpr int kBumpFormat = 7;
constexpr int kParallaxFormat = 9;

constexpr int kBlendShift = 20;
constexpr int kBlendWeightOffset = 12;
constexpr int kBlendIndexOffset = 28;
constexpr int kBlendedFormat = 32;

// Stride in bytes of a format id; any other value is returned unchanged.
int VertexStride(int format);
// 0 for an unknown format id.
DWORD VertexFvf(int format);
bool IsBlendedFormat(int format);
// Byte offsets inside one vertex, -1 where the format has no such part.
int NormalOffset(int format);
int ColourOffset(int format);
int UvOffset(int format, int set);
