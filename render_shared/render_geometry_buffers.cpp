// The render geometry's device buffers: creation, the edge quads, and their release and restore around a
// reset. Each program keeps its own frame-buffer handling (DropFrameBuffers, RestoreFrameBuffer).

#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/mesh.h"
#include "engine/services.h"
#include "render_common/release.h"
#include "render_common/vertex_formats.h"
#include "renderer_interface.h"

// Makes one vertex buffer of count vertices, sized by its format's stride and declared with that
// format's FVF; a blended request uses baseId + kBlendedFormat. It clears *out first and returns
// false, with *out null, when there is no device, the count is zero or less, or the device call
// fails. Dynamic usage is asked for only in the default pool.
bool CreateVertexBufferForFormat(int count, RenderDevice* device, RenderVertexBuffer** out, bool blended,
                                 int baseId, bool defaultPool, bool dynamic) {
    *out = nullptr;
    if (!device || count <= 0) return false;
    const int format = blended ? baseId + kBlendedFormat : baseId;
    const DWORD usage = D3DUSAGE_WRITEONLY | (defaultPool && dynamic ? D3DUSAGE_DYNAMIC : 0);
    const HRESULT hr =
        device->CreateVertexBuffer(static_cast<UINT>(count * VertexStride(format)), usage, VertexFvf(format),
                                   defaultPool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, out);
    if (FAILED(hr)) *out = nullptr;
    return SUCCEEDED(hr);
}

// Callers set flags first, since the format, the dynamic choice and the frame count all come from
// them. With hardware vertex processing the buffers go in the default pool and every write is
// mirrored into zero-filled system-memory copies, so discard locks and restores after a reset can
// refill them; otherwise managed-pool buffers get no copies.
void RenderGeometry::Create(int vertices, int indices, int frames) {
    if (!renderer) renderer = g_activeRenderer;
    if (!device) device = static_cast<RenderDevice*>(g_device);
    // A second creation without a release would otherwise strand the first buffers, and buffers of the
    // default pool left alive block every reset.
    ReleaseDeviceBuffers();
    DropFrameBuffers();
    std::free(vertexCopy);
    std::free(indexCopy);
    vertexCopy = nullptr;
    indexCopy = nullptr;

    // kGeometryStatic makes dynamic 0, which keeps LockVertices to plain locks and leaves out the
    // dynamic usage.
    dynamic = (flags & kGeometryStatic) ? 0 : 1;
    // Negative sizes become zero, giving empty geometry rather than a failure; frame buffers exist
    // only with kGeometryFrames and a positive count.
    vertices = vertices > 0 ? vertices : 0;
    indices = indices > 0 ? indices : 0;
    frameCount = (flags & kGeometryFrames) && frames > 0 ? frames : 0;
    vertexCapacity = vertexCount = vertices;
    indexCapacity = indexCount = indices;
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    batched = 0;
    formatId = GeometryFormatForFlags(flags);
    g_resourceRegistry.Add(this);

    const bool blended = IsBlendedFormat(formatId);
    const int baseId = formatId & 15;
    const bool hardware = g_hardwareVertexProcessing != 0;
    if (hardware) {
        // The extra element keeps each allocation non-empty: 0 vertices still gets one stride of
        // memory.
        vertexCopy = static_cast<std::uint8_t*>(
            std::calloc(static_cast<size_t>(vertices) + 1, VertexStride(formatId)));
        indexCopy = static_cast<std::uint16_t*>(std::calloc(static_cast<size_t>(indices) + 1, 2));
    }
    CreateVertexBufferForFormat(vertices, device, &vertexBuffer, blended, baseId, hardware, dynamic);
    if (frameCount > 0) {
        frameBuffers =
            static_cast<RenderVertexBuffer**>(std::calloc(frameCount, sizeof(RenderVertexBuffer*)));
        for (int i = 0; i < frameCount; i++) {
            CreateVertexBufferForFormat(vertices, device, &frameBuffers[i], blended, baseId, hardware,
                                        dynamic);
        }
    }
    if (device && indices > 0) {
        if (FAILED(device->CreateIndexBuffer(static_cast<UINT>(2 * indices), 0, D3DFMT_INDEX16,
                                             hardware ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &indexBuffer))) {
            indexBuffer = nullptr;
        }
    }

    // Fresh vertices get zero blend indices and weights in blended formats and opaque white
    // colour; format 5, the id kGeometryNormals gives when no lightmap or blend flag follows, gets
    // no colour write.
    LockVertices();
    for (int v = 0; v < vertices; v++) {
        if (blended) {
            for (int k = 0; k < 4; k++) {
                SetBlendIndex(v, k, 0);
                SetBlendWeight(v, k, 0.0f);
            }
        }
        if (formatId != 5) SetVertexColor(v, 1.0f, 1.0f, 1.0f);
    }
    UnlockVertices();
}

// Builds one quad per distinct mesh edge, four vertices and two triangles each. Edges are told
// apart by their unordered end pair, packed as lo << 32 | hi, and the first direction met is kept:
// faces (0,1,2) and (2,1,3) give edge 1->2 once, with fa as face 0 and fb as face 1.
void RenderGeometry::FromMeshEdges(MeshObject* mesh, std::uint32_t withFlags) {
    std::vector<std::pair<int, int>> edges;
    std::unordered_set<std::uint64_t> seen;
    for (int f = 0; f < mesh->faceCount; f++) {
        const std::int32_t* c = mesh->faces[f].vertexIndex;
        for (int k = 0; k < 3; k++) {
            const int a = c[k];
            const int b = c[(k + 1) % 3];
            const std::uint32_t lo = static_cast<std::uint32_t>(a < b ? a : b);
            const std::uint32_t hi = static_cast<std::uint32_t>(a < b ? b : a);
            if (seen.insert(static_cast<std::uint64_t>(lo) << 32 | hi).second) edges.emplace_back(a, b);
        }
    }
    // withFlags must be in place before CreateSingle, which picks the format from it and makes no
    // frame buffers.
    flags = withFlags;
    const int count = static_cast<int>(edges.size());
    CreateSingle(4 * count, 6 * count);
    batched = 0;
    LockVertices();
    static constexpr float kCornerUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int e = 0; e < count; e++) {
        const auto [a, b] = edges[e];
        int fa = FindFaceWithEdge(mesh, a, b);
        int fb = FindFaceWithEdge(mesh, b, a);
        // An open edge has a face on one side only: both halves of its quad take that face's normal.
        if (fa < 0) fa = fb;
        if (fb < 0) fb = fa;
        // The corners sit at only the two end positions; the first two take side fa's normal and
        // the last two side fb's, with UVs running round the unit square.
        const int ends[4] = {a, b, b, a};
        const int sides[4] = {fa, fa, fb, fb};
        for (int k = 0; k < 4; k++) {
            const Vector3& p = mesh->vertices[ends[k]].position;
            const Vector3& n = mesh->faces[sides[k]].normal;
            SetVertexPosition(4 * e + k, p.x, p.y, p.z);
            SetVertexNormal(4 * e + k, n.x, n.y, n.z);
            SetVertexUv(4 * e + k, kCornerUv[k][0], kCornerUv[k][1]);
        }
    }
    UnlockVertices();
    LockIndices();
    // Quad e uses vertices 4e to 4e + 3 and triangles 2e and 2e + 1, fanned from its first vertex:
    // for e = 2 they are (8,9,10) and (8,10,11).
    for (int e = 0; e < count; e++) {
        const auto base = static_cast<std::uint16_t>(4 * e);
        SetTriangle(2 * e, base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2));
        SetTriangle(2 * e + 1, base, static_cast<std::uint16_t>(base + 2),
                    static_cast<std::uint16_t>(base + 3));
    }
    UnlockIndices();
}

// Open locks are closed before their buffers go, so no writer keeps a pointer into a released
// buffer. The system-memory copies stay for RestoreDeviceBuffers.
void RenderGeometry::ReleaseDeviceBuffers() {
    if (lockedVertices) UnlockVertices();
    if (lockedIndices) UnlockIndices();
    ReleaseAndClear(indexBuffer);
    ReleaseAndClear(vertexBuffer);
    for (int i = 0; i < frameCount && frameBuffers; i++) ReleaseAndClear(frameBuffers[i]);
}

// Remakes the buffers at their capacities, always in the default pool, and refills them from the
// copies; geometry made without hardware vertex processing has no copies and gets no refill. Frame
// buffers are restored last, one call per frame.
void RenderGeometry::RestoreDeviceBuffers() {
    CreateVertexBufferForFormat(vertexCapacity, device, &vertexBuffer, IsBlendedFormat(formatId),
                                formatId & 15, true, dynamic);
    if (device && indexCapacity > 0 &&
        FAILED(device->CreateIndexBuffer(static_cast<UINT>(2 * indexCapacity), 0, D3DFMT_INDEX16,
                                         D3DPOOL_DEFAULT, &indexBuffer))) {
        indexBuffer = nullptr;
    }
    // A buffer the device could not make again is left null and never locked.
    LockVertices();
    if (lockedVertices && vertexCopy) {
        std::memcpy(lockedVertices, vertexCopy, static_cast<size_t>(VertexStride(formatId)) * vertexCapacity);
    }
    UnlockVertices();
    LockIndices();
    if (lockedIndices && indexCopy)
        std::memcpy(lockedIndices, indexCopy, 2 * static_cast<size_t>(indexCapacity));
    if (lockedIndices) UnlockIndices();
    for (int i = 0; i < frameCount && frameBuffers; i++) RestoreFrameBuffer(i);
}
