/*
 * Builds a Direct3D texture from an RGBA picture and lets regions of it be rewritten later. Create
 * resamples the picture to the texture size and tries candidate formats in order until the device
 * accepts one. It then packs level 0 and, with mipmaps, each halved level, and records a format
 * code: the 16-bit list index, -1 minus the 32-bit list index, or a failure code. Region updates
 * record a dirty rectangle and repack that rectangle of level 0 in the recorded format.
 */
#include "render_shared/texture_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/trace.h"

namespace {

// Formats are tried in this order, and the index of the one taken is the 16-bit format code. The
// alpha format must stay last, because Create starts there when alpha is asked for.
constexpr D3DFORMAT kFormats16[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};
constexpr D3DFORMAT kFormats32[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};

// Packs a width x height picture into the whole of one level.
bool FillLevel(RenderTexture* texture, UINT level, int formatCode, const std::uint8_t* pixels, int width,
               int height) {
    // Source rows are packed tightly at 4 bytes a texel, while device rows step by the lock's
    // pitch. Returns false only when the lock fails.
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) return false;
    auto* bits = static_cast<std::uint8_t*>(locked.pBits);
    for (int y = 0; y < height; y++) {
        PackTexelRow(formatCode, pixels + static_cast<size_t>(y) * width * 4, 4, width,
                     bits + static_cast<size_t>(y) * locked.Pitch);
    }
    texture->UnlockRect(level);
    return true;
}

}  // namespace

TextureObject::~TextureObject() {
    Release();
    dirtyRects.Clear();
}

// Pointers are nulled after release, so a second call is harmless.
void TextureObject::Release() {
    if (deviceTexture) deviceTexture->Release();
    deviceTexture = nullptr;
    delete material;
    material = nullptr;
}

ListNode<DirtyRect>* TextureObject::AddDirtyRect(int left, int top, int right, int bottom) {
    return dirtyRects.AddLast(left, top, right, bottom);
}

void TextureObject::Create16(int width_, int height_, const std::uint8_t* pixels, int sourceWidth,
                             int sourceHeight, int alpha, int clamp_, int mipmap, int dither) {
    Create(false, width_, height_, pixels, sourceWidth, sourceHeight, alpha, clamp_, mipmap, dither);
}

// The dither argument is dropped: the 32-bit path always passes 0.
void TextureObject::Create32(int width_, int height_, const std::uint8_t* pixels, int sourceWidth,
                             int sourceHeight, int alpha, int clamp_, int mipmap, int) {
    Create(true, width_, height_, pixels, sourceWidth, sourceHeight, alpha, clamp_, mipmap, 0);
}

void TextureObject::Create(bool wide, int width_, int height_, const std::uint8_t* pixels, int sourceWidth,
                           int sourceHeight, int alpha, int clamp_, int mipmap, int dither) {
    // Sizes and flags are stored before any check, so a failed create still holds them while
    // formatCode marks the failure.
    clamp = clamp_;
    mipmapped = mipmap;
    largestSide = std::max(width_, height_);
    width = width_;
    height = height_;
    formatCode = 0;
    material = nullptr;
    const int failedCode = wide ? kFormatNone32 : kFormatNone16;

    // A picture or texture without texels would divide by zero below or read outside the picture.
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || !pixels || !device) {
        Trace("TextureObject: empty picture or texture");
        formatCode = failedCode;
        return;
    }
    // For example, a 4x4 texture with mipmaps gets 3 levels (4, 2, 1).
    const int levels = mipmap ? MipLevelCount(width, height) : 1;

    // The resampled buffer is released with std::free on every path below.
    std::uint8_t* work = ResampleTexels(width, height, pixels, sourceWidth, sourceHeight, dither);
    if (!work) {
        formatCode = failedCode;
        return;
    }

    const D3DFORMAT* candidates = wide ? kFormats32 : kFormats16;
    int candidateCount = wide ? 2 : 3;
    int first = 0;
    // For 16-bit, first is 2, so only A4R4G4B4 is tried; for 32-bit, first is 1, so only A8R8G8B8
    // is tried.
    if (alpha) first = candidateCount - 1;  // only the format with an alpha channel
    int chosen = -1;
    for (int i = first; i < candidateCount && chosen < 0; i++) {
        if (SUCCEEDED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height),
                                            static_cast<UINT>(levels), 0, candidates[i], D3DPOOL_MANAGED,
                                            &deviceTexture))) {
            chosen = i;
        }
    }
    if (chosen < 0) {
        std::free(work);
        deviceTexture = nullptr;
        formatCode = failedCode;
        return;
    }
    // For example, the second 32-bit format gives -1 - 1 = -2, while 16-bit codes run from 0 to 2.
    const int code = wide ? -1 - chosen : chosen;

    FillLevel(deviceTexture, 0, code, work, width, height);
    if (mipmap == 1 && levels > 1) {
        int w = width;
        int h = height;
        // Trace for a 4x4 texture with 3 levels: level 1 is filled from a 2x2 halving of work, and
        // w and h become 2. From that, the 1x1 level 2 is made and filled. After level 2, next is
        // null and the loop ends.
        std::uint8_t* mip = DownsampleMipLevel(work, w, h, 4);
        for (int level = 1; level < levels && mip; level++) {
            FillLevel(deviceTexture, static_cast<UINT>(level), code, mip, w / 2, h / 2);
            w /= 2;
            h /= 2;
            // The next level is made before mip is freed because it is read from mip.
            std::uint8_t* next = level + 1 < levels ? DownsampleMipLevel(mip, w, h, 4) : nullptr;
            std::free(mip);
            mip = next;
        }
        std::free(mip);
    }
    std::free(work);
    // The code is set only after the levels are filled, and region updates check it against the
    // failure codes.
    formatCode = code;
}

void TextureObject::UpdateRegionRgb(int x, int y, int width_, int height_, const std::uint8_t* pixels) {
    UpdateRegion(x, y, width_, height_, pixels, 3);
}

void TextureObject::UpdateRegionRgba(int x, int y, int width_, int height_, const std::uint8_t* pixels) {
    UpdateRegion(x, y, width_, height_, pixels, 4);
}

void TextureObject::UpdateRegion(int x, int y, int width_, int height_, const std::uint8_t* pixels,
                                 int bytesPerPixel) {
    // The rectangle is recorded even when no texture exists, with right and bottom exclusive: a
    // 2x2 block at (1,1) gives (1,1,3,3).
    AddDirtyRect(x, y, x + width_, y + height_);
    if (!deviceTexture || !pixels || formatCode == kFormatNone16 || formatCode == kFormatNone32) return;
    // The end of frame hands the merged rectangle over once, so the lock must not mark anything itself.
    const RECT area{x, y, x + width_, y + height_};
    D3DLOCKED_RECT locked{};
    if (FAILED(deviceTexture->LockRect(0, &locked, &area, D3DLOCK_NO_DIRTY_UPDATE))) {
        Trace("TextureObject: region outside the texture");
        return;
    }
    auto* bits = static_cast<std::uint8_t*>(locked.pBits);
    // Source rows advance by width times bytes per pixel, 3 for RGB and 4 for RGBA, so an RGBA row
    // 2 texels wide is 8 bytes.
    for (int row = 0; row < height_; row++) {
        PackTexelRow(formatCode, pixels + static_cast<size_t>(row) * width_ * bytesPerPixel, bytesPerPixel,
                     width_, bits + static_cast<size_t>(row) * locked.Pitch);
    }
    deviceTexture->UnlockRect(0);
}
