/*
 * Pixel work for texture loading. ResampleTexels point-samples an RGBA picture to the texture's
 * size, dithering where 16-bit packing will drop low bits. DownsampleMipLevel halves a picture for
 * the next mip level. PackTexelRow turns RGB(A) bytes into one row of device texels: 16-bit for
 * non-negative format codes, 32-bit for negative ones. ResampleTexels yields four bytes per texel,
 * the layout the other two accept with bytesPerPixel 4. The material setters ignore a null
 * material.
 */
#include "render_common/texture_pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Rank of each cell of the 2 x 2 dither, indexed [cy][cx]: a cell is raised when its rank is below the
// amount the value's low bits ask for.
constexpr int kDitherRank[2][2] = {{0, 3}, {2, 1}};

// lowMask holds the bits packing drops: 7 for 5-bit red and blue, 3 for 6-bit green. f, capped at
// maxRaise, is how many of the four cells step up by lowMask + 1. For example, value 10 with mask
// 7 gives f = 2, so the cells of rank 0 and 1 become 16 and the others 8.
std::uint8_t DitherChannel(std::uint8_t value, int lowMask, int maxRaise, int cx, int cy) {
    const int f = std::min(value & lowMask, maxRaise);
    const int raised = (value & ~lowMask) + (kDitherRank[cy][cx] < f ? lowMask + 1 : 0);
    // 250 raised by 8 would be 256, so the clamp keeps it at 255.
    return static_cast<std::uint8_t>(std::min(raised, 255));
}

void SetColor(float (&color)[4], float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

}  // namespace

void PackTexelRow(int formatCode, const std::uint8_t* source, int bytesPerPixel, int count,
                  std::uint8_t* row) {
    for (int i = 0; i < count; i++) {
        const std::uint8_t* p = source + static_cast<size_t>(i) * bytesPerPixel;
        const unsigned r = p[0], g = p[1], b = p[2];
        const unsigned a = bytesPerPixel == 4 ? p[3] : 255;
        // Non-negative codes pack to 16 bits: 565, 1555, and 4444 for every other such code.
        // Negative codes pack to 32-bit ARGB, with alpha 255 when the source has no alpha byte.
        if (formatCode >= 0) {
            std::uint16_t value = 0;
            if (formatCode == kFormatR5G6B5) {
                value = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            } else if (formatCode == kFormatX1R5G5B5) {
                value = static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            } else {
                value = static_cast<std::uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            }
            std::memcpy(row + 2 * static_cast<size_t>(i), &value, 2);
        } else {
            const std::uint32_t value = a << 24 | r << 16 | g << 8 | b;
            std::memcpy(row + 4 * static_cast<size_t>(i), &value, 4);
        }
    }
}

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

// The lowest set bit of the smaller side, from bit 1 up, sets how many halvings stay exact. For
// example, 48 has bit 4 as that bit, giving 5 levels: 48, 24, 12, 6, 3.
int MipLevelCount(int width, int height) {
    const unsigned smaller = static_cast<unsigned>(std::min(width, height));
    for (int bit = 1; bit < 31; bit++) {
        if (smaller & (1u << bit)) return 1 + bit;
    }
    return 1;
}

std::uint8_t* DownsampleMipLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel) {
    const int outWidth = width / 2;
    const int outHeight = height / 2;
    const int channels = bytesPerPixel == 4 ? 4 : 3;
    auto* out = static_cast<std::uint8_t*>(
        std::malloc(std::max<size_t>(1, static_cast<size_t>(outWidth) * outHeight * bytesPerPixel)));
    if (!out) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    // Each output texel is four times the source texel at (2x, 2y) plus its four neighbours,
    // divided by 8; centre 100 with neighbours 0 gives 50. Left and above are clamped at the first
    // column and row. Right and below need no clamp, since 2x + 1 and 2y + 1 stay inside the
    // source.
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

std::uint8_t* ResampleTexels(int width, int height, const std::uint8_t* pixels, int sourceWidth,
                             int sourceHeight, int dither) {
    auto* work = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (!work) return nullptr;
    // Point sampling: rows by a running sum, columns by an 8.8 fixed-point counter.
    const int columnStep = (sourceWidth * 256) / width;
    int rowSum = 0;
    for (int y = 0; y < height; y++, rowSum += sourceHeight) {
        // rowSum is y times sourceHeight, so sy = y * sourceHeight / height, always below
        // sourceHeight.
        const int sy = rowSum / height;
        const std::uint8_t* sourceRow = pixels + static_cast<size_t>(sy) * sourceWidth * 4;
        std::uint8_t* target = work + static_cast<size_t>(y) * width * 4;
        int counter = 0;
        for (int x = 0; x < width; x++, counter += columnStep, target += 4) {
            const int sx = counter >> 8;
            std::memcpy(target, sourceRow + static_cast<size_t>(sx) * 4, 4);
            if (dither) {
                // The cell comes from the source texel's parity, so texels repeated by upscaling
                // share one cell.
                const int cx = sx & 1;
                const int cy = sy & 1;
                target[0] = DitherChannel(target[0], 7, 4, cx, cy);
                target[1] = DitherChannel(target[1], 3, 3, cx, cy);
                target[2] = DitherChannel(target[2], 7, 4, cx, cy);
            }
        }
    }

    return work;
}
