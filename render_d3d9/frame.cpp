/*
 * Rebuilds the device after it is lost: whatever is tied to the device is released, the device is
 * reset with the saved present parameters, and the same pieces are then made again. Each step is
 * logged only while the debug log is on.
 */
#include "engine/services.h"
#include "render_common/device_choices.h"
#include "render_common/release.h"
#include "render_shared/renderer.h"
#include "render_shared/resource_registry.h"

namespace {

void LogStep(const char* text) {
    if (g_debugLog) Log3D(text);
}

}  // namespace

void Renderer::ResetLostDevice() {
    LogStep("on lost device");
    BuiltInEffectsLost();
    g_resourceRegistry.EffectsLost(device);
    LogStep("container release");
    if (g_hardwareVertexProcessing) g_resourceRegistry.ReleaseBuffers(device);
    LogStep("surface back release");
    ReleaseAndClear(backBuffer);
    // A frame cut short with a render target selected still holds the back buffer, which would block
    // every reset.
    if (renderTargetState != kBackBufferState) RestoreBackBufferTarget();
    LogStep("secondary release");
    if (renderTargetSupport) ReleaseRenderTargets();

    LogStep("reset");
    // A failed reset only logs its error text; the restore steps below still run.
    const HRESULT result = device->Reset(&presentParameters);
    if (FAILED(result)) {
        LogStep("ERROR");
        if (const char* text = ResetErrorText(result)) LogStep(text);
    }

    LogStep("on reset");
    BuiltInEffectsReset();
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    ApplyDeviceDefaults();
    LogStep("container restore");
    if (g_hardwareVertexProcessing) g_resourceRegistry.RestoreBuffers(device);
    LogStep("container on reset");
    g_resourceRegistry.EffectsReset(device);
    LogStep("secondary");
    if (renderTargetSupport) RemakeRenderTargets();
    // A reset drops device states, so the lights are issued again.
    ReissueLights();
}
