#pragma once

#include <cstdint>

#include "engine/list.h"
#include "render_common/texture_pixels.h"
#include "renderer_device.h"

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
    RenderDevice* device = nullptr;
    RenderTexture* deviceTexture = nullptr;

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
    RenderTexture* GetDeviceTexture() const { return deviceTexture; }
    ListNode<DirtyRect>* AddDirtyRect(int left, int top, int right, int bottom);

private:
    void Create(bool wide, int width, int height, const std::uint8_t* pixels, int sourceWidth,
                int sourceHeight, int alpha, int clamp, int mipmap, int dither);
    void UpdateRegion(int x, int y, int width, int height, const std::uint8_t* pixels, int bytesPerPixel);
};
