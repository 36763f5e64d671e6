#include "render_d3d8/render_geometry.h"
#include "render_d3d9/shader_param_record.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/mesh.h"
#include "engine/services.h"
#include "engine/trace.h"
#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/renderer.h"
#include "render_d3d9/common/release.h"
#include "render_d3d9/common/vertex_formats.h"
#include "render_d3d9/shared/resource_registry.h"
#include "shaderscript/compiler.h"

namespace {

void ReleaseOwnedEffect(RenderGeometry& geometry) {
    ReleaseAndClear(geometry.effect);
    if (geometry.compilerState) {
        geometry.compilerState->Release();
        delete geometry.compilerState->paramRecord;
        delete geometry.compilerState;
        geometry.compilerState = nullptr;
    }
}

}  // namespace

bool CreateVertexBufferForFormat(int count, IDirect3DDevice8* device, IDirect3DVertexBuffer8** out,
                                 bool blended, int baseId, bool defaultPool, bool dynamic) {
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

void RenderGeometry::Create(int vertices, int indices, int frames) {
    if (!renderer) renderer = g_activeRenderer;
    if (!device) device = static_cast<IDirect3DDevice8*>(g_device);
    // A second creation without a release would otherwise strand the first buffers, and buffers of the
    // default pool left alive block every reset.
    ReleaseDeviceBuffers();
    std::free(frameBuffers);
    frameBuffers = nullptr;
    frameCopies.clear();
    std::free(vertexCopy);
    std::free(indexCopy);
    vertexCopy = nullptr;
    indexCopy = nullptr;

    dynamic = (flags & kGeometryStatic) ? 0 : 1;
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
        vertexCopy = static_cast<std::uint8_t*>(
            std::calloc(static_cast<size_t>(vertices) + 1, VertexStride(formatId)));
        indexCopy = static_cast<std::uint16_t*>(std::calloc(static_cast<size_t>(indices) + 1, 2));
    }
    CreateVertexBufferForFormat(vertices, device, &vertexBuffer, blended, baseId, hardware, dynamic);
    if (frameCount > 0) {
        frameBuffers =
            static_cast<IDirect3DVertexBuffer8**>(std::calloc(frameCount, sizeof(IDirect3DVertexBuffer8*)));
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

// Nothing else ever fills the one frame buffer of a tweened mesh: it starts as the base vertices, with
// the positions of the mesh's first morph frame when it has one.
static void FillFirstFrame(RenderGeometry& g, const MeshObject& mesh) {
    if (g.frameCount < 1 || !g.lockedVertices) return;
    const size_t stride = static_cast<size_t>(VertexStride(g.formatId));
    std::vector<std::uint8_t> bytes(g.lockedVertices, g.lockedVertices + stride * g.vertexCapacity);
    if (mesh.morphFrameCount > 0 && mesh.morphFrames[0]) {
        for (int i = 0; i < g.vertexCapacity; i++) {
            std::memcpy(bytes.data() + stride * i, &mesh.morphFrames[0][i].position, sizeof(Vector3));
        }
    }
    g.WriteFrame(0, bytes.data());
}

HRESULT RenderGeometry::FromMesh(MeshObject* mesh, std::uint32_t withFlags) {
    // 16-bit indices reach 65,536 vertices; a face naming a vertex the mesh lacks would read past it.
    constexpr int kMaxIndexedVertices = 65536;
    bool usable =
        mesh && mesh->vertexCount >= 0 && mesh->vertexCount <= kMaxIndexedVertices && mesh->faceCount >= 0;
    for (int t = 0; usable && t < mesh->faceCount; t++) {
        for (int c = 0; c < 3; c++) {
            const int index = mesh->faces[t].vertexIndex[c];
            if (index < 0 || index >= mesh->vertexCount) usable = false;
        }
    }
    if (!usable) {
        Trace("RenderGeometry::FromMesh: too many vertices for 16-bit indices, or a face outside the mesh");
        return D3DERR_INVALIDCALL;
    }
    flags = withFlags;
    batched = 0;
    if ((flags & kGeometryFrames) && (flags & kGeometryNormals)) {
        Create(mesh->vertexCount, 3 * mesh->faceCount, 1);
    } else {
        CreateSingle(mesh->vertexCount, 3 * mesh->faceCount);
    }
    LockVertices();
    LockIndices();
    for (int i = 0; i < mesh->vertexCount; i++) {
        const MeshVertex& v = mesh->vertices[i];
        const Vector3& p = (flags & kGeometryWorld) ? v.worldPosition : v.position;
        SetVertexPosition(i, p.x, p.y, p.z);
        if (flags & kGeometryVertexUv) {
            SetVertexUv(i, v.uv.u, v.uv.v);
            if (flags & kGeometrySecondUv) SetVertexUv1(i, v.uv2.u, v.uv2.v);
        }
        if (flags & kGeometryNormals) {
            const Vector3& n = (flags & kGeometryWorld) ? v.worldNormal : v.normal;
            SetVertexNormal(i, n.x, n.y, n.z);
        }
        // The colour flag carries the alpha too in this program.
        if (flags & kGeometryNoUv) SetVertexColorRgba(i, v.colour.x, v.colour.y, v.colour.z, v.colour.w);
        if (flags & kGeometryBlended) {
            for (int k = 0; k < 4; k++) {
                SetBlendWeight(i, k, v.blendWeight[k]);
                SetBlendIndex(i, k, v.blendIndex[k]);
            }
        }
    }
    for (int t = 0; t < mesh->faceCount; t++) {
        const MeshFace& face = mesh->faces[t];
        SetTriangle(t, static_cast<std::uint16_t>(face.vertexIndex[0]),
                    static_cast<std::uint16_t>(face.vertexIndex[1]),
                    static_cast<std::uint16_t>(face.vertexIndex[2]));
        if (!(flags & kGeometryVertexUv) && (flags & kGeometryFaceUv)) {
            for (int c = 0; c < 3; c++)
                SetVertexUv(face.vertexIndex[c], face.cornerUv[c].u, face.cornerUv[c].v);
        }
    }
    FillFirstFrame(*this, *mesh);
    UnlockVertices();
    return UnlockIndices();
}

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
    for (int e = 0; e < count; e++) {
        const auto base = static_cast<std::uint16_t>(4 * e);
        SetTriangle(2 * e, base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2));
        SetTriangle(2 * e + 1, base, static_cast<std::uint16_t>(base + 2),
                    static_cast<std::uint16_t>(base + 3));
    }
    UnlockIndices();
}

void RenderGeometry::ReleaseDeviceBuffers() {
    if (lockedVertices) UnlockVertices();
    if (lockedIndices) UnlockIndices();
    ReleaseAndClear(indexBuffer);
    ReleaseAndClear(vertexBuffer);
    for (int i = 0; i < frameCount && frameBuffers; i++) ReleaseAndClear(frameBuffers[i]);
}

void RenderGeometry::RestoreDeviceBuffers() {
    const bool blended = IsBlendedFormat(formatId);
    const int baseId = formatId & 15;
    CreateVertexBufferForFormat(vertexCapacity, device, &vertexBuffer, blended, baseId, true, dynamic);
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
    for (int i = 0; i < frameCount && frameBuffers; i++) {
        CreateVertexBufferForFormat(vertexCapacity, device, &frameBuffers[i], blended, baseId, true, dynamic);
        // A frame buffer comes back with its vertices, or tweening would pull every vertex to the origin.
        if (static_cast<size_t>(i) < frameCopies.size() && !frameCopies[i].empty()) {
            const std::vector<std::uint8_t> bytes = frameCopies[i];
            WriteFrame(i, bytes.data());
        }
    }
}

void RenderGeometry::WriteFrame(int frame, const std::uint8_t* bytes) {
    if (frame < 0 || frame >= frameCount || !frameBuffers) return;
    const size_t size = static_cast<size_t>(VertexStride(formatId)) * static_cast<size_t>(vertexCapacity);
    if (g_hardwareVertexProcessing) {
        if (frameCopies.size() < static_cast<size_t>(frameCount)) frameCopies.resize(frameCount);
        frameCopies[frame].assign(bytes, bytes + size);
    }
    IDirect3DVertexBuffer8* buffer = frameBuffers[frame];
    void* locked = nullptr;
    if (!buffer || size == 0 || FAILED(buffer->Lock(0, static_cast<UINT>(size), &locked, 0)) || !locked)
        return;
    std::memcpy(locked, bytes, size);
    buffer->Unlock();
}

void RenderGeometry::Release() {
    if ((flags & kGeometryEffect) && !sharedEffect) ReleaseOwnedEffect(*this);
    ReleaseDeviceBuffers();
    std::free(frameBuffers);
    frameBuffers = nullptr;
    frameCopies.clear();
    frameCount = 0;
    g_resourceRegistry.Remove(this);
    batches.Clear();
    for (void*& buffer : workBuffers) {
        std::free(buffer);
        buffer = nullptr;
    }
    std::free(vertexCopy);
    std::free(indexCopy);
    vertexCopy = nullptr;
    indexCopy = nullptr;
    if (linkedGeometry) linkedGeometry->Release();
    linkedGeometry = nullptr;
}
