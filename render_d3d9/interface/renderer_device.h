#pragma once
// The device types of this program's renderer under the names that the code written once for both
// renderers uses (render_shared/), and the few device calls whose form differs between the two
// device interfaces. Each renderer puts its own interface/ folder on the include path.

#include <bit>

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "render_common/render_state_names.h"
#include "render_shared/device_type_names.h"

RENDER_DEVICE_TYPE_NAMES(9);

// The reference device processes vertices in software, and buffers must follow it.
constexpr bool kReferenceDeviceBuffersInSoftware = true;

class ID3DXEffect;

// The flags under which the lightmapped builder writes a vertex colour: 0x20 brings the alpha along,
// 0x2 the colour alone.
constexpr std::uint32_t kBuilderRgbaColourFlag = 0x20;
constexpr std::uint32_t kBuilderRgbColourFlag = 0x2;

// The mesh colour under the no-coordinates flag is written without its alpha; the RGBA flag brings it.
constexpr bool kColourFlagCarriesAlpha = false;

// Fixed-function drawing of vertices in this layout.
inline void SetVertexFormat(RenderDevice* device, DWORD fvf) {
    device->SetFVF(fvf);
}

// This program keeps addressing and filtering in the sampler states.
inline void SetStageSampler(RenderDevice* device, DWORD stage, StageSampler what, DWORD value) {
    static constexpr D3DSAMPLERSTATETYPE kStates[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER,
                                                      D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};
    device->SetSamplerState(stage, kStates[static_cast<int>(what)], value);
}

// The formats and shaders in force, not a declaration left from an earlier draw.
inline void ClearVertexDeclaration(RenderDevice* device) {
    device->SetVertexDeclaration(nullptr);
}

inline void SetVertexStream(RenderDevice* device, UINT stream, RenderVertexBuffer* buffer, UINT stride) {
    device->SetStreamSource(stream, buffer, 0, stride);
}

// Indices counted from the start of the vertex stream.
inline void SetIndexBuffer(RenderDevice* device, RenderIndexBuffer* buffer) {
    device->SetIndices(buffer);
}

inline HRESULT GetBackBufferSurface(RenderDevice* device, RenderSurface** out) {
    return device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, out);
}

// The colour and depth surfaces drawn on; a null colour surface leaves the colour target as it is.
inline void GetDrawTargets(RenderDevice* device, RenderSurface** colour, RenderSurface** depth) {
    device->GetRenderTarget(0, colour);
    device->GetDepthStencilSurface(depth);
}

inline void SetDrawTargets(RenderDevice* device, RenderSurface* colour, RenderSurface* depth) {
    if (colour) device->SetRenderTarget(0, colour);
    device->SetDepthStencilSurface(depth);
}

// The depth-bias command's value as this program's bias states: a slope-scaled bias of half a unit a step.
inline void SetDepthBias(RenderDevice* device, int value) {
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    // Value 0 must give +0.0, not the -0.0 that the product would.
    device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS,
                           std::bit_cast<DWORD>(value == 0 ? 0.0f : static_cast<float>(value) * -0.5f));
}

// Indexed triangles from the bound streams and indices, the indices counted from the stream's start.
inline void DrawIndexedTriangles(RenderDevice* device, UINT minIndex, UINT vertices, UINT startIndex,
                                 UINT triangles) {
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, minIndex, vertices, startIndex, triangles);
}
