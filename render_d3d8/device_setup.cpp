/*
 * Wraps the Direct3D 8 calls of device setup: it creates the interface, lists the default
 * adapter's display modes, reads the hardware device caps, makes a square depth surface and sets
 * the states applied after a reset.
 */
#include <vector>

#include "render_shared/renderer.h"
#include "render_shared/device_setup.h"

RenderDirect3D* CreateDirect3D() {
    return Direct3DCreate8(D3D_SDK_VERSION);
}

// This interface lists the modes of every format.
std::vector<D3DDISPLAYMODE> AdapterModes(RenderDirect3D* d3d) {
    std::vector<D3DDISPLAYMODE> modes;
    const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT);
    for (UINT i = 0; i < count; i++) {
        D3DDISPLAYMODE mode{};
        // A mode that fails to enumerate is skipped, so the list can hold fewer than count modes.
        if (SUCCEEDED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &mode))) modes.push_back(mode);
    }
    return modes;
}

DeviceCaps ReadDeviceCaps(RenderDirect3D* d3d, UINT adapter) {
    D3DCAPS8 caps{};
    d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
    DeviceCaps kept = KeptCaps(caps);
    // Only a version of exactly 1.4 sets this; any other version, higher or lower, leaves it
    // false.
    kept.pixelShader14 = caps.PixelShaderVersion == D3DPS_VERSION(1, 4);
    return kept;
}

HRESULT CreateDepthSurface(RenderDevice* device, UINT size, D3DFORMAT format, RenderSurface** out) {
    // The surface is size by size, without multisampling.
    return device->CreateDepthStencilSurface(size, size, format, D3DMULTISAMPLE_NONE, out);
}

// Lighting off and linear filtering on stage 0.
void ApplyResetDefaults(Renderer& r) {
    r.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    r.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    r.device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
}
