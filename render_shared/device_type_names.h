#pragma once
// The names under which the code written once for both renderers reaches the device types: each
// program's interface/renderer_device.h states them for the version N of its device interface, so a
// type that code needs is named here once for both.

#define RENDER_DEVICE_TYPE_NAMES(N)                      \
    using RenderDirect3D = IDirect3D##N;                 \
    using RenderDevice = IDirect3DDevice##N;             \
    using RenderBaseTexture = IDirect3DBaseTexture##N;   \
    using RenderTexture = IDirect3DTexture##N;           \
    using RenderSurface = IDirect3DSurface##N;           \
    using RenderVertexBuffer = IDirect3DVertexBuffer##N; \
    using RenderIndexBuffer = IDirect3DIndexBuffer##N;   \
    using RenderLight = D3DLIGHT##N;                     \
    using RenderViewport = D3DVIEWPORT##N;               \
    using RenderMaterial = D3DMATERIAL##N
