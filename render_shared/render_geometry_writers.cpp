// The render geometry's format choice, locks and vertex and index writers: the same in both renderers.

#include <cstring>

#include "engine/mesh.h"
#include "render_common/vertex_formats.h"
#include "renderer_interface.h"

namespace {

// Turns a 0..1 value into one byte by scaling by 255 and truncating: 1.0 gives 255, 0.5 gives 127.
// Values outside the range wrap through the mask rather than clamp, so 1.2 gives 306 & 0xFF = 50.
std::uint32_t Channel(float value) {
    return static_cast<std::uint32_t>(static_cast<int>(value * 255.0f)) & 0xFF;
}

}  // namespace

// Later flags override earlier ones: kGeometryNoUv gives 2, kGeometryFaceUv adds 1 (3 with both),
// then kGeometrySecondUv gives 4, kGeometryNormals 5, kGeometryLightmap 6, and kGeometryLightmap2
// 7, or 9 when kGeometryNormals and kGeometryWinding are set too. kGeometryBlended then adds
// kBlendedFormat to whichever id won.
int GeometryFormatForFlags(std::uint32_t flags) {
    int id = 0;
    if (flags & kGeometryNoUv) id = 2;
    if (flags & kGeometryFaceUv) id += 1;
    if (flags & kGeometrySecondUv) id = 4;
    if (flags & kGeometryNormals) id = 5;
    if (flags & kGeometryLightmap) id = 6;
    if (flags & kGeometryLightmap2) id = (flags & kGeometryNormals) && (flags & kGeometryWinding) ? 9 : 7;
    if (flags & kGeometryBlended) id += kBlendedFormat;
    return id;
}

// The edge must run from a to b in the face's corner order, so the face on the other side is found
// by swapping the arguments; each call scans the faces from the first.
int FindFaceWithEdge(const MeshObject* mesh, int a, int b) {
    for (int f = 0; f < mesh->faceCount; f++) {
        const std::int32_t* c = mesh->faces[f].vertexIndex;
        if ((c[0] == a && c[1] == b) || (c[1] == a && c[2] == b) || (c[2] == a && c[0] == b)) return f;
    }
    return -1;
}

// Zeroes all six extra words; the result is always 0.
int RenderGeometry::ClearExtra() {
    for (std::uintptr_t& word : extra) word = 0;
    return 0;
}

// A null owner keeps the previous device. Create fills renderer and device only while they are
// null, so an owner attached before Create decides which device it uses.
void RenderGeometry::AttachRenderer(Renderer* owner) {
    renderer = owner;
    if (owner) device = owner->device;
}

// With hardware vertex processing and dynamic geometry the lock discards, then refills the whole
// buffer from the copy so a writer can change one vertex without losing the rest; other cases lock
// plainly and keep the contents. On any failure lockedVertices stays null and the writers do
// nothing.
void RenderGeometry::LockVertices() {
    lastVertex = -1;
    lockedVertices = nullptr;
    if (!vertexBuffer) return;
    void* data = nullptr;
    if (g_hardwareVertexProcessing && dynamic) {
        if (FAILED(vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD | D3DLOCK_NO_DIRTY_UPDATE))) return;
        // The discard drops the old contents; the copy brings them back.
        if (vertexCopy)
            std::memcpy(data, vertexCopy, static_cast<size_t>(VertexStride(formatId)) * vertexCapacity);
    } else if (FAILED(vertexBuffer->Lock(0, 0, &data, 0))) {
        return;
    }
    lockedVertices = static_cast<std::uint8_t*>(data);
}

void RenderGeometry::UnlockVertices() {
    if (vertexBuffer && lockedVertices) vertexBuffer->Unlock();
    lockedVertices = nullptr;
    lastVertex = -1;
}

void RenderGeometry::LockIndices() {
    lockedIndices = nullptr;
    if (!indexBuffer) return;
    void* data = nullptr;
    if (SUCCEEDED(indexBuffer->Lock(0, 0, &data, 0))) lockedIndices = static_cast<std::uint16_t*>(data);
}

// Without a buffer or an open lock it clears the pointer and returns D3DERR_INVALIDCALL instead of
// calling Unlock.
HRESULT RenderGeometry::UnlockIndices() {
    if (!indexBuffer || !lockedIndices) {
        lockedIndices = nullptr;
        return D3DERR_INVALIDCALL;
    }
    lockedIndices = nullptr;
    return indexBuffer->Unlock();
}

// Out-of-range vertices are dropped rather than written past the buffer and its copy.
void RenderGeometry::WriteVertexBytes(int vertex, int offset, const void* bytes, int size) {
    if (!lockedVertices || offset < 0 || vertex < 0 || vertex >= vertexCapacity) return;
    // The byte place is vertex * stride + offset: with a stride of 32, vertex 3 at offset 12 is
    // byte 108. The same bytes go to the copy so it stays equal to the buffer for discard locks
    // and restores.
    const size_t at = static_cast<size_t>(vertex) * VertexStride(formatId) + offset;
    std::memcpy(lockedVertices + at, bytes, size);
    if (vertexCopy) std::memcpy(vertexCopy + at, bytes, size);
}

void RenderGeometry::SetVertexPosition(int vertex, float x, float y, float z) {
    const float p[3] = {x, y, z};
    WriteVertexBytes(vertex, 0, p, sizeof(p));
}

void RenderGeometry::SetVertexNormal(int vertex, float x, float y, float z) {
    const float n[3] = {x, y, z};
    WriteVertexBytes(vertex, NormalOffset(formatId), n, sizeof(n));
}

void RenderGeometry::SetVertexColor(int vertex, float r, float g, float b) {
    const std::uint32_t colour = 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
    WriteVertexBytes(vertex, ColourOffset(formatId), &colour, sizeof(colour));
}

void RenderGeometry::SetVertexColorRgba(int vertex, float r, float g, float b, float a) {
    const std::uint32_t alpha = static_cast<std::uint32_t>(static_cast<int>(a * 255.0f)) << 24;
    const std::uint32_t colour = alpha | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
    WriteVertexBytes(vertex, ColourOffset(formatId), &colour, sizeof(colour));
}

// A format without the set gets nothing, so no writer lands on another part or past the vertex.
void RenderGeometry::WriteUv(int vertex, int set, float u, float v) {
    const float uv[2] = {u, v};
    WriteVertexBytes(vertex, UvOffset(formatId, set), uv, sizeof(uv));
}

void RenderGeometry::SetVertexUv(int vertex, float u, float v) {
    WriteUv(vertex, 0, u, v);
}
void RenderGeometry::SetVertexUv1(int vertex, float u, float v) {
    WriteUv(vertex, 1, u, v);
}
void RenderGeometry::SetVertexUv2(int vertex, float u, float v) {
    WriteUv(vertex, 2, u, v);
}
void RenderGeometry::SetVertexUv3(int vertex, float u, float v) {
    WriteUv(vertex, 3, u, v);
}

// Weight k is the k-th float after kBlendWeightOffset; only k from 0 to 3 in blended formats is
// written.
void RenderGeometry::SetBlendWeight(int vertex, int k, float weight) {
    if (!IsBlendedFormat(formatId) || k < 0 || k > 3) return;
    WriteVertexBytes(vertex, kBlendWeightOffset + 4 * k, &weight, sizeof(weight));
}

// Index k is the single byte at kBlendIndexOffset + k.
void RenderGeometry::SetBlendIndex(int vertex, int k, std::uint8_t index) {
    if (!IsBlendedFormat(formatId) || k < 0 || k > 3) return;
    WriteVertexBytes(vertex, kBlendIndexOffset + k, &index, 1);
}

void RenderGeometry::SetTriangle(int triangle, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    // Triangle t fills indices 3t to 3t + 2, so 3t + 3 must stay within indexCapacity: with 6
    // indices only triangles 0 and 1 are written. The product is taken in long long so a huge t
    // cannot wrap the check.
    if (!lockedIndices || triangle < 0 || 3 * static_cast<long long>(triangle) + 3 > indexCapacity) return;
    const std::uint16_t corners[3] = {a, b, c};
    std::memcpy(lockedIndices + 3 * triangle, corners, sizeof(corners));
    if (indexCopy) std::memcpy(indexCopy + 3 * triangle, corners, sizeof(corners));
}
