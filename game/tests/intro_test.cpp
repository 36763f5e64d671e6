// The intro: the emblem's outline and tube mesh, the lightning bolts and stars, and the sequence played
// against the virtual clock on the null backend.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "game/intro.h"
#include "game/intro_effects.h"
#include "game/run_game.h"
#include "game/shell.h"
#include "game/tests/message_queue.h"
#include "platform/d3d9/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/virtual_keys.h"
#include "platform/win32/window.h"
#include "render_shared/renderer.h"
#include "shared_state/input_state.h"
#include "tools/png_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSides = 8;
constexpr float kRadius = 0.05f;

struct TubeMesh {
    TubeMesh() {
        BuildIntroOutline();
        mesh = BuildLogoTubes(kSides, kRadius);
        FreeIntroOutline();
    }
    ~TubeMesh() {
        if (mesh) mesh->Release();
        delete mesh;
    }
    MeshObject* mesh = nullptr;
};

TEST(IntroOutline, EightPolylinesOnlyThePentagonClosed) {
    BuildIntroOutline();
    std::vector<int> sizes;
    std::vector<int> closed;
    int total = 0;
    for (auto* node = g_introOutline.first; node; node = node->next) {
        sizes.push_back(node->data.points.count);
        closed.push_back(node->data.closed);
        total += node->data.points.count;
        for (auto* p = node->data.points.first; p; p = p->next) {
            EXPECT_EQ(p->data.z, 0.0f);
            EXPECT_LE(std::fabs(p->data.x), 0.8f);
            EXPECT_LE(std::fabs(p->data.y), 0.65f);
        }
    }
    EXPECT_EQ(sizes, (std::vector<int>{6, 19, 19, 19, 2, 60, 36, 18}));
    EXPECT_EQ(closed, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(total, kOutlinePoints);
    FreeIntroOutline();
    EXPECT_EQ(g_introOutline.count, 0);
}

// Open polylines: a ring per point, three cap rings at each end, a fan centre and a tip; closed ones a
// ring per point. Cleaned sizes: 5 (pentagon), 18, 18, 18, 2, 60, 36, 18.
TEST(IntroTubes, CountsGroupsAndBounds) {
    TubeMesh tubes;
    ASSERT_NE(tubes.mesh, nullptr);
    const MeshObject& m = *tubes.mesh;
    const int open[] = {18, 18, 18, 2, 60, 36, 18};
    int vertices = 5 * kSides, faces = 2 * kSides * 5;
    for (int n : open) {
        vertices += (n + 6) * kSides + 2;
        faces += 2 * kSides * (n + 6);
    }
    EXPECT_EQ(m.vertexCount, vertices);
    EXPECT_EQ(m.faceCount, faces);

    // Faces come in table order: pentagon (group 1), strokes 2 to 5 (group 0), curves 6 to 8 (group 2).
    std::map<int, int> perGroup;
    for (int f = 0; f < m.faceCount; f++) perGroup[m.faces[f].group]++;
    EXPECT_EQ(perGroup[1], 2 * kSides * 5);
    EXPECT_EQ(perGroup[0], 2 * kSides * (3 * (18 + 6) + (2 + 6)));
    EXPECT_EQ(perGroup[2], 2 * kSides * ((60 + 6) + (36 + 6) + (18 + 6)));
    EXPECT_EQ(perGroup.size(), 3u);

    for (int v = 0; v < m.vertexCount; v++) {
        const MeshVertex& vertex = m.vertices[v];
        EXPECT_NEAR(vertex.normal.Length(), 1.0f, 1e-3f) << v;
        EXPECT_LE(std::fabs(vertex.position.x), 0.62f + kRadius);
        EXPECT_LE(std::fabs(vertex.position.y), 0.65f + kRadius);
        EXPECT_LE(std::fabs(vertex.position.z), kRadius + 1e-5f);
    }
}

// Every tube is closed: each directed edge is met once, and its reverse once, by another face.
TEST(IntroTubes, EveryTubeIsClosedAndFacesLookOutwards) {
    TubeMesh tubes;
    ASSERT_NE(tubes.mesh, nullptr);
    const MeshObject& m = *tubes.mesh;
    std::map<std::pair<int, int>, int> edges;
    for (int f = 0; f < m.faceCount; f++) {
        for (int k = 0; k < 3; k++) edges[{m.faces[f].vertexIndex[k], m.faces[f].vertexIndex[(k + 1) % 3]}]++;
    }
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        auto reverse = edges.find({edge.second, edge.first});
        ASSERT_NE(reverse, edges.end()) << edge.first << "-" << edge.second;
        EXPECT_EQ(reverse->second, 1);
    }
    // The smooth normals point away from the tube's axis: on the plane z = 0 the axis lies inside, so a
    // vertex above the plane has a normal pointing up and one below it a normal pointing down.
    for (int v = 0; v < m.vertexCount; v++) {
        const MeshVertex& vertex = m.vertices[v];
        if (std::fabs(vertex.position.z) > 0.5f * kRadius) {
            EXPECT_GT(vertex.normal.z * vertex.position.z, 0) << v;
        }
    }
}

TEST(IntroTubes, AnOutlineThatWouldOverflowTheMeshIsRefused) {
    BuildIntroOutline();
    EXPECT_EQ(BuildLogoTubes(64, kRadius), nullptr);  // about 14,000 vertices
    FreeIntroOutline();
    // The outline lists are emptied either way.
    BuildIntroOutline();
    MeshObject* mesh = BuildLogoTubes(kSides, kRadius);
    ASSERT_NE(mesh, nullptr);
    for (auto* node = g_introOutline.first; node; node = node->next) EXPECT_EQ(node->data.points.count, 0);
    FreeIntroOutline();
    mesh->Release();
    delete mesh;
}

TEST(IntroTubes, RingFramesFollowTheDirection) {
    const Matrix4 segment = BuildSegmentFrame({0, 0, 0}, {2, 0, 0}, {1, 1, 0});
    Vector3 p;
    TransformPoint(&p, {0.5f, 0, 0}, segment);  // along the first axis, perpendicular to +x in the plane
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.5f, 1e-6f);
    TransformPoint(&p, {0, 0.5f, 0}, segment);  // along (0, 0, 1)
    EXPECT_NEAR(p.z, 0.5f, 1e-6f);
    TransformPoint(&p, {0, 0, 2}, segment);  // along the direction
    EXPECT_NEAR(p.x, 3.0f, 1e-6f);
    // A corner's ring lies on the bisecting plane: the mean of the two segment directions.
    const Matrix4 sweep = BuildSweepFrame({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    TransformPoint(&p, {0, 0, 1}, sweep);
    EXPECT_NEAR(p.x - 1.0f, p.y, 1e-6f);
}

// Bolts and stars on the null backend, with the tube mesh as the bolts' source of points.
class IntroEffects : public ::testing::Test {
protected:
    void SetUp() override {
        SetD3D9Backend(&backend);
        ASSERT_EQ(g_renderer.InitDevice(320, 240, 1), 1);
        BuildGlowDisc();
        BuildLightningRibbon();
        g_logoTubes = tubes.mesh;
        g_boltCount = 0;
    }
    void TearDown() override {
        g_logoTubes = nullptr;
        g_boltCount = 0;
        g_ribbon.Release();
        g_glowDisc.Release();
        g_glowDisc = RenderGeometry{};
        g_renderer.Shutdown();
        SetD3D9Backend(nullptr);
    }
    NullBackend backend;
    TubeMesh tubes;
};

TEST_F(IntroEffects, RibbonHasThirtyTwoPairsAndBothWindings) {
    EXPECT_EQ(g_ribbon.vertexCount, 64);
    EXPECT_EQ(g_ribbon.faceCount, kRibbonFaces);
    EXPECT_EQ(g_ribbon.vertices[0].uv.u, 0.0f);
    EXPECT_EQ(g_ribbon.vertices[1].uv.u, 1.0f);
    EXPECT_EQ(g_ribbon.vertices[7].uv.v, 0.125f);
    // Faces 0 and 2 cover the first quad from opposite sides.
    EXPECT_EQ(g_ribbon.faces[0].vertexIndex[0], 0);
    EXPECT_EQ(g_ribbon.faces[0].vertexIndex[1], 1);
    EXPECT_EQ(g_ribbon.faces[0].vertexIndex[2], 3);
    EXPECT_EQ(g_ribbon.faces[2].vertexIndex[0], 1);
    EXPECT_EQ(g_ribbon.faces[2].vertexIndex[1], 0);
    EXPECT_EQ(g_ribbon.faces[2].vertexIndex[2], 2);
    EXPECT_EQ(g_ribbon.faces[123].vertexIndex[2], 63);
}

TEST_F(IntroEffects, BoltsLiveFiveUnitsChangeShapeEachUnitAndAreReplacedAtOnce) {
    const Matrix4 identity;
    UpdateBolts(identity, 0.0f);
    ASSERT_EQ(g_boltCount, 1);
    const int base = g_bolts[0].randomBase;
    // Up to 15 at a time, one more a frame.
    for (int i = 0; i < 20; i++) UpdateBolts(identity, 0.0f);
    EXPECT_EQ(g_boltCount, kMaxBolts);
    EXPECT_EQ(g_bolts[0].randomBase, base);

    struct Step {
        float t;
        float life;   // of the first bolt after the step
        int base;     // its random base's advance
    };
    const Step steps[] = {{0.6f, 0.88f, 0}, {0.6f, 0.76f, 16}, {0.5f, 0.66f, 16}, {0.6f, 0.54f, 32}};
    for (const Step& step : steps) {
        UpdateBolts(identity, step.t);
        EXPECT_NEAR(g_bolts[0].life, step.life, 1e-5f);
        EXPECT_EQ(g_bolts[0].randomBase, (base + step.base) % kRandomTableSize);
    }
    // After five units every bolt of the first batch is gone and one new one is made in the same frame.
    UpdateBolts(identity, 2.71f);
    EXPECT_EQ(g_boltCount, 1);
    EXPECT_FLOAT_EQ(g_bolts[0].life, 1.0f);
    EXPECT_EQ(g_bolts[0].phase, 0.0f);
}

TEST_F(IntroEffects, RemovingABoltMovesTheLastIntoItsPlace) {
    for (int i = 0; i < 3; i++) AddBolt({0, 0, static_cast<float>(i)}, {1, 0, 0});
    g_bolts[0].life = 0.1f;
    g_bolts[2].life = 0.9f;
    g_logoTubes = nullptr;  // no new bolts
    UpdateBolts(Matrix4(), 1.0f);  // the first dies; the last, moved in, is examined and kept
    ASSERT_EQ(g_boltCount, 2);
    EXPECT_EQ(g_bolts[0].from.z, 2.0f);
    EXPECT_NEAR(g_bolts[0].life, 0.7f, 1e-6f);
    EXPECT_NEAR(g_bolts[1].life, 0.8f, 1e-6f);
}

TEST_F(IntroEffects, ABoltKeepsItsShapeWhileItsBaseStays) {
    const Vector3 from = {0.5f, 0.2f, 0.0f}, to = {-0.4f, -0.3f, 0.0f};
    g_introRandomIndex = 100;
    BuildBoltRibbon(from, to, 0.5f);
    std::vector<Vector3> first;
    for (int v = 0; v < g_ribbon.vertexCount; v++) first.push_back(g_ribbon.vertices[v].position);
    EXPECT_EQ(g_boltPoints[0].x, from.x);
    EXPECT_EQ(g_boltPoints[kBoltPoints - 1].y, to.y);
    g_introRandomIndex = 100;
    BuildBoltRibbon(from, to, 0.5f);
    bool moved = false;
    for (int v = 0; v < g_ribbon.vertexCount; v++) {
        EXPECT_EQ(g_ribbon.vertices[v].position.x, first[v].x);
        EXPECT_EQ(g_ribbon.vertices[v].position.y, first[v].y);
        EXPECT_GE(g_ribbon.vertices[v].position.z, 0.15f);  // never in front of the emblem's plane
    }
    g_introRandomIndex = 116;
    BuildBoltRibbon(from, to, 0.5f);
    for (int v = 0; v < g_ribbon.vertexCount; v++) moved |= g_ribbon.vertices[v].position.x != first[v].x;
    EXPECT_TRUE(moved);
    for (int f = 0; f < g_ribbon.faceCount; f++) EXPECT_EQ(g_ribbon.faces[f].colour.w, 0.5f);
}

TEST_F(IntroEffects, ABoltWithoutLengthIsNotMade) {
    // One vertex at the origin: the second point is either the same vertex or five times it.
    MeshObject point;
    point.Allocate(1, 0);
    g_logoTubes = &point;
    for (int i = 0; i < 50; i++) UpdateBolts(Matrix4(), 0.1f);
    EXPECT_EQ(g_boltCount, 0);
    point.vertexCount = 0;  // and an empty mesh gives none either
    UpdateBolts(Matrix4(), 0.1f);
    EXPECT_EQ(g_boltCount, 0);
    point.vertexCount = 1;
    point.Release();
}

TEST_F(IntroEffects, StarsFlyTowardsTheViewerAndWrapAtMinusThree) {
    ScatterStars();
    for (const Vector3& star : g_stars) {
        EXPECT_GE(star.x, -3.0f);
        EXPECT_LE(star.x, 3.0f);
    }
    g_stars[0] = {0, 0, -2.95f};
    g_stars[1] = {0, 0, 1.0f};
    ASSERT_TRUE(g_renderer.BeginFrame());
    DrawStars(1.0f);
    g_renderer.EndFrame();
    EXPECT_NEAR(g_stars[0].z, 2.95f, 1e-5f);
    EXPECT_NEAR(g_stars[1].z, 0.9f, 1e-5f);
}

// The sequence against the virtual clock: 17 ms is one tick, and t is half the ticks of a frame.
class IntroSequence : public ::testing::Test {
protected:
    void SetUp() override {
        saved = fs::current_path();
        fs::current_path(ORBIT_RUNTIME_DIR);
        SetD3D9Backend(&backend);
        ASSERT_EQ(g_renderer.InitDevice(320, 240, 1), 1);
        g_renderer.SetFullViewport();
        backend.onDraw = [this](IDirect3DDevice9&, const DrawCall&) { draws++; };
        DrainMessages();
        g_input = InputState{};
        g_quitRequested = 0;
        SetVirtualClock(true);
        std::srand(1);
        InitIntro();
    }
    void TearDown() override {
        FreeIntro();
        backend.onDraw = nullptr;
        SetVirtualClock(false);
        g_renderer.Shutdown();
        SetD3D9Backend(nullptr);
        fs::current_path(saved);
        g_input = InputState{};
        g_quitRequested = 0;
        g_quitSeen = 0;
    }
    bool Frame(double ms = 17.0) {
        AdvanceVirtualClock(ms);
        return RunIntroFrame();
    }

    fs::path saved;
    NullBackend backend;
    int draws = 0;
};

TEST_F(IntroSequence, BuildsThePartsTexturesAndEffects) {
    int faces = 0;
    for (int p = 0; p < kIntroParts; p++) {
        EXPECT_NE(g_introLogo.parts[p].effect, nullptr) << p;
        faces += g_introLogo.parts[p].indexCount / 3;
    }
    ASSERT_NE(g_logoTubes, nullptr);
    EXPECT_EQ(faces, g_logoTubes->faceCount);
    EXPECT_NE(g_introLogo.streaks.effect, nullptr);
    for (int texture : g_introLogo.textures) EXPECT_GE(texture, 0);
    EXPECT_EQ(g_renderer.projectionDistance, 240.0f);  // 320 x 768 / 1024
    EXPECT_EQ(g_renderer.farClip, 5.0f);
    EXPECT_EQ(g_glowDisc.vertexCount, 33);
    EXPECT_EQ(g_glowDisc.indexCount, 96);
}

// Frames of two ticks: t = 1 a frame, so the turn takes 144 frames and the fade 64.
TEST_F(IntroSequence, TurnsIn288TicksThenFadesIn128) {
    int frames = 0;
    while (g_introLogo.countdown > 0 && frames < 1000) {
        EXPECT_FALSE(Frame(34.0));
        frames++;
        EXPECT_NEAR(g_introLogo.light, g_introLogo.countdown / 720.0f, 1e-6f);
        if (frames == 72) {
            EXPECT_NEAR(g_introLogo.countdown, 360.0f, 1e-2f);
            EXPECT_NEAR(g_introLogo.cameraZ, -1.6f, 1e-4f);
        }
    }
    EXPECT_EQ(frames, 144);
    EXPECT_EQ(g_introLogo.fade, 256.0f);  // the fade starts with the next frame
    EXPECT_NEAR(g_introLogo.cameraZ, -3.1f, 1e-3f);
    int fading = 0;
    while (!Frame(34.0) && fading < 1000) fading++;
    EXPECT_EQ(fading, 64);  // the frame after the fade's end reports it
    EXPECT_EQ(g_introLogo.fade, 0.0f);
}

TEST_F(IntroSequence, EscapeStartsTheFadeWhileTheEmblemKeepsTurning) {
    for (int i = 0; i < 25; i++) Frame(34.0);
    g_input.keyDown[VK_ESCAPE] = 1;
    EXPECT_FALSE(Frame(34.0));
    EXPECT_EQ(g_introLogo.skip, 1);
    EXPECT_EQ(g_input.keyDown[VK_ESCAPE], 0);
    EXPECT_EQ(g_introLogo.fade, 252.0f);
    const float turned = g_introLogo.countdown;
    int frames = 1;
    while (!Frame(34.0) && frames < 1000) frames++;
    EXPECT_EQ(frames, 64);
    EXPECT_LT(g_introLogo.countdown, turned);
    EXPECT_GT(g_introLogo.countdown, 0.0f);
}

// Escape pressed and released while the window opens: the start-up drain dispatches both before the
// intro's first frame, and that frame starts the fade as a press during the turn does.
TEST_F(IntroSequence, EscapeTakenByTheStartUpDrainStartsTheFadeAtOnce) {
    WindowProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 1);
    WindowProc(nullptr, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
    ASSERT_EQ(g_input.keyDown[VK_ESCAPE], 0);
    EXPECT_FALSE(Frame(34.0));
    EXPECT_EQ(g_introLogo.skip, 1);
    EXPECT_EQ(g_input.characterReady, 0);  // taken, so that no screen after the intro reads it
    int frames = 1;
    while (!Frame(34.0) && frames < 1000) frames++;
    EXPECT_EQ(frames, 64);
}

TEST_F(IntroSequence, OtherTypedKeysDoNotSkip) {
    WindowProc(nullptr, WM_KEYDOWN, 'A', 1);
    WindowProc(nullptr, WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u));
    for (int i = 0; i < 5; i++) Frame(34.0);
    EXPECT_EQ(g_introLogo.skip, 0);
}

TEST_F(IntroSequence, ALostDeviceSkipsDrawingButTheTimelineGoesOn) {
    Frame();
    EXPECT_GT(draws, 0);
    draws = 0;
    static_cast<IDirect3DDevice9*>(g_renderer.device)->LoseDevice(3);
    const float before = g_introLogo.countdown;
    for (int i = 0; i < 3; i++) EXPECT_FALSE(Frame());
    EXPECT_EQ(draws, 0);
    EXPECT_NEAR(g_introLogo.countdown, before - 7.5f, 1e-4f);
}

TEST_F(IntroSequence, QuitDuringTheIntroEndsItAndIsPassedOn) {
    Frame();
    PostMessage(nullptr, WM_QUIT, 0, 0);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(g_quitRequested, 1);
}

// A missing picture, or one that is not square, leaves its texture out; the intro still plays.
TEST(IntroPictures, MissingOrNonSquarePicturesLeaveNoTexture) {
    const fs::path saved = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / "orbit-intro-pictures";
    fs::remove_all(folder);
    fs::create_directories(folder / "data/logo");
    EXPECT_TRUE(WritePng((folder / "data/logo/env.png").string(), 4, 2, 3, std::vector<uint8_t>(4 * 2 * 3, 200)));
    fs::current_path(folder);
    NullBackend backend;
    SetD3D9Backend(&backend);
    ASSERT_EQ(g_renderer.InitDevice(320, 240, 1), 1);
    DrainMessages();
    g_input = InputState{};
    SetVirtualClock(true);
    InitIntro();
    for (int texture : g_introLogo.textures) EXPECT_EQ(texture, -1);
    for (int i = 0; i < 5; i++) {
        AdvanceVirtualClock(17.0);
        EXPECT_FALSE(RunIntroFrame());
    }
    FreeIntro();
    SetVirtualClock(false);
    g_renderer.Shutdown();
    SetD3D9Backend(nullptr);
    fs::current_path(saved);
    fs::remove_all(folder);
}

}  // namespace
