/*
 * Checks that the interface pictures load into their texture slots and that the generated picture
 * files have the shapes the drawing expects. The fixture tests switch the working folder, call
 * LoadUiGraphics, and read each slot's side through SideOf. TearDown frees the graphics before
 * restoring the folder and the renderer. The last test needs no renderer: it reads each file with
 * LoadImageFile and checks size, alpha and the texel contracts of the clock and panel pictures.
 */
#include "game/ui_graphics.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/tests/test_files.h"
#include "game/tests/ui_fixture.h"
#include "game/image_file.h"
#include "game/widgets.h"
#include "tools/png_writer.h"

namespace fs = std::filesystem;

namespace {

class UiGraphicsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The tests change the working folder so that the loader's relative paths resolve; the
        // saved folder is put back in TearDown so later tests start from the same place.
        saved = fs::current_path();
    }
    void TearDown() override {
        // The pictures are freed while the renderer still exists, since UiTest::TearDown shuts it
        // down and resets it.
        FreeUiGraphics();
        fs::current_path(saved);
        UiTest::TearDown();
    }
    // The width of the slot's texture object stands for its side, and an empty slot reads as 0.
    int SideOf(int slot) {
        TextureObject* object = renderer->textures->Get(slot);
        return object ? object->width : 0;
    }
    fs::path saved;
};

TEST_F(UiGraphicsTest, TheGeneratedPicturesFillTheirSlots) {
    // LoadUiGraphics reads paths relative to the working folder, so the runtime folder must be
    // current before it runs.
    fs::current_path(ORBIT_RUNTIME_DIR);
    LoadUiGraphics();
    EXPECT_EQ(g_font.pageCount, 2);
    EXPECT_FLOAT_EQ(g_font.aspect, g_desktopAspect);
    const struct {
        int slot, side;
    } slots[] = {{0, 256}, {1, 256}, {2, 32},   {3, 32},   {4, 32},   {5, 256},  {6, 128}, {7, 32},
                 {50, 16}, {500, 128}, {501, 128}, {502, 128}, {503, 128}, {504, 128}, {505, 128}};
    for (const auto& s : slots) EXPECT_EQ(SideOf(s.slot), s.side) << s.slot;
    // Slot 8 is not in the table and stays empty after loading.
    EXPECT_EQ(SideOf(8), 0);
    FreeUiGraphics();
    EXPECT_EQ(SideOf(5), 0);
    EXPECT_EQ(SideOf(0), 0);
}

TEST_F(UiGraphicsTest, PicturesOfTheWrongShapeAreLeftOut) {
    const fs::path folder = TestFolder();
    fs::current_path(folder);
    // Each buffer holds side times side times channels bytes: 128*128*1, 64*32*4 and 32*32*3.
    std::vector<uint8_t> grey128(128 * 128, 90), rgba64x32(64 * 32 * 4, 200), rgb32(32 * 32 * 3, 255);
    ASSERT_TRUE(WritePng("data/gfx/panel.png", 128, 128, 1, grey128));        // a panel must be 256
    ASSERT_TRUE(WritePng("data/gfx/clock.png", 128, 128, 1, grey128));        // grey: made RGBA
    ASSERT_TRUE(WritePng("data/perso/perso01.png", 64, 32, 4, rgba64x32));    // not square
    ASSERT_TRUE(WritePng("data/gfx/mouse0.png", 32, 32, 3, rgb32));
    LoadUiGraphics();
    // No font pages were written to this folder, so none are counted.
    EXPECT_EQ(g_font.pageCount, 0);
    EXPECT_EQ(SideOf(5), 0);
    EXPECT_EQ(SideOf(6), 128);
    EXPECT_EQ(SideOf(500), 0);
    EXPECT_EQ(SideOf(2), 32);
    // Slot 50 still holds a 16-wide texture, although no file for it was written here.
    EXPECT_EQ(SideOf(50), 16);
    EXPECT_TRUE(UploadUiPicture(600, "data/gfx/clock", 0, 0, 0));
    // The same grey file goes into a new slot when the fourth argument is 0, but is refused when
    // it is 64.
    EXPECT_FALSE(UploadUiPicture(601, "data/gfx/clock", 0, 64, 0));
}

// Each generated picture read back with the game's own loader: size, channels and the contracts the
// drawing relies on.
TEST(GeneratedPictures, ReadBackWithTheGamesLoader) {
    const fs::path runtime = ORBIT_RUNTIME_DIR;
    const struct {
        const char* name;
        uint32_t side;
        bool alpha;
    } rows[] = {{"data/gfx/mouse0", 32, true},    {"data/gfx/mouse1", 32, true},     {"data/gfx/arrow", 32, true},
                {"data/gfx/arrow_h", 32, true},   {"data/gfx/panel", 256, false},    {"data/gfx/clock", 128, false},
                {"data/perso/perso01", 128, true}, {"data/perso/perso06", 128, true}, {"data/logo/env", 256, false},
                {"data/logo/env1", 256, false},   {"data/logo/env2", 256, false},    {"data/logo/light", 128, false},
                {"data/logo/thunder", 64, true}};
    for (const auto& row : rows) {
        Image image;
        // The name has no extension.
        LoadImageFile((runtime / row.name).c_str(), &image, 0);
        ASSERT_NE(image.pixels, nullptr) << row.name;
        EXPECT_EQ(image.width, row.side) << row.name;
        EXPECT_EQ(image.height, row.side) << row.name;
        EXPECT_EQ(image.hasAlpha, row.alpha ? 1u : 0u) << row.name;
        if (std::string(row.name) == "data/gfx/clock") {
            // Lines are drawn with the dial still bound: its first texel must be white.
            EXPECT_EQ(image.pixels[0] + image.pixels[1] + image.pixels[2], 3 * 255);
        }
        if (std::string(row.name) == "data/gfx/panel") {
            // Tileable: the seam differs no more than neighbouring columns do.
            double seam = 0, inside = 0;
            for (uint32_t y = 0; y < 256; y++) {
                // Texels are four bytes apart, so only the first channel of each texel is
                // compared.
                seam += std::abs(image.pixels[(y * 256 + 255) * 4] - image.pixels[(y * 256) * 4]);
                inside += std::abs(image.pixels[(y * 256 + 128) * 4] - image.pixels[(y * 256 + 127) * 4]);
            }
            // Per row, the seam between column 255 and column 0 may differ at most twice as much
            // as columns 127 and 128, plus 256 in total over the 256 rows.
            EXPECT_LE(seam, inside * 2 + 256);
        }
        // The loader's buffer is released with std::free.
        std::free(image.pixels);
    }
    Image page;
    LoadImageFile((runtime / "data/gfx/page1").c_str(), &page, 0);
    // The font page is not square, unlike the other pictures.
    EXPECT_EQ(page.width, 1280u);
    EXPECT_EQ(page.height, 1024u);
    std::free(page.pixels);
}

}  // namespace
