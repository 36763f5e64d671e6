// Layered geometry drawn pass by pass, and the bump effects' texts and techniques, on the null backend.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/mesh.h"
#include "render_d3d8/bump_effects.h"
#include "render_shared/tests/renderer_fixture.h"

namespace {

// One draw as the null backend reports it. The alpha-blend render state and the stage-0 texture
// are read from the device at the moment of the draw, so each pass's blending and texture can be
// checked after the frame.
struct LayerDraw {
    UINT startIndex;
    UINT minIndex;
    UINT numVertices;
    DWORD blend;
    IDirect3DBaseTexture9* stage0;
};

class LayeredDrawingTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        Open(64, 64);
        // The hook reads the device state inside each draw because later passes change blending
        // and the bound texture before the frame ends.
        backend.onDraw = [this](IDirect3DDevice9& device, const DrawCall& call) {
            draws.push_back({call.startIndex, call.minIndex, call.numVertices,
                             device.RenderState(D3DRS_ALPHABLENDENABLE), device.BoundTexture(0)});
        };
    }
    void TearDown() override {
        // The hook captures this, so it is cleared before the fixture goes away.
        backend.onDraw = nullptr;
        if (geometry) {
            geometry->Release();
            delete geometry;
        }
        // Slots are taken by reference so the null lands in the renderer's own array, and the base
        // TearDown finds every slot empty.
        for (ID3DXEffect*& effect : renderer->effects) {
            if (effect) effect->Release();
            effect = nullptr;
        }
        RendererTest::TearDown();
    }

    // Four faces of texture 7 in one group, face f in pass kinds[f].
    void Build(std::uint32_t flags, const int kinds[4]) {
        MeshObject mesh;
        mesh.Allocate(6, 4);
        // x = v/2 and y = v%2 lay the six vertices out as two unit quads side by side: faces 0 and
        // 1 split the quad at x 0..1, faces 2 and 3 the one at x 1..2. With three indices per
        // face, face 1 starts at index 3.
        const int tris[4][3] = {{0, 2, 3}, {0, 3, 1}, {2, 4, 5}, {2, 5, 3}};
        for (int v = 0; v < 6; v++)
            mesh.vertices[v].position.Set(static_cast<float>(v / 2), static_cast<float>(v % 2), 0);
        for (int f = 0; f < 4; f++) {
            for (int c = 0; c < 3; c++) mesh.faces[f].vertexIndex[c] = tris[f][c];
            mesh.faces[f].texture = 7;
            // A face's flag carries its pass kind, which decides the layer it is drawn in.
            mesh.faces[f].flag = static_cast<std::uint8_t>(kinds[f]);
        }
        geometry = renderer->BuildLightmappedGeometry(&mesh, flags);
        // The mesh goes before any draw, so everything drawn comes from the geometry alone.
        mesh.Release();
        // On failure ASSERT_NE leaves only Build, and currentObject is then left unset.
        ASSERT_NE(geometry, nullptr);
        renderer->currentObject = geometry;
    }
    void Draw() {
        draws.clear();
        // A frame that fails to begin draws nothing, so Draw stops there.
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->DrawCurrentObject();
        renderer->EndFrame();
    }
    void SetOption(const char* name, int value) { renderer->options.Add(name)->value = value; }

    RenderGeometry* geometry = nullptr;
    std::vector<LayerDraw> draws;
};

TEST_F(LayeredDrawingTest, DrawModeChoosesThePassesAndEachPassItsBlending) {
    // Face 0 goes to pass 1 and face 1 to pass 0; faces 2 and 3 take kinds 2 and 3.
    const int kinds[4] = {1, 0, 2, 3};
    Build(0x87, kinds);
    ASSERT_EQ(geometry->batches.count, 4);
    struct Case {
        int mode;
        std::vector<UINT> startIndices;  // layer 0 holds face 0 (pass 1), layer 1 face 1 (pass 0)
    };
    // Mode 0 draws only the pass-0 layer (face 1, index 3) and mode 2 only the pass-1 layer (face
    // 0, index 0). Mode 1 draws both, pass 0 first.
    const Case cases[] = {{0, {3}}, {1, {3, 0}}, {2, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetOption(kOptionBatchBlend, c.mode);
        Draw();
        ASSERT_EQ(draws.size(), c.startIndices.size());
        for (size_t i = 0; i < draws.size(); i++) {
            EXPECT_EQ(draws[i].startIndex, c.startIndices[i]);
            // Only the pass-1 layer blends, in every mode that draws it.
            EXPECT_EQ(draws[i].blend, draws[i].startIndex == 0 ? TRUE : FALSE);
        }
    }
}

TEST_F(LayeredDrawingTest, WholeVertexRangeWhenTheLayerHasNoEnd) {
    const int kinds[4] = {0, 0, 0, 0};
    Build(0x87, kinds);
    // With all faces in pass 0 there is one layer. An end of -1 must widen its draw to every
    // vertex, from 0 through vertexCount.
    geometry->batches.first->data.vertexEnd = -1;
    Draw();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].minIndex, 0u);
    EXPECT_EQ(draws[0].numVertices, static_cast<UINT>(geometry->vertexCount));
}

TEST_F(LayeredDrawingTest, BumpLayersDrawThroughTheBumpEffectAndFlatWithTheDefaultTexture) {
    // Faces 0 and 1 go to pass 0 and faces 2 and 3 to pass 1, giving two layers.
    const int kinds[4] = {0, 0, 1, 1};
    Build(0x687, kinds);
    ASSERT_EQ(geometry->formatId, 7);
    Draw();
    ASSERT_NE(renderer->effects[kBumpEffectSlot], nullptr);
    ASSERT_NE(renderer->effects[kAnimatedBumpEffectSlot], nullptr);
    EXPECT_EQ(renderer->currentBumpEffect, renderer->effects[kBumpEffectSlot]);
    EXPECT_EQ(draws.size(), 2u);  // T0: one pass per layer
    for (IDirect3DBaseTexture8* input : renderer->effectInputTextures) EXPECT_EQ(input, nullptr);

    // With render target 19 every draw binds defaultTexture on stage 0. Clearing currentBumpEffect
    // makes the frame choose its effect again.
    SetOption(kOptionRenderTarget, 19);
    renderer->currentBumpEffect = nullptr;
    Draw();
    EXPECT_FALSE(draws.empty());
    for (const LayerDraw& d : draws) EXPECT_EQ(d.stage0, renderer->defaultTexture);
}

TEST_F(LayeredDrawingTest, ParallaxLayersDrawEveryPassAndNothingWithoutATechnique) {
    const int kinds[4] = {0, 0, 1, 1};
    // These flags build format 9, which draws through the parallax effect instead of the bump
    // ones.
    Build(0x40000 | 0x400 | 0x200 | 0x8 | 0x4 | 0x2, kinds);
    ASSERT_EQ(geometry->formatId, 9);
    Draw();
    ASSERT_NE(renderer->effects[kParallaxBumpEffectSlot], nullptr);
    EXPECT_EQ(renderer->currentJoinedEffect, renderer->effects[kParallaxBumpEffectSlot]);
    EXPECT_EQ(draws.size(), 4u);  // T0: the parallax and horizon passes for each of two layers
    for (IDirect3DBaseTexture8* input : renderer->effectInputTextures) EXPECT_EQ(input, nullptr);

    // A search after the last technique finds none: the layers are left undrawn.
    SetOption(kOptionBumpEnhanced, 7);
    // Cleared so the next frame searches for a technique again under option value 7.
    renderer->currentJoinedEffect = nullptr;
    Draw();
    EXPECT_EQ(renderer->currentJoinedEffect, nullptr);
    EXPECT_TRUE(draws.empty());
}

// The bump effect's technique is chosen on its first draw: the first valid one, or after T1 or T2 by
// "Bump : fast draw"; T3's two passes show in the draw count.
TEST_F(LayeredDrawingTest, FastDrawChoosesTheBumpTechniqueOnTheFirstDraw) {
    const int kinds[4] = {0, 0, 0, 0};
    Build(0x687, kinds);
    // There is one layer, so the draw count equals the chosen technique's pass count.
    for (auto [fastDraw, passes] : {std::pair{0, 1u}, std::pair{1, 1u}, std::pair{2, 2u}}) {
        SCOPED_TRACE(fastDraw);
        SetOption(kOptionBumpFastDraw, fastDraw);
        // Cleared so each round chooses the technique again.
        renderer->currentBumpEffect = nullptr;
        Draw();
        EXPECT_EQ(draws.size(), passes);
    }
}

// Flag 0x20000 keeps the pass-1 parallax layers from blending their first pass.
TEST_F(LayeredDrawingTest, UnlitParallaxLayersDrawWithoutTransparency) {
    // All four faces in pass 1 make one layer, drawn in two passes.
    const int kinds[4] = {1, 1, 1, 1};
    Build(0x40000 | 0x400 | 0x200 | 0x8 | 0x4 | 0x2, kinds);
    Draw();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].blend, static_cast<DWORD>(TRUE));
    // The flag is read from the built geometry at draw time, so no rebuild is needed.
    geometry->flags |= 0x20000;
    Draw();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].blend, static_cast<DWORD>(FALSE));
    EXPECT_EQ(draws[1].blend, static_cast<DWORD>(TRUE));  // the horizon pass always blends
}

class BumpEffectTextTest : public RendererTest {
protected:
    // Effects created by a test are released and their slots nulled before the renderer is torn
    // down.
    void TearDown() override {
        for (ID3DXEffect*& effect : renderer->effects) {
            if (effect) effect->Release();
            effect = nullptr;
        }
        RendererTest::TearDown();
    }
};

// Each text's first technique the device can draw, down the ladder of devices.
TEST_F(BumpEffectTextTest, LadderFollowsTheDevice) {
    struct Case {
        DWORD pixelShader;
        bool dot3;
        DWORD stages;
        const char* first;
        const char* parallax;
    };
    // The rows go from a 1.4 pixel shader with eight stages down to one stage without dot3. The
    // bump texts step from T0 to T3, and the parallax text from T0 to T4 through T6.
    const Case cases[] = {{D3DPS_VERSION(1, 4), true, 8, "T0", "T0"},
                          {0, true, 2, "T1", "T4"},
                          {0, false, 2, "T2", "T5"},
                          {0, false, 1, "T3", "T6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        AdapterProfile profile = DefaultAdapterProfile();
        profile.caps.PixelShaderVersion = c.pixelShader;
        profile.caps.TextureOpCaps = c.dot3 ? D3DTEXOPCAPS_DOTPRODUCT3 : 0;
        profile.caps.MaxSimultaneousTextures = c.stages;
        UseAdapter(profile);
        renderer = std::make_unique<Renderer>();
        Open(64, 64);
        ASSERT_TRUE(CreateBumpEffects(*renderer));
        ASSERT_TRUE(CreateParallaxBumpEffect(*renderer));
        for (int slot : {kBumpEffectSlot, kAnimatedBumpEffectSlot}) {
            D3DXTECHNIQUE_DESC desc{};
            // A null first argument starts the search at the first technique, so desc names the
            // first one the device validates.
            ASSERT_EQ(renderer->effects[slot]->FindNextValidTechnique(nullptr, &desc), D3D_OK);
            EXPECT_STREQ(desc.Name, c.first);
        }
        D3DXTECHNIQUE_DESC desc{};
        ASSERT_EQ(renderer->effects[kParallaxBumpEffectSlot]->FindNextValidTechnique(nullptr, &desc), D3D_OK);
        EXPECT_STREQ(desc.Name, c.parallax);
        for (ID3DXEffect*& effect : renderer->effects) {
            if (effect) effect->Release();
            effect = nullptr;
        }
        // Each case's effects are released before its renderer shuts down, as TearDown does for
        // the fixture's renderer.
        renderer->Shutdown();
    }
}

TEST_F(BumpEffectTextTest, OnlyEmptySlotsAreCreated) {
    Open(64, 64);
    ASSERT_TRUE(CreateBumpEffects(*renderer));
    ID3DXEffect* animated = renderer->effects[kAnimatedBumpEffectSlot];
    renderer->effects[kBumpEffectSlot]->Release();
    renderer->effects[kBumpEffectSlot] = nullptr;
    ASSERT_TRUE(CreateBumpEffects(*renderer));
    // The animated slot keeps its pointer, so a second call fills only the null slot.
    EXPECT_EQ(renderer->effects[kAnimatedBumpEffectSlot], animated);
    EXPECT_NE(renderer->effects[kBumpEffectSlot], nullptr);
}

}  // namespace
