#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/mesh.h"
#include "render_shared/renderer.h"

// The same triangles as DrawColoredTriangle face by face, in one draw: a buffer locked and drawn per
// triangle costs a pipeline flush each time, which a ribbon of a hundred faces a frame cannot afford.
void DrawColoredTriangles(Renderer& r, MeshFace* faces, int count) {
    RenderDevice* device = r.device;
    if (!faces || count <= 0 || !device) return;
    struct ColouredVertex {
        float x, y, z;
        std::uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(ColouredVertex) == 24);
    auto channel = [](float value) {
        return static_cast<std::uint32_t>(static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f)) & 0xFF;
    };
    std::vector<ColouredVertex> vertices;
    vertices.reserve(3 * static_cast<size_t>(count));
    for (int f = 0; f < count; f++) {
        const MeshFace& face = faces[f];
        // A face not linked to its corners draws nothing, as with one triangle.
        if (!face.vertex[0] || !face.vertex[1] || !face.vertex[2]) continue;
        const std::uint32_t colour = channel(face.colour.w) << 24 | channel(face.colour.x) << 16 |
                                     channel(face.colour.y) << 8 | channel(face.colour.z);
        for (const MeshVertex* corner : face.vertex)
            vertices.push_back({corner->position.x, corner->position.y, corner->position.z, colour,
                                corner->uv.u, corner->uv.v});
    }
    if (vertices.empty()) return;
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                            sizeof(ColouredVertex));
}

void DrawColoredTriangle(Renderer& r, MeshFace* face) {
    RenderDevice* device = r.device;
    RenderVertexBuffer* triangleVertexBuffer = r.triangleVertexBuffer;
    if (!face || !device || !triangleVertexBuffer) return;
    // The corners are read through the face's vertex links; a face not linked draws nothing.
    if (!face->vertex[0] || !face->vertex[1] || !face->vertex[2]) return;
    auto channel = [](float value) {
        return static_cast<std::uint32_t>(static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f)) & 0xFF;
    };
    const std::uint32_t colour = channel(face->colour.w) << 24 | channel(face->colour.x) << 16 |
                                 channel(face->colour.y) << 8 | channel(face->colour.z);
    struct ColouredVertex {
        float x, y, z;
        std::uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(ColouredVertex) == 24);
    void* data = nullptr;
    if (FAILED(triangleVertexBuffer->Lock(0, 0, &data, 0)) || !data) return;
    auto* out = static_cast<ColouredVertex*>(data);
    for (int c = 0; c < 3; c++) {
        const MeshVertex& v = *face->vertex[c];
        out[c] = {v.position.x, v.position.y, v.position.z, colour, v.uv.u, v.uv.v};
    }
    triangleVertexBuffer->Unlock();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->SetStreamSource(0, triangleVertexBuffer, 0, sizeof(ColouredVertex));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
}
