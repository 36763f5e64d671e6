// The 2D calls executed by the GL backend and read back from the back buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/services.h"
#include "render_shared/tests/gl_renderer_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

struct Rgb {
    int r, g, b;
};

class GlDraw2DTest : public GlRendererTest {
protected:
    // Mode 1 at 640 x 480 gives the R5G6B5 back buffer that Pixel decodes.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenRenderer(640, 480, 1)); }

    // A back-buffer pixel of the 16-bit mode, widened.
    Rgb Pixel(int x, int y) {
        D3DLOCKED_RECT locked{};
        const RECT area{x, y, x + 1, y + 1};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, &area, D3DLOCK_READONLY), D3D_OK);
        std::uint16_t p = 0;
        std::memcpy(&p, locked.pBits, 2);
        renderer->backBuffer->UnlockRect();
        // Each field moves to the top of an 8-bit channel, so full white 0xFFFF reads as (248,
        // 252, 248) rather than 255s, which is why the expected values below use 248 and 252.
        return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3};
    }
    // The tolerance of 8 per channel covers the low bits lost by the 5- and 6-bit fields.
    static ::testing::AssertionResult Near(Rgb actual, Rgb expected) {
        if (std::abs(actual.r - expected.r) <= 8 && std::abs(actual.g - expected.g) <= 8 &&
            std::abs(actual.b - expected.b) <= 8)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected (" << expected.r
               << ", " << expected.g << ", " << expected.b << ")";
    }
};

TEST_F(GlDraw2DTest, TexturedQuadsAndALineReachTheBackBuffer) {
    ASSERT_EQ(renderer->backBufferFormat, D3DFMT_R5G6B5);
    // 2 x 2: red, green / blue, white.
    const std::vector<std::uint8_t> picture = {255, 0, 0,   255, 0,   255, 0,   255,
                                               0,   0, 255, 255, 255, 255, 255, 255};
    const int handle = renderer->CreateTexture(2, picture.data(), 2, 0);
    ASSERT_NE(renderer->textures->Get(handle)->GetDeviceTexture(), nullptr);

    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    renderer->BindTexture(handle);
    renderer->DrawQuad2D(10, 10, 100, 100, 0, 0, 1, 1, 1, 1, 1);
    // Through the batch, drawn by the end of the frame: the white texel tinted blue.
    renderer->SetState(kStateBatch2D, kStateOn);
    renderer->DrawQuad2DAlpha(300, 10, 50, 50, 0.75f, 0.75f, 0.75f, 0.75f, 0, 0, 1, 1);
    renderer->SetState(kStateTextureStage0, kStageNoTextures);  // no texture for the line
    renderer->DrawLine2D(10, 200, 200, 200, 0, 1, 0);
    renderer->EndFrame();

    // The quad spans 10 to 110 on both axes, so each texel of the 2 x 2 texture fills a 50-pixel
    // square, and (35, 35) and (85, 85) sit at the centres of two of those squares.
    EXPECT_TRUE(Near(Pixel(35, 35), {248, 0, 0}));
    EXPECT_TRUE(Near(Pixel(85, 35), {0, 252, 0}));
    EXPECT_TRUE(Near(Pixel(35, 85), {0, 0, 248}));
    EXPECT_TRUE(Near(Pixel(85, 85), {248, 252, 248}));
    // These points lie just outside the quad, above it at (5, 5) and beyond its right edge at 110
    // for (120, 60).
    EXPECT_TRUE(Near(Pixel(5, 5), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(120, 60), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(325, 35), {0, 0, 248}));
    // A line along y = 200 may land on row 199 or row 200 depending on how the rasteriser rounds,
    // so the row that shows green is the one checked.
    const Rgb onLine = Pixel(100, 200).g > 0 ? Pixel(100, 200) : Pixel(100, 199);
    EXPECT_TRUE(Near(onLine, {0, 252, 0}));
    // Points above the line and past its end at x = 200 must stay black, which shows the line is
    // thin and stops where it should.
    EXPECT_TRUE(Near(Pixel(100, 190), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(220, 200), {0, 0, 0}));
    renderer->Present();
}

}  // namespace
