/*
 * Tests the renderer's frame cycle on the test backend. BeginFrame opens a scene, Clear and ClearZ
 * log their clear flags, EndFrame closes the scene and returns to the back buffer, and Present
 * shows the result. The checks read the backend's call log, the inner device's recorded states,
 * and the log file written under a scoped folder. Several tests lose the device for a set number
 * of passes and follow BeginFrame through the skipped passes, the reset and the rebuilt resources.
 * A renderer with no device is driven through the same calls and must touch nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "render_d3d9/shared/tests/renderer_fixture.h"
#include "render_d3d9/shared/texture_manager.h"

namespace {

using FrameTest = RendererTest;

// True only when every byte equals value; an empty span also gives true.
bool AllBytes(std::span<BYTE> bits, BYTE value) {
    for (BYTE b : bits) {
        if (b != value) return false;
    }
    return true;
}

// A missing file fails the first getline, so the result is empty; a size of zero therefore means
// nothing was logged.
std::vector<std::string> ReadLines(const char* path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Two screen triangles in the 2D batch, as the quad calls would leave them.
void QueueQuad(Renderer& r) {
    // Indices 0..5 map through i % 2 and i / 3 to x in {0, 10} and y 0 for the first three, 10 for
    // the last three; for example, i = 4 gives (0, 10). The seven four-byte fields match the
    // stride 28 logged for the draw later.
    r.SetState(27, 1);
    for (int i = 0; i < 6; i++)
        r.batch2D.vertices[i] = {float(i % 2) * 10, float(i / 3) * 10, 0.01f, 1, 0xFFFFFFFF, 0, 0};
    // Two triangles make the draw read six vertices.
    r.batch2D.triangleCount = 2;
}

}  // namespace

TEST_F(FrameTest, EmptyFrameShowsBlack) {
    Open();
    std::span<BYTE> pixels = renderer->backBuffer->Bits();
    // Filling with 0x7F first means the all-zero check after Present proves the clear wrote black,
    // not that the buffer started empty.
    std::fill(pixels.begin(), pixels.end(), BYTE{0x7F});
    ASSERT_TRUE(renderer->BeginFrame());
    EXPECT_TRUE(Device()->Inner()->InScene());
    renderer->Clear();
    renderer->EndFrame();
    EXPECT_FALSE(Device()->Inner()->InScene());
    renderer->Present();
    EXPECT_TRUE(AllBytes(pixels, 0));
    // Only Clear and Present appear because nothing was queued to draw. 0x3 is target plus depth
    // under the standard D3DCLEAR bits.
    EXPECT_EQ(backend.log,
              (std::vector<std::string>{"Clear 0x3 color=0x00000000 z=1 stencil=0 rects=1", "Present"}));
}

TEST_F(FrameTest, ClearTargetsAndStageDefaults) {
    // Each round builds a fresh renderer so the stencil choice comes from Open alone.
    for (bool stencil : {false, true}) {
        SCOPED_TRACE(stencil);
        renderer = std::make_unique<Renderer>();
        Open(800, 600, 0, stencil);
        ASSERT_EQ(renderer->stencil, stencil);
        // Stage states are moved off their defaults before the frame, so the checks below show the
        // frame calls put them back: stage 0 modulating texture by diffuse, and stage 1 disabled.
        Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
        Device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Device()->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->Clear();
        renderer->ClearZ();
        renderer->EndFrame();
        // With a stencil buffer the clear adds the stencil bit (0x7); ClearZ clears depth only
        // (0x2).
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
                EXPECT_EQ(Device()->Inner()->TextureStageState(stage, types[t]), expected[stage][t]);
        }
        // Shutdown runs before the next round replaces the renderer.
        renderer->Shutdown();
    }
}

TEST_F(FrameTest, SetFullViewportTakesWhatTheDeviceReports) {
    Open(1024, 768);
    // The small viewport shows SetFullViewport takes the device's 1024 by 768 size rather than the
    // current viewport.
    const D3DVIEWPORT8 small{0, 0, 10, 10, 0.0f, 1.0f};
    Device()->SetViewport(&small);
    renderer->SetFullViewport();
    EXPECT_EQ(Device()->Inner()->Viewport().Width, 1024u);
    EXPECT_EQ(Device()->Inner()->Viewport().Height, 768u);
    EXPECT_EQ(renderer->viewport.Width, 1024u);
    EXPECT_EQ(renderer->viewport.MaxZ, 1.0f);
}

TEST_F(FrameTest, EndFrameReturnsToTheBackBuffer) {
    Open(800, 600, 2);
    IDirect3DSurface8* depth = Device()->Inner()->DepthStencil();
    ASSERT_TRUE(renderer->BeginFrame());
    // The value 39 selects render-target surface 1 with its 256-wide viewport; in LostDeviceCycle,
    // 40 selects surface 2.
    renderer->SetState(9, 39);
    EXPECT_EQ(Device()->Inner()->RenderTarget(), renderer->renderTargetSurfaces[1]);
    EXPECT_EQ(Device()->Inner()->Viewport().Width, 256u);
    renderer->EndFrame();
    // EndFrame leaves the state at 13, the same value seen after the lost frame below.
    EXPECT_EQ(renderer->renderTargetState, 13);
    EXPECT_EQ(Device()->Inner()->RenderTarget(), renderer->backBuffer);
    EXPECT_EQ(Device()->Inner()->DepthStencil(), depth);
    EXPECT_EQ(Device()->Inner()->Viewport().Width, 800u);
    EXPECT_EQ(renderer->savedRenderTarget, nullptr);
    EXPECT_EQ(renderer->savedDepthSurface, nullptr);
    // A reference count of 1 shows the reference taken on the back buffer while switching targets
    // was given back.
    EXPECT_EQ(renderer->backBuffer->RefCount(), 1u);
    // The option and pass states of the command are not part of it.
    EXPECT_EQ(renderer->options.Get("Render Target"), 39);
}

TEST_F(FrameTest, RewrittenRegionsReachTheDeviceOncePerFrame) {
    Open();
    TextureObject* object = renderer->textures->CreateAt(3);
    ASSERT_EQ(Device()->CreateTexture(64, 64, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &object->deviceTexture),
              D3D_OK);
    IDirect3DTexture8* texture = object->GetDeviceTexture();
    // Starting clean means only the rectangles added below can mark the texture.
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
    ASSERT_TRUE(texture->DirtyRegion(0).has_value());
    // The three rectangles merge into one bounds: left min(4, 20, 6) = 4, top min(8, 2, 30) = 2,
    // right max(12, 22, 7) = 22, bottom max(10, 6, 40) = 40.
    const RECT bounds = *texture->DirtyRegion(0);
    EXPECT_EQ(bounds.left, 4);
    EXPECT_EQ(bounds.top, 2);
    EXPECT_EQ(bounds.right, 22);
    EXPECT_EQ(bounds.bottom, 40);
    EXPECT_EQ(object->dirtyRects.count, 0);
    // After the flush the list is emptied and its cached index reset to -1.
    EXPECT_EQ(object->dirtyRects.cachedIndex, -1);
    ASSERT_TRUE(page->deviceTexture->DirtyRegion(0).has_value());
    EXPECT_EQ(page->deviceTexture->DirtyRegion(0)->right, 2);
    EXPECT_EQ(failed->dirtyRects.count, 0);

    // A second frame with no new rectangles marks nothing, so each region reaches the device once.
    texture->ClearDirtyRegion(0);
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
    EXPECT_FALSE(texture->DirtyRegion(0).has_value());
}

// The whole cycle: the device goes away in the middle of a frame, the frame is finished without
// effect, the next passes skip, the reset rebuilds what it lost, and the pass after it draws.
TEST_F(FrameTest, LostDeviceCycle) {
    Open(800, 600, 3);
    renderer->SetPointLight(0, {1, 2, 3}, 1.0f, 0.5f, 0.25f, 0.1f, 50.0f);
    renderer->EnableLight(0);
    renderer->SetDirectionalLight(5, {0, 3, 0}, 0.2f, 0.2f, 0.2f);
    renderer->DisableLight(5);
    ScopedLogFolder logFolder;

    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    // The device is lost inside the open frame; the following calls must finish the frame without
    // failing.
    Device()->LoseDevice(2);
    QueueQuad(*renderer);
    renderer->SetState(9, 38);
    renderer->EndFrame();
    renderer->Present();
    EXPECT_EQ(renderer->renderTargetState, 13);

    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());
    // The two plain skips write no log lines; only the pass that resets logs.
    EXPECT_EQ(ReadLines("lib3d_log.txt").size(), 0u);
    backend.log.clear();
    EXPECT_FALSE(renderer->BeginFrame());  // resets, and still skips this pass
    EXPECT_EQ(Device()->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(backend.log.front(), "Reset 800x600 format=23 depth=80");
    // Each release step comes before the reset, and the restores follow in the same order after
    // it.
    EXPECT_EQ(ReadLines("lib3d_log.txt"),
              (std::vector<std::string>{"effect on lost", "vb release", "snd release", "reset",
                                        "effect on reset", "vb restore", "snd restore"}));

    // Every default-pool resource was let go (or Reset would have failed) and is there again.
    EXPECT_EQ(renderer->backBuffer, Device()->Inner()->BackBuffer());
    EXPECT_NE(renderer->backBuffer, nullptr);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(renderer->renderTargetTextures[i], nullptr);
        // Render target 0 is rebuilt at 128 and the others at 256, all in the default pool again.
        EXPECT_EQ(renderer->renderTargetTextures[i]->Width(0), i == 0 ? 128u : 256u);
        EXPECT_EQ(renderer->renderTargetTextures[i]->Pool(), D3DPOOL_DEFAULT);
        EXPECT_EQ(renderer->renderTargetSurfaces[i]->Container(), renderer->renderTargetTextures[i]);
        EXPECT_NE(renderer->renderTargetDepthSurfaces[i], nullptr);
        EXPECT_EQ(renderer->renderTargetViewports[i].Height, i == 0 ? 128u : 256u);
    }
    // The lights are back as they were, enabled flags included.
    ASSERT_EQ(Device()->Inner()->Lights().size(), 2u);
    const auto& point = Device()->Inner()->Lights().at(0);
    EXPECT_TRUE(point.enabled);
    EXPECT_EQ(point.light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(point.light.Position.y, 2.0f);
    EXPECT_EQ(point.light.Diffuse.g, 0.5f);
    // The arguments given were colour (1, 0.5, 0.25), attenuation 0.1 and range 50; diffuse alpha
    // comes back 0 and Attenuation0 comes back 1.
    EXPECT_EQ(point.light.Diffuse.a, 0.0f);
    EXPECT_EQ(point.light.Attenuation0, 1.0f);
    EXPECT_EQ(point.light.Attenuation1, 0.1f);
    EXPECT_EQ(point.light.Range, 50.0f);
    const auto& directional = Device()->Inner()->Lights().at(5);
    EXPECT_FALSE(directional.enabled);
    EXPECT_EQ(directional.light.Type, D3DLIGHT_DIRECTIONAL);
    // The direction given as (0, 3, 0) comes back as the unit vector (0, 1, 0).
    EXPECT_EQ(directional.light.Direction.y, 1.0f);
    // Lighting off and stage 0 filtered; the reset sets nothing for stage 1 nor the Z function.
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(Device()->Inner()->SamplerState(0, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(Device()->Inner()->SamplerState(0, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(Device()->Inner()->SamplerState(0, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    EXPECT_EQ(Device()->Inner()->SamplerState(1, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));

    // The next pass draws.
    backend.log.clear();
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    QueueQuad(*renderer);
    renderer->SetState(9, 40);
    EXPECT_EQ(Device()->Inner()->RenderTarget(), renderer->renderTargetSurfaces[2]);
    renderer->EndFrame();
    renderer->Present();
    // After the reset the queued two-triangle batch draws again with stride 28.
    EXPECT_EQ(backend.log,
              (std::vector<std::string>{"Clear 0x3 color=0x00000000 z=1 stencil=0 rects=1",
                                        "Draw TRIANGLELIST 2 up stride=28 fvf=0x144", "Present"}));
}

// A reset that the device refuses is logged with its reason, nothing is rebuilt on the unreset device,
// and the next pass tries again.
TEST_F(FrameTest, RefusedResetIsTriedAgain) {
    Open(800, 600, 1);
    // The renderer does not know this default-pool texture and so cannot release it; while it is
    // alive the reset is refused with an invalid call.
    IDirect3DTexture8* stray = nullptr;
    ASSERT_EQ(
        Device()->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &stray),
        D3D_OK);
    ScopedLogFolder logFolder;
    Device()->LoseDevice(0);
    EXPECT_FALSE(renderer->BeginFrame());
    const std::vector<std::string> lines = ReadLines("lib3d_log.txt");
    EXPECT_EQ(lines, (std::vector<std::string>{"effect on lost", "vb release", "snd release", "reset",
                                               "ERROR", "invalid call"}));
    // On a refused reset the released resources stay null rather than being rebuilt on the unreset
    // device.
    EXPECT_EQ(renderer->renderTargetTextures[0], nullptr);
    EXPECT_EQ(renderer->backBuffer, nullptr);
    EXPECT_EQ(Device()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    stray->Release();
    // Once the stray texture is gone, the next pass resets (and still returns false), and the pass
    // after it opens a frame.
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
}

TEST_F(FrameTest, NoLogWhileTheSwitchIsOff) {
    Open();
    ScopedLogFolder logFolder;
    // With the switch at 0 the reset still happens, but no log file is created.
    g_debugLog = 0;
    Device()->LoseDevice(0);
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
    EXPECT_FALSE(FileExists("lib3d_log.txt"));
}

TEST_F(FrameTest, DeviceThatStaysLostSkipsEveryFrame) {
    Open();
    Device()->LoseDevice(5);
    for (int i = 0; i < 5; i++) EXPECT_FALSE(renderer->BeginFrame());
    // While the device reports lost, BeginFrame makes no backend calls at all; the sixth call
    // resets and the seventh draws.
    EXPECT_TRUE(backend.log.empty());
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
}

TEST_F(FrameTest, NoFrameWithoutDevice) {
    // A nonzero count shows BeginFrame zeroes it even when it returns false for lack of a device.
    renderer->frameVertexCount = 9;
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_EQ(renderer->frameVertexCount, 0);
}

// Callers do not test InitDevice's result: a renderer without a device takes the start-up calls and
// frames without touching one.
TEST_F(FrameTest, CallsAfterFailedCreation) {
    AdapterProfile profile = DefaultAdapterProfile();
    profile.halCreationFails = profile.refCreationFails = true;
    UseAdapter(profile);
    // InitDevice returns 0 when both device creations fail.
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
    // The light slot stays marked in use after DisableLight, and no call reached the backend.
    EXPECT_EQ(renderer->lightInUse[1], 1);
    EXPECT_TRUE(backend.log.empty());
}
