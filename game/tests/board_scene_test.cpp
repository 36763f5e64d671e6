/*
 * Checks what loading a theme into g_boardScene builds and what freeing it gives back. Each
 * generated theme must create exactly 13 textures along with its lightmaps, prepared piece sets
 * and geometry, and FreeTheme must bring the texture count back and be safe to repeat. Other tests
 * cover the fall back to theme 0 when a theme cannot be read, the case-sensitive reflection
 * switch, the position handed over when records are rebuilt, and the generated board, sky, sphere,
 * flare, normal-map and marker meshes checked against their formulas. NullScene reads a flat
 * runtime made for the test; GeneratedThemes reads the program's runtime folder.
 */
#include "game/board_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "chess/tests/record_test_util.h"
#include "engine/image.h"
#include "game/board_meshes.h"
#include "game/tests/scene_fixture.h"
#include "render_common/render_state_names.h"

namespace {

class NullScene : public SceneTest {
protected:
    void SetUp() override {
        runtime = MakeFlatRuntime();
        Open(&backend, runtime);
    }
    NullBackend backend;
    std::filesystem::path runtime;
};

class GeneratedThemes : public SceneTest {
protected:
    void SetUp() override {
        // The :: reaches the free function of that name rather than this fixture class.
        themes = ::GeneratedThemes();
        ASSERT_FALSE(themes.empty());
        SetThemes(themes);
        Open(&backend, ORBIT_RUNTIME_DIR);
    }
    NullBackend backend;
    std::vector<ThemeLine> themes;
};

// The largest vertex y of a prepared piece and its lowest: the base lies on y = 0.
std::pair<float, float> HeightRange(const MeshObject* mesh) {
    // Starting values beyond any vertex, so the first vertex sets both.
    float top = -1e9f, bottom = 1e9f;
    for (int v = 0; v < mesh->vertexCount; v++) {
        top = std::max(top, mesh->vertices[v].position.y);
        bottom = std::min(bottom, mesh->vertices[v].position.y);
    }
    return {top, bottom};
}

void ExpectPreparedSet(SceneFile& set, bool reflective) {
    float largest = 0;
    // Types 1 to 6 are the pieces that have nodes; PieceNodeName gives none outside them.
    for (int type = 1; type <= 6; type++) {
        SceneNode* node = set.FindNode(g_boardScene.pieceNodeNames[type]);
        ASSERT_NE(node, nullptr) << type;
        ASSERT_NE(node->mesh, nullptr);
        const auto [top, bottom] = HeightRange(node->mesh);
        EXPECT_NEAR(top, 0.0f, 1e-5f) << type;   // based at 0
        EXPECT_LT(bottom, -0.3f) << type;         // rising towards -y
        // Measured from the piece's centre, before the base was moved to y = 0.
        const Vector3 centre = node->mesh->Centroid();
        float radius = 0;
        for (int v = 0; v < node->mesh->vertexCount; v++) {
            const Vector3& p = node->mesh->vertices[v].position;
            radius = std::max(radius, p.Sub(centre.x, centre.y, centre.z).Length());
        }
        // Every piece fits within radius 1 of its own centroid and the largest reaches it, so the
        // set is scaled as a whole.
        EXPECT_LE(radius, 1.0f + 1e-4f);
        largest = std::max(largest, radius);
        // The stored bounding radius must match a fresh computation.
        EXPECT_FLOAT_EQ(node->mesh->boundingRadius, node->mesh->BoundingRadius());
        ASSERT_NE(node->geometry1, nullptr);
        ASSERT_NE(node->geometry2, nullptr);
        EXPECT_EQ(node->geometry2->flags, 0x8du);
        // geometry1's flags, with the effect bit masked out, differ only between reflective and
        // plain sets, and only a reflective set has an effect.
        EXPECT_EQ(node->geometry1->flags & ~kGeometryEffect, reflective ? 0x8du : 0x88du);
        EXPECT_EQ(node->geometry1->effect != nullptr, reflective) << type;
        // geometry1 carries the mesh's vertices one for one.
        EXPECT_EQ(node->geometry1->vertexCount, node->mesh->vertexCount);
    }
    // The largest piece of the set, measured from its centre, has radius 1.
    EXPECT_NEAR(largest, 1.0f, 1e-4f);
}

TEST_F(GeneratedThemes, EveryThemeLoadsCompletelyAndFreesEverything) {
    // Textures alive before loading, so the 13 a theme makes can be counted exactly.
    const int before = LiveTextures();
    std::vector<std::string> highSetsSeen;
    for (size_t t = 0; t < themes.size(); t++) {
        SCOPED_TRACE(themes[t].dir);
        g_options.theme = static_cast<int>(t);
        // Each HIGH set once: preparing one takes a while.
        const bool seen = std::find(highSetsSeen.begin(), highSetsSeen.end(), themes[t].high) != highSetsSeen.end();
        g_options.highDetail = seen ? 0 : 1;
        highSetsSeen.push_back(themes[t].high);
        ASSERT_TRUE(LoadTheme());
        BoardScene& s = g_boardScene;
        ASSERT_TRUE(s.Built());
        // Reflection needs both "ON" in the theme line and support for render targets.
        EXPECT_EQ(s.themeReflection, themes[t].ref == "ON" && g_renderer.renderTargetSupport ? 1 : 0);
        for (int h : {s.environmentTexture, s.squareTextures[0], s.squareTextures[1], s.squareNormalMaps[0],
                      s.squareNormalMaps[1], s.backgroundTexture, s.boardTexture, s.boardNormalMap, s.pieceTextures[0],
                      s.pieceTextures[1], s.greyTexture, s.redTexture, s.blackTexture}) {
            EXPECT_TRUE(TextureExists(h)) << h;
        }
        // The bump drawing finds each normal map right after its picture.
        EXPECT_EQ(s.squareNormalMaps[0], s.squareTextures[0] + 1);
        EXPECT_EQ(s.squareNormalMaps[1], s.squareTextures[1] + 1);
        EXPECT_EQ(s.boardNormalMap, s.boardTexture + 1);
        // Exactly the 13 handles listed, no more.
        EXPECT_EQ(LiveTextures(), before + 13);
        ASSERT_NE(s.boardBumpGeometry, nullptr);
        ASSERT_NE(s.boardGeometry, nullptr);
        EXPECT_EQ(s.skyGeometry.flags, 0x87u);
        EXPECT_EQ(s.domeGeometry.flags, 0x87u);
        // Three indices for each of the sphere's 3072 faces.
        EXPECT_EQ(s.skyGeometry.indexCount, 3 * 3072);
        EXPECT_EQ(s.flareDisc.flags, 0x21u);
        EXPECT_EQ(s.lightReflection.vertexCapacity, 5000);
        EXPECT_EQ(s.lightReflection.indexCapacity, 15000);
        for (int i = 0; i < 32; i++) {
            EXPECT_EQ(s.light0Shadows[i].vertexCapacity, 5000);
            EXPECT_EQ(s.light1Shadows[i].indexCapacity, 6000);
        }
        const MeshFace& square = s.boardMesh->faces[0];
        // Each board face's direction lightmap is the handle after its light map.
        EXPECT_EQ(square.attribute3, square.attribute2 + 1);
        EXPECT_NE(g_renderer.FindLightmap(square.attribute3), nullptr);
        // 115 is the alpha given to pictures that have none, as APictureWithoutAlphaGetsAlpha115
        // reads back.
        EXPECT_EQ(g_imageAlpha, 115u);
        EXPECT_EQ(*g_renderer.OptionValueRef(kOptionTextureMipmap), 1);
        EXPECT_EQ(*g_renderer.OptionValueRef(kOptionTextureClamp), 0);
        ExpectPreparedSet(s.detailSet, s.themeReflection);
        ExpectPreparedSet(s.lowSet, s.themeReflection);
        EXPECT_EQ(g_markerRed.vertexCount, 8);
        EXPECT_EQ(g_markerBlue.indexCount, 24);

        const int handles[] = {s.environmentTexture, s.squareNormalMaps[1], s.blackTexture};
        FreeTheme();
        EXPECT_FALSE(s.Built());
        for (int h : handles) EXPECT_FALSE(TextureExists(h));
        EXPECT_EQ(LiveTextures(), before);
        // The release also frees the board's lightmaps and the set's nodes.
        EXPECT_EQ(g_renderer.lightmaps.count, 0);
        EXPECT_EQ(s.detailSet.nodes.count, 0u);
        // A second release finds nothing to release.
        FreeTheme();
        EXPECT_EQ(LiveTextures(), before);
    }
}

TEST_F(GeneratedThemes, TheHighDetailOptionChoosesTheDrawnSet) {
    g_options.highDetail = 0;
    ASSERT_TRUE(LoadTheme());
    // With high detail off, the drawn set is the low set.
    const int lowVertices = g_boardScene.detailSet.FindNode("roi")->mesh->vertexCount;
    EXPECT_EQ(lowVertices, g_boardScene.lowSet.FindNode("roi")->mesh->vertexCount);
    FreeTheme();
    g_options.highDetail = 1;
    ASSERT_TRUE(LoadTheme());
    EXPECT_GT(g_boardScene.detailSet.FindNode("roi")->mesh->vertexCount, lowVertices);
}

TEST_F(NullScene, AThemeChangeReplacesEveryResource) {
    // Theme 1 writes "on" in lower case.
    SetThemes({FlatTheme("ON"), FlatTheme("on")});
    const int before = LiveTextures();
    ASSERT_TRUE(LoadTheme());
    EXPECT_EQ(g_boardScene.themeReflection, g_renderer.renderTargetSupport);
    FreeTheme();
    g_options.theme = 1;
    ASSERT_TRUE(LoadTheme());
    // Only the exact "ON" turns the reflective pieces on.
    EXPECT_EQ(g_boardScene.themeReflection, 0);
    EXPECT_EQ(LiveTextures(), before + 13);
    const int lightmaps = g_renderer.lightmaps.count;
    // Loading again without a release frees the first build.
    ASSERT_TRUE(LoadTheme());
    EXPECT_EQ(LiveTextures(), before + 13);
    EXPECT_EQ(g_renderer.lightmaps.count, lightmaps);
}

TEST_F(NullScene, WithoutRenderTargetsNoThemeReflects) {
    SetThemes({FlatTheme("ON")});
    g_renderer.renderTargetSupport = 0;
    ASSERT_TRUE(LoadTheme());
    EXPECT_EQ(g_boardScene.themeReflection, 0);
    // 0x88d is the plain, non-reflective value ExpectPreparedSet expects.
    EXPECT_EQ(g_boardScene.detailSet.FindNode("pion")->geometry1->flags, 0x88du);
}

TEST_F(NullScene, APictureWithoutAlphaGetsAlpha115) {
    SetThemes({FlatTheme()});
    ASSERT_TRUE(LoadTheme());
    TextureObject* texture = g_renderer.textures->Get(g_boardScene.squareTextures[0]);
    ASSERT_NE(texture, nullptr);
    IDirect3DTexture9* device = texture->GetDeviceTexture();
    ASSERT_NE(device, nullptr);
    // The alpha's byte depends on the format: byte 3 of a BGRA pixel, or the high nibble of byte 1
    // in 4-4-4-4, where 115 becomes 7.
    if (device->Format() == D3DFMT_A8R8G8B8) {
        EXPECT_EQ(device->Bits(0)[3], 115);
    } else if (device->Format() == D3DFMT_A4R4G4B4) {
        EXPECT_EQ(device->Bits(0)[1] >> 4, 115 >> 4);
    }
}

// A theme that cannot be read loads nothing of itself: the scene keeps, or falls back to, theme 0.
TEST_F(NullScene, ABrokenThemeFallsBackWithoutLoadingHalfway) {
    const std::filesystem::path broken = runtime / "data/themes/broken";
    struct Case {
        const char* what;
        std::function<void()> damage;
        ThemeLine line;
    };
    const auto copyFlat = [&] {
        // Each case starts from a fresh copy of the flat theme under data/themes/broken.
        std::filesystem::remove_all(broken);
        std::filesystem::copy(runtime / "data/themes/flat", broken);
    };
    const ThemeLine brokenLine{"broken", "Broken", "classic_low.scn", "classic_low.scn", "ON"};
    const std::vector<Case> cases = {
        {"missing picture", [&] { copyFlat(); std::filesystem::remove(broken / "pnoir.png"); }, brokenLine},
        {"damaged picture", [&] { copyFlat(); WriteFileText(broken / "dnoir.png", "\x89PNG\r\n\x1a\nbroken"); }, brokenLine},
        {"picture not square", [&] { copyFlat(); std::vector<uint8_t> p(16 * 8 * 3, 9); WritePng((broken / "board.png").string(), 16, 8, 3, p); }, brokenLine},
        {"missing folder", [&] { std::filesystem::remove_all(broken); }, brokenLine},
        {"missing piece set", [&] { copyFlat(); }, {"broken", "Broken", "none.scn", "classic_low.scn", "ON"}},
        {"damaged piece set", [&] {
             copyFlat();
             std::vector<uint8_t> bytes = ReadFileBytes(runtime / "data/themes/misc/classic_low.scn");
             bytes.resize(bytes.size() / 2);
             WriteFileBytes(runtime / "data/themes/misc/half.scn", bytes);
         }, {"broken", "Broken", "half.scn", "classic_low.scn", "ON"}},
        {"set without a king", [&] {
             copyFlat();
             std::vector<uint8_t> bytes = ReadFileBytes(runtime / "data/themes/misc/classic_low.scn");
             WriteFileBytes(runtime / "data/themes/misc/empty.scn", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 37));
         }, {"broken", "Broken", "classic_low.scn", "empty.scn", "ON"}},
        {"folder not set", [&] { copyFlat(); }, {"", "Broken", "classic_low.scn", "classic_low.scn", "ON"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        SetThemes({FlatTheme(), c.line});
        const int before = LiveTextures();

        // From nothing: theme 0 is loaded in its place.
        g_options.theme = 1;
        // Theme 1 is the broken one; LoadTheme still succeeds by loading theme 0 in its place, and
        // only that theme's 13 textures remain.
        EXPECT_TRUE(LoadTheme());
        EXPECT_TRUE(g_boardScene.Built());
        EXPECT_EQ(LiveTextures(), before + 13);

        // Over a built theme: the broken one changes nothing of it.
        const int square = g_boardScene.squareTextures[0];
        // Build is called directly only where the line names the broken folder; the case with the
        // folder unset has none to pass.
        if (c.line.dir == "broken") {
            EXPECT_FALSE(g_boardScene.Build("data/themes/broken", 128, ("data/themes/misc/" + c.line.low).c_str(),
                                            ("data/themes/misc/" + c.line.high).c_str()));
        }
        // The failed Build leaves the built theme and its handles as they were.
        EXPECT_TRUE(g_boardScene.Built());
        EXPECT_EQ(g_boardScene.squareTextures[0], square);
        EXPECT_TRUE(TextureExists(square));
        FreeTheme();
        EXPECT_EQ(LiveTextures(), before);
    }
}

TEST_F(NullScene, WhenNoThemeLoadsTheSceneStaysEmptyAndDrawsNothing) {
    SetThemes({{"nowhere", "Nowhere", "classic_low.scn", "classic_low.scn", "ON"}});
    // Theme 5 is past the end of the one-line table, and that line's folder does not exist, so no
    // fall back loads either.
    g_options.theme = 5;  // outside the table
    EXPECT_FALSE(LoadTheme());
    EXPECT_FALSE(g_boardScene.Built());
    std::vector<int> none;
    // Any draw that reaches the backend would be recorded.
    backend.onDraw = [&](IDirect3DDevice9&, const DrawCall&) { none.push_back(1); };
    DrawScene();
    DrawSceneAnimated(0.5f);
    DrawSceneBackground();
    EXPECT_TRUE(none.empty());
    backend.onDraw = nullptr;
}

// The records hand every rebuilt position to the scene: its shown and animated positions take it, and
// its shadows are built again for it.
TEST(RebuiltPosition, IsShownWithShadowsToBuild) {
    StartNewGame();
    PlayRecorded(kEventfulGame);
    // Rebuilds at 16, 6 and 0, going back through the recorded game.
    for (const i32 n : {16, 6, 0}) {
        SCOPED_TRACE(n);
        // Set before each rebuild, so the clear that follows can be seen.
        g_boardScene.shadowsBuilt = 1;
        ASSERT_EQ(RebuildPosition(n), n);
        const ChessPosition& p = g_chessEngine.gamePosition;
        for (const ChessPosition* copy :
             {&g_boardScene.displayedPosition, &g_boardScene.animationStart, &g_boardScene.animationEnd}) {
            EXPECT_TRUE(std::equal(std::begin(p.board), std::end(p.board), copy->board));
            EXPECT_EQ(std::memcmp(p.pieces, copy->pieces, sizeof p.pieces), 0);
            EXPECT_EQ(copy->status[0], p.status[0]);
            EXPECT_EQ(copy->status[1], p.status[1]);
        }
        EXPECT_EQ(g_boardScene.shadowsBuilt, 0);
    }
}

TEST(PieceNames, TypesOutsideTheTableHaveNoNode) {
    EXPECT_STREQ(PieceNodeName(1), "pion");
    EXPECT_STREQ(PieceNodeName(6), "roi");
    // 0, 7, 200 and -1 all lie outside 1 to 6.
    for (int type : {0, 7, 200, -1}) EXPECT_EQ(PieceNodeName(type), nullptr) << type;
}

// --- The generated meshes -------------------------------------------------------------------------

TEST_F(NullScene, TheBoardMeshHasItsSquaresAndFrame) {
    BoardScene& s = g_boardScene;
    // Handles set by hand so the faces can be told apart: 11 for light squares, 12 for dark ones,
    // 13 for the frame.
    s.squareTextures[0] = 11;
    s.squareTextures[1] = 12;
    s.boardTexture = 13;
    MeshObject* board = s.BuildBoardMesh(1.0f, 8);
    // 64 squares of 4 vertices and 2 faces each give 256 and 128; the frame adds 8 of each.
    ASSERT_EQ(board->vertexCount, 264);
    ASSERT_EQ(board->faceCount, 136);
    float low = 1e9f, high = -1e9f, uvLow = 1e9f, uvHigh = -1e9f;
    for (int v = 0; v < 256; v++) {
        low = std::min(low, board->vertices[v].position.x);
        high = std::max(high, board->vertices[v].position.z);
    }
    // The squares span -4 to 4, each of side 1.
    EXPECT_FLOAT_EQ(low, -4.0f);
    EXPECT_FLOAT_EQ(high, 4.0f);
    for (int v = 256; v < 264; v++) {
        uvLow = std::min(uvLow, board->vertices[v].uv.u);
        uvHigh = std::max(uvHigh, board->vertices[v].uv.v);
        // The frame reaches out to 7, with its texture repeated up to 11.
        EXPECT_LE(std::abs(board->vertices[v].position.x), 7.0f);
    }
    EXPECT_NEAR(uvLow, 0.0f, 1e-5f);
    EXPECT_NEAR(uvHigh, 11.0f, 1e-4f);
    // Column i = 7 - file, row j = row: a1 (file 0, row 7) and h8 (file 7, row 0) are dark.
    const auto squareTexture = [&](int file, int row) { return board->faces[2 * ((7 - file) + 8 * row)].texture; };
    EXPECT_EQ(squareTexture(0, 7), 12);
    EXPECT_EQ(squareTexture(7, 0), 12);
    EXPECT_EQ(squareTexture(1, 7), 11);
    // The last eight faces are the frame.
    for (int f = 128; f < 136; f++) EXPECT_EQ(board->faces[f].texture, 13);
    for (int f = 0; f < 136; f++) {
        EXPECT_EQ(board->faces[f].flag, 1);
        EXPECT_EQ(board->faces[f].group, 0);
    }
    // The board faces up (-y).
    EXPECT_LT(board->faces[0].normal.y, -0.99f);

    s.lightPositions[0].Set(-10, -10, 0);
    s.lightPositions[1].Set(5, -5, 1);
    s.lightmapColor.Set(1, 1, 1, 1);
    s.lightmapSize = 128;
    // The backup option is set, so the lightmaps keep the pixel copies the texel checks below
    // read.
    SetLightmapGridDivisor(128);
    *g_renderer.OptionValueRef(kOptionLightmapBackup) = 1;
    s.BakeBoardLightmap(board, 1.0f, 8);
    // Each face's direction lightmap follows its light map.
    EXPECT_EQ(board->faces[5].attribute2 + 1, board->faces[5].attribute3);
    float uv2Low = 1e9f, uv2High = -1e9f;
    for (int v = 256; v < 264; v++) {
        uv2Low = std::min(uv2Low, board->vertices[v].uv2.u);
        uv2High = std::max(uv2High, board->vertices[v].uv2.v);
    }
    EXPECT_NEAR(uv2Low, 0.0f, 1e-6f);
    // The frame's second coordinates span 0 to 1, so the lightmap covers the board out to ±7.
    EXPECT_NEAR(uv2High, 1.0f, 1e-6f);

    // Texels against a reference in double precision.
    const LightmapRecord* light = g_renderer.FindLightmap(board->faces[0].attribute2);
    const LightmapRecord* direction = g_renderer.FindLightmap(board->faces[0].attribute3);
    ASSERT_TRUE(light && light->pixelCopy && direction && direction->pixelCopy);
    for (auto [i, j] : {std::pair{0, 0}, {127, 127}, {64, 64}, {20, 70}, {100, 3}}) {
        // Texel i lies at -7 + 14 * i / 127, so texels 0 and 127 fall on the frame's edges.
        const double px = -7 + 14.0 * i / 127, pz = -7 + 14.0 * j / 127;
        double intensity = 0, dx = 0, dy = 0, dz = 0;
        for (const Vector3& l : s.lightPositions) {
            const double vx = px - l.x, vy = -l.y, vz = pz - l.z;
            const double d = std::sqrt(vx * vx + vy * vy + vz * vz);
            // Each light adds its cosine against the board's up normal over 1 + 0.0025 d². At
            // texel (0, 0), light 0 gives 0.796 / 1.395 = 0.570 and light 1 gives 0.328 / 1.583 =
            // 0.207, so the red byte is about 0.777 * 255 = 198.
            intensity += std::max(0.0, vy / d) / (1 + 0.0025 * d * d);
            dx += vx / d;
            dy += vy / d;
            dz += vz / d;
        }
        const uint8_t* t = light->pixelCopy + (j * 128 + i) * 4;
        EXPECT_NEAR(t[0], std::min(1.0, intensity) * 255, 1.01) << i << "," << j;
        const uint8_t* d = direction->pixelCopy + (j * 128 + i) * 4;
        // The direction map stores the sum of both unit vectors from light to texel as (v * 0.5 +
        // 1) * 127, for x, z and -y in that order, with alpha 127.
        EXPECT_NEAR(d[0], (dx * 0.5 + 1) * 127, 1.01);
        EXPECT_NEAR(d[1], (dz * 0.5 + 1) * 127, 1.01);
        EXPECT_NEAR(d[2], (-dy * 0.5 + 1) * 127, 1.01);
        EXPECT_EQ(d[3], 127);
    }
    // No theme owns this mesh, so the test releases and deletes it and frees the lightmaps itself.
    board->Release();
    delete board;
    g_renderer.FreeLightmaps();
}

TEST_F(NullScene, TheEnvironmentSphereIsARoundedCubeWithGroupsCleared) {
    MeshObject* sphere = BuildEnvironmentSphere(20, 20, 20, 3);
    ASSERT_EQ(sphere->faceCount, 3072);
    for (int v = 0; v < sphere->vertexCount; v++) {
        // Every vertex lies at 10√3, half the diagonal of the 20-unit cube.
        EXPECT_NEAR(sphere->vertices[v].position.Length(), 10.0f * std::sqrt(3.0f), 1e-3f) << v;
    }
    for (int f = 0; f < sphere->faceCount; f++) {
        EXPECT_EQ(sphere->faces[f].group, 0);
        EXPECT_EQ(sphere->faces[f].flag, 0);
    }
    sphere->Release();
    delete sphere;
}

TEST_F(NullScene, TheSkyIsDarkBelowAndLightAbove) {
    SetThemes({FlatTheme()});
    ASSERT_TRUE(LoadTheme());
    const MeshObject& sky = g_boardScene.skyMesh;
    for (int v = 0; v < sky.vertexCount; v++) {
        const MeshVertex& vertex = sky.vertices[v];
        // Red is half the cube of 0.05 z + 0.5, clamped: 0 at z = -10, 0.0625 at z = 0, and 0.5
        // from z = 10 on.
        const float c = 0.05f * vertex.position.z + 0.5f;
        EXPECT_NEAR(vertex.colour.x, 0.5f * std::clamp(c * c * c, 0.0f, 1.0f), 1e-6f);
        EXPECT_EQ(vertex.colour.w, 1.0f);
    }
}

TEST_F(NullScene, FlareDiscAndGlowRingFollowTheirFormulas) {
    BoardScene& s = g_boardScene;
    s.BuildFlareMeshes();
    // 33 vertices and 96 indices, which make 32 triangles.
    ASSERT_EQ(s.flareDisc.vertexCount, 33);
    ASSERT_EQ(s.flareDisc.indexCount, 96);
    // At least one of the index copy and the index buffer must exist.
    ASSERT_NE(s.flareDisc.indexCopy == nullptr && s.flareDisc.indexBuffer == nullptr, true);
    ASSERT_EQ(s.glowRing.vertexCount, 33);
    ASSERT_EQ(s.glowRing.faceCount, 48);
    // Faces 0 to 15 fan out from vertex 0 over the inner ring, vertices 1 to 16, and m wraps 16 to
    // 0 so the last face closes on vertex 1. The outer faces come two per segment from face 16 and
    // join ring vertex i to i + 16; the second face of each pair is checked.
    for (int i = 1; i <= 16; i++) {
        const int m = i % 16;
        const MeshFace& inner = s.glowRing.faces[i - 1];
        EXPECT_EQ(inner.vertexIndex[0], 0);
        EXPECT_EQ(inner.vertexIndex[1], m + 1);
        EXPECT_EQ(inner.vertexIndex[2], i);
        const MeshFace& outer = s.glowRing.faces[17 + 2 * (i - 1)];
        EXPECT_EQ(outer.vertexIndex[1], m + 17);
        EXPECT_EQ(outer.vertexIndex[2], i + 16);
    }
    // The inner ring is 0.9 opaque, and the outer ring, at radius 1, is fully clear.
    EXPECT_FLOAT_EQ(s.glowRing.vertices[1].colour.w, 0.9f);
    EXPECT_FLOAT_EQ(s.glowRing.vertices[17].position.x, 1.0f);
    EXPECT_FLOAT_EQ(s.glowRing.vertices[20].colour.w, 0.0f);
    s.flareDisc.Release();
    s.glowRing.Release();
}

TEST_F(NullScene, AFlatHeightMapGivesTheStraightNormal) {
    // One height everywhere gives no slope.
    std::vector<uint8_t> flat(8 * 8, 77);
    const int handle = CreateNormalMapTexture(flat.data(), 8, 8);
    TextureObject* texture = g_renderer.textures->Get(handle);
    ASSERT_NE(texture, nullptr);
    IDirect3DTexture9* device = texture->GetDeviceTexture();
    if (device && device->Format() == D3DFMT_A8R8G8B8) {
        // (128, 128, 1, 255) as B, G, R, A bytes.
        const BYTE* p = device->Bits(0).data();
        EXPECT_EQ(p[0], 1);
        EXPECT_EQ(p[1], 128);
        EXPECT_EQ(p[2], 128);
        EXPECT_EQ(p[3], 255);
    }
    g_renderer.DeleteTexture(handle);
}

TEST_F(NullScene, TheMarkersAreFlatSquareFrames) {
    SetThemes({FlatTheme()});
    ASSERT_TRUE(LoadTheme());
    // Both marker colours share one shape: 8 vertices and 24 indices.
    for (RenderGeometry* marker : {&g_markerRed, &g_markerBlue}) {
        EXPECT_EQ(marker->flags, 0x21u);
        EXPECT_EQ(marker->vertexCount, 8);
        EXPECT_EQ(marker->indexCount, 24);
    }
}

}  // namespace
