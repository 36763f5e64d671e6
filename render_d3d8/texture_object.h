#pragma once

#include <cstdint>

#include "engine/list.h"

#include "platform/d3d8/d3d8.h"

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

// One texture the renderer holds on the device; a node of its manager's list.
struct TextureObject {
    int slot = 0;
    int clamp = 0;
    int formatCode = 0;
    int largestSide = 0;
    int width = 0;
    int height = 0;
    int mipmapped = 0;
    const char* groupTag = nullptr;  // the manager's tag at creation; not owned
    TextureMaterial* material = nullptr;
    List<DirtyRect> dirtyRects;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* deviceTexture = nullptr;

    TextureObject() = default;
    TextureObject(const TextureObject&) = delete;
    TextureObject& operator=(const TextureObject&) = delete;
    ~TextureObject();

    // From an RGBA picture of any size, resampled to width x height. Without a device format that
    // takes it, the object keeps no device texture and formatCode says so (3 or -3).
    void Create16(int width, int height, const std::uint8_t* pixels, int sourceWidth, int sourceHeight,
                  int alpha, int clamp, int mipmap, int dither);
    void Create32(int width, int height, const std::uint8_t* pixels, int sourceWidth, int sourceHeight,
                  int alpha, int clamp, int mipmap, int dither);
    // Rewrite a rectangle of level 0; the lower mip levels keep what they held.
    void UpdateRegionRgb(int x, int y, int width, int height, const std::uint8_t* pixels);
    void UpdateRegionRgba(int x, int y, int width, int height, const std::uint8_t* pixels);

    // Drops the device texture and the material; the dirty list stays.
    void Release();
    IDirect3DTexture8* GetDeviceTexture() const { return deviceTexture; }
    ListNode<DirtyRect>* AddDirtyRect(int left, int top, int right, int bottom);

private:
    void Create(bool wide, int width, int height, const std::uint8_t* pixels, int sourceWidth,
                int sourceHeight, int alpha, int clamp, int mipmap, int dither);
    void UpdateRegion(int x, int y, int width, int height, const std::uint8_t* pixels, int bytesPerPixel);
};

// Mip levels of a mipmapped texture: the smaller side's lowest set bit above bit 0 plus one, so a
// power-of-two side s gives log2(s) + 1. A smaller side of 1 gives 1.
int MipLevelCount(int width, int height);

// Half-size copy (integer halves) from a 5-tap filter; malloc'd, the caller frees it. Bytes per pixel 3
// or 4; the fourth channel is filtered only with 4.
std::uint8_t* DownsampleMipLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel);
