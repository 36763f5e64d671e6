/*
 * Tears the renderer down to no device: effects, default-pool resources, lightmap page maps,
 * textures, saved surfaces and render targets go first, then the device and the Direct3D object,
 * and adapter -1 marks that none is chosen.
 */
#include "renderer_interface.h"

#include "render_common/release.h"
#include "render_shared/resource_registry.h"

void Renderer::Shutdown() {
    g_resourceRegistry.RemoveFirstForDevice(device);
    ReleaseBuiltInEffects();
    ReleaseDefaultResources();
    FreeLightmapPageMaps();
    DeleteTextureGroup();
    ReleaseAndClear(backBuffer);
    ReleaseAndClear(savedRenderTarget);
    ReleaseAndClear(savedDepthSurface);
    // Drawing returns to the back buffer because the targets this state could name are released
    // next.
    renderTargetState = kBackBufferState;
    if (renderTargetSupport) ReleaseRenderTargets();
    ReleaseTweening(*this);
    ReleaseAndClear(device);
    ReleaseAndClear(d3d);
    adapter = -1;
}

// The current bump effects point into the slots, so they go with them.
void Renderer::ReleaseBuiltInEffects() {
    for (ID3DXEffect*& effect : effects) {
        if (effect) effect->Release();
        effect = nullptr;
    }
    effectsCreated = 0;
    currentBumpEffect = nullptr;
    currentJoinedEffect = nullptr;
}
