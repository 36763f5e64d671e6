#pragma once

#include <cstdint>

#include "engine/maths.h"

// The editable triangle mesh that every piece of geometry is loaded, built and edited in before it
// becomes render geometry.

struct MeshVertex {
    // Scratch word of the operations (face counts of the normal computations, tags, texture slots).
    int32_t scratch = 0;
    // Set on the vertices of the group whose welded normals are being computed.
    int32_t inGroup = 0;
    Vector3 position;
    Vector3 worldPosition;
    Vector3 normal;
    Vector3 worldNormal;
    Vector2 uv;
    Vector2 uv2;
    Vector4 colour;
    float blendWeight[4] = {};
    uint8_t blendIndex[4] = {};
};

struct MeshFace {
    int32_t vertexIndex[3] = {};
    MeshVertex* vertex[3] = {};
    Vector3 normal;
    Vector3 worldNormal;
    Vector2 cornerUv[3];
    Vector4 colour;
    int32_t group = 0;        // the unit of normals, extraction, tessellation and the rebuild; 0 none
    uint8_t mergeFlag = 0;    // carried along by the object script's merging
    int16_t texture = 0;      // material index while a scene loads, then its first texture's handle
    int16_t texture2 = 0;     // the material's second texture's handle
    int32_t attribute2 = 0;   // lightmap of the first lightmap set; also groups faces in the face tree
    int32_t attribute3 = 0;   // lightmap of the second lightmap set
    uint8_t flag = 0;         // blend kind, 0 to 3: the first texture's alpha flag
    uint16_t attribute4 = 0;  // compared by the face tree's grouping (holds the old group during a build)
    int32_t attribute5 = 0;   // carried by the copies and the tessellation, read by nothing here
};

struct MorphVertex {
    Vector3 position;

    void SetPosition(float x, float y, float z) { position.Set(x, y, z); }
};

// Per-vertex skinning records kept by the scene reader; the mesh only carries the pointer.
struct MeshInfluence;

constexpr int kMaxMorphFrames = 512;

struct MeshObject {
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    Vector3 position;
    Vector3 rotation;  // Euler angles in degrees
    MeshVertex* vertices = nullptr;
    MeshFace* faces = nullptr;
    MeshInfluence* influences = nullptr;
    // -1 until a caller stores BoundingRadius here.
    float boundingRadius = -1.0f;
    MorphVertex* morphFrames[kMaxMorphFrames] = {};
    int32_t morphFrameCount = 0;

    // Lifetime and plain copies. Destroying a mesh frees nothing: owners call Release, then delete.
    void Allocate(int32_t vertexCount, int32_t faceCount);
    // Arrays whose records hold no values yet: the caller writes each record whole before use.
    void AllocateUnset(int32_t vertexCount, int32_t faceCount);
    void Release();
    void LinkFaceVertices();
    void ClearFaceAttributes();
    void SetTexture(int16_t value);
    MeshObject* Clone() const;
    MeshObject* CopyTo(MeshObject* destination) const;
    MeshObject* ExtractGroup(int32_t group);
    MeshObject* ExtractGroupInto(MeshObject* destination, int32_t group);

    // Normals, neighbours and face groups.
    void ComputeVertexNormals(int32_t group);
    void ComputeNormalsPerGroup();
    void ComputeWeldedVertexNormals(int32_t group);
    void ComputeWeldedNormalsPerGroup();
    int32_t FindNeighbourAB(int32_t face) const;
    int32_t FindNeighbourBC(int32_t face) const;
    int32_t FindNeighbourCA(int32_t face) const;
    void FloodCoplanarGroup(int32_t face, int32_t seed, int32_t id);
    void FloodSurfaceGroup(int32_t face, int32_t seed, int32_t id);
    void GroupCoplanarFaces(int32_t face, int32_t id);

    // World coordinates, in-place transforms, bounds and reshaped copies.
    void UpdateWorldCoords();
    void TransformToWorld(const Matrix4* m, const Matrix4* n);
    void Transform(Matrix4 m, Matrix4 n);
    Vector3 Centroid() const;
    void Recenter();
    float BoundingRadius() const;
    MeshObject* Inverted() const;
    MeshObject* Spherize() const;

    // Primitives: each fills an empty or released mesh and leaves it linked with normals.
    void SetTriangle(int32_t face, int32_t a, int32_t b, int32_t c);
    void SetQuadFaces(int32_t face, int32_t a, int32_t b, int32_t c, int32_t d);
    void MakeQuad(float s);
    void MakeCube(float sx, float sy, float sz);
    void MakeCylinder(float height, float radius, int32_t segments);
    void MakeSphere(float radius, int32_t segments);

    // Tessellation: every face (or every face of one group) split into four.
    MeshObject* Tessellate() const;
    MeshObject* TessellateGroup(int32_t group) const;

    // Merges coplanar faces into outline polygons and triangulates them again.
    MeshObject* Rebuild();
};

// The face's normal from its corner positions, added into its corners' vertex normals; false (and
// nothing written) for a face without a usable corner.
bool ComputeFaceNormal(MeshFace* face, MeshObject* mesh);
// The face's normal, added into every vertex tagged inGroup that sits at one of its corners.
void AddFaceNormalAtCorners(MeshFace* face, MeshObject* mesh);
