#include "render_shared/renderer.h"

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
    renderTargetState = kBackBufferState;
    if (renderTargetSupport) ReleaseRenderTargets();
    ReleaseTweening(*this);
    ReleaseAndClear(device);
    ReleaseAndClear(d3d);
    adapter = -1;
}
