/*
 * Tests of the renderer's frame cycle, run against the recording test device of the RendererTest
 * fixture, whose backend.log holds each Clear and Present call as a string. They cover how
 * BeginFrame and EndFrame bracket the scene, the clear flags, the texture stage defaults, the
 * viewport, going back to the back buffer, uploading dirty regions, and frames while the device is
 * lost or absent. Every test except the no-device ones calls Open before its first frame, and the
 * log is checked only after the calls it records.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

using FrameTest = RendererTest;

// An empty span gives true, because the loop never runs.
bool AllBytes(std::span<BYTE> bits, BYTE value) {
    for (BYTE b : bits) {
        if (b != value) return false;
    }
    return true;
}

}  // namespace

TEST_F(FrameTest, EmptyFrameShowsBlack) {
    // The back buffer is filled with 0x7F first, so the zero bytes seen after Present can only
    // come from the frame's clear.
    Open();
    std::span<BYTE> pixels = renderer->backBuffer->Bits();
    std::fill(pixels.begin(), pixels.end(), BYTE{0x7F});
    ASSERT_TRUE(renderer->BeginFrame());
    EXPECT_TRUE(InnerDevice(Device())->InScene());
    renderer->Clear();
    renderer->EndFrame();
    EXPECT_FALSE(InnerDevice(Device())->InScene());
    renderer->Present();
    EXPECT_TRUE(AllBytes(pixels, 0));
    EXPECT_EQ(backend.log,
              (std::vector<std::string>{"Clear 0x3 color=0x00000000 z=1 stencil=0 rects=1", "Present"}));
}

TEST_F(FrameTest, ClearTargetsAndStageDefaults) {
    // Each round builds a new renderer and shuts it down at the end. Only the stencil round should
    // add D3DCLEAR_STENCIL (0x4) to the frame clear, giving 0x7 rather than 0x3, while ClearZ logs
    // 0x2 in both rounds.
    for (bool stencil : {false, true}) {
        SCOPED_TRACE(stencil);
        renderer = std::make_unique<Renderer>();
        Open(800, 600, 0, stencil);
        ASSERT_EQ(renderer->stencil, stencil);
        // These stage states are dirtied before BeginFrame, and the frame must put them back:
        // stage 0 modulates texture by diffuse, and stage 1 is disabled.
        Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
        Device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Device()->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->Clear();
        renderer->ClearZ();
        renderer->EndFrame();
        EXPECT_EQ(backend.log[0], stencil ? "Clear 0x7 color=0x00000000 z=1 stencil=0 rects=1"
                                          : "Clear 0x3 color=0x00000000 z=1 stencil=0 rects=1");
        EXPECT_EQ(backend.log[1], "Clear 0x2 color=0x00000000 z=1 stencil=0 rects=1");
        const DWORD expected[2][6] = {
            {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
            {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}};
        const D3DTEXTURESTAGESTATETYPE types[6] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                                   D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
        for (DWORD stage = 0; stage < 2; stage++) {
            for (int t = 0; t < 6; t++)
                EXPECT_EQ(InnerDevice(Device())->TextureStageState(stage, types[t]), expected[stage][t]);
        }
        renderer->Shutdown();
    }
}

TEST_F(FrameTest, SetFullViewportTakesWhatTheDeviceReports) {
    Open(1024, 768);
    const RenderViewport small{0, 0, 10, 10, 0.0f, 1.0f};
    // The 10 x 10 viewport is set straight on the device, so SetFullViewport has to take the full
    // 1024 x 768 size from the device and copy it into renderer->viewport.
    Device()->SetViewport(&small);
    renderer->SetFullViewport();
    EXPECT_EQ(InnerDevice(Device())->Viewport().Width, 1024u);
    EXPECT_EQ(InnerDevice(Device())->Viewport().Height, 768u);
    EXPECT_EQ(renderer->viewport.Width, 1024u);
    EXPECT_EQ(renderer->viewport.MaxZ, 1.0f);
}

TEST_F(FrameTest, EndFrameReturnsToTheBackBuffer) {
    Open(800, 600, 2);
    RenderSurface* depth = InnerDevice(Device())->DepthStencil();
    ASSERT_TRUE(renderer->BeginFrame());
    // Draw target 1 binds one of the renderer's render-target surfaces, which is 256 wide.
    renderer->SetState(kStateDrawTarget, DrawTargetIndex(1));
    EXPECT_EQ(InnerDevice(Device())->RenderTarget(), renderer->renderTargetSurfaces[1]);
    EXPECT_EQ(InnerDevice(Device())->Viewport().Width, 256u);
    renderer->EndFrame();
    // After EndFrame the back buffer and the original depth surface are bound again and both saved
    // pointers are null. A reference count of 1 shows that the extra reference taken when the back
    // buffer was saved has been released.
    EXPECT_EQ(renderer->renderTargetState, 13);
    EXPECT_EQ(InnerDevice(Device())->RenderTarget(), renderer->backBuffer);
    EXPECT_EQ(InnerDevice(Device())->DepthStencil(), depth);
    EXPECT_EQ(InnerDevice(Device())->Viewport().Width, 800u);
    EXPECT_EQ(renderer->savedRenderTarget, nullptr);
    EXPECT_EQ(renderer->savedDepthSurface, nullptr);
    EXPECT_EQ(renderer->backBuffer->RefCount(), 1u);
    // The option and pass states of the command are not part of it.
    EXPECT_EQ(renderer->options.Get(kOptionRenderTarget), 39);
}

TEST_F(FrameTest, RewrittenRegionsReachTheDeviceOncePerFrame) {
    Open();
    TextureObject* object = renderer->textures->CreateAt(3);
    ASSERT_EQ(Device()->CreateTexture(64, 64, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &object->deviceTexture),
              D3D_OK);
    RenderTexture* texture = object->GetDeviceTexture();
    // The region starts empty, so afterwards it holds only what this frame uploads.
    texture->ClearDirtyRegion(0);
    object->AddDirtyRect(4, 8, 12, 10);
    object->AddDirtyRect(20, 2, 22, 6);
    object->AddDirtyRect(6, 30, 7, 40);
    TextureObject* page = renderer->lightmapTextures->CreateAt(0);
    ASSERT_EQ(Device()->CreateTexture(32, 32, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &page->deviceTexture),
              D3D_OK);
    page->deviceTexture->ClearDirtyRegion(0);
    page->AddDirtyRect(1, 1, 2, 2);
    // Without a device texture the rectangles are dropped.
    TextureObject* failed = renderer->textures->CreateAt(4);
    failed->AddDirtyRect(0, 0, 8, 8);

    ASSERT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
    // The three rectangles merge into one bounding box: left min(4, 20, 6) = 4, top min(8, 2, 30)
    // = 2, right max(12, 22, 7) = 22, bottom max(10, 6, 40) = 40.
    ASSERT_TRUE(texture->DirtyRegion(0).has_value());
    const RECT bounds = *texture->DirtyRegion(0);
    EXPECT_EQ(bounds.left, 4);
    EXPECT_EQ(bounds.top, 2);
    EXPECT_EQ(bounds.right, 22);
    EXPECT_EQ(bounds.bottom, 40);
    // After the upload the object's list is emptied and its cached index goes back to -1.
    EXPECT_EQ(object->dirtyRects.count, 0);
    EXPECT_EQ(object->dirtyRects.cachedIndex, -1);
    ASSERT_TRUE(page->deviceTexture->DirtyRegion(0).has_value());
    EXPECT_EQ(page->deviceTexture->DirtyRegion(0)->right, 2);
    // Texture 4 has no device texture, so its rectangle is cleared from the list rather than kept
    // for a later frame.
    EXPECT_EQ(failed->dirtyRects.count, 0);

    texture->ClearDirtyRegion(0);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
    // Nothing new was added, so the second frame uploads nothing.
    EXPECT_FALSE(texture->DirtyRegion(0).has_value());
}

TEST_F(FrameTest, NoLogWhileTheSwitchIsOff) {
    Open();
    ScopedLogFolder logFolder;
    g_debugLog = 0;
    // LoseDevice(0) fails exactly one BeginFrame and lets the next one succeed. With g_debugLog at
    // 0, neither the failure nor the recovery may create the log file.
    Device()->LoseDevice(0);
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
    EXPECT_FALSE(FileExists("lib3d_log.txt"));
}

TEST_F(FrameTest, DeviceThatStaysLostSkipsEveryFrame) {
    Open();
    // LoseDevice(5) gives six failed BeginFrame calls, the five in the loop and the one after the
    // log check, and no device call is logged while the device is lost.
    Device()->LoseDevice(5);
    for (int i = 0; i < 5; i++) EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_TRUE(backend.log.empty());
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
}

TEST_F(FrameTest, NoFrameWithoutDevice) {
    // With no device, BeginFrame fails but still resets the frame's vertex count from 9 to 0.
    renderer->frameVertexCount = 9;
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_EQ(renderer->frameVertexCount, 0);
}

// Callers do not test InitDevice's result: a renderer without a device takes the start-up calls and
// frames without touching one.
TEST_F(FrameTest, CallsAfterFailedCreation) {
    AdapterProfile profile = DefaultAdapterProfile();
    // HAL and reference creation both fail, so InitDevice returns 0 and every later call must
    // return without reaching the backend.
    profile.halCreationFails = profile.refCreationFails = true;
    UseAdapter(profile);
    ASSERT_EQ(renderer->InitDevice(800, 600, 1), 0);
    renderer->SetFullViewport();
    renderer->SetPointLight(1, {0, 0, 0}, 1, 1, 1, 0, 10);
    renderer->EnableLight(1);
    renderer->DisableLight(1);
    renderer->Clear();
    renderer->ClearZ();
    EXPECT_FALSE(renderer->BeginFrame());
    renderer->EndFrame();
    renderer->Present();
    // The light bookkeeping still runs without a device, and the test expects slot 1 to read 1
    // even after DisableLight.
    EXPECT_EQ(renderer->lightInUse[1], 1);
    EXPECT_TRUE(backend.log.empty());
}
