// The interface drawn by the GL backend and read back from the back buffer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "game/font.h"
#include "game/tests/gl_ui_fixture.h"
#include "game/ui_graphics.h"
#include "game/widgets.h"
#include "platform/gl/backend.h"
#include "render_shared/renderer.h"
#include "shared_state/input_state.h"

namespace fs = std::filesystem;

namespace {

using GlUiTest = GlUiFixture;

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
