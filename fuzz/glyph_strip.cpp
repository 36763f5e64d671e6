// The interface font's strip cut into glyphs and texture pages. The reader's part (PNG) has its own
// target, whose checksums keep mutated pixels out; here the first bytes give the picture's height, its
// kind and the glyph count, and the rest are its RGBA pixels, row by row.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/glyph_strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 3;
    if (size < kHead) return 0;
    const uint32_t height = data[0] + 1u;
    Image strip;
    strip.hasAlpha = data[1] & 1;
    strip.isGrey = (data[1] >> 1) & 1;
    strip.height = height;
    strip.width = static_cast<uint32_t>((size - kHead) / 4 / height);
    strip.pixels = const_cast<uint8_t*>(data + kHead);
    GlyphStripLayout layout;
    std::string fault;
    CutGlyphStrip(strip, data[2] + 1, 2, &layout, &fault);
    return 0;
}
