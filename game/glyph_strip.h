#pragma once
// Cutting a font strip (glyphs side by side in one row, parted by empty columns) into glyphs and
// packing them onto 256 x 256 texture pages, as the interface font and the font generator's
// self-check both do it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image.h"

inline constexpr int kFontPageSize = 256;
inline constexpr int kMaxGlyphs = 256;

struct GlyphPlace {
    int32_t stripX = 0;
    int32_t width = 0;
    int32_t pageX = 0;
    int32_t pageY = 0;
    int32_t slot = 0;
};

struct GlyphStripLayout {
    std::vector<GlyphPlace> glyphs;
    std::vector<std::vector<uint8_t>> pages;  // RGBA, kFontPageSize squared
};

// An empty column has alpha 0 everywhere in a strip with an alpha channel, and the key colour
// (black) in R, G and B everywhere in one without. The strip must be RGBA (4 bytes a pixel). False,
// with the reason in fault, when the strip holds fewer glyphs than count, a glyph 256 pixels wide or
// wider, or is higher than a page; nothing is laid out then.
bool CutGlyphStrip(const Image& strip, int count, int firstSlot, GlyphStripLayout* layout, std::string* fault);
