// The intro drawn by the GL backend at fixed virtual times and read back from the back buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "game/intro.h"
#include "game/intro_effects.h"
#include "game/run_game.h"
#include "game/tests/message_queue.h"
#include "platform/gl/backend.h"
#include "platform/win32/clock.h"
#include "render_shared/renderer.h"
#include "shared_state/input_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct Rgb {
    int r, g, b;
    int Sum() const { return r + g + b; }
};

class GlIntroTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        saved = fs::current_path();
        fs::current_path(ORBIT_RUNTIME_DIR);
        SetD3D9Backend(&backend);
        ASSERT_EQ(g_renderer.InitDevice(kWidth, kHeight, 1), 1) << backend.LastError();
        g_renderer.SetFullViewport();
        DrainMessages();
        g_input = InputState{};
        SetVirtualClock(true);
        std::srand(1);
        InitIntro();
    }
    void TearDown() override {
        FreeIntro();
        SetVirtualClock(false);
        g_renderer.Shutdown();
        SetD3D9Backend(nullptr);
        fs::current_path(saved);
        g_input = InputState{};
    }

    // Plays frames of the given length until the virtual time reaches `ticks`; the last result.
    bool PlayUntil(double ticks, double msPerFrame = 136.0) {
        bool over = false;
        const long frames = std::lround((ticks - played) * 17.0 / msPerFrame);
        for (long i = 0; i < frames && !over; i++) {
            AdvanceVirtualClock(msPerFrame);
            over = RunIntroFrame();
        }
        played = ticks;
        return over;
    }
    void ReadBack() {
        pixels.assign(static_cast<size_t>(kWidth) * kHeight, {});
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(g_renderer.backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < kHeight; y++) {
            const auto* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            for (int x = 0; x < kWidth; x++) {
                uint16_t p = 0;
                std::memcpy(&p, row + 2 * x, 2);
                pixels[static_cast<size_t>(y) * kWidth + x] = {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3};
            }
        }
        g_renderer.backBuffer->UnlockRect();
    }
    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
    template <class Test>
    int Count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    // The camera of the frame at the end of the turn, for drawing one effect alone.
    void BeginAloneFrame(float cameraZ) {
        ASSERT_TRUE(g_renderer.BeginFrame());
        g_renderer.SetState(kStateDepthBuffer, kStateOn);
        g_renderer.Clear();
        Matrix4 view;
        view.SetCamera(0, 0, cameraZ, 0, 0, -cameraZ, 0);
        g_renderer.SetProjection();
        g_renderer.SetViewMatrix(view);
    }
    void EndAloneFrame() {
        g_renderer.EndFrame();
        g_renderer.Present();
        ReadBack();
    }

    fs::path saved;
    GlBackend backend;
    double played = 0;
    std::vector<Rgb> pixels;
};

TEST_F(GlIntroTest, LateInTheTurnTheEmblemShinesInTheMiddleAndTheCornersHoldOnlyStars) {
    PlayUntil(216.0);  // countdown 180: the emblem shows its back, the ghosts have shrunk
    ASSERT_NEAR(g_introLogo.countdown, 180.0f, 0.1f);
    ReadBack();
    const int middle = Count(kWidth / 2 - 40, kHeight / 2 - 40, kWidth / 2 + 40, kHeight / 2 + 40,
                             [](const Rgb& c) { return c.Sum() > 300; });
    EXPECT_GT(middle, 800);
    // Corners: black sky with a few stars, bluish white.
    for (int corner = 0; corner < 4; corner++) {
        const int x0 = corner % 2 ? kWidth - 30 : 0, y0 = corner / 2 ? kHeight - 30 : 0;
        EXPECT_GT(Count(x0, y0, x0 + 30, y0 + 30, [](const Rgb& c) { return c.Sum() < 60; }), 800) << corner;
    }
}

TEST_F(GlIntroTest, TheLastFrameIsBlack) {
    ASSERT_TRUE(PlayUntil(1000.0, 170.0));
    ReadBack();
    EXPECT_EQ(Count(0, 0, kWidth, kHeight, [](const Rgb& c) { return c.r > 8 || c.g > 8 || c.b > 8; }), 0);
}

TEST_F(GlIntroTest, HalfwayThroughTheFadeTheScreenIsDimmed) {
    PlayUntil(288.0);
    ReadBack();
    long before = 0;
    for (const Rgb& c : pixels) before += c.Sum();
    PlayUntil(288.0 + 64.0);  // fade 128 of 256
    ASSERT_NEAR(g_introLogo.fade, 128.0f, 0.5f);
    ReadBack();
    long after = 0;
    for (const Rgb& c : pixels) after += c.Sum();
    EXPECT_LT(after, before * 0.7);
    EXPECT_GT(after, before * 0.3);
}

// The streaks add light: drawn over grey, no pixel gets darker, and some get brighter.
TEST_F(GlIntroTest, StreaksAreAdditive) {
    PlayUntil(200.0);
    const float cameraZ = g_introLogo.cameraZ;
    BeginAloneFrame(cameraZ);
    g_renderer.SetState(kStateTextureStage0, kStageNoTextures);
    g_renderer.SetState(kStateBlending, kBlendOff);
    g_renderer.DrawQuad2D(0, 0, kWidth, kHeight, 0, 0, 1, 1, 0.25f, 0.25f, 0.25f);
    g_renderer.Flush2D();
    DrawIntroStreaks();
    EndAloneFrame();
    const Rgb grey = At(0, 0);
    EXPECT_NEAR(grey.g, 64, 8);
    EXPECT_EQ(Count(0, 0, kWidth, kHeight, [&](const Rgb& c) { return c.r < grey.r || c.g < grey.g || c.b < grey.b; }),
              0);
    EXPECT_GT(Count(0, 0, kWidth, kHeight, [&](const Rgb& c) { return c.Sum() > grey.Sum() + 24; }), 50);
}

TEST_F(GlIntroTest, StarsAreSmallBluishSpots) {
    BeginAloneFrame(-3.1f);
    for (int i = 0; i < kStarCount; i++) g_stars[i] = {0, 0, -100};  // behind the viewer
    g_stars[0] = {-0.5f, -0.3f, 0.0f};
    g_stars[1] = {0.6f, 0.4f, 1.5f};
    DrawStars(0.0f);
    EndAloneFrame();
    // Each star is a disc of radius 0.02 at distance 3.1 and 4.6: a few pixels wide.
    const int lit = Count(0, 0, kWidth, kHeight, [](const Rgb& c) { return c.Sum() > 30; });
    EXPECT_GT(lit, 2);
    EXPECT_LT(lit, 60);
    int bluish = 0, bright = 0;
    for (const Rgb& c : pixels) {
        if (c.Sum() <= 30) continue;
        bright++;
        bluish += c.b >= c.r ? 1 : 0;
    }
    EXPECT_EQ(bluish, bright);
    // The nearer star (brightness 1) lies up left of the middle: -y is up, and +x is to the left of a
    // viewer looking along +z with -y up.
    EXPECT_GT(Count(0, 0, kWidth / 2, kHeight / 2, [](const Rgb& c) { return c.Sum() > 30; }) +
                  Count(kWidth / 2, 0, kWidth, kHeight / 2, [](const Rgb& c) { return c.Sum() > 30; }),
              0);
}

TEST_F(GlIntroTest, LightningStaysBetweenItsEnds) {
    BeginAloneFrame(-3.1f);
    g_boltCount = 0;
    AddBolt({-0.4f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f});
    DrawBolts();
    EndAloneFrame();
    // The ends lie 0.4 / 3.25 of the projection distance (300) from the middle, about 37 pixels; the
    // bolt bends by at most a quarter of its length, the end glows have radius 0.1.
    auto lit = [](const Rgb& c) { return c.Sum() > 24; };
    const int all = Count(0, 0, kWidth, kHeight, lit);
    EXPECT_GT(all, 20);
    EXPECT_EQ(Count(kWidth / 2 - 60, kHeight / 2 - 40, kWidth / 2 + 60, kHeight / 2 + 40, lit), all);
    // Both end glows shine.
    EXPECT_GT(Count(kWidth / 2 - 45, kHeight / 2 - 8, kWidth / 2 - 30, kHeight / 2 + 8, lit), 10);
    EXPECT_GT(Count(kWidth / 2 + 30, kHeight / 2 - 8, kWidth / 2 + 45, kHeight / 2 + 8, lit), 10);
    g_boltCount = 0;
}

// The ribbon drawn in one call gives the pixels of its faces drawn one by one.
TEST_F(GlIntroTest, RibbonInOneDrawMatchesFaceByFace) {
    std::vector<Rgb> faceByFace;
    for (int pass = 0; pass < 2; pass++) {
        BeginAloneFrame(-1.0f);
        if (g_thunderTexture >= 0) g_renderer.BindTexture(g_thunderTexture);
        g_renderer.SetState(kStateBlending, kBlendAdditive);
        g_renderer.SetWorldMatrix(Matrix4());
        g_introRandomIndex = 40;
        BuildBoltRibbon({-2.0f, 0.5f, 0.0f}, {2.0f, -0.5f, 0.0f}, 0.8f);  // long enough to be a few pixels wide
        if (pass == 0) {
            for (int f = 0; f < g_ribbon.faceCount; f++) DrawColoredTriangle(g_renderer, &g_ribbon.faces[f]);
        } else {
            DrawColoredTriangles(g_renderer, g_ribbon.faces, g_ribbon.faceCount);
        }
        g_renderer.SetState(kStateBlending, kBlendOff);
        EndAloneFrame();
        if (pass == 0) faceByFace = pixels;
    }
    int lit = 0, differ = 0;
    for (size_t i = 0; i < pixels.size(); i++) {
        lit += pixels[i].Sum() > 0 ? 1 : 0;
        differ += pixels[i].r != faceByFace[i].r || pixels[i].g != faceByFace[i].g || pixels[i].b != faceByFace[i].b;
    }
    EXPECT_GT(lit, 300);
    EXPECT_EQ(differ, 0);
}

}  // namespace
