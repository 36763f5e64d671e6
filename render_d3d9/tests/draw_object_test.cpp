/*
 * Tests DrawCurrentObject against the recording backend, where onDraw captures each indexed draw
 * together with the blend and stencil states live at that moment. The tests cover streams and FVF,
 * frame counters, material choice, batch order by blend kind and option, stencil replace,
 * tweening, and effect-flagged geometry that has no effect.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render_shared/render_geometry.h"
#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"
#include "render_shared/texture_object.h"

namespace {

// One captured draw: its index range, its vertex range, and the alpha-blend and stencil-pass
// states read during the call.
struct Drawn {
    UINT startIndex;
    UINT primitives;
    UINT minIndex;
    UINT vertices;
    DWORD alphaBlend;
    DWORD stencilPass;
};

class DrawObjectTest : public RendererTest {
protected:
    // Each test begins inside a frame at 64 by 64, so every DrawCurrentObject call lands between
    // BeginFrame and EndFrame.
    void SetUp() override {
        RendererTest::SetUp();
        Open(64, 64);
        backend.onDraw = [this](IDirect3DDevice9& device, const DrawCall& call) {
            draws.push_back({call.startIndex, call.primitiveCount, call.minIndex, call.numVertices,
                             device.RenderState(D3DRS_ALPHABLENDENABLE),
                             device.RenderState(D3DRS_STENCILPASS)});
        };
        ASSERT_TRUE(renderer->BeginFrame());
    }
    void TearDown() override {
        renderer->EndFrame();
        // The callback is detached before the geometry it refers to is released.
        backend.onDraw = nullptr;
        geometry.Release();
        RendererTest::TearDown();
    }

    // The object also becomes the renderer's current one, which is what DrawCurrentObject draws.
    void Make(std::uint32_t flags, int vertices, int indices) {
        geometry.flags = flags;
        geometry.CreateSingle(vertices, indices);
        renderer->currentObject = &geometry;
    }

    // The batch covers indices [first, end); firstVertex and vertexEnd keep their defaults unless
    // a test sets them.
    RenderBatch& AddBatch(int first, int end, int kind) {
        RenderBatch& batch = geometry.batches.AddLast()->data;
        batch.firstIndex = first;
        batch.endIndex = end;
        batch.blendKind = kind;
        return batch;
    }

    RenderGeometry geometry;
    std::vector<Drawn> draws;
};

TEST_F(DrawObjectTest, PlainObjectIsOneIndexedDrawWithItsStream) {
    Make(0x87, 6, 9);
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 1u);
    // 9 indices give 9 / 3 = 3 triangles over all 6 vertices.
    EXPECT_EQ(draws[0].primitives, 3u);
    EXPECT_EQ(draws[0].vertices, 6u);
    EXPECT_EQ(Device()->Fvf(), 0x142u);
    EXPECT_EQ(Device()->Stream(0).buffer, geometry.vertexBuffer);
    EXPECT_EQ(Device()->Stream(0).stride, 24u);
    EXPECT_EQ(Device()->BoundIndices(), geometry.indexBuffer);
    // The frame counters add the vertex count and indexCount / 3.
    EXPECT_EQ(renderer->frameVertexCount, 6);
    EXPECT_EQ(renderer->frameTriangleCount, 3);
    // The end of the call turns stage 1 off.
    EXPECT_EQ(Device()->TextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
}

TEST_F(DrawObjectTest, FormatEightKeepsThePreviousStreams) {
    Make(0x87, 3, 3);
    renderer->DrawCurrentObject();
    RenderGeometry other;
    other.flags = 0x87;
    other.CreateSingle(3, 3);
    other.formatId = 8;
    renderer->currentObject = &other;
    renderer->DrawCurrentObject();
    // The format-8 object drew without rebinding, so stream 0 still holds the first geometry's
    // buffer.
    EXPECT_EQ(Device()->Stream(0).buffer, geometry.vertexBuffer);
    EXPECT_EQ(Device()->Fvf(), 0x142u);
    other.Release();
    // The renderer is pointed back at a live object after the other one is released.
    renderer->currentObject = &geometry;
}

// With no render target support or state, nothing is drawn, yet the counters still add 4 vertices
// and 6 / 3 = 2 triangles.
TEST_F(DrawObjectTest, CountersGrowEvenWhenNothingCanBeDrawn) {
    Make(0x87, 4, 6);
    renderer->renderTargetSupport = 0;
    renderer->renderTargetState = 0;
    renderer->DrawCurrentObject();
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(renderer->frameVertexCount, 4);
    EXPECT_EQ(renderer->frameTriangleCount, 2);
    // The back-buffer state is restored so that TearDown's EndFrame runs normally.
    renderer->renderTargetState = Renderer::kBackBufferState;
}

TEST_F(DrawObjectTest, NormalFormatTakesTheTexturesMaterialOrWhite) {
    Make(0x8D, 3, 3);
    // With no texture bound, the material is white: diffuse and specular 1, power 20, emissive 0.
    renderer->boundTexture0 = Renderer::kNoTexture;
    renderer->DrawCurrentObject();
    D3DMATERIAL9 white = Device()->Material();
    EXPECT_EQ(white.Diffuse.r, 1.0f);
    EXPECT_EQ(white.Specular.b, 1.0f);
    EXPECT_EQ(white.Power, 20.0f);
    EXPECT_EQ(white.Emissive.r, 0.0f);

    std::vector<std::uint8_t> pixels(16 * 16 * 4, 255);
    renderer->CreateTextureAt(3, 16, pixels.data(), 16, 0);
    TextureMaterial* material = renderer->GetTextureMaterial(3);
    ASSERT_NE(material, nullptr);
    TextureMaterial::SetColor1(material, 0.1f, 0.2f, 0.3f, 0.4f);
    TextureMaterial::SetColor2(material, 0.5f, 0.6f, 0.7f, 0.8f);
    TextureMaterial::SetColor3(material, 0.0f, 0.0f, 0.0f, 1.0f);
    TextureMaterial::SetPower(material, 7);
    renderer->BindTexture(3);
    renderer->DrawCurrentObject();
    const D3DMATERIAL9& m = Device()->Material();
    // Ambient comes from colour 1 (g 0.2), diffuse from colour 2 (b 0.7) and specular from colour
    // 3 (r 0).
    EXPECT_FLOAT_EQ(m.Ambient.g, 0.2f);
    EXPECT_FLOAT_EQ(m.Diffuse.b, 0.7f);
    EXPECT_FLOAT_EQ(m.Specular.r, 0.0f);
    EXPECT_EQ(m.Power, 7.0f);
    EXPECT_EQ(Device()->Fvf(), 0x112u);
}

TEST_F(DrawObjectTest, OpaqueBatchesFirstThenBlendedAndNeverKindTwo) {
    Make(0x87, 8, 30);
    geometry.batched = 1;
    AddBatch(0, 6, 1);
    AddBatch(6, 12, 0).vertexEnd = -1;
    AddBatch(12, 18, 2);
    RenderBatch& ranged = AddBatch(18, 30, 0);
    ranged.firstVertex = 2;
    ranged.vertexEnd = 7;
    const struct {
        int mode;
        std::vector<UINT> starts;
    } cases[] = {{0, {6, 18}}, {1, {6, 18, 0}}, {2, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        *renderer->OptionValueRef(kOptionBatchBlend) = c.mode;
        draws.clear();
        renderer->DrawCurrentObject();
        ASSERT_EQ(draws.size(), c.starts.size());
        for (size_t i = 0; i < draws.size(); i++) {
            EXPECT_EQ(draws[i].startIndex, c.starts[i]);
            EXPECT_EQ(draws[i].alphaBlend, draws[i].startIndex == 0 ? 1u : 0u);
        }
    }
    *renderer->OptionValueRef(kOptionBatchBlend) = 1;
    draws.clear();
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 3u);
    // Draw 0 is the [6, 12) batch, whose vertexEnd of -1 means all 8 vertices. Draw 1 spans
    // vertices 2 to 7, giving 5 vertices and (30 - 18) / 3 = 4 triangles.
    EXPECT_EQ(draws[0].minIndex, 0u);
    EXPECT_EQ(draws[0].vertices, 8u);
    EXPECT_EQ(draws[1].minIndex, 2u);
    EXPECT_EQ(draws[1].vertices, 5u);
    EXPECT_EQ(draws[1].primitives, 4u);
    EXPECT_EQ(Device()->RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
}

TEST_F(DrawObjectTest, StencilReplaceOnlyForBatchDraws) {
    // The option was never set, which counts as set.
    Make(0x87, 3, 3);
    Device()->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 1u);
    // A whole-object draw leaves the stencil pass as the test set it.
    EXPECT_EQ(draws[0].stencilPass, static_cast<DWORD>(D3DSTENCILOP_KEEP));
    geometry.batched = 1;
    AddBatch(0, 3, 0);
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 2u);
    // A batch draw with one pass sets REPLACE, because that single pass is the last one.
    EXPECT_EQ(draws[1].stencilPass, static_cast<DWORD>(D3DSTENCILOP_REPLACE));
}

TEST_F(DrawObjectTest, TweenedNormalObjectUsesTwoStreamsAndLeavesNoDeclaration) {
    geometry.flags = 0x8D | 0x80000;
    // The one frame buffer created here is bound as stream 1 for tweening.
    geometry.Create(3, 3, 1);
    renderer->currentObject = &geometry;
    geometry.tweenFactor = 0.25f;
    IDirect3DVertexDeclaration9* seen = nullptr;
    IDirect3DVertexBuffer9* second = nullptr;
    backend.onDraw = [&](IDirect3DDevice9& device, const DrawCall&) {
        seen = device.BoundDeclaration();
        second = device.Stream(1).buffer;
    };
    renderer->DrawCurrentObject();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen, renderer->extras.tweeningDeclaration);
    EXPECT_EQ(second, geometry.frameBuffers[0]);
    EXPECT_EQ(Device()->RenderState(D3DRS_VERTEXBLEND), static_cast<DWORD>(D3DVBF_TWEENING));
    // The declaration is bound only during the draw and is unbound by the end of the call.
    EXPECT_EQ(Device()->BoundDeclaration(), nullptr);
    renderer->DrawCurrentObject();
    EXPECT_EQ(seen, renderer->extras.tweeningDeclaration);  // made once, kept
}

TEST_F(DrawObjectTest, OwnEffectWithoutAnEffectDrawsNothing) {
    // The geometry carries kGeometryEffect but LoadShader never gave it an effect, so no draw
    // reaches the backend.
    Make(0x87 | kGeometryEffect, 3, 3);
    renderer->DrawCurrentObject();
    EXPECT_TRUE(draws.empty());
}

}  // namespace
