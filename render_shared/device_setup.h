#pragma once
// What device set-up (render_shared/device_setup.cpp, written once) asks of each program's own
// Direct3D and device interfaces, where their calls differ in form; each renderer defines these.

#include <vector>

#include "renderer_device.h"

class Renderer;

RenderDirect3D* CreateDirect3D();
// Every display mode of the default adapter that the program's interface lists.
std::vector<D3DDISPLAYMODE> AdapterModes(RenderDirect3D* d3d);
// What the renderer keeps of the HAL device's caps, read through the program's caps structure.
struct DeviceCaps {
    int maxTextureWidth = 0;
    bool multitexture = false;
    bool dot3 = false;
    bool pixelShader14 = false;
    int vertexShaderMajor = 0;
};
// The caps both interfaces give alike; the pixel shader test is each program's own.
template <class Caps>
DeviceCaps KeptCaps(const Caps& caps) {
    DeviceCaps kept;
    kept.maxTextureWidth = static_cast<int>(caps.MaxTextureWidth);
    kept.multitexture = caps.MaxSimultaneousTextures > 1;
    kept.dot3 = (caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0;
    kept.vertexShaderMajor = static_cast<int>(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion));
    return kept;
}
DeviceCaps ReadDeviceCaps(RenderDirect3D* d3d, UINT adapter);
HRESULT CreateDepthSurface(RenderDevice* device, UINT size, D3DFORMAT format, RenderSurface** out);
