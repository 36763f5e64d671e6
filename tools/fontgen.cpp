// fontgen TTF OUT: renders the interface font strip "font.png" with FreeType: the 223 characters of
// Windows-1252 codes 33 to 255 in order, one row 24 pixels high, each glyph one unbroken run of
// columns with two empty columns between glyphs. Each glyph is white over a black outline: every
// pixel next to the ink is opaque black and a softer ring lies beyond it, so that interface text
// reads over the white squares and the black sky of the board scene alike (the game tints the white
// and leaves the black). It then cuts and packs the strip as the game does and refuses a strip that
// would need more than two texture pages.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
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
// The outline: an opaque ring of this many pixels around the ink, then a soft ring of as many more.
constexpr int kRing = 1;
constexpr int kSoftRing = 1;
constexpr int kOutline = kRing + kSoftRing;
constexpr int kSoftAlpha = 112;
constexpr int kMaxPages = 2;  // slot 2 onwards holds the cursors
// Columns that must count as part of a glyph get this alpha on the bottom row, black: invisible, not empty.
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

struct Ink {
    int advance = 0;
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

struct Cell {
    int width = 0;
    std::vector<uint8_t> rgba;  // width x kHeight
};

// Every glyph's ink at one pixel size; a character the code page leaves out, or the face lacks, has none.
std::vector<Ink> RenderInks(FT_Face face, int pixels) {
    FT_Set_Pixel_Sizes(face, 0, pixels);
    std::vector<Ink> inks;
    for (int code = kFirst; code <= kLast; code++) {
        Ink ink;
        ink.advance = pixels / 3;
        const uint32_t unicode = Unicode(code);
        if (unicode && FT_Load_Char(face, unicode, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot glyph = face->glyph;
            ink.advance = static_cast<int>(glyph->advance.x / 64);
            ink.left = glyph->bitmap_left;
            ink.top = glyph->bitmap_top;
            ink.width = static_cast<int>(glyph->bitmap.width);
            ink.rows = static_cast<int>(glyph->bitmap.rows);
            for (int y = 0; y < ink.rows; y++)
                for (int x = 0; x < ink.width; x++)
                    ink.coverage.push_back(glyph->bitmap.buffer[y * glyph->bitmap.pitch + x]);
        }
        inks.push_back(std::move(ink));
    }
    return inks;
}

// The largest size whose ink, with the opaque ring above and below, fits the strip's height; the ink is
// centred in the row, its baseline given back in *baseline.
int FitSize(FT_Face face, std::vector<Ink>* inks, int* baseline) {
    int size = kHeight;
    for (; size > 8; size--) {
        *inks = RenderInks(face, size);
        int above = 0, below = 0;
        for (const Ink& ink : *inks)
            if (ink.rows) {
                above = std::max(above, ink.top);
                below = std::max(below, ink.rows - ink.top);
            }
        if (above + below + 2 * kRing <= kHeight) {
            *baseline = (kHeight - above - below + 1) / 2 + above;
            break;
        }
    }
    return size;
}

// The outline's alpha at (x, y): opaque within kRing of any ink, soft within kOutline (round).
int RingAlpha(const std::vector<uint8_t>& coverage, int width, int x, int y) {
    int ring = 0;
    for (int dy = -kOutline; dy <= kOutline && ring < 255; dy++)
        for (int dx = -kOutline; dx <= kOutline; dx++) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= width || v >= kHeight) continue;
            if (!coverage[static_cast<size_t>(v) * width + u]) continue;
            if (std::max(std::abs(dx), std::abs(dy)) <= kRing)
                ring = 255;
            else if (dx * dx + dy * dy <= kOutline * kOutline + 1)
                ring = std::max(ring, kSoftAlpha);
        }
    return ring;
}

// One glyph's cell: white ink over its black outline.
Cell OutlinedCell(const Ink& ink, int baseline) {
    // The cell reaches from the pen to the advance less the letter spacing, and wider where the outline
    // needs the room.
    const int first = ink.rows ? std::min(0, ink.left - kOutline) : 0;
    const int last = std::max(ink.advance - 1, ink.rows ? ink.left + ink.width + kOutline : 1);
    Cell cell;
    cell.width = last - first;
    std::vector<uint8_t> coverage(static_cast<size_t>(cell.width) * kHeight, 0);
    for (int y = 0; y < ink.rows; y++) {
        const int row = baseline - ink.top + y;
        if (row < 0 || row >= kHeight) continue;
        for (int x = 0; x < ink.width; x++)
            coverage[static_cast<size_t>(row) * cell.width + ink.left - first + x] = ink.coverage[y * ink.width + x];
    }
    cell.rgba.assign(coverage.size() * 4, 0);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < cell.width; x++) {
            const int ring = RingAlpha(coverage, cell.width, x, y);
            // White coverage over the black ring: alpha adds up, colour is the coverage's share.
            const int c = coverage[static_cast<size_t>(y) * cell.width + x];
            const int a = c + ring * (255 - c) / 255;
            uint8_t* p = cell.rgba.data() + (static_cast<size_t>(y) * cell.width + x) * 4;
            if (!a) continue;
            p[0] = p[1] = p[2] = static_cast<uint8_t>((c * 255 + a / 2) / a);
            p[3] = static_cast<uint8_t>(a);
        }
    // Every column of the cell must hold something, or the game would cut the glyph in two.
    for (int x = 0; x < cell.width; x++) {
        bool empty = true;
        for (int y = 0; y < kHeight && empty; y++) empty = cell.rgba[(static_cast<size_t>(y) * cell.width + x) * 4 + 3] == 0;
        if (empty) cell.rgba[(static_cast<size_t>(kHeight - 1) * cell.width + x) * 4 + 3] = kBridgeAlpha;
    }
    return cell;
}

// The cells side by side, kGap apart, as one RGBA strip of *width columns.
std::vector<uint8_t> JoinCells(const std::vector<Cell>& cells, int* width) {
    *width = kGap;
    for (const Cell& cell : cells) *width += cell.width + kGap;
    std::vector<uint8_t> rgba(static_cast<size_t>(*width) * kHeight * 4, 0);
    int x0 = kGap;
    for (const Cell& cell : cells) {
        for (int y = 0; y < kHeight; y++)
            std::copy_n(cell.rgba.data() + static_cast<size_t>(y) * cell.width * 4, cell.width * 4,
                        rgba.data() + (static_cast<size_t>(y) * *width + x0) * 4);
        x0 += cell.width + kGap;
    }
    return rgba;
}

// What the game's cutter makes of the strip must be the cells as drawn, on at most kMaxPages pages.
std::string CheckCutting(std::vector<uint8_t>& rgba, int width, const std::vector<Cell>& cells, size_t* pages) {
    Image strip;
    strip.pixels = rgba.data();
    strip.width = static_cast<uint32_t>(width);
    strip.height = kHeight;
    strip.hasAlpha = 1;
    GlyphStripLayout layout;
    std::string fault;
    if (!CutGlyphStrip(strip, kLast - kFirst + 1, 0, &layout, &fault)) return fault;
    for (size_t i = 0; i < cells.size(); i++)
        if (layout.glyphs[i].width != cells[i].width) return "glyph " + std::to_string(kFirst + i) + " cut wrongly";
    if (layout.pages.size() > kMaxPages) return "too many pages: " + std::to_string(layout.pages.size());
    *pages = layout.pages.size();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        std::fprintf(stderr, "usage: fontgen TTF OUT\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) return Fail(std::string(argv[1]) + ": cannot be read");
    std::vector<Ink> inks;
    int baseline = 0;
    const int size = FitSize(face, &inks, &baseline);
    std::vector<Cell> cells;
    for (const Ink& ink : inks) cells.push_back(OutlinedCell(ink, baseline));
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    int width = 0;
    std::vector<uint8_t> rgba = JoinCells(cells, &width);
    size_t pages = 0;
    const std::string fault = CheckCutting(rgba, width, cells, &pages);
    if (!fault.empty()) return Fail(fault);
    if (!WritePng(argv[2], width, kHeight, 4, rgba)) return Fail(std::string(argv[2]) + ": cannot be written");
    std::printf("wrote %s glyphs %zu width %d height %d size %d pages %zu\n", argv[2], cells.size(), width, kHeight, size,
                pages);
    return 0;
}
