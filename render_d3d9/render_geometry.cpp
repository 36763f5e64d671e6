#include "render_shared/render_geometry.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/mesh.h"
#include "engine/services.h"
#include "platform/d3dx/d3dx9.h"
#include "render_common/release.h"
#include "render_common/vertex_formats.h"
#include "render_shared/renderer.h"
#include "render_common/shader_param_record.h"
#include "render_shared/resource_registry.h"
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

HRESULT RenderGeometry::FromMesh(MeshObject* mesh, std::uint32_t withFlags) {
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
        if (flags & kGeometryNoUv) SetVertexColor(i, v.colour.x, v.colour.y, v.colour.z);
        if (flags & kGeometryRgba) SetVertexColorRgba(i, v.colour.x, v.colour.y, v.colour.z, v.colour.w);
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
    UnlockVertices();
    return UnlockIndices();
}

void RenderGeometry::RestoreFrameBuffer(int frame) {
    CreateVertexBufferForFormat(vertexCapacity, device, &frameBuffers[frame], IsBlendedFormat(formatId),
                                formatId & 15, true, dynamic);
}

void RenderGeometry::DropFrameBuffers() {
    std::free(frameBuffers);
    frameBuffers = nullptr;
    frameCount = 0;
}

void RenderGeometry::Release() {
    if ((flags & kGeometryEffect) && !sharedEffect) ReleaseOwnedEffect(*this);
    ReleaseDeviceBuffers();
    DropFrameBuffers();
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
