// fontgen TTF OUT: renders the interface font strip "font.png" with FreeType: the 223 characters of
// Windows-1252 codes 33 to 255 in order, white, alpha = coverage, one row 24 pixels high, each glyph
// one unbroken run of columns with two empty columns between glyphs. It then cuts and packs the strip
// as the game does and refuses a strip that would need more than two texture pages.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/glyph_strip.h"
#include "tools/png_writer.h"

namespace {

constexpr int kHeight = 24;
constexpr int kFirst = 33;
constexpr int kLast = 255;
constexpr int kGap = 2;
constexpr int kMaxPages = 2;  // slot 2 onwards holds the cursors
// Columns that must count as part of a glyph get this alpha on the bottom row: invisible, not empty.
constexpr uint8_t kBridgeAlpha = 1;

// Windows-1252's 128..159; 0 where the code page defines no character.
constexpr uint32_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t Unicode(int code) {
    if (code == 127) return 0;
    if (code >= 128 && code < 160) return kHighControls[code - 128];
    if (code == 160) return 0;  // the no-break space: drawn blank
    return static_cast<uint32_t>(code);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "fontgen: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen TTF OUT\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) return Fail(std::string(argv[1]) + ": cannot be read");
    // The largest size whose line fits the strip's height.
    int size = kHeight;
    int baseline = 0;
    for (; size > 8; size--) {
        FT_Set_Pixel_Sizes(face, 0, size);
        const int ascender = static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
        const int descender = static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
        if (ascender + descender <= kHeight) {
            baseline = ascender;
            break;
        }
    }

    struct Cell {
        int width = 0;
        std::vector<uint8_t> alpha;  // width x kHeight
    };
    std::vector<Cell> cells;
    for (int code = kFirst; code <= kLast; code++) {
        Cell cell;
        const uint32_t unicode = Unicode(code);
        int advance = size / 3;
        int inkLeft = 0, inkWidth = 0;
        FT_Bitmap* bitmap = nullptr;
        int top = 0;
        if (unicode && FT_Load_Char(face, unicode, FT_LOAD_RENDER) == 0) {
            advance = static_cast<int>(face->glyph->advance.x / 64);
            bitmap = &face->glyph->bitmap;
            inkLeft = std::max(face->glyph->bitmap_left, 0);
            inkWidth = static_cast<int>(bitmap->width);
            top = face->glyph->bitmap_top;
        }
        cell.width = std::max({advance - 1, inkLeft + inkWidth, 1});
        cell.alpha.assign(static_cast<size_t>(cell.width) * kHeight, 0);
        for (int y = 0; bitmap && y < static_cast<int>(bitmap->rows); y++) {
            const int row = baseline - top + y;
            if (row < 0 || row >= kHeight) continue;
            for (int x = 0; x < inkWidth; x++)
                cell.alpha[static_cast<size_t>(row) * cell.width + inkLeft + x] = bitmap->buffer[y * bitmap->pitch + x];
        }
        // Every column of the cell must hold something, or the game would cut the glyph in two.
        for (int x = 0; x < cell.width; x++) {
            bool empty = true;
            for (int y = 0; y < kHeight && empty; y++) empty = cell.alpha[static_cast<size_t>(y) * cell.width + x] == 0;
            if (empty) cell.alpha[static_cast<size_t>(kHeight - 1) * cell.width + x] = kBridgeAlpha;
        }
        cells.push_back(std::move(cell));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    int width = kGap;
    for (const Cell& cell : cells) width += cell.width + kGap;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * kHeight * 4, 0);
    int x0 = kGap;
    for (const Cell& cell : cells) {
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < cell.width; x++) {
                uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x0 + x) * 4;
                const uint8_t a = cell.alpha[static_cast<size_t>(y) * cell.width + x];
                if (!a) continue;
                p[0] = p[1] = p[2] = 255;
                p[3] = a;
            }
        x0 += cell.width + kGap;
    }

    Image strip;
    strip.pixels = rgba.data();
    strip.width = static_cast<uint32_t>(width);
    strip.height = kHeight;
    strip.hasAlpha = 1;
    GlyphStripLayout layout;
    std::string fault;
    if (!CutGlyphStrip(strip, kLast - kFirst + 1, 0, &layout, &fault)) return Fail(fault);
    for (size_t i = 0; i < cells.size(); i++)
        if (layout.glyphs[i].width != cells[i].width) return Fail("glyph " + std::to_string(kFirst + i) + " cut wrongly");
    if (layout.pages.size() > kMaxPages) return Fail("too many pages: " + std::to_string(layout.pages.size()));
    if (!WritePng(argv[2], width, kHeight, 4, rgba)) return Fail(std::string(argv[2]) + ": cannot be written");
    std::printf("wrote %s glyphs %zu width %d height %d size %d pages %zu\n", argv[2], cells.size(), width, kHeight, size,
                layout.pages.size());
    return 0;
}
