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
DeviceCaps ReadDeviceCaps(RenderDirect3D* d3d, UINT adapter);
HRESULT CreateDepthSurface(RenderDevice* device, UINT size, D3DFORMAT format, RenderSurface** out);
