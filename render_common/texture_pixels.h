#pragma once

#include <cstdint>

// Texel rectangle of level 0, right and bottom exclusive.
struct DirtyRect {
    int left;
    int top;
    int right;
    int bottom;
};

// Lighting material of a texture handle, made on first request.
struct TextureMaterial {
    float ambient[4] = {1, 1, 1, 1};
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {1, 1, 1, 1};
    int power = 20;

    // Callers hand over what GetTextureMaterial returned, which is null for an empty handle.
    static void SetColor1(TextureMaterial* material, float r, float g, float b, float a);
    static void SetColor2(TextureMaterial* material, float r, float g, float b, float a);
    static void SetColor3(TextureMaterial* material, float r, float g, float b, float a);
    static void SetPower(TextureMaterial* material, int power);
};

// Which device format a texture was made in.
enum TextureFormatCode {
    kFormatR5G6B5 = 0,
    kFormatX1R5G5B5 = 1,
    kFormatA4R4G4B4 = 2,
    kFormatNone16 = 3,
    kFormatX8R8G8B8 = -1,
    kFormatA8R8G8B8 = -2,
    kFormatNone32 = -3,
};

// Mip levels of a mipmapped texture: the smaller side's lowest set bit above bit 0 plus one, so a
// power-of-two side s gives log2(s) + 1. A smaller side of 1 gives 1.
int MipLevelCount(int width, int height);

// Half-size copy (integer halves) from a 5-tap filter; malloc'd, the caller frees it. Bytes per pixel 3
// or 4; the fourth channel is filtered only with 4.
std::uint8_t* DownsampleMipLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel);

// Writes count texels of RGB(A) bytes (bytesPerPixel 3 or 4) into one row of the format formatCode;
// without an alpha byte the texels are opaque.
void PackTexelRow(int formatCode, const std::uint8_t* source, int bytesPerPixel, int count,
                  std::uint8_t* row);

// The RGBA picture of sourceWidth x sourceHeight point-sampled to width x height (all sides above 0),
// with the 2 x 2 dither of 16-bit textures when dither is set; malloc'd, the caller frees it. Null when
// memory runs out.
std::uint8_t* ResampleTexels(int width, int height, const std::uint8_t* pixels, int sourceWidth,
                             int sourceHeight, int dither);
