/*
 * Builds Direct3D 8 textures from 4-byte RGBA pictures and repacks parts of them later. Create
 * point-samples the source picture to the texture size into a work buffer, optionally dithers it,
 * and tries the candidate formats in order until the device makes a managed texture. It then packs
 * level 0 and, when mipmap is 1, each smaller level from a weighted downsample of the one before.
 * formatCode records the outcome: a non-negative code for a 16-bit candidate, a negative one for a
 * 32-bit candidate, or a failure code. PackRow switches on that code, and UpdateRegion relies on
 * it to rewrite part of level 0 and to log each region as a dirty rectangle.
 */
#include "render_d3d8/texture_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/trace.h"
#include "platform/d3d8/d3d8.h"

namespace {

// Candidates in order of preference. The last entry of each list is the one with alpha, which
// Create relies on when alpha is asked for.
constexpr D3DFORMAT kFormats16[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};
constexpr D3DFORMAT kFormats32[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};

// Rank of each cell of the 2 x 2 dither, indexed [cy][cx]: a cell is raised when its rank is below the
// amount the value's low bits ask for.
constexpr int kDitherRank[2][2] = {{0, 3}, {2, 1}};

// Takes the low bits under lowMask, capped at maxRaise, as f, and raises the cell by one step of
// the kept bits when its rank is below f. Example: value 130 with mask 7 gives f 2, so cells
// [0][0] and [1][1] become 136 and the others 128. A value of 250 raised to 256 is clamped to 255.
std::uint8_t DitherChannel(std::uint8_t value, int lowMask, int maxRaise, int cx, int cy) {
    const int f = std::min(value & lowMask, maxRaise);
    const int raised = (value & ~lowMask) + (kDitherRank[cy][cx] < f ? lowMask + 1 : 0);
    return static_cast<std::uint8_t>(std::min(raised, 255));
}

void SetColor(float (&color)[4], float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

// Writes count texels of RGB(A) bytes into one row of the given format. Without an alpha byte the
// texels are opaque.
void PackRow(int formatCode, const std::uint8_t* source, int bytesPerPixel, int count, std::uint8_t* row) {
    // The source advances by bytesPerPixel, so 3-byte RGB rows pack like RGBA rows.
    for (int i = 0; i < count; i++) {
        const std::uint8_t* p = source + static_cast<size_t>(i) * bytesPerPixel;
        const unsigned r = p[0], g = p[1], b = p[2];
        const unsigned a = bytesPerPixel == 4 ? p[3] : 255;
        // Non-negative codes are 16-bit formats written two bytes per texel. Negative codes are
        // 32-bit, four bytes per texel.
        if (formatCode >= 0) {
            std::uint16_t value = 0;
            if (formatCode == kFormatR5G6B5) {
                // Keeps the top 5, 6 and 5 bits. Example: r = g = b = 200 gives 25 << 11 | 50 << 5
                // | 25 = 52825.
                value = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            } else if (formatCode == kFormatX1R5G5B5) {
                value = static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            } else {
                // Any other non-negative code is packed as 4-4-4-4 with alpha in the top nibble.
                value = static_cast<std::uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            }
            // memcpy writes the value in host byte order, whatever the alignment of row.
            std::memcpy(row + 2 * static_cast<size_t>(i), &value, 2);
        } else {
            // Alpha goes into the top byte even for an X8R8G8B8 texture, where the device ignores
            // it.
            const std::uint32_t value = a << 24 | r << 16 | g << 8 | b;
            std::memcpy(row + 4 * static_cast<size_t>(i), &value, 4);
        }
    }
}

// Packs a width x height picture into the whole of one level.
bool FillLevel(IDirect3DTexture8* texture, UINT level, int formatCode, const std::uint8_t* pixels, int width,
               int height) {
    D3DLOCKED_RECT locked{};
    // A failed lock leaves the level untouched and reports false.
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) return false;
    auto* bits = static_cast<std::uint8_t*>(locked.pBits);
    for (int y = 0; y < height; y++) {
        // The source stride is always width * 4. The destination stride is the locked Pitch, which
        // may exceed the packed row size.
        PackRow(formatCode, pixels + static_cast<size_t>(y) * width * 4, 4, width,
                bits + static_cast<size_t>(y) * locked.Pitch);
    }
    texture->UnlockRect(level);
    return true;
}

}  // namespace

void TextureMaterial::SetColor1(TextureMaterial* material, float r, float g, float b, float a) {
    if (material) SetColor(material->ambient, r, g, b, a);
}

void TextureMaterial::SetColor2(TextureMaterial* material, float r, float g, float b, float a) {
    if (material) SetColor(material->diffuse, r, g, b, a);
}

void TextureMaterial::SetColor3(TextureMaterial* material, float r, float g, float b, float a) {
    if (material) SetColor(material->specular, r, g, b, a);
}

void TextureMaterial::SetPower(TextureMaterial* material, int power) {
    if (material) material->power = power;
}

TextureObject::~TextureObject() {
    Release();
    dirtyRects.Clear();
}

void TextureObject::Release() {
    if (deviceTexture) deviceTexture->Release();
    deviceTexture = nullptr;
    delete material;
    material = nullptr;
}

ListNode<DirtyRect>* TextureObject::AddDirtyRect(int left, int top, int right, int bottom) {
    return dirtyRects.AddLast(left, top, right, bottom);
}

// Counts how often the smaller side halves exactly, plus one, by finding its lowest set bit above
// bit 0. Example: 64 gives 7 levels (64 down to 1), and 48 gives 5 levels (48, 24, 12, 6, 3). An
// odd side gives 1.
int MipLevelCount(int width, int height) {
    const unsigned smaller = static_cast<unsigned>(std::min(width, height));
    for (int bit = 1; bit < 31; bit++) {
        if (smaller & (1u << bit)) return 1 + bit;
    }
    return 1;
}

// Each output texel takes source texel (2x, 2y) with weight 4, plus its four neighbours with
// weight 1, divided by 8. Example: a centre of 100 with neighbours of 0 gives 50. At x = 0 or y =
// 0 the missing left or upper neighbour is replaced by the centre. The right and lower neighbours
// come from columns and rows below 2 * out. The result is malloc'd, at least one byte, and the
// caller frees it.
std::uint8_t* DownsampleMipLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel) {
    const int outWidth = width / 2;
    const int outHeight = height / 2;
    const int channels = bytesPerPixel == 4 ? 4 : 3;
    auto* out = static_cast<std::uint8_t*>(
        std::malloc(std::max<size_t>(1, static_cast<size_t>(outWidth) * outHeight * bytesPerPixel)));
    if (!out) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    for (int y = 0; y < outHeight; y++) {
        const int sy = 2 * y;
        const std::uint8_t* row = pixels + sy * rowBytes;
        const std::uint8_t* above = sy > 0 ? row - rowBytes : row;
        const std::uint8_t* below = row + rowBytes;
        for (int x = 0; x < outWidth; x++) {
            const size_t centre = static_cast<size_t>(2 * x) * bytesPerPixel;
            const size_t left = x > 0 ? centre - bytesPerPixel : centre;
            const size_t right = centre + bytesPerPixel;
            std::uint8_t* target = out + (static_cast<size_t>(y) * outWidth + x) * bytesPerPixel;
            for (int c = 0; c < channels; c++) {
                const int sum = 4 * row[centre + c] + row[left + c] + row[right + c] + above[centre + c] +
                                below[centre + c];
                target[c] = static_cast<std::uint8_t>(sum >> 3);
            }
            if (channels < bytesPerPixel) target[3] = 0;
        }
    }
    return out;
}

void TextureObject::Create16(int width_, int height_, const std::uint8_t* pixels, int sourceWidth,
                             int sourceHeight, int alpha, int clamp_, int mipmap, int dither) {
    Create(false, width_, height_, pixels, sourceWidth, sourceHeight, alpha, clamp_, mipmap, dither);
}

// The 32-bit path never dithers: its last argument is dropped and 0 passed on.
void TextureObject::Create32(int width_, int height_, const std::uint8_t* pixels, int sourceWidth,
                             int sourceHeight, int alpha, int clamp_, int mipmap, int) {
    Create(true, width_, height_, pixels, sourceWidth, sourceHeight, alpha, clamp_, mipmap, 0);
}

void TextureObject::Create(bool wide, int width_, int height_, const std::uint8_t* pixels, int sourceWidth,
                           int sourceHeight, int alpha, int clamp_, int mipmap, int dither) {
    // Every field is reset before any early return, so a failed Create leaves a consistent object
    // with a failure formatCode.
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
    // Without mipmaps the device texture has a single level.
    const int levels = mipmap ? MipLevelCount(width, height) : 1;

    // The work buffer holds the resampled picture at texture size, four bytes per texel, whatever
    // format is chosen later.
    auto* work = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (!work) {
        formatCode = failedCode;
        return;
    }
    // Point sampling: rows by a running sum, columns by an 8.8 fixed-point counter.
    const int columnStep = (sourceWidth * 256) / width;
    int rowSum = 0;
    for (int y = 0; y < height; y++, rowSum += sourceHeight) {
        const int sy = rowSum / height;
        const std::uint8_t* sourceRow = pixels + static_cast<size_t>(sy) * sourceWidth * 4;
        std::uint8_t* target = work + static_cast<size_t>(y) * width * 4;
        int counter = 0;
        for (int x = 0; x < width; x++, counter += columnStep, target += 4) {
            const int sx = counter >> 8;
            std::memcpy(target, sourceRow + static_cast<size_t>(sx) * 4, 4);
            // The dither cell comes from the source coordinates. The masks drop the same low bits
            // as 5-6-5 packing: three for red and blue, two for green.
            if (dither) {
                const int cx = sx & 1;
                const int cy = sy & 1;
                target[0] = DitherChannel(target[0], 7, 4, cx, cy);
                target[1] = DitherChannel(target[1], 3, 3, cx, cy);
                target[2] = DitherChannel(target[2], 7, 4, cx, cy);
            }
        }
    }

    const D3DFORMAT* candidates = wide ? kFormats32 : kFormats16;
    int candidateCount = wide ? 2 : 3;
    int first = 0;
    // With alpha, only the last candidate is tried, so the call fails instead of silently dropping
    // alpha.
    if (alpha) first = candidateCount - 1;  // only the format with an alpha channel
    int chosen = -1;
    // The loop stops at the first format the device accepts.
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
    // 32-bit choices map to -1 and -2, so the sign alone tells PackRow the texel size.
    const int code = wide ? -1 - chosen : chosen;

    FillLevel(deviceTexture, 0, code, work, width, height);
    if (mipmap == 1 && levels > 1) {
        int w = width;
        int h = height;
        // mip holds the level being filled, w/2 by h/2. The next level is downsampled from it
        // before it is freed, and only while another level remains.
        std::uint8_t* mip = DownsampleMipLevel(work, w, h, 4);
        for (int level = 1; level < levels && mip; level++) {
            FillLevel(deviceTexture, static_cast<UINT>(level), code, mip, w / 2, h / 2);
            w /= 2;
            h /= 2;
            std::uint8_t* next = level + 1 < levels ? DownsampleMipLevel(mip, w, h, 4) : nullptr;
            std::free(mip);
            mip = next;
        }
        std::free(mip);
    }
    std::free(work);
    // formatCode gets the real code only after all filling is done.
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
    // The rectangle is recorded even when nothing below can be written.
    AddDirtyRect(x, y, x + width_, y + height_);
    // A failure code means no usable device texture, so no lock is tried.
    if (!deviceTexture || !pixels || formatCode == kFormatNone16 || formatCode == kFormatNone32) return;
    // The end of frame hands the merged rectangle over once, so the lock must not mark anything itself.
    const RECT area{x, y, x + width_, y + height_};
    D3DLOCKED_RECT locked{};
    if (FAILED(deviceTexture->LockRect(0, &locked, &area, D3DLOCK_NO_DIRTY_UPDATE))) {
        Trace("TextureObject: region outside the texture");
        return;
    }
    auto* bits = static_cast<std::uint8_t*>(locked.pBits);
    // Source rows are width_ * bytesPerPixel bytes apart, so the caller's pixels hold exactly the
    // region.
    for (int row = 0; row < height_; row++) {
        PackRow(formatCode, pixels + static_cast<size_t>(row) * width_ * bytesPerPixel, bytesPerPixel, width_,
                bits + static_cast<size_t>(row) * locked.Pitch);
    }
    deviceTexture->UnlockRect(0);
}
