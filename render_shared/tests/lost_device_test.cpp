// The lost-device reset sequence of each renderer: its log, what it rebuilds, and a refused reset.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

using LostDeviceTest = RendererTest;

}  // namespace

// The whole cycle: the device goes away in the middle of a frame, the frame is finished without
// effect, the next passes skip, the reset rebuilds what it lost, and the pass after it draws.
TEST_F(LostDeviceTest, LostDeviceCycle) {
    Open(800, 600, 3);
    renderer->SetPointLight(0, {1, 2, 3}, 1.0f, 0.5f, 0.25f, 0.1f, 50.0f);
    renderer->EnableLight(0);
    renderer->SetDirectionalLight(5, {0, 3, 0}, 0.2f, 0.2f, 0.2f);
    renderer->DisableLight(5);
    ScopedLogFolder logFolder;

    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    Device()->LoseDevice(2);
    QueueQuad(*renderer);
    renderer->SetState(kStateDrawTarget, kDrawTarget0);
    renderer->EndFrame();
    renderer->Present();
    EXPECT_EQ(renderer->renderTargetState, 13);

    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_EQ(ReadLines("lib3d_log.txt").size(), 0u);
    backend.log.clear();
    EXPECT_FALSE(renderer->BeginFrame());  // resets, and still skips this pass
    EXPECT_EQ(Device()->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(backend.log.front(), "Reset 800x600 format=23 depth=80");
    EXPECT_EQ(ReadLines("lib3d_log.txt"), TestResetLog());

    // Every default-pool resource was let go (or Reset would have failed) and is there again.
    EXPECT_EQ(renderer->backBuffer, InnerDevice(Device())->BackBuffer());
    EXPECT_NE(renderer->backBuffer, nullptr);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(renderer->renderTargetTextures[i], nullptr);
        EXPECT_EQ(renderer->renderTargetTextures[i]->Width(0), i == 0 ? 128u : 256u);
        EXPECT_EQ(renderer->renderTargetTextures[i]->Pool(), D3DPOOL_DEFAULT);
        EXPECT_EQ(renderer->renderTargetSurfaces[i]->Container(), renderer->renderTargetTextures[i]);
        EXPECT_NE(renderer->renderTargetDepthSurfaces[i], nullptr);
        EXPECT_EQ(renderer->renderTargetViewports[i].Height, i == 0 ? 128u : 256u);
    }
    // The lights are back as they were, enabled flags included.
    ASSERT_EQ(InnerDevice(Device())->Lights().size(), 2u);
    const auto& point = InnerDevice(Device())->Lights().at(0);
    EXPECT_TRUE(point.enabled);
    EXPECT_EQ(point.light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(point.light.Position.y, 2.0f);
    EXPECT_EQ(point.light.Diffuse.g, 0.5f);
    EXPECT_EQ(point.light.Diffuse.a, 0.0f);
    EXPECT_EQ(point.light.Attenuation0, 1.0f);
    EXPECT_EQ(point.light.Attenuation1, 0.1f);
    EXPECT_EQ(point.light.Range, 50.0f);
    const auto& directional = InnerDevice(Device())->Lights().at(5);
    EXPECT_FALSE(directional.enabled);
    EXPECT_EQ(directional.light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(directional.light.Direction.y, 1.0f);
    // Lighting off and stage 0 filtered; stage 1 as this program's reset leaves it.
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(InnerDevice(Device())->SamplerState(0, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(InnerDevice(Device())->SamplerState(0, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(InnerDevice(Device())->SamplerState(0, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    EXPECT_EQ(InnerDevice(Device())->SamplerState(1, D3DSAMP_MAGFILTER), kTestStage1FilterAfterReset);
    if (kTestStage1FilterAfterReset == D3DTEXF_LINEAR) {
        EXPECT_EQ(InnerDevice(Device())->SamplerState(1, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(InnerDevice(Device())->SamplerState(1, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    }

    // The next pass draws.
    backend.log.clear();
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    QueueQuad(*renderer);
    renderer->SetState(kStateDrawTarget, DrawTargetIndex(2));
    EXPECT_EQ(InnerDevice(Device())->RenderTarget(), renderer->renderTargetSurfaces[2]);
    renderer->EndFrame();
    renderer->Present();
    EXPECT_EQ(backend.log,
              (std::vector<std::string>{"Clear 0x3 color=0x00000000 z=1 stencil=0 rects=1",
                                        "Draw TRIANGLELIST 2 up stride=28 fvf=0x144", "Present"}));
}

// A reset that the device refuses is logged with its reason, the rest of the sequence runs as this
// program's renderer runs it, and the next pass tries again.
TEST_F(LostDeviceTest, RefusedResetIsTriedAgain) {
    Open(800, 600, 1);
    RenderTexture* stray = nullptr;
    ASSERT_EQ(
        Device()->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &stray),
        D3D_OK);
    ScopedLogFolder logFolder;
    Device()->LoseDevice(0);
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_EQ(ReadLines("lib3d_log.txt"), TestRefusedResetLog());
    // One renderer makes its targets again on the unreset device, the other waits for a reset.
    EXPECT_EQ(renderer->renderTargetTextures[0] != nullptr, kTestRefusedResetRemakesTargets);
    if (!kTestRefusedResetRemakesTargets) { EXPECT_EQ(renderer->backBuffer, nullptr); }
    EXPECT_EQ(Device()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    stray->Release();
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
}
