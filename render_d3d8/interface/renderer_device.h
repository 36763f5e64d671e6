#pragma once
// The device types of this program's renderer under the names that the code written once for both
// renderers uses (render_shared/), and the few device calls whose form differs between the two
// device interfaces. Each renderer puts its own interface/ folder on the include path.

#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "render_common/render_state_names.h"
#include "render_shared/device_type_names.h"

RENDER_DEVICE_TYPE_NAMES(8);

// The reference device keeps the vertex processing wish taken from the caps: buffers follow it.
constexpr bool kReferenceDeviceBuffersInSoftware = false;

namespace d3dx8 {
class ID3DXEffect;
}
using d3dx8::ID3DXEffect;

// The flags under which the lightmapped builder writes a vertex colour: 0x2 brings the alpha along;
// there is no colour without it.
constexpr std::uint32_t kBuilderRgbaColourFlag = 0x2;
constexpr std::uint32_t kBuilderRgbColourFlag = 0;

// The mesh colour under the no-coordinates flag carries its alpha too.
constexpr bool kColourFlagCarriesAlpha = true;

// Fixed-function drawing of vertices in this layout: a vertex shader handle that is a format code.
inline void SetVertexFormat(RenderDevice* device, DWORD fvf) {
    device->SetVertexShader(fvf);
}

// This program keeps addressing and filtering in the texture stage states.
inline void SetStageSampler(RenderDevice* device, DWORD stage, StageSampler what, DWORD value) {
    static constexpr D3DTEXTURESTAGESTATETYPE kStates[] = {D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_MAGFILTER,
                                                           D3DTSS_MINFILTER, D3DTSS_MIPFILTER};
    device->SetTextureStageState(stage, kStates[static_cast<int>(what)], value);
}

// This program has no vertex declarations: the shader handle set with the format is all there is.
inline void ClearVertexDeclaration(RenderDevice*) {}

inline void SetVertexStream(RenderDevice* device, UINT stream, RenderVertexBuffer* buffer, UINT stride) {
    device->SetStreamSource(stream, buffer, stride);
}

// Indices counted from the start of the vertex stream.
inline void SetIndexBuffer(RenderDevice* device, RenderIndexBuffer* buffer) {
    device->SetIndices(buffer, 0);
}

inline HRESULT GetBackBufferSurface(RenderDevice* device, RenderSurface** out) {
    return device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, out);
}

// The colour and depth surfaces drawn on; a null colour surface leaves both targets as they are.
inline void GetDrawTargets(RenderDevice* device, RenderSurface** colour, RenderSurface** depth) {
    device->GetRenderTarget(colour);
    device->GetDepthStencilSurface(depth);
}

inline void SetDrawTargets(RenderDevice* device, RenderSurface* colour, RenderSurface* depth) {
    if (colour) device->SetRenderTarget(colour, depth);
}

// The depth-bias command's value as this program's z-bias state.
inline void SetDepthBias(RenderDevice* device, int value) {
    device->SetRenderState(D3DRS_ZBIAS, static_cast<DWORD>(value));
}

// Indexed triangles from the bound streams and indices, the indices counted from the stream's start.
inline void DrawIndexedTriangles(RenderDevice* device, UINT minIndex, UINT vertices, UINT startIndex,
                                 UINT triangles) {
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, minIndex, vertices, startIndex, triangles);
}
