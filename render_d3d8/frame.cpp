#include "engine/services.h"
#include "render_shared/renderer.h"
#include "render_common/device_choices.h"
#include "render_common/release.h"
#include "render_shared/resource_registry.h"

namespace {

void LogStep(const char* text) {
    if (g_debugLog) Log3D(text);
}

}  // namespace

void Renderer::ResetLostDevice() {
    LogStep("effect on lost");
    BuiltInEffectsLost();
    g_resourceRegistry.EffectsLost(device);
    ReleaseTweening(*this);
    LogStep("vb release");
    if (g_hardwareVertexProcessing) g_resourceRegistry.ReleaseBuffers(device);
    ReleaseAndClear(backBuffer);
    // A frame cut short with a render target selected still holds the back buffer, which would block
    // every reset.
    if (renderTargetState != kBackBufferState) RestoreBackBufferTarget();
    LogStep("snd release");
    if (renderTargetSupport) ReleaseRenderTargets();

    LogStep("reset");
    const HRESULT result = device->Reset(&presentParameters);
    if (FAILED(result)) {
        LogStep("ERROR");
        if (const char* text = ResetErrorText(result)) LogStep(text);
        // Nothing is rebuilt on a device that was not reset; what was released above is released
        // again harmlessly when the next frame tries once more.
        return;
    }

    LogStep("effect on reset");
    BuiltInEffectsReset();
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    LogStep("vb restore");
    if (g_hardwareVertexProcessing) g_resourceRegistry.RestoreBuffers(device);
    g_resourceRegistry.EffectsReset(device);
    LogStep("snd restore");
    if (renderTargetSupport) RemakeRenderTargets();
    ReissueLights();
}
