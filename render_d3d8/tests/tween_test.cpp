// Tweened geometry through the Direct3D 8 declaration: made on the first tweened draw, dropped by a
// lost-device reset and made again by the next draw.

#include <gtest/gtest.h>

#include <cstring>

#include "render_shared/render_geometry.h"
#include "render_shared/tests/renderer_fixture.h"

namespace {

class TweenTest : public RendererTest {
protected:
    // A format-5 triangle with one morph frame.
    void MakeTweened() {
        geometry.flags = 0x8D | kGeometryFrames;
        geometry.Create(3, 3, 1);
        geometry.LockIndices();
        geometry.SetTriangle(0, 0, 1, 2);
        geometry.UnlockIndices();
        geometry.tweenFactor = 0.25f;
    }
    void Draw() {
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->currentObject = &geometry;
        renderer->DrawCurrentObject();
        renderer->currentObject = nullptr;
        renderer->EndFrame();
        renderer->Present();
    }
    void TearDown() override {
        geometry.Release();
        RendererTest::TearDown();
    }

    RenderGeometry geometry;
};

TEST_F(TweenTest, DeclarationLivesUntilAResetAndIsMadeAgain) {
    Open(64, 64);
    MakeTweened();
    ASSERT_EQ(renderer->extras.tweenVertexShader, 0u);
    Draw();
    const DWORD first = renderer->extras.tweenVertexShader;
    ASSERT_NE(first, 0u);
    IDirect3DVertexDeclaration9* declaration = Device()->Inner()->BoundDeclaration();
    ASSERT_NE(declaration, nullptr);
    // Position, normal and set 0 from stream 0; the second position and normal from stream 1.
    EXPECT_EQ(declaration->Elements().size(), 5u);
    EXPECT_EQ(RenderState(D3DRS_VERTEXBLEND), static_cast<DWORD>(D3DVBF_TWEENING));
    float factor = 0;
    const DWORD bits = RenderState(D3DRS_TWEENFACTOR);
    std::memcpy(&factor, &bits, 4);
    EXPECT_EQ(factor, 0.25f);

    Draw();
    EXPECT_EQ(renderer->extras.tweenVertexShader, first);

    Device()->LoseDevice(1);
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());  // resets
    EXPECT_EQ(renderer->extras.tweenVertexShader, 0u);
    EXPECT_EQ(Device()->SetVertexShader(first), D3DERR_INVALIDCALL);
    Draw();
    EXPECT_NE(renderer->extras.tweenVertexShader, 0u);
}

}  // namespace
