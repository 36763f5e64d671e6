#include <algorithm>
#include <climits>

#include "engine/services.h"
#include "render_common/device_choices.h"
#include "render_common/release.h"
#include "render_shared/resource_registry.h"
#include "renderer_interface.h"

namespace {

// One rectangle per texture and frame: the bounds of every region rewritten since the last frame.
void HandOverDirtyRects(TextureManager* manager) {
    if (!manager || !manager->slots) return;
    for (int slot = 0; slot < TextureManager::kSlots; slot++) {
        TextureObject* object = manager->slots[slot];
        if (!object || object->dirtyRects.count == 0) continue;
        RECT bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (auto* node = object->dirtyRects.First(); node; node = object->dirtyRects.Next()) {
            const DirtyRect& r = node->data;
            bounds.left = std::min<LONG>(bounds.left, r.left);
            bounds.top = std::min<LONG>(bounds.top, r.top);
            bounds.right = std::max<LONG>(bounds.right, r.right);
            bounds.bottom = std::max<LONG>(bounds.bottom, r.bottom);
        }
        if (RenderTexture* texture = object->GetDeviceTexture()) texture->AddDirtyRect(&bounds);
        // Without a device texture the rectangles are dropped all the same, so they cannot pile up.
        object->dirtyRects.Clear();
    }
}

// The steps of a lost device's reset, each written to the 3D log under this program's own name when
// it has one (null: no line).
void LogResetStep(const char* text) {
    if (text && g_debugLog) Log3D(text);
}

}  // namespace

void Renderer::ResetLostDevice() {
    const ResetLogTexts& log = kResetLog;
    LogResetStep(log.effectsLost);
    BuiltInEffectsLost();
    g_resourceRegistry.EffectsLost(device);
    if (kTweeningLostWithDevice) ReleaseTweening(*this);
    LogResetStep(log.buffersRelease);
    if (g_hardwareVertexProcessing) g_resourceRegistry.ReleaseBuffers(device);
    LogResetStep(log.backBufferRelease);
    ReleaseAndClear(backBuffer);
    // A frame cut short with a render target selected still holds the back buffer, which would block
    // every reset.
    if (renderTargetState != kBackBufferState) RestoreBackBufferTarget();
    LogResetStep(log.targetsRelease);
    if (renderTargetSupport) ReleaseRenderTargets();

    LogResetStep("reset");
    const HRESULT result = device->Reset(&presentParameters);
    if (FAILED(result)) {
        LogResetStep("ERROR");
        if (const char* text = ResetErrorText(result)) LogResetStep(text);
        // Where nothing is rebuilt on a device that was not reset, what was released above is released
        // again harmlessly when the next frame tries once more.
        if (kStopAfterFailedReset) return;
    }

    LogResetStep(log.effectsReset);
    BuiltInEffectsReset();
    GetBackBufferSurface(device, &backBuffer);
    ApplyResetDefaults(*this);
    LogResetStep(log.buffersRestore);
    if (g_hardwareVertexProcessing) g_resourceRegistry.RestoreBuffers(device);
    LogResetStep(log.effectsRestore);
    g_resourceRegistry.EffectsReset(device);
    LogResetStep(log.targetsRestore);
    if (renderTargetSupport) RemakeRenderTargets();
    ReissueLights();
}

bool Renderer::BeginFrame() {
    frameVertexCount = 0;
    frameTriangleCount = 0;
    if (!device) return false;
    const HRESULT state = device->TestCooperativeLevel();
    if (state == D3D_OK) {
        device->BeginScene();
        return true;
    }
    if (state == D3DERR_DEVICENOTRESET) ResetLostDevice();
    return false;
}

// Without a device (its creation failed, and callers do not test for that) the frame calls do nothing.
void Renderer::Clear() {
    if (!device) return;
    const DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (stencil ? D3DCLEAR_STENCIL : 0);
    device->Clear(0, nullptr, flags, 0, 1.0f, 0);

    struct StageDefaults {
        DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    };
    static constexpr StageDefaults kStages[2] = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT},
    };
    for (DWORD stage = 0; stage < 2; stage++) {
        const StageDefaults& s = kStages[stage];
        device->SetTextureStageState(stage, D3DTSS_COLOROP, s.colorOp);
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, s.colorArg1);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, s.colorArg2);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, s.alphaOp);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, s.alphaArg1);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, s.alphaArg2);
    }
}

void Renderer::ClearZ() {
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void Renderer::RestoreBackBufferTarget() {
    renderTargetState = kBackBufferState;
    if (!device) return;
    SetDrawTargets(device, savedRenderTarget, savedDepthSurface);
    device->SetViewport(&savedViewport);
    ReleaseAndClear(savedRenderTarget);
    ReleaseAndClear(savedDepthSurface);
}

void Renderer::EndFrame() {
    if (!device) return;
    Flush2D();
    if (renderTargetState != kBackBufferState) RestoreBackBufferTarget();
    HandOverDirtyRects(textures);
    HandOverDirtyRects(lightmapTextures);
    device->EndScene();
}

void Renderer::Present() {
    if (!device) return;
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void Renderer::SetFullViewport() {
    if (!device) return;
    const RenderViewport full{0,    0,   static_cast<DWORD>(screenWidth), static_cast<DWORD>(screenHeight),
                              0.0f, 1.0f};
    device->SetViewport(&full);
    device->GetViewport(&viewport);
}
