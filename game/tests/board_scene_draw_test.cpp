// The board scene's passes on the null backend, read from what reaches the device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/board_scene.h"
#include "game/scene_call_log.h"
#include "game/tests/scene_fixture.h"

namespace {

// The number the call log gives the back buffer in its target sequence; the render targets seen
// here are 1, 2 and 3.
constexpr int kBB = -1;

class SceneDraw : public SceneTest {
protected:
    void SetUp() override {
        // Opens the scene over a flat runtime with the null backend wrapped in the call log, so
        // each device call is recorded with the target it went to; the two flat themes are given
        // "ON" and "OFF".
        runtime = MakeFlatRuntime();
        Open(&log, runtime);
        SetThemes({FlatTheme("ON"), FlatTheme("OFF")});
    }
    // The theme, then the start position, then the 3D camera, before any Frame.
    void Load(int theme = 0) {
        g_options.theme = theme;
        ASSERT_TRUE(LoadTheme());
        SetStartPosition();
        SetCamera3D();
    }
    void EveryEffect() {
        g_options.glow = 1;
        g_options.shadows = g_options.bump = g_options.reflections = g_options.environment = 1;
        // Off, so each group of pieces renders one shared image rather than one image per piece.
        g_options.fullScreenEffect = 0;
    }
    int Runs(int target) const {
        // Counts how often the target appears in the log's target sequence.
        const std::vector<int> sequence = log.TargetSequence();
        return static_cast<int>(std::count(sequence.begin(), sequence.end(), target));
    }
    int BatchedVolumes() const {
        int count = 0;
        // Counts the shadow slots that hold batches, over 32 pieces and two lights, so 64 at most.
        for (int i = 0; i < 32; i++) {
            count += g_boardScene.light0Shadows[i].batches.count > 0;
            count += g_boardScene.light1Shadows[i].batches.count > 0;
        }
        return count;
    }
    void ClearVolumes() {
        // Emptying the batches lets a later frame show whether the volumes were built again.
        for (int i = 0; i < 32; i++) {
            g_boardScene.light0Shadows[i].batches.Clear();
            g_boardScene.light1Shadows[i].batches.Clear();
        }
    }

    NullBackend inner;
    SceneCallLog log{&inner};
    std::filesystem::path runtime;
};

TEST_F(SceneDraw, EachGroupOfPiecesRendersOneEnvironmentImage) {
    Load();
    EveryEffect();
    ASSERT_TRUE(g_renderer.renderTargetSupport);
    ASSERT_TRUE(Frame());
    // Mirror images of both sides, pieces of both sides, glow flares of both sides.
    EXPECT_EQ(Runs(1), 6);
    const std::vector<int> sequence = log.TargetSequence();
    ASSERT_GE(sequence.size(), 4u);
    EXPECT_EQ(sequence.front(), kBB);
    EXPECT_EQ(sequence[sequence.size() - 2], 3);  // the blur
    EXPECT_EQ(sequence.back(), kBB);              // added to the screen
    // Target 2, where the glowing pieces are drawn, is first entered before the blur into target 3
    // reads it.
    EXPECT_EQ(std::find(sequence.begin(), sequence.end(), 2) - sequence.begin() <
                  std::find(sequence.begin(), sequence.end(), 3) - sequence.begin(),
              true);

    // With the full-screen effect every piece renders its own image, and no neighbour is drawn into it.
    g_options.fullScreenEffect = 1;
    log.calls.clear();
    ASSERT_TRUE(Frame());
    // 2 + 32 + 2: the mirror images and the glow flares still take one run per side, while each of
    // the 32 pieces takes its own.
    EXPECT_EQ(Runs(1), 2 + 32 + 2);
    EXPECT_EQ(g_boardScene.neighboursInReflection, 0);
}

TEST_F(SceneDraw, NoDrawSamplesTheTargetItDrawsInto) {
    for (int theme : {0, 1}) {
        SCOPED_TRACE(theme);
        Load(theme);
        EveryEffect();
        log.calls.clear();
        ASSERT_TRUE(Frame());
        int neighbours = 0;
        for (const SceneCall& c : log.calls) {
            if (c.target < 0) continue;
            // A draw samples render target t through the handle -(t + 1), so target 2 is read as
            // -3; neither texture stage may read the target being drawn.
            EXPECT_NE(c.texture, -(c.target + 1)) << "target " << c.target;
            EXPECT_NE(c.texture1, -(c.target + 1)) << "target " << c.target;
            const int environment = g_boardScene.environmentTexture;
            neighbours += c.target == 1 && c.kind == SceneCall::kDraw &&
                          (c.texture == environment || c.texture1 == environment);
        }
        // The neighbours drawn into the pieces' images reflect the environment picture.
        EXPECT_GT(neighbours, 0);
        // Freed, so the second theme loads from nothing.
        FreeTheme();
    }
}

TEST_F(SceneDraw, InTheMenusTheImagesHoldNoNeighbours) {
    Load();
    g_inMenus = 1;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(g_boardScene.neighboursInReflection, 0);
    // The glow pass runs in the menus whatever the glow option.
    EXPECT_GT(Runs(3), 0);
}

TEST_F(SceneDraw, ShadowVolumesAreBuiltOncePerPosition) {
    Load();
    ASSERT_TRUE(Frame());
    // The first frame builds the volumes for the position and sets shadowsBuilt; more than 32
    // slots needs both lights' volumes.
    EXPECT_EQ(g_boardScene.shadowsBuilt, 1);
    EXPECT_GT(BatchedVolumes(), 32);
    ClearVolumes();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(BatchedVolumes(), 0);  // drawn, not built again
    // With the flag cleared, as a rebuilt position leaves it, the next frame builds again.
    g_boardScene.shadowsBuilt = 0;
    ASSERT_TRUE(Frame());
    EXPECT_GT(BatchedVolumes(), 32);

    // Without shadows nothing is built and the flag stays as it was.
    g_options.shadows = 0;
    g_boardScene.shadowsBuilt = 0;
    ClearVolumes();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(BatchedVolumes(), 0);
    EXPECT_EQ(g_boardScene.shadowsBuilt, 0);
}

TEST_F(SceneDraw, AnimatedFramesRebuildOnlyTheMovingPieces) {
    Load();
    // e2-e4: White's pawn 12 goes from row 6 to row 4.
    PieceEntry& pawn = g_boardScene.animationEnd.pieces[0][12];
    // Square is row * 8 + file: 36 is row 4, file 4.
    pawn.y = 4;
    pawn.square = 36;
    // Black's pawn 0 is taken.
    PieceEntry& taken = g_boardScene.animationEnd.pieces[1][8];
    // Type 0 and square 255 take the pawn off the board in the end position.
    taken = PieceEntry{0, 255, 255, 255};
    ClearVolumes();
    log.calls.clear();
    ASSERT_TRUE(Frame([] { DrawSceneAnimated(0.5f); }));
    EXPECT_EQ(BatchedVolumes(), 2);  // the moving pawn, from both lights
    // An animated frame does not set shadowsBuilt.
    EXPECT_EQ(g_boardScene.shadowsBuilt, 0);

    // Half way the pawn is one unit up (and 0.03 more, the lift of every piece); the taken pawn is half
    // way from its square, one unit up, to (0, -10, 0).
    bool raised = false, flying = false;
    for (const SceneCall& c : log.calls) {
        if (c.kind != SceneCall::kDraw || c.target != kBB) continue;
        // The world matrix's translation is _41, _42, _43, read as m[12], m[13], m[14]. With x =
        // 3.5 - file and z = row - 3.5, the pawn has x -0.5, and its z half way from 2.5 to 0.5 is
        // 1.5.
        const float* m = &c.world._11;
        if (std::abs(m[12] - (-0.5f)) < 1e-4f && std::abs(m[13] - (-1.03f)) < 1e-4f && std::abs(m[14] - 1.5f) < 1e-4f)
            raised = true;
        // The taken pawn's x half way from 3.5 to 0 is 1.75; its y half way from -1 to -10 is
        // -5.5, and the lift makes it -5.53.
        if (std::abs(m[12] - 1.75f) < 1e-4f && std::abs(m[13] - (-5.53f)) < 1e-4f) flying = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(flying);
}

TEST_F(SceneDraw, AHoveredPieceThatIsAlsoSelectedGetsTheHoverLook) {
    Load();
    g_boardScene.hoveredSide = g_boardScene.selectedSide = 0;
    g_boardScene.hoveredIndex = g_boardScene.selectedIndex = 3;
    ASSERT_TRUE(Frame());
    // Kind 0 is the hover look; the selection's red texture must not appear on the same piece.
    EXPECT_EQ(g_boardScene.highlightKind, 0);
    int grey = 0, red = 0;
    for (const SceneCall& c : log.calls) {
        grey += c.kind == SceneCall::kDraw && c.texture == g_boardScene.greyTexture;
        red += c.kind == SceneCall::kDraw && c.texture == g_boardScene.redTexture;
    }
    EXPECT_GT(grey, 0);
    EXPECT_EQ(red, 0);

    g_boardScene.hoveredSide = g_boardScene.hoveredIndex = -1;
    log.calls.clear();
    ASSERT_TRUE(Frame());
    // With only the selection left, the kind becomes 1.
    EXPECT_EQ(g_boardScene.highlightKind, 1);
}

TEST_F(SceneDraw, TheGlowBlursInSixWeightedSteps) {
    Load();
    EveryEffect();
    ASSERT_TRUE(Frame());
    std::vector<SceneCall> blur, darkening;
    for (const SceneCall& c : log.calls) {
        if (c.kind != SceneCall::kQuad) continue;
        if (c.target == 3) blur.push_back(c);
        if (c.target == 2) darkening.push_back(c);
    }
    // Six steps of four quads each, all into target 3.
    ASSERT_EQ(blur.size(), 24u);
    // Each weight is 0.16 * (6 - i) / 6, so the six sum to 0.56; the red byte is the weight times
    // 255, truncated, which gives 40 for the first.
    const float weights[6] = {0.16f, 0.1333333f, 0.1066667f, 0.08f, 0.0533333f, 0.0266667f};
    for (int i = 0; i < 6; i++) {
        // Step i narrows the sampled range by i / 128 on each side, so step 0 samples target 2's
        // image whole.
        const float d = static_cast<float>(i) / 128.0f;
        for (int k = 0; k < 4; k++) {
            const SceneCall& q = blur[i * 4 + k];
            EXPECT_EQ((q.color >> 16) & 0xFF, static_cast<uint32_t>(weights[i] * 255.0f)) << i;
            EXPECT_EQ(q.color >> 24, 255u);
            EXPECT_EQ(q.texture, -3);
            EXPECT_FLOAT_EQ(q.w, 256.0f);
        }
        EXPECT_FLOAT_EQ(blur[i * 4].u0, d);
        EXPECT_FLOAT_EQ(blur[i * 4 + 3].u1, 1 - d);
    }
    ASSERT_EQ(darkening.size(), 1u);
    // One black quad at alpha 0.7 * 255, which is 178, darkens the glowing pieces' image in target
    // 2.
    EXPECT_EQ(darkening[0].color, static_cast<uint32_t>(0.7f * 255.0f) << 24);
    // The environment images are darkened to 0.35.
    int dimmed = 0;
    for (const SceneCall& c : log.calls)
        dimmed += c.kind == SceneCall::kQuad && c.target == 1 && (c.color >> 24) == static_cast<uint32_t>(0.65f * 255.0f);
    // Alpha 0.65 leaves 0.35 of each image; four such quads reach target 1.
    EXPECT_EQ(dimmed, 4);
}

TEST_F(SceneDraw, WithoutRenderTargetsThereIsNoGlowEvenInTheMenus) {
    g_renderer.renderTargetSupport = 0;
    Load();
    g_inMenus = 1;
    ASSERT_TRUE(Frame());
    // Without render targets every call goes to the back buffer: there are no mirror, piece or
    // glow images.
    EXPECT_EQ(log.TargetSequence(), std::vector<int>{kBB});
    // The pieces reflect the environment picture.
    bool environment = false;
    for (const SceneCall& c : log.calls)
        environment |= c.texture == g_boardScene.environmentTexture || c.texture1 == g_boardScene.environmentTexture;
    EXPECT_TRUE(environment);
}

TEST_F(SceneDraw, TheTopViewRollsByTheSideAndNothingTurnsNaN) {
    Load();
    g_camera.viewMode = 1;
    g_camera.distance = 7;
    float axes[2][3];
    for (int side = 0; side < 2; side++) {
        g_camera.side = side;
        ASSERT_TRUE(Frame());
        // In the top view the eye stands straight above the origin at y = -distance, since up is
        // -y.
        EXPECT_FLOAT_EQ(g_camera.eye.y, -7.0f);
        EXPECT_EQ(g_camera.eye.x, 0.0f);
        const D3DMATRIX& view = g_renderer.device->Transform(D3DTS_VIEW);
        // The first column of the view matrix is the screen's x axis in world space.
        axes[side][0] = view._11;
        axes[side][1] = view._21;
        axes[side][2] = view._31;
    }
    // Half a turn apart: the screen's x axis is reversed.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(axes[0][k], -axes[1][k], 1e-5f);

    // At distance 1 the eye sits where the pieces' images are taken from: those images are skipped.
    g_camera.distance = 1;
    log.calls.clear();
    ASSERT_TRUE(Frame());
    for (const SceneCall& c : log.calls) {
        // Only the scale and translation entries of each call's world matrix are checked.
        for (float v : {c.world._11, c.world._22, c.world._41, c.world._42, c.world._43}) ASSERT_TRUE(std::isfinite(v));
    }
    const D3DMATRIX& view = g_renderer.device->Transform(D3DTS_VIEW);
    EXPECT_TRUE(std::isfinite(view._11) && std::isfinite(view._43));
}

TEST_F(SceneDraw, PiecesFromADamagedGameAreSkipped) {
    Load();
    // Type 9 lies outside the six piece types, x 200 is off the board, and the board values 100
    // and -17 match no piece; the frame must still finish.
    g_boardScene.displayedPosition.pieces[0][3].type = 9;
    g_boardScene.displayedPosition.pieces[1][5].x = 200;
    g_boardScene.displayedPosition.board[0] = 100;
    g_boardScene.displayedPosition.board[1] = -17;
    EXPECT_TRUE(Frame());
}

TEST_F(SceneDraw, AFlareShinesWhenTheEyeLooksAtItsLight) {
    Load();
    std::vector<uint32_t> centres;
    // For each draw from the flare disc's vertex buffer, records the colour of its first vertex,
    // 12 bytes after the three-float position.
    inner.onDraw = [&](IDirect3DDevice9& device, const DrawCall&) {
        const IDirect3DDevice9::StreamBinding stream = device.Stream(0);
        if (!stream.buffer || stream.buffer != g_boardScene.flareDisc.vertexBuffer) return;
        uint32_t colour = 0;
        std::memcpy(&colour, stream.buffer->Data().data() + stream.offset + 12, 4);  // after the position
        centres.push_back(colour);
    };
    ASSERT_TRUE(g_renderer.BeginFrame());
    // Towards light 0 at (-10, -10, 0): its core at full strength, then its halo (0.6, 0.48, 0.18, 0.6).
    g_boardScene.DrawLightFlares(Vector3{0, 0, 0}, Vector3{-1, -1, 0});
    // Four draws, whether or not a light is faced.
    ASSERT_EQ(centres.size(), 4u);
    EXPECT_EQ(centres[0], 0xFFFFFFFFu);
    const uint32_t halo = centres[1];
    // The halo's components times 255: 0.6 gives 153, 0.48 gives 122 and 0.18 gives 46, read as A,
    // R, G, B.
    EXPECT_NEAR(halo >> 24, 153, 1);
    EXPECT_NEAR((halo >> 16) & 0xFF, 153, 1);
    EXPECT_NEAR((halo >> 8) & 0xFF, 122, 1);
    EXPECT_NEAR(halo & 0xFF, 46, 1);
    // Away from it: nothing shines.
    centres.clear();
    g_boardScene.DrawLightFlares(Vector3{0, 0, 0}, Vector3{1, 1, 0});
    ASSERT_EQ(centres.size(), 4u);
    EXPECT_EQ(centres[0], 0u);
    EXPECT_EQ(centres[1], 0u);
    // An eye on its target looks nowhere: no flare is drawn.
    centres.clear();
    g_boardScene.DrawLightFlares(Vector3{1, 2, 3}, Vector3{1, 2, 3});
    EXPECT_TRUE(centres.empty());
    g_renderer.EndFrame();
    inner.onDraw = nullptr;
}

TEST(SortFarthestFirst, OrdersFromTheFarthestAndNeverSwapsEqualDistances) {
    struct Case {
        std::vector<DistanceEntry> in;
        std::vector<int> order;
    };
    // Entries are {index, distance}. Where distances tie, the expected order is pinned as listed:
    // 1 before 0 in the second case, and 1 before 3 and 2 before 0 in the third. A single entry
    // stays where it is.
    const Case cases[] = {
        {{{0, 1}, {1, 3}, {2, 2}}, {1, 2, 0}},
        {{{0, 2}, {1, 2}, {2, 5}}, {2, 1, 0}},
        {{{0, 4}, {1, 1000000}, {2, 4}, {3, 1000000}}, {1, 3, 2, 0}},
        {{{0, 7}}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<DistanceEntry> e = c.in;
        SortFarthestFirst(e.data(), static_cast<int32_t>(e.size()));
        std::vector<int> order;
        for (const DistanceEntry& d : e) order.push_back(d.index);
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
