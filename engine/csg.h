#pragma once

#include <cstdint>

#include "engine/bsp.h"
#include "engine/list.h"
#include "engine/maths.h"
#include "engine/mesh.h"
#include "engine/polygon.h"
#include "engine/triangulate.h"

// The most records the boolean's work array takes; a cut that would need more leaves its record
// whole.
constexpr int32_t kMaxCsgRecords = 250000;

// The working object of solid geometry: one BSP tree with its distinct planes, the boolean of two
// meshes, and the clippers that cut triangles by every plane of the tree.
struct CsgContext {
    BspNode* root = nullptr;
    // The boolean's working vertices.
    List<MeshVertex> vertexList;
    List<PolyTriangle> insideList;
    List<PolyTriangle> outsideList;
    List<PolyTriangle> pieceList;
    // The shadow clippers read and append to the caller's flat vertex array; nothing is appended
    // once it holds flatVertexCapacity vertices.
    int32_t verticesInUse = 0;
    MeshVertex* flatVertices = nullptr;
    int32_t flatVertexCapacity = 0;
    List<PlaneD> planeList;

    void FreeTree();
    // Appends the plane of every inner node, front subtree before back, unless already listed (in
    // either direction).
    void CollectPlanes(BspNode* node);
    // The tree of the mesh's coplanar face groups; the faces must carry group 0 and end numbered.
    void BspFromMesh(MeshObject* mesh, float normalScale, float splitScale);
    // Mode 1 keeps the parts of a inside b, mode 2 those outside; a new mesh or null.
    MeshObject* Boolean(MeshObject* a, MeshObject* b, uint32_t mode, float normalScale, float sideSign);

    // Each cuts the records by plane after plane from planeIndex on; pieces are appended after the
    // records while fewer than recordCapacity are held. ClipPieces moves the result into the piece
    // list; the other two return the final count.
    void ClipPieces(int32_t planeIndex, PolyTriangle* records, int32_t count, int32_t recordCapacity,
                    float sideSign);
    int32_t ClipByPlanes(int32_t planeIndex, PolyTriangle* records, int32_t count, int32_t recordCapacity,
                         float sideSign);
    int32_t ClipByPlanesInterpolated(int32_t planeIndex, PolyTriangle* records, int32_t count,
                                     int32_t recordCapacity, float sideSign);
    // Sorts the pieces into the inside (solid cells) and outside lists; the list is consumed.
    void ClassifyPieces(BspNode* node, List<PolyTriangle>* pieces, float sideSign);

    // Shadow volumes: trees whose planes pass through the light and one outline edge each.
    void BuildShadowVolume(MeshObject* mesh, uint32_t unused, float normalScale, float splitScale, float lx,
                           float ly, float lz, int32_t group);
    BspNode* BuildShadowBsp(MeshObject* mesh, List<PolyContour>* outline, float normalScale, float splitScale,
                            float lx, float ly, float lz);
};

// True when the centroid of the triangle's world positions falls in a solid cell of the tree.
bool BspTriangleInSolid(const BspNode* node, const PolyTriangle* triangle);
