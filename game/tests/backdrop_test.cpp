/*
 * Checks the backdrop against pictures written for each test. Setup must copy a picture of the
 * screen's size, resample any other size by the rule in Expected, and give a black page when the
 * file is missing. BackdropTiles must map screen widths to tile grids. Draw must fade in, hold and
 * fade out, turn Escape into an early fade-out, and delete its tiles when the fade ends. The
 * fixture builds on UiTest for the renderer, the recorded quads and g_input, and frees the page
 * after each test.
 */
#include "game/backdrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "game/tests/test_files.h"
#include "game/tests/ui_fixture.h"
#include "tools/png_writer.h"

namespace fs = std::filesystem;

namespace {

// Each channel has its own pattern, x * 7 + y, y * 3 and x ^ y, cut to a byte, so values wrap and
// neighbouring pixels differ; every expected value is recomputed from it rather than read back
// from the file.
uint8_t Pattern(int x, int y, int c) {
    return static_cast<uint8_t>(c == 0 ? x * 7 + y : c == 1 ? y * 3 : (x ^ y));
}

// An RGB picture of the pattern.
std::string WritePattern(const fs::path& folder, const char* name, int w, int h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) pixels[(static_cast<size_t>(y) * w + x) * 3 + c] = Pattern(x, y, c);
    // Setup is handed this name without the extension; the file itself is written as base +
    // ".png".
    const std::string base = (folder / name).string();
    EXPECT_TRUE(WritePng(base + ".png", w, h, 3, pixels));
    return base;
}

// The rescaling rule, from a picture of sw x sh to w x h.
int Expected(int sw, int sh, int w, int h, int x, int y, int c) {
    // Rows use one multiplication: for a 48-high picture on 600 rows, y = 233 gives sy = 18.64, so
    // row 18 is blended 0.64 of the way towards row 19.
    const float sy = static_cast<float>(y) * static_cast<float>(sh) / static_cast<float>(h);
    const int iy = static_cast<int>(sy);
    const float ty = sy - static_cast<float>(iy);
    float sx = 0;
    // The column position is summed x times in float instead of multiplied, because the two round
    // differently and every pixel is compared for exact equality.
    for (int i = 0; i < x; i++) sx += static_cast<float>(sw) / static_cast<float>(w);
    const int ix = static_cast<int>(sx);
    const float tx = sx - static_cast<float>(ix);
    // At the last screen column or the last source column the right sample repeats the left one,
    // so no read passes the picture's edge; on the last source row only the top line is used.
    const bool lastColumn = x == w - 1 || ix + 1 >= sw;
    const int a = Pattern(ix, iy, c), b = lastColumn ? a : Pattern(ix + 1, iy, c);
    const int top = a + static_cast<int>(static_cast<float>(b - a) * tx);
    if (iy + 1 >= sh) return top & 255;
    const int cc = Pattern(ix, iy + 1, c), d = lastColumn ? cc : Pattern(ix + 1, iy + 1, c);
    const int bottom = cc + static_cast<int>(static_cast<float>(d - cc) * tx);
    // Each blend truncates towards zero before it is added, and & 255 keeps the result within a
    // byte.
    return (top + static_cast<int>(static_cast<float>(bottom - top) * ty)) & 255;
}

class BackdropTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        folder = TestFolder();
        // The backdrop draws and uploads through the fixture's renderer.
        backdrop.renderer = renderer.get();
    }
    void TearDown() override {
        backdrop.FreePage(&page);
        UiTest::TearDown();
    }
    // Page pixels are three bytes each, in rows page.width long.
    int Pixel(int x, int y, int c) const { return page.pixels[(static_cast<size_t>(y) * page.width + x) * 3 + c]; }

    fs::path folder;
    Backdrop backdrop;
    BackdropPage page;
};

TEST_F(BackdropTest, FullSizePictureIsCopied) {
    // At a screen of the picture's own size the page is an exact copy, checked at the corners, the
    // centre and the bottom row.
    renderer->screenWidth = 1280;
    renderer->screenHeight = 1024;
    backdrop.Setup(&page, 0.01f, WritePattern(folder, "page", 1280, 1024).c_str());
    ASSERT_NE(page.pixels, nullptr);
    for (auto [x, y] : {std::pair(0, 0), std::pair(1279, 0), std::pair(640, 512), std::pair(1279, 1023), std::pair(3, 1023)})
        for (int c = 0; c < 3; c++) EXPECT_EQ(Pixel(x, y, c), Pattern(x, y, c)) << x << "," << y;
}

TEST_F(BackdropTest, PicturesAreResampledFromTheirOwnSize) {
    const struct {
        int sw, sh;
    } pictures[] = {{1280, 1024}, {64, 48}, {1, 1}, {2000, 300}};
    // The page takes 800 x 600 for every source, including a 1 x 1 picture and the wide 2000 x 300
    // one; the samples include the last column and the last row.
    for (const auto& p : pictures) {
        SCOPED_TRACE(::testing::Message() << p.sw << "x" << p.sh);
        backdrop.Setup(&page, 0.01f, WritePattern(folder, "page", p.sw, p.sh).c_str());
        ASSERT_EQ(page.width, 800);
        ASSERT_EQ(page.height, 600);
        for (auto [x, y] : {std::pair(0, 0), std::pair(401, 233), std::pair(799, 599), std::pair(17, 598)})
            for (int c = 0; c < 3; c++) EXPECT_EQ(Pixel(x, y, c), Expected(p.sw, p.sh, 800, 600, x, y, c)) << x << "," << y;
    }
    // No picture: a black page.
    backdrop.Setup(&page, 0.01f, (folder / "missing").c_str());
    ASSERT_NE(page.pixels, nullptr);
    // Both bytes are non-negative, so a zero sum means both are black.
    EXPECT_EQ(Pixel(400, 300, 0) + Pixel(799, 599, 2), 0);
}

TEST(BackdropTiles, ByScreenWidth) {
    const struct {
        int width, columns, rows;
    } rows[] = {{640, 3, 2}, {800, 4, 3}, {1024, 4, 3}, {1280, 5, 4}, {1600, 0, 0}, {0, 0, 0}};
    for (const auto& row : rows) {
        // Starting at -1 shows whether BackdropTiles writes both outputs, even for widths outside
        // the table, where it gives 0 x 0.
        int columns = -1, tileRows = -1;
        BackdropTiles(row.width, &columns, &tileRows);
        EXPECT_EQ(columns, row.columns) << row.width;
        EXPECT_EQ(tileRows, row.rows) << row.width;
    }
}

TEST_F(BackdropTest, FadesInHoldsAndFadesOut) {
    backdrop.Setup(&page, 0.01f, WritePattern(folder, "page", 64, 48).c_str());
    const struct {
        float fade;
        float brightness, alpha;
    } rows[] = {{0.5f, 0.5f, 0.5f * 0.6666667f}, {1.2f, 1.0f, 1.2f * 0.6666667f}, {1.6f, 1.0f, 1.0f}, {2.5f, 0.5f, 1.0f}};
    for (const auto& row : rows) {
        quads.clear();
        page.fade = row.fade;
        EXPECT_EQ(backdrop.Draw(&page), 0);
        ASSERT_EQ(quads.size(), 12u);  // 4 x 3 tiles at 800 x 600
        EXPECT_EQ(quads[0].color, Argb(row.brightness, row.brightness, row.brightness, row.alpha)) << row.fade;
        EXPECT_TRUE(quads[0].blended);
        // Each Draw advances the fade by the step of 0.01 given to Setup.
        EXPECT_FLOAT_EQ(page.fade, row.fade + 0.01f);
    }
    // The quads run down each column first, so with three rows index 4 is column 1, row 1, placed
    // at 256, 256 by tiles 256 pixels wide.
    EXPECT_EQ(quads[4].slot, 450 + 5 * 1 + 1);  // column 1, row 1
    EXPECT_FLOAT_EQ(quads[4].x0, 256);
    EXPECT_FLOAT_EQ(quads[4].y0, 256);

    // Escape during the fade-in: the picture fades out from where it was.
    page.fade = 0.39f;
    // From 0.39 the fade steps to 0.40, and Escape mirrors it into the fade-out at 3 - 0.40 = 2.6;
    // in the hold, 1.5 jumps to 2.0. The key is cleared, so it acts once.
    g_input.keyDown[27] = 1;
    backdrop.Draw(&page);
    EXPECT_NEAR(page.fade, 2.6f, 1e-5);
    EXPECT_EQ(g_input.keyDown[27], 0);
    page.fade = 1.5f;
    g_input.keyDown[27] = 1;
    backdrop.Draw(&page);
    EXPECT_FLOAT_EQ(page.fade, 2.0f);

    // At the end its tiles are deleted.
    page.fade = 2.995f;
    ASSERT_NE(renderer->textures->Get(450), nullptr);
    // From 2.995 the step reaches 3.0, Draw returns 1 and the tiles' textures are deleted, from
    // the first slot 450 to 450 + 13.
    EXPECT_EQ(backdrop.Draw(&page), 1);
    EXPECT_FLOAT_EQ(page.fade, 3.0f);
    EXPECT_EQ(page.tilesUploaded, 0u);
    EXPECT_EQ(renderer->textures->Get(450), nullptr);
    EXPECT_EQ(renderer->textures->Get(450 + 5 * 2 + 3), nullptr);
}

}  // namespace
