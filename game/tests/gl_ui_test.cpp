// The interface drawn by the GL backend and read back from the back buffer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "game/font.h"
#include "game/ui_graphics.h"
#include "game/widgets.h"
#include "platform/gl/backend.h"
#include "render_d3d9/renderer.h"
#include "shared_state/input_state.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

class GlUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        saved = fs::current_path();
        fs::current_path(ORBIT_RUNTIME_DIR);
        SetD3D9Backend(&backend);
        renderer = std::make_unique<Renderer>();
        ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1) << backend.LastError();
        renderer->SetFullViewport();
        g_font = GlyphStripFont{};
        g_font.renderer = renderer.get();
        g_desktopAspect = 1.0f;
        LoadUiGraphics();
        g_input = InputState{};
    }
    void TearDown() override {
        FreeUiGraphics();
        g_font = GlyphStripFont{};
        renderer->Shutdown();
        renderer.reset();
        SetD3D9Backend(nullptr);
        fs::current_path(saved);
    }
    Rgb Pixel(int x, int y) {
        D3DLOCKED_RECT locked{};
        const RECT area{x, y, x + 1, y + 1};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, &area, D3DLOCK_READONLY), D3D_OK);
        uint16_t p = 0;
        std::memcpy(&p, locked.pBits, 2);
        renderer->backBuffer->UnlockRect();
        return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3};
    }
    // How many pixels of the region satisfy the test.
    template <class Test>
    int Count(int x0, int y0, int x1, int y1, Test test) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += test(Pixel(x, y)) ? 1 : 0;
        return n;
    }

    fs::path saved;
    GlBackend backend;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(GlUiTest, MenuItemPanelAndCursor) {
    ASSERT_EQ(g_font.pageCount, 2);
    g_input.mouseX = 400;
    g_input.mouseY = 300;
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    DrawPanel(kPanelSlot, 40, 40, 200, 120, 0.7f);
    g_font.DrawText(60, 60, "Orbit", 1.0f, 1, 1, 1);
    EXPECT_TRUE(MenuItem("Play", 512));  // pixel y 300, hovered
    g_input.mouseX = 600;
    g_input.mouseY = 450;
    DrawMouseCursor();
    renderer->EndFrame();

    auto yellow = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b < 60; };
    auto white = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    auto black = [](Rgb p) { return p.r + p.g + p.b < 24; };
    // The hovered item's glyphs are yellow around its middle, and nothing else is drawn beside it.
    EXPECT_GT(Count(360, 285, 440, 315, yellow), 40);
    EXPECT_EQ(Count(460, 285, 520, 315, [&](Rgb p) { return !black(p); }), 0);
    // The panel: its body a mid grey (the picture's mean is about 0.5, times 0.7), with white text on it.
    int sum = 0, n = 0;
    for (int y = 120; y < 150; y++)
        for (int x = 150; x < 230; x++, n++) sum += Pixel(x, y).g;
    const double mean = static_cast<double>(sum) / n;
    EXPECT_GT(mean, 60);
    EXPECT_LT(mean, 120);
    EXPECT_GT(Count(58, 58, 130, 90, white), 30);
    // The cursor stands at the mouse: white inside its arrow, black outline, nothing above-left of it.
    EXPECT_GT(Count(600, 450, 620, 470, white), 20);
    EXPECT_GT(Count(600, 450, 620, 470, black), 5);
    EXPECT_EQ(Count(590, 440, 599, 449, [&](Rgb p) { return !black(p); }), 0);
    renderer->Present();
}

}  // namespace
