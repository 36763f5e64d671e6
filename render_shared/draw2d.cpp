/*
 * Draws screen-space quads and lines from pretransformed vertices. A quad is queued in the 2D
 * batch as two triangles when the batch has a buffer. Otherwise the quad is drawn at once, and a
 * line is always drawn at once, from a stack array.
 */
#include <cstdint>

#include "renderer_interface.h"

namespace {

struct LineVertex {
    float x, y, z, rhw;
    std::uint32_t color;
};
// Four floats and one packed color give the 20-byte stride passed with kFvfLine.
static_assert(sizeof(LineVertex) == 20);

constexpr DWORD kFvfLine = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

}  // namespace

void Renderer::DrawQuad2D(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1,
                          float r, float g, float b) {
    DrawQuad2DAlpha(x, y, w, h, tu0, tv0, tu1, tv1, r, g, b, 1.0f);
}

void Renderer::DrawQuad2DAlpha(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1,
                               float r, float g, float b, float a) {
    if (!device) return;
    const std::uint32_t color = PackArgb(r, g, b, a);
    if (batch2D.vertices) {
        // A batch holding kMaxTriangles or more triangles is drawn and emptied before this quad's
        // two triangles go in.
        if (batch2D.triangleCount > Batch2D::kMaxTriangles - 1) Flush2D();
        const float rhw = nearClip + 0.1f;
        // Three vertices per triangle put the new ones at triangleCount*3; both triangles share
        // the top-left to bottom-right diagonal.
        Vertex2D* v = batch2D.vertices.get() + batch2D.triangleCount * 3;
        v[0] = {x, y, 0.01f, rhw, color, tu0, tv0};
        v[1] = {x + w, y, 0.01f, rhw, color, tu1, tv0};
        v[2] = {x + w, y + h, 0.01f, rhw, color, tu1, tv1};
        v[3] = {x, y, 0.01f, rhw, color, tu0, tv0};
        v[4] = {x + w, y + h, 0.01f, rhw, color, tu1, tv1};
        v[5] = {x, y + h, 0.01f, rhw, color, tu0, tv1};
        batch2D.triangleCount += 2;
        return;
    }
    // The unbatched quad takes its reciprocal w from both clip planes and is drawn as a
    // four-vertex fan of two triangles.
    const float rhw = 2.0f / (nearClip + farClip);
    const Vertex2D v[4] = {
        {x, y, 0.01f, rhw, color, tu0, tv0},
        {x + w, y, 0.01f, rhw, color, tu1, tv0},
        {x + w, y + h, 0.01f, rhw, color, tu1, tv1},
        {x, y + h, 0.01f, rhw, color, tu0, tv1},
    };
    SetVertexFormat(device, kFvf2D);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Vertex2D));
}

void Renderer::DrawLine2D(float x1, float y1, float x2, float y2, float r, float g, float b) {
    if (!device) return;
    const float rhw = 2.0f / (nearClip + farClip);
    const std::uint32_t color = PackArgb(r, g, b, 1.0f);
    // Lines sit at depth 0.5, while quads sit at 0.01.
    const LineVertex v[2] = {{x1, y1, 0.5f, rhw, color}, {x2, y2, 0.5f, rhw, color}};
    SetVertexFormat(device, kFvfLine);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, v, sizeof(LineVertex));
}
