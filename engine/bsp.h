#pragma once

#include <cstdint>

#include "engine/list.h"
#include "engine/maths.h"

// Binary space partitioning trees of closed solids: every inner node splits space by a plane, every
// leaf says whether its cell is empty (in front of the planes on its path) or solid.

constexpr int32_t kBspInner = 1;
constexpr int32_t kBspEmpty = 2;
constexpr int32_t kBspSolid = 3;

struct BspNode {
    BspNode* front = nullptr;
    BspNode* back = nullptr;
    // A point P is in front when nx * Px + ny * Py + nz * Pz + d > 0.
    float nx = 0, ny = 0, nz = 0, d = 0;
    int32_t kind = kBspEmpty;
};

struct BspTriangle {
    Vector3 corner[3];
};

// Coplanar triangles sharing one plane; its offset comes from the first corner of the first triangle.
struct BspFaceGroup {
    List<BspTriangle> triangles;
    Vector3 normal;
};

BspNode* NewBspLeaf(int32_t kind);
// Builds the subtree of the groups, the first group's plane at its root; null for no group. s scales
// the splitter's side tolerance.
BspNode* BuildBsp(List<BspFaceGroup>* groups, float s);
// Appends the triangle, whole or cut in three, to the front and back lists by the plane (a, b, c, d).
void SplitTriangle(float s, const BspTriangle* triangle, float a, float b, float c, float d,
                   List<BspTriangle>* front, List<BspTriangle>* back);
// True when the corners' mean lies more than 0.00001 in front of the plane.
bool TriangleCentroidInFront(const BspTriangle* triangle, float a, float b, float c, float d);
// Clears every group's triangles and the group list itself.
void FreeBspGroups(List<BspFaceGroup>* groups);
