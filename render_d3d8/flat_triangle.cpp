#include <cstring>

#include "engine/mesh.h"
#include "render_shared/renderer.h"

namespace {

// Position, colour and one coordinate set: the small buffer's layout.
struct FlatVertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};
static_assert(sizeof(FlatVertex) == 24);

constexpr DWORD kFvfFlat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x142

}  // namespace

void DrawColoredTriangle(Renderer& r, const MeshFace& face) {
    // The small buffer may be missing when the device refused it; a face without its corners draws nothing.
    RenderDevice* device = r.device;
    RenderVertexBuffer* triangleVertexBuffer = r.triangleVertexBuffer;
    if (!device || !triangleVertexBuffer) return;
    for (const MeshVertex* corner : face.vertex) {
        if (!corner) return;
    }
    const std::uint32_t color = PackArgb(face.colour.x, face.colour.y, face.colour.z, face.colour.w);
    FlatVertex vertices[3];
    for (int i = 0; i < 3; i++) {
        const MeshVertex& corner = *face.vertex[i];
        vertices[i] = {corner.position.x, corner.position.y, corner.position.z, color,
                       corner.uv.u,       corner.uv.v};
    }
    BYTE* locked = nullptr;
    if (FAILED(triangleVertexBuffer->Lock(0, sizeof(vertices), reinterpret_cast<void**>(&locked), 0)) ||
        !locked) {
        return;
    }
    std::memcpy(locked, vertices, sizeof(vertices));
    triangleVertexBuffer->Unlock();
    device->SetVertexShader(kFvfFlat);
    device->SetStreamSource(0, triangleVertexBuffer, sizeof(FlatVertex));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
}
