/*
 * Builds simple meshes in place: a flat square, a box, a capped cylinder and a UV sphere. Each
 * builder sizes the mesh with Allocate, writes vertex positions and texture coordinates, and fills
 * the faces through SetTriangle or SetQuadFaces. It then calls LinkFaceVertices before
 * ComputeVertexNormals, so the normals come from the finished faces. The cylinder and sphere are
 * built around the z axis.
 */
#include <cmath>
#include <cstdint>

#include "engine/mesh.h"

// Writes the corners of a slot that must already be allocated and puts the face back in group 0;
// corner UVs and other fields keep their values.
void MeshObject::SetTriangle(int32_t face, int32_t a, int32_t b, int32_t c) {
    MeshFace& f = faces[face];
    f.vertexIndex[0] = a;
    f.vertexIndex[1] = b;
    f.vertexIndex[2] = c;
    f.group = 0;
}

// The triangles a-b-c and a-c-d share the diagonal a-c. The corner UVs map a, b, c, d to (0,0),
// (1,0), (1,1), (0,1), so each quad shows one whole copy of the texture.
void MeshObject::SetQuadFaces(int32_t face, int32_t a, int32_t b, int32_t c, int32_t d) {
    SetTriangle(face, a, b, c);
    faces[face].cornerUv[0].Set(0, 0);
    faces[face].cornerUv[1].Set(1, 0);
    faces[face].cornerUv[2].Set(1, 1);
    SetTriangle(face + 1, a, c, d);
    faces[face + 1].cornerUv[0].Set(0, 0);
    faces[face + 1].cornerUv[1].Set(1, 1);
    faces[face + 1].cornerUv[2].Set(0, 1);
}

// Lies at y = 0 and spans -s to s in x and z, so s is half the side length.
void MeshObject::MakeQuad(float s) {
    Allocate(4, 2);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int v = 0; v < 4; v++) {
        vertices[v].position.Set(s * corners[v][0], 0, s * corners[v][1]);
        // The texture repeats 20 times across the square.
        vertices[v].uv.Set(10 * corners[v][0], 10 * corners[v][1]);
    }
    // The corners go in as 3, 2, 1, 0, which sets the winding of both triangles and so the side
    // their normals face.
    SetQuadFaces(0, 3, 2, 1, 0);
    LinkFaceVertices();
    ComputeVertexNormals(-1);
}

void MeshObject::MakeCube(float sx, float sy, float sz) {
    // Corner signs (x, y, z) of the four vertices of each side; sides share no vertices.
    static const int8_t signs[6][4][3] = {
        {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}},  //
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},      //
        {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},      //
        {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},      //
        {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},  //
        {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},  //
    };
    static const float sideUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Allocate(24, 12);
    for (int side = 0; side < 6; side++) {
        for (int k = 0; k < 4; k++) {
            MeshVertex& vertex = vertices[4 * side + k];
            const int8_t* sign = signs[side][k];
            // Halving the signs makes the arguments full edge lengths: for sx = 2 the x corners
            // sit at -1 and 1.
            vertex.position.Set(sx * sign[0] / 2, sy * sign[1] / 2, sz * sign[2] / 2);
            vertex.uv.Set(sideUv[k][0], sideUv[k][1]);
        }
        SetQuadFaces(2 * side, 4 * side, 4 * side + 1, 4 * side + 2, 4 * side + 3);
    }
    LinkFaceVertices();
    ComputeVertexNormals(-1);
    ClearFaceAttributes();
}

void MeshObject::MakeCylinder(float height, float radius, int32_t segments) {
    // Fewer than one segment makes no cylinder, and counts beyond 32 bits none either: the mesh
    // stays empty.
    if (segments < 1 || 4 * static_cast<int64_t>(segments) + 6 > INT32_MAX) return;
    const int32_t n = segments;
    // The vertices are the two cap centres plus four rings of n + 1, which is 4n + 6 in all. The
    // faces are n per cap fan plus 2n on the side, which is 4n in all. So n = 4 gives 22 vertices
    // and 16 faces.
    Allocate(4 * n + 6, 4 * n);
    const float top = height / 2;
    vertices[0].position.Set(0, 0, top);
    vertices[1].position.Set(0, 0, -top);
    vertices[0].uv.Set(0.5f, 0.5f);
    vertices[1].uv.Set(0.5f, 0.5f);
    // The caps and the side have their own rings, so the caps stay flat while the side is smooth.
    auto topCap = [&](int32_t i) { return 2 + i; };
    auto topSide = [&](int32_t i) { return n + 3 + i; };
    auto bottomSide = [&](int32_t i) { return 2 * n + 4 + i; };
    auto bottomCap = [&](int32_t i) { return 3 * n + 5 + i; };
    // Ring entry i = n repeats the i = 0 position, so the side has a seam vertex with u = 1 beside
    // the one with u = 0. The caps use k % n and never reach that entry.
    for (int32_t i = 0; i <= n; i++) {
        const float t = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
        const float c = std::cos(t), s = std::sin(t);
        const float x = radius * c, y = radius * s;
        const float along = static_cast<float>(i) / static_cast<float>(n);
        vertices[topCap(i)].position.Set(x, y, top);
        vertices[topCap(i)].uv.Set((c + 1) / 2, (s + 1) / 2);
        vertices[topSide(i)].position.Set(x, y, top);
        vertices[topSide(i)].uv.Set(along, 0);
        vertices[bottomSide(i)].position.Set(x, y, -top);
        vertices[bottomSide(i)].uv.Set(along, 1);
        vertices[bottomCap(i)].position.Set(x, y, -top);
        vertices[bottomCap(i)].uv.Set((c + 1) / 2, (s + 1) / 2);
    }
    for (int32_t k = 1; k <= n; k++) {
        // The two fans list their ring in opposite orders, so the top and bottom triangles wind
        // opposite ways.
        SetTriangle(k - 1, 0, topCap(k % n), topCap(k - 1));
        SetTriangle(n + k - 1, 1, bottomCap(k - 1), bottomCap(k % n));
        SetQuadFaces(2 * n + 2 * (k - 1), topSide(k - 1), topSide(k), bottomSide(k), bottomSide(k - 1));
    }
    LinkFaceVertices();
    ComputeVertexNormals(-1);
    ClearFaceAttributes();
}

void MeshObject::MakeSphere(float radius, int32_t segments) {
    // Fewer than two segments makes no sphere, and counts beyond 32 bits none either: the mesh
    // stays empty.
    if (segments < 2 || 2 * static_cast<int64_t>(segments) * (segments - 1) > INT32_MAX) return;
    const int32_t n = segments;
    // There are two poles plus n - 1 rings of n vertices. The faces are n - 2 bands of 2n
    // triangles plus two fans of n, which makes 2n(n - 1). That is never fewer than the vertex
    // count for n >= 2, so the guard covers both: n = 3 gives 8 vertices and 12 faces.
    Allocate((n - 1) * n + 2, 2 * n * (n - 1));
    vertices[0].position.Set(0, 0, -radius);
    vertices[0].uv.Set(-1.5f, 0);
    vertices[0].colour.Set(0, 0, 0, 1);
    vertices[1].position.Set(0, 0, radius);
    vertices[1].uv.Set(2.5f, 0);
    vertices[1].colour.Set(1, 1, 1, 1);
    auto ring = [&](int32_t j, int32_t i) { return 2 + j * n + i; };
    // Geometric ring j is stored as ring j - 1 and lies j/n of a half turn from the pole at
    // -radius. u maps z onto [0, 1] and grey is u cubed, so for n = 4 ring 2 has z = 0, u = 0.5
    // and grey 0.125.
    for (int32_t j = 1; j <= n - 1; j++) {
        const float p = static_cast<float>(j) * 3.1415927f / static_cast<float>(n);
        const float q = radius * std::sin(p);
        const float z = -radius * std::cos(p);
        const float u = z / (2 * radius) + 0.5f;
        const float grey = u * u * u;
        for (int32_t i = 0; i < n; i++) {
            const float t = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
            MeshVertex& vertex = vertices[ring(j - 1, i)];
            vertex.position.Set(q * std::cos(t), q * std::sin(t), z);
            vertex.uv.Set(u, static_cast<float>(i) / static_cast<float>(n));
            vertex.colour.Set(grey, grey, grey, 1);
        }
    }
    // Band k joins stored rings k and k + 1. The index wraps with (i + 1) % n because these rings
    // have no seam entry.
    for (int32_t k = 0; k <= n - 3; k++) {
        for (int32_t i = 0; i < n; i++) {
            const int32_t next = (i + 1) % n;
            SetTriangle(2 * (k * n + i), ring(k, next), ring(k, i), ring(k + 1, i));
            SetTriangle(2 * (k * n + i) + 1, ring(k, next), ring(k + 1, i), ring(k + 1, next));
        }
    }
    // The last 2n slots hold the fans: vertex 0 fans onto the first ring, and vertex 1 onto the
    // last ring in reverse order.
    for (int32_t i = 0; i < n; i++) {
        const int32_t next = (i + 1) % n;
        SetTriangle(2 * n * (n - 2) + i, 0, ring(0, i), ring(0, next));
        SetTriangle(2 * n * (n - 2) + n + i, 1, ring(n - 2, next), ring(n - 2, i));
    }
    for (int32_t f = 0; f < faceCount; f++) faces[f].colour.Set(1, 1, 1, 1);
    LinkFaceVertices();
    ComputeVertexNormals(-1);
    ClearFaceAttributes();
}
