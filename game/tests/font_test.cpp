#include "game/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/png.h"
#include "game/glyph_strip.h"
#include "game/script.h"
#include "shared_state/ui_text.h"
#include "game/tests/test_files.h"
#include "game/tests/ui_fixture.h"
#include "tools/png_writer.h"

namespace {

struct StripGlyph {
    int width;
    int gapAfter;
};

// A strip of solid glyphs of the given widths and gaps, starting after a gap of 2; glyph i is coloured
// (10 i + 10, 0, 200) with alpha 255 (RGBA) or on black (RGB).
std::vector<uint8_t> StripPixels(const std::vector<StripGlyph>& glyphs, int height, int* width, bool rgb = false) {
    *width = 2;
    for (const StripGlyph& g : glyphs) *width += g.width + g.gapAfter;
    const int channels = rgb ? 3 : 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(*width) * height * channels, 0);
    int x = 2;
    for (size_t i = 0; i < glyphs.size(); i++) {
        for (int y = 0; y < height; y++)
            for (int c = 0; c < glyphs[i].width; c++) {
                uint8_t* p = pixels.data() + (static_cast<size_t>(y) * *width + x + c) * channels;
                p[0] = static_cast<uint8_t>(10 * i + 10);
                p[2] = 200;
                if (!rgb) p[3] = 255;
            }
        x += glyphs[i].width + glyphs[i].gapAfter;
    }
    return pixels;
}

Image StripImage(std::vector<uint8_t>& pixels, int width, int height) {
    Image image;
    image.pixels = pixels.data();
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.hasAlpha = 1;
    return image;
}

TEST(GlyphStrip, CutsGlyphsAndPacksRunsBelow256) {
    int width = 0;
    auto pixels = StripPixels({{3, 1}, {5, 3}, {2, 2}}, 4, &width);
    GlyphStripLayout layout;
    std::string fault;
    ASSERT_TRUE(CutGlyphStrip(StripImage(pixels, width, 4), 3, 7, &layout, &fault)) << fault;
    ASSERT_EQ(layout.glyphs.size(), 3u);
    const GlyphPlace expected[3] = {{2, 3, 0, 0, 7}, {6, 5, 4, 0, 7}, {14, 2, 12, 0, 7}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(layout.glyphs[i].stripX, expected[i].stripX) << i;
        EXPECT_EQ(layout.glyphs[i].width, expected[i].width) << i;
        EXPECT_EQ(layout.glyphs[i].pageX, expected[i].pageX) << i;
        EXPECT_EQ(layout.glyphs[i].pageY, expected[i].pageY) << i;
        EXPECT_EQ(layout.glyphs[i].slot, expected[i].slot) << i;
    }
    ASSERT_EQ(layout.pages.size(), 1u);
    // The run's span, gaps included, lands at the page's top-left corner.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 14; x++)
            EXPECT_EQ(std::memcmp(&layout.pages[0][(y * 256 + x) * 4], &pixels[(y * width + 2 + x) * 4], 4), 0) << x << "," << y;
    EXPECT_EQ(layout.pages[0][(0 * 256 + 14) * 4 + 3], 0);
}

TEST(GlyphStrip, NewRowsAndPages) {
    // Height 100: rows at y 0 and 101; a third row would end below 256 and starts page 1, where the
    // 200-wide glyph and the next one share a run.
    int width = 0;
    auto pixels = StripPixels({{100, 2}, {100, 2}, {100, 2}, {200, 2}, {30, 2}}, 100, &width);
    GlyphStripLayout layout;
    std::string fault;
    ASSERT_TRUE(CutGlyphStrip(StripImage(pixels, width, 100), 5, 0, &layout, &fault)) << fault;
    const struct {
        int pageX, pageY, slot;
    } expected[5] = {{0, 0, 0}, {102, 0, 0}, {0, 101, 0}, {0, 0, 1}, {202, 0, 1}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(layout.glyphs[i].pageX, expected[i].pageX) << i;
        EXPECT_EQ(layout.glyphs[i].pageY, expected[i].pageY) << i;
        EXPECT_EQ(layout.glyphs[i].slot, expected[i].slot) << i;
    }
    EXPECT_EQ(layout.pages.size(), 2u);
}

TEST(GlyphStrip, RefusesStripsThatDoNotMatch) {
    const struct {
        const char* name;
        std::vector<StripGlyph> glyphs;
        int count;
        const char* fault;
    } rows[] = {
        {"too few glyphs", {{3, 2}, {3, 2}}, 3, "strip has 2 glyphs for 3 characters"},
        {"glyph too wide", {{3, 2}, {300, 2}}, 2, "glyph 1 wider than 255"},
        {"exactly 256 wide", {{256, 2}}, 1, "glyph 0 wider than 255"},
    };
    for (const auto& row : rows) {
        int width = 0;
        auto pixels = StripPixels(row.glyphs, 3, &width);
        GlyphStripLayout layout;
        std::string fault;
        EXPECT_FALSE(CutGlyphStrip(StripImage(pixels, width, 3), row.count, 0, &layout, &fault)) << row.name;
        EXPECT_EQ(fault, row.fault);
        EXPECT_TRUE(layout.glyphs.empty());
    }
}

TEST(GlyphStrip, StripWithoutAlphaIsCutOnColour) {
    // Read with alpha mode 0 every pixel is opaque: only black tells the gaps.
    int width = 0;
    auto rgb = StripPixels({{3, 1}, {5, 3}}, 2, &width, true);
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    Image image = StripImage(rgba, width, 2);
    image.hasAlpha = 0;
    GlyphStripLayout layout;
    std::string fault;
    ASSERT_TRUE(CutGlyphStrip(image, 2, 0, &layout, &fault)) << fault;
    EXPECT_EQ(layout.glyphs[1].stripX, 6);
    EXPECT_EQ(layout.glyphs[1].width, 5);
    // The background becomes transparent black on the page, the glyphs keep their colour.
    EXPECT_EQ(layout.pages[0][3 * 4 + 3], 0);
    EXPECT_EQ(layout.pages[0][0 * 4 + 3], 255);
}

class FontTest : public UiTest {};

TEST_F(FontTest, BuildsFromAStripFileAndUploadsItsPages) {
    const auto folder = TestFolder();
    int width = 0;
    auto pixels = StripPixels({{3, 1}, {5, 3}, {2, 2}}, 4, &width);
    ASSERT_TRUE(WritePng((folder / "strip.png").string(), width, 4, 4, pixels));
    ASSERT_TRUE(g_font.Build((folder / "strip.png").c_str(), "abc", 10));
    EXPECT_EQ(g_font.pageCount, 1);
    EXPECT_EQ(g_font.glyphHeight, 4);
    EXPECT_EQ(g_font.glyphs[1].stripX, 6);
    EXPECT_EQ(g_font.glyphs[2].pageX, 12);
    EXPECT_EQ(g_font.GlyphIndex('c'), 2);
    EXPECT_EQ(g_font.GlyphIndex('z'), 0);  // not in the list: the first glyph
    ASSERT_NE(renderer->textures->Get(10), nullptr);
    EXPECT_EQ(renderer->textures->Get(11), nullptr);
    g_font.Release();
    EXPECT_EQ(renderer->textures->Get(10), nullptr);

    // A list longer than the glyph table is cut to it; a strip without enough glyphs is refused.
    EXPECT_FALSE(g_font.Build((folder / "strip.png").c_str(), std::string(300, 'x').c_str(), 0));
    EXPECT_EQ(g_font.characters.size(), 256u);
    EXPECT_FALSE(g_font.Build((folder / "missing.png").c_str(), nullptr, 0));
    EXPECT_EQ(g_font.pageCount, 0);
}

TEST_F(FontTest, TheGeneratedStripHas223GlyphsOnTwoPages) {
    const std::string path = std::string(ORBIT_RUNTIME_DIR) + "/data/gfx/font.png";
    ASSERT_TRUE(g_font.Build(path.c_str(), nullptr, 0));
    EXPECT_EQ(g_font.characters.size(), 223u);
    EXPECT_EQ(g_font.pageCount, 2);
    EXPECT_EQ(g_font.glyphHeight, 24);
    EXPECT_EQ(g_font.GlyphIndex(static_cast<char>(233)), 200);  // e acute
    EXPECT_EQ(g_font.GlyphIndex('A'), 'A' - 33);
    for (int i = 0; i < 223; i++) {
        EXPECT_GT(g_font.glyphs[i].width, 0) << i;
        EXPECT_LT(g_font.glyphs[i].slot, 2) << i;
    }
    // Wider letters are wider.
    EXPECT_GT(g_font.glyphs[g_font.GlyphIndex('W')].width, g_font.glyphs[g_font.GlyphIndex('i')].width);
}

TEST_F(FontTest, TextIsOneQuadAGlyph) {
    PlainFont(10, 20);
    g_font.glyphs[5] = GlyphPlace{0, 6, 30, 40, 0};
    g_font.characterMap['e'] = 5;
    g_font.DrawText(100, 50, "e e", 2.0f, 1.0f, 0.5f, 0.0f);
    ASSERT_EQ(quads.size(), 2u);  // the space draws nothing
    EXPECT_FLOAT_EQ(quads[0].x0, 100);
    EXPECT_FLOAT_EQ(quads[0].y0, 50);
    EXPECT_FLOAT_EQ(quads[0].Width(), 12);
    EXPECT_FLOAT_EQ(quads[0].Height(), 40);
    EXPECT_FLOAT_EQ(quads[0].u0, 30 / 256.0f);
    EXPECT_FLOAT_EQ(quads[0].v0, 40 / 256.0f);
    EXPECT_FLOAT_EQ(quads[0].u1, 36 / 256.0f);
    EXPECT_FLOAT_EQ(quads[0].v1, 60 / 256.0f);
    EXPECT_EQ(quads[0].color, Argb(1.0f, 0.5f, 0.0f));
    EXPECT_TRUE(quads[0].blended);
    // glyph 12 + spacing 2, then a space of 4 x 2.
    EXPECT_FLOAT_EQ(quads[1].x0, 100 + 12 + 2 + 8);

    EXPECT_EQ(g_font.TextWidth("ee") + 4, g_font.TextWidth("e e"));
    EXPECT_EQ(g_font.TextWidth(""), 0);
    quads.clear();
    g_font.DrawText(0, 0, "", 1, 1, 1, 1);
    EXPECT_TRUE(quads.empty());

    // A control character draws the first glyph; the aspect narrows every glyph; opacity is the alpha.
    g_font.aspect = 2.0f;
    g_font.SetOpacity(0.5f);
    g_font.DrawText(0, 0, "\x01", 1, 1, 1, 1);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].Width(), 5);
    EXPECT_EQ(quads[0].Alpha(), 127);
    EXPECT_EQ(g_font.TextWidth("ab"), 12);  // (10 / 2 + 1) x 2
}

TEST_F(FontTest, CentredTextStartsAtTheTruncatedHalfWidth) {
    PlainFont(10, 20);
    // "abc" is 33 wide; at scale 0.5 its half is 8.25: it starts at 91.75, truncated to 91.
    g_font.DrawTextCentered(100, 0, "abc", 0.5f, 1, 1, 1);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FLOAT_EQ(quads[0].x0, 91);
}

}  // namespace

namespace {

// Our texts against the places the screens give them, measured with the generated font at scale 1.
TEST_F(FontTest, ShippedTextsFitWhereTheyAreDrawn) {
    ASSERT_TRUE(g_font.Build((std::string(ORBIT_RUNTIME_DIR) + "/data/gfx/font.png").c_str(), nullptr, 0));
    ASSERT_TRUE(ReadScript(GameScriptTable(), (std::string(ORBIT_RUNTIME_DIR) + "/data/txt/script.txt").c_str()));
    const struct {
        const char* text;
        int widest;
    } rows[] = {
        // Side-menu items, centred 100 virtual pixels from the left edge.
        {g_uiText.DEPART, 180}, {g_uiText.PREV, 180}, {g_uiText.NEXT, 180}, {g_uiText.OPTIONS, 180},
        {g_uiText.AIDE, 180}, {g_uiText.VIEW3D, 180}, {g_uiText.VIEW2D, 180}, {g_uiText.RETOUR, 180},
        {g_uiText.SAUVER, 180}, {g_uiText.CHARGER, 180},
        // Dialog buttons 100 wide, their text at 1280 / 1550 of its size.
        {g_uiText.SAUVER, 121}, {g_uiText.PGN, 121}, {g_uiText.RETOUR, 121}, {g_uiText.SELECT, 121},
        // Menu items and the options' lines.
        {g_uiText.FULL_OFF, 600}, {g_uiText.MSGLOAD, 600}, {g_uiText.REFLEC_OFF, 600}, {g_uiText.PATIENCE, 600},
    };
    for (const auto& row : rows) {
        ASSERT_NE(row.text, nullptr);
        EXPECT_LE(g_font.TextWidth(row.text), row.widest) << row.text;
    }
}

// The interface font drawn as the game draws it (texture colour times the text colour, blended by
// alpha) over a white and over a black backdrop: in every glyph, the ink's core (coverage of at least
// three quarters) stands out from the pixels just around the ink, inside the cell or beyond it, by at
// least 100 of 255 in luminance, in the white, yellow and title colours of the interface.
TEST(InterfaceFont, EveryGlyphStandsOutOverWhiteAndOverBlack) {
    constexpr int kLeast = 100;
    constexpr int kCore = 192;
    Image strip;
    LoadPngImage((std::string(ORBIT_RUNTIME_DIR) + "/data/gfx/font.png").c_str(), &strip, 0);
    ASSERT_NE(strip.pixels, nullptr);
    GlyphStripLayout layout;
    std::string fault;
    ASSERT_TRUE(CutGlyphStrip(strip, 223, 0, &layout, &fault)) << fault;
    const int h = static_cast<int>(strip.height);
    const float colours[][3] = {{1, 1, 1}, {1, 1, 0}, {0.1f, 0.9f, 1.0f}};
    int worst = 255;
    for (size_t i = 0; i < layout.glyphs.size(); i++) {
        const GlyphPlace& g = layout.glyphs[i];
        // The cell with one pixel of backdrop all round: texture (R, A) per pixel, (0, 0) outside.
        const int w = g.width + 2;
        std::vector<int> red(static_cast<size_t>(w) * (h + 2), 0), alpha(red.size(), 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < g.width; x++) {
                const uint8_t* p = strip.pixels + (static_cast<size_t>(y) * strip.width + g.stripX + x) * 4;
                red[static_cast<size_t>(y + 1) * w + x + 1] = p[0];
                alpha[static_cast<size_t>(y + 1) * w + x + 1] = p[3];
            }
        auto coverage = [&](int x, int y) { return red[static_cast<size_t>(y) * w + x] * alpha[static_cast<size_t>(y) * w + x] / 255; };
        for (float backdrop : {255.0f, 0.0f})
            for (const auto& c : colours) {
                auto luminance = [&](int x, int y) {
                    const float a = static_cast<float>(alpha[static_cast<size_t>(y) * w + x]) / 255.0f;
                    const float t = static_cast<float>(red[static_cast<size_t>(y) * w + x]);
                    float l = 0;
                    const float weights[3] = {0.299f, 0.587f, 0.114f};
                    for (int k = 0; k < 3; k++) l += weights[k] * (t * c[k] * a + backdrop * (1 - a));
                    return l;
                };
                float dimmestCore = 255, brightestSurround = 0;
                bool hasCore = false;
                for (int y = 0; y < h + 2; y++)
                    for (int x = 0; x < w; x++) {
                        const int own = coverage(x, y);
                        if (own >= kCore) {
                            hasCore = true;
                            dimmestCore = std::min(dimmestCore, luminance(x, y));
                        }
                        if (own) continue;
                        bool nextToInk = false;
                        for (int dy = -1; dy <= 1; dy++)
                            for (int dx = -1; dx <= 1; dx++) {
                                const int u = x + dx, v = y + dy;
                                if (u >= 0 && v >= 0 && u < w && v < h + 2 && coverage(u, v)) nextToInk = true;
                            }
                        if (nextToInk) brightestSurround = std::max(brightestSurround, luminance(x, y));
                    }
                if (!hasCore) continue;
                const int difference = static_cast<int>(dimmestCore - brightestSurround);
                worst = std::min(worst, difference);
                EXPECT_GE(difference, kLeast) << "glyph " << 33 + i << " over " << backdrop << " in (" << c[0] << ", " << c[1]
                                              << ", " << c[2] << ")";
            }
    }
    std::free(strip.pixels);
    std::printf("least core-to-surround difference %d\n", worst);
}

}  // namespace

