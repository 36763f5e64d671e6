/*
 * Builds device geometry from a mesh and tears it down again. FromMesh first checks that the mesh
 * fits 16-bit indices, then sizes the buffers, locks them, and writes each vertex's attributes as
 * the flags choose and each face as a triangle. It fills the first frame and unlocks last. Release
 * frees the owned effect, the device and frame buffers, the registry entry, the batches, the work
 * buffers and the processor copies, and then releases any linked geometry.
 */
#include "render_shared/render_geometry.h"

#include <cstdlib>

#include "engine/mesh.h"
#include "engine/trace.h"
#include "render_common/release.h"
#include "render_common/shader_param_record.h"
#include "render_shared/resource_registry.h"
#include "renderer_interface.h"
#include "shaderscript/compiler.h"

namespace {

// The compiler state's Release runs before its parameter record and the state itself are deleted,
// so the state is still whole while it releases.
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
    // 16-bit indices reach 65,536 vertices; a face naming a vertex the mesh lacks would read past it.
    constexpr int kMaxIndexedVertices = 65536;
    // The highest index a 16-bit value holds is 65,535, so a count of 65,536 passes and 65,537
    // fails; negative counts fail as well.
    bool usable =
        mesh && mesh->vertexCount >= 0 && mesh->vertexCount <= kMaxIndexedVertices && mesh->faceCount >= 0;
    // Every face is checked before anything is created, so a rejected mesh leaves the flags and
    // buffers as they were.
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
        // Only frames together with normals take the framed layout with one frame; every other
        // flag mix takes the single layout.
        Create(mesh->vertexCount, 3 * mesh->faceCount, 1);
    } else {
        CreateSingle(mesh->vertexCount, 3 * mesh->faceCount);
    }
    LockVertices();
    LockIndices();
    for (int i = 0; i < mesh->vertexCount; i++) {
        const MeshVertex& v = mesh->vertices[i];
        // kGeometryWorld chooses world positions here and world normals below.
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
        // kColourFlagCarriesAlpha decides whether the colour is written with alpha; when it is
        // false, kGeometryRgba adds the alpha colour on its own, as the next test does.
        if (flags & kGeometryNoUv) {
            if (kColourFlagCarriesAlpha) {
                SetVertexColorRgba(i, v.colour.x, v.colour.y, v.colour.z, v.colour.w);
            } else {
                SetVertexColor(i, v.colour.x, v.colour.y, v.colour.z);
            }
        }
        if (!kColourFlagCarriesAlpha && (flags & kGeometryRgba))
            SetVertexColorRgba(i, v.colour.x, v.colour.y, v.colour.z, v.colour.w);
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
        // A vertex shared by several faces ends with the corner coordinates of the last face that
        // uses it; for example, a vertex in faces 0 and 3 keeps face 3's coordinates.
        if (!(flags & kGeometryVertexUv) && (flags & kGeometryFaceUv)) {
            for (int c = 0; c < 3; c++)
                SetVertexUv(face.vertexIndex[c], face.cornerUv[c].u, face.cornerUv[c].v);
        }
    }
    FillFirstFrame(*this, *mesh);
    UnlockVertices();
    // The status of the index unlock is what the caller gets back.
    return UnlockIndices();
}

void RenderGeometry::Release() {
    // An effect marked as shared is left alone; only an owned one is released here.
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
    // Release follows the link, so a chain of linked geometry is released in turn.
    if (linkedGeometry) linkedGeometry->Release();
    linkedGeometry = nullptr;
}
