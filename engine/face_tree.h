#pragma once

#include <cstdint>

#include "engine/list.h"
#include "engine/maths.h"
#include "engine/mesh.h"
#include "engine/polygon.h"

// The faces of one mesh gathered into flat patches with their outline rings, sorted into an
// axis-aligned tree that a convex light volume can query.

// A patch: connected faces with the same texture, attribute2 and group and nearly equal normals.
struct FaceGroupRecord {
    List<int32_t> faces;
    List<PolyContour>* rings = nullptr;
    Vector3 normal;
    int32_t number = 0;  // 1 upward
    int32_t texture = 0;
    int32_t attribute3Minus1 = 0;
    int32_t formerGroup = 0;

    // This record becomes a copy of the source's face list and rings.
    void CopyFrom(const FaceGroupRecord& source);
    void Free();
};

constexpr int32_t kFaceTreeSplit = 1;
constexpr int32_t kFaceTreeLeaf = 2;

struct FaceTreeNode {
    int32_t kind = kFaceTreeLeaf;
    Vector3 normal;                 // the split axis
    Vector3 point;                  // the mean vertex position the plane passes through
    FaceTreeNode* front = nullptr;  // normal . (P - point) > 0
    FaceTreeNode* back = nullptr;
    // A leaf's own copies of its patches; null in an empty leaf.
    List<FaceGroupRecord>* patches = nullptr;
};

struct FaceTree {
    FaceTreeNode* root = nullptr;
    List<FaceGroupRecord>* patches = nullptr;
    // The last query's patches, pointing into the leaves.
    List<FaceGroupRecord*>* result = nullptr;

    // Replaces the tree. The faces' groups and attribute4 values are as they were on return.
    void Build(uint32_t depthLimit, MeshObject* mesh);
    // The patches whose cells the volume of the five world-space points may touch, each once.
    List<FaceGroupRecord*>* Query(const Vector3 points[5], Matrix4 world);
    void QueryNode(FaceTreeNode* node, const Vector3 points[5], const Matrix4& world);
    void Free();
};

// A mesh placed in the world for the shadow queries. Its owner frees the tree (tree.Free).
struct MeshInstance {
    MeshObject* mesh = nullptr;
    FaceTree tree;
    Matrix4 world;

    // The two values have no effect; treeParameter is the face tree's depth limit.
    void Init(MeshObject* mesh, uint32_t value1, uint32_t value2, int32_t treeParameter);
    void UpdateWorld();
};
