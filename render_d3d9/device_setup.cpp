/*
 * Wraps the Direct3D 9 calls that the shared device setup needs: creating the Direct3D object,
 * listing the default adapter's 32-bit display modes, reading hardware caps, making square depth
 * surfaces and applying the reset defaults.
 */
#include <vector>

#include "render_shared/renderer.h"
#include "render_shared/device_setup.h"

RenderDirect3D* CreateDirect3D() {
    return Direct3DCreate9(D3D_SDK_VERSION);
}

// This interface lists the modes of one format: the 32-bit one.
std::vector<D3DDISPLAYMODE> AdapterModes(RenderDirect3D* d3d) {
    std::vector<D3DDISPLAYMODE> modes;
    const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; i++) {
        D3DDISPLAYMODE mode{};
        // Modes that fail to enumerate are skipped, so the list can be shorter than the count.
        if (SUCCEEDED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode)))
            modes.push_back(mode);
    }
    return modes;
}

DeviceCaps ReadDeviceCaps(RenderDirect3D* d3d, UINT adapter) {
    D3DCAPS9 caps{};
    d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
    DeviceCaps kept = KeptCaps(caps);
    // Pixel shader 1.4 support is added here to the caps KeptCaps keeps.
    kept.pixelShader14 = caps.PixelShaderVersion >= D3DPS_VERSION(1, 4);
    return kept;
}

HRESULT CreateDepthSurface(RenderDevice* device, UINT size, D3DFORMAT format, RenderSurface** out) {
    // size is both width and height, so the surface is square.
    return device->CreateDepthStencilSurface(size, size, format, D3DMULTISAMPLE_NONE, 0, TRUE, out);
}

void ApplyResetDefaults(Renderer& r) {
    r.ApplyDeviceDefaults();
}
