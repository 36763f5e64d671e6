/*
 * Cuts a one-row font strip into glyphs by scanning for empty pixel columns, then packs runs of
 * neighbouring glyphs onto 256 x 256 RGBA pages. The first pass records each glyph's strip x and
 * width. The second copies as many consecutive glyphs as fit in under 256 pixels as one band.
 * Bands are stacked one pixel apart down a page, and a new page starts when the next band would
 * not fit. Each glyph gets its page position and the slot of its page, counted from firstSlot.
 */
#include "game/glyph_strip.h"

#include <cstring>

namespace {

// A column counts as empty only when every row of it is empty; pixels are read 4 bytes apart, so
// the strip must be RGBA.
bool ColumnEmpty(const Image& strip, uint32_t x) {
    for (uint32_t y = 0; y < strip.height; y++) {
        const uint8_t* p = strip.pixels + (static_cast<size_t>(y) * strip.width + x) * 4;
        // Without an alpha channel only the colour tells: the alpha the reader gave is 255 everywhere.
        const bool empty = strip.hasAlpha ? p[3] == 0 : (p[0] == 0 && p[1] == 0 && p[2] == 0);
        if (!empty) return false;
    }
    return true;
}

}  // namespace

bool CutGlyphStrip(const Image& strip, int count, int firstSlot, GlyphStripLayout* layout, std::string* fault) {
    *layout = GlyphStripLayout{};
    const int height = static_cast<int>(strip.height);
    // A band is as high as the strip, so a strip higher than a page could never be placed.
    if (!strip.pixels || strip.isGrey || height <= 0 || height > kFontPageSize) {
        *fault = "strip is not an RGBA picture at most 256 pixels high";
        return false;
    }
    std::vector<GlyphPlace> glyphs;
    uint32_t x = 0;
    // Each pass skips empty columns up to the glyph's first filled column, then runs to the next
    // empty one. A glyph is any run of filled columns, so two touching characters are taken as one
    // glyph.
    for (int i = 0; i < count; i++) {
        while (x < strip.width && ColumnEmpty(strip, x)) x++;
        if (x >= strip.width) {
            *fault = "strip has " + std::to_string(i) + " glyphs for " + std::to_string(count) + " characters";
            return false;
        }
        GlyphPlace g;
        g.stripX = static_cast<int32_t>(x);
        while (x < strip.width && !ColumnEmpty(strip, x)) x++;
        g.width = static_cast<int32_t>(x) - g.stripX;
        // A glyph narrower than a page guarantees that the band loop below always takes at least
        // glyph i.
        if (g.width >= kFontPageSize) {
            *fault = "glyph " + std::to_string(i) + " wider than 255";
            return false;
        }
        glyphs.push_back(g);
    }

    int page = 0;
    int y = 0;
    std::vector<std::vector<uint8_t>> pages;
    // A band starts at glyph i and takes each following glyph whose right edge stays under 256
    // pixels from glyph i's left edge. For example, with glyphs at 0 and 250, each 10 wide, the
    // second's edge is at 260, so it starts the next band.
    for (size_t i = 0; i < glyphs.size();) {
        const int32_t start = glyphs[i].stripX;
        size_t end = i;
        while (end < glyphs.size() && glyphs[end].stripX + glyphs[end].width - start < kFontPageSize) end++;
        const int32_t span = glyphs[end - 1].stripX + glyphs[end - 1].width - start;
        // A page is allocated when a band first lands on it, zero-filled, so untouched pixels stay
        // transparent black.
        if (pages.size() <= static_cast<size_t>(page))
            pages.emplace_back(static_cast<size_t>(kFontPageSize) * kFontPageSize * 4, 0);
        std::vector<uint8_t>& pixels = pages[page];
        for (int row = 0; row < height; row++) {
            const uint8_t* from = strip.pixels + (static_cast<size_t>(row) * strip.width + start) * 4;
            uint8_t* to = pixels.data() + (static_cast<size_t>(y + row) * kFontPageSize) * 4;
            for (int32_t c = 0; c < span; c++, from += 4, to += 4) {
                // Without alpha, black key pixels are skipped and stay transparent zeros, while
                // other pixels keep the reader's opaque alpha.
                if (!strip.hasAlpha && from[0] == 0 && from[1] == 0 && from[2] == 0) continue;
                std::memcpy(to, from, 4);
            }
        }
        for (size_t g = i; g < end; g++) {
            // Page x keeps each glyph's offset within the band, and the gaps between glyphs are
            // copied with it.
            glyphs[g].pageX = glyphs[g].stripX - start;
            glyphs[g].pageY = y;
            glyphs[g].slot = firstSlot + page;
        }
        i = end;
        // With height 20, bands start at 0, 21 and so on up to 231; the next would start at 252,
        // and 252 + 20 passes 256, so it goes to y 0 of a new page.
        y += height + 1;
        if (y + height > kFontPageSize) {
            page++;
            y = 0;
        }
    }
    layout->glyphs = std::move(glyphs);
    layout->pages = std::move(pages);
    return true;
}
