#include <gtest/gtest.h>

#include <vector>

#include "render_shared/tests/render_state_rows.h"

// The command's effects beyond the states a single call leaves: the pending 2D quads it draws or
// drops, the render-target switching, and calls made before the device exists.
namespace {

// Whether SetState takes this value for this command.
template <class Command, class Value>
concept Takes = requires(Renderer& r, Command what, Value value) { r.SetState(what, value); };

// Each command takes its own values and no other command's, even where the numbers are the same.
static_assert(Takes<ShadowDrawingCommand, ShadowDrawingValue> && !Takes<ShadowDrawingCommand, BatchBlendValue>);
static_assert(Takes<BatchBlendCommand, BatchBlendValue> && !Takes<BatchBlendCommand, SpecularValue>);
static_assert(Takes<SpecularCommand, SpecularValue> && !Takes<SpecularCommand, BatchBlendValue>);
static_assert(Takes<TextureStageCommand, TextureStageValue> && !Takes<TextureStageCommand, StateSwitch>);
static_assert(Takes<BlendingCommand, BlendingValue> && !Takes<BlendingCommand, StateSwitch>);
static_assert(Takes<CullingCommand, CullingValue> && !Takes<CullingCommand, StateSwitch>);
static_assert(Takes<DrawTargetCommand, DrawTargetValue> && !Takes<DrawTargetCommand, int>);
static_assert(Takes<SwitchCommand, StateSwitch> && !Takes<SwitchCommand, int> && !Takes<SwitchCommand, TestSwitch>);
static_assert(Takes<DepthBufferCommand, Comparison> && !Takes<DepthBufferCommand, StencilValue>);
// The commands of a number take numbers but no named value.
static_assert(Takes<NumberCommand, int> && !Takes<NumberCommand, StateSwitch>);
static_assert(Takes<AlphaTestCommand, int> && Takes<AlphaTestCommand, TestSwitch> &&
              !Takes<AlphaTestCommand, DepthBufferValue>);

// Two pending screen triangles; records the blending in force when they are drawn.
struct PendingQuad {
    std::vector<DWORD> blendAtDraw;

    void Queue(Renderer& r, NullBackend& backend) {
        if (!r.batch2D.vertices) r.SetState(kStateBatch2D, kStateOn);
        for (int i = 0; i < 6; i++) r.batch2D.vertices[i] = {float(i), float(i), 0.01f, 1, 0xFFFFFFFF, 0, 0};
        r.batch2D.triangleCount = 2;
        backend.onDraw = [this](IDirect3DDevice9& device, const DrawCall&) {
            blendAtDraw.push_back(device.RenderState(D3DRS_ALPHABLENDENABLE));
        };
    }
};

}  // namespace

// Queued quads are drawn with the states they were queued under, before the command changes them.
TEST_F(RenderStateTest, FlushingCommandsDrawThePendingQuadsFirst) {
    struct Case {
        int what, value;
        bool stencil;
        bool flushes;
    };
    const Case cases[] = {
        {kStateCulling, kStateOn, false, true},
        {kStateTextureStage0, kWrapOn, false, true},
        {kStateBlending, kBlendAdditive, false, true},
        {kStateDrawTarget, kPassNormal, false, true},
        {kStateLighting, kStateOn, false, true},
        {kStateAlphaTest, kTestOn, false, true},
        {kStateStencil, kStencilWriteReference + 500, true, true},
        {kStateStencil, 7, true, true},
        {kStateStencil, kStencilWriteReference + 500, false, false},
        {kStateDepthBuffer, kStateOn, false, false},
        {kStateTextureStage1, kStageNoTextures, false, false},
        {kStateDithering, kStateOn, false, false},
        {33, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SetState(" + std::to_string(c.what) + ", " + std::to_string(c.value) + ")");
        renderer = std::make_unique<Renderer>();
        Open(640, 480, 0, c.stencil);
        ASSERT_TRUE(renderer->BeginFrame());
        PendingQuad quad;
        quad.Queue(*renderer, backend);
        renderer->SetStateNumber(c.what, c.value);
        EXPECT_EQ(quad.blendAtDraw.size(), c.flushes ? 1u : 0u);
        EXPECT_EQ(renderer->batch2D.triangleCount, c.flushes ? 0 : 2);
        renderer->EndFrame();
        EXPECT_EQ(quad.blendAtDraw.size(), 1u);  // the end of the frame draws what is left
        backend.onDraw = nullptr;
        renderer->Shutdown();
    }

    // Additive blending comes after the quads are drawn with the old blending.
    renderer = std::make_unique<Renderer>();
    Open();
    ASSERT_TRUE(renderer->BeginFrame());
    PendingQuad quad;
    quad.Queue(*renderer, backend);
    renderer->SetState(kStateBlending, kBlendAdditive);
    ASSERT_EQ(quad.blendAtDraw.size(), 1u);
    EXPECT_EQ(quad.blendAtDraw[0], static_cast<DWORD>(FALSE));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    renderer->EndFrame();
    EXPECT_EQ(quad.blendAtDraw.size(), 1u);
    backend.onDraw = nullptr;
}

TEST_F(RenderStateTest, BatchCommandDropsPendingQuads) {
    Open();
    ASSERT_TRUE(renderer->BeginFrame());
    PendingQuad quad;
    quad.Queue(*renderer, backend);
    renderer->SetState(kStateBatch2D, kStateOn);
    EXPECT_EQ(renderer->batch2D.triangleCount, 0);
    EXPECT_NE(renderer->batch2D.vertices, nullptr);
    quad.Queue(*renderer, backend);
    renderer->SetState(kStateBatch2D, kStateOff);
    EXPECT_EQ(renderer->batch2D.vertices, nullptr);
    EXPECT_EQ(renderer->batch2D.triangleCount, 0);
    renderer->EndFrame();
    EXPECT_TRUE(quad.blendAtDraw.empty());
    backend.onDraw = nullptr;
}

// Switching between targets keeps what was saved from the back buffer; coming back restores and lets go
// of exactly that.
TEST_F(RenderStateTest, RenderTargetSwitching) {
    Open(800, 600, 4);
    auto* back = renderer->backBuffer;
    auto* depth = InnerDevice(Device())->DepthStencil();
    const ULONG backRefs = back->RefCount();
    const ULONG depthRefs = depth->RefCount();

    renderer->SetState(kStateDrawTarget, kDrawTarget0);
    EXPECT_EQ(renderer->renderTargetState, kDrawTarget0);
    EXPECT_EQ(renderer->savedRenderTarget, back);
    EXPECT_EQ(renderer->savedDepthSurface, depth);
    EXPECT_EQ(renderer->savedViewport.Width, 800u);
    EXPECT_EQ(InnerDevice(Device())->RenderTarget(), renderer->renderTargetSurfaces[0]);
    EXPECT_EQ(InnerDevice(Device())->DepthStencil(), renderer->renderTargetDepthSurfaces[0]);
    EXPECT_EQ(InnerDevice(Device())->Viewport().Width, 128u);

    renderer->SetState(kStateDrawTarget, kDrawTarget0);
    renderer->SetState(kStateDrawTarget, DrawTargetIndex(3));
    EXPECT_EQ(renderer->savedRenderTarget, back);
    EXPECT_EQ(back->RefCount(), backRefs + 1);
    EXPECT_EQ(InnerDevice(Device())->RenderTarget(), renderer->renderTargetSurfaces[3]);
    EXPECT_EQ(InnerDevice(Device())->Viewport().Height, 256u);

    renderer->SetState(kStateDrawTarget, kDrawFirstTarget);
    EXPECT_EQ(renderer->renderTargetState, kDrawFirstTarget);
    EXPECT_EQ(InnerDevice(Device())->RenderTarget(), renderer->renderTargetSurfaces[0]);

    renderer->SetState(kStateDrawTarget, kDrawBackBuffer);
    EXPECT_EQ(renderer->renderTargetState, kDrawBackBuffer);
    EXPECT_EQ(InnerDevice(Device())->RenderTarget(), back);
    EXPECT_EQ(InnerDevice(Device())->DepthStencil(), depth);
    EXPECT_EQ(InnerDevice(Device())->Viewport().Width, 800u);
    EXPECT_EQ(renderer->savedRenderTarget, nullptr);
    EXPECT_EQ(back->RefCount(), backRefs);
    EXPECT_EQ(depth->RefCount(), depthRefs);
    EXPECT_EQ(renderer->options.Get(kOptionRenderTarget), kDrawBackBuffer);
}

// A target that was never made is not selected: drawing stays on the back buffer with its depth.
TEST_F(RenderStateTest, TargetsThatDoNotExistAreNotSelected) {
    Open(800, 600, 2);
    auto* depth = InnerDevice(Device())->DepthStencil();
    for (DrawTargetValue value : {DrawTargetIndex(2), DrawTargetIndex(7)}) {
        renderer->SetState(kStateDrawTarget, value);
        EXPECT_EQ(renderer->renderTargetState, kDrawBackBuffer);
        EXPECT_EQ(InnerDevice(Device())->RenderTarget(), renderer->backBuffer);
        EXPECT_EQ(InnerDevice(Device())->DepthStencil(), depth);
        EXPECT_EQ(renderer->options.Get(kOptionRenderTarget), value);
    }
    renderer->Shutdown();

    renderer = std::make_unique<Renderer>();
    Open();
    renderer->SetState(kStateDrawTarget, kDrawFirstTarget);
    EXPECT_EQ(renderer->renderTargetState, kDrawBackBuffer);
    EXPECT_EQ(renderer->savedRenderTarget, nullptr);
}

// Start-up gives commands before the device exists: fields and options change, device states wait.
TEST_F(RenderStateTest, CommandsBeforeTheDeviceExists) {
    for (int what = kStateDepthBuffer; what <= kStateClipping; what++) {
        for (int value : {0, 1, 14, 20, 38, 54, 1500})
            renderer->SetStateNumber(what, value);
    }
    EXPECT_EQ(renderer->device, nullptr);
    EXPECT_EQ(renderer->renderTargetState, kDrawBackBuffer);
    EXPECT_EQ(renderer->textureOffset1, 1500);
    renderer->SetState(kStateRenderTargets, TargetCount(3));
    renderer->SetState(kStateSpecular, kStateOff);
    EXPECT_EQ(renderer->specularEnabled, 0);
    renderer->stencil = 0;
    ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
    EXPECT_EQ(renderer->renderTargetCount, 3);
    EXPECT_NE(renderer->renderTargetTextures[2], nullptr);
}
