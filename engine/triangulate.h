#pragma once

#include <cstdint>

#include "engine/list.h"
#include "engine/maths.h"
#include "engine/mesh.h"
#include "engine/polygon.h"

// Turns planar polygons (an outer ring and holes, as lists of vertex indices) into triangles. Rings
// wind clockwise seen from the side the given normal points to.

// The triangle record that the triangulator writes, the rebuild reads and the solid-geometry
// clippers cut.
struct PolyTriangle {
    uint32_t a = 0, b = 0, c = 0;
    int32_t texture = 0;
    int32_t attribute2 = 0;
    int32_t group = 0;
    uint8_t flag = 0;
    Vector3 normal;
    MeshVertex* vertex[3] = {};
};

// The output arrays with their running counts and their room. Nothing is written past the room: a
// ring whose vertices do not fit is skipped, and triangles beyond it are dropped.
struct PolyOutput {
    MeshVertex* vertices = nullptr;
    PolyTriangle* triangles = nullptr;
    int32_t* vertexCount = nullptr;
    int32_t* triangleCount = nullptr;
    int32_t vertexCapacity = 0;
    int32_t triangleCapacity = 0;
};

// Triangulates the polygon of the listed rings (the one with the longest edge is the outer ring)
// into new output vertices and triangles. Every ring is consumed: the list is empty on return.
void TriangulateFace(const MeshVertex* vertices, List<PolyContour>* contours, float nx, float ny, float nz,
                     const PolyOutput& output, int32_t texture, int32_t attribute2, uint8_t flag);
// Joins the holes into the outer ring through bridges, then triangulates the joined ring.
void TriangulateContours(const MeshVertex* vertices, List<PolyContour>* contours, float nx, float ny,
                         float nz, const PolyOutput& output, int32_t texture, int32_t attribute2,
                         uint8_t flag);
// Ear clipping until the rest is convex, then a fan; the ring is consumed.
void TriangulatePolygon(const MeshVertex* vertices, List<int32_t>* ring, float nx, float ny, float nz,
                        const PolyOutput& output, int32_t texture, int32_t attribute2, uint8_t flag);

// True when a ring vertex other than the two excluded indices lies more than 0.001 in front of the
// plane (a, b, c, d).
bool AnyVertexInFront(const MeshVertex* vertices, List<int32_t>* ring, float a, float b, float c, float d,
                      int32_t exclude1, int32_t exclude2);
// True when the segment between vertices a and b crosses an edge of the ring.
bool SegmentCrossesRing(const MeshVertex* vertices, List<int32_t>* ring, const Vector3& normal, int32_t a,
                        int32_t b);
// True when another ring vertex lies inside the triangle p, a, b.
bool TriangleContainsVertex(const MeshVertex* vertices, List<int32_t>* ring, const Vector3& normal, int32_t p,
                            int32_t a, int32_t b);
// How many ring entries lie within 0.01 of the vertex, the first entry counting twice.
int32_t CountCoincident(List<int32_t>* ring, const MeshVertex* vertices, int32_t index);
