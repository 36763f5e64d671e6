#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "engine/mesh.h"

// Small hand-built meshes for the mesh tests. The caller releases them.

inline void BuildMesh(MeshObject* mesh, const std::vector<Vector3>& positions,
                      const std::vector<std::array<int, 3>>& corners) {
    mesh->Allocate(static_cast<int32_t>(positions.size()), static_cast<int32_t>(corners.size()));
    for (size_t v = 0; v < positions.size(); v++) mesh->vertices[v].position = positions[v];
    for (size_t f = 0; f < corners.size(); f++) {
        for (int k = 0; k < 3; k++) mesh->faces[f].vertexIndex[k] = corners[f][k];
    }
    mesh->LinkFaceVertices();
}

// The face normal convention of the mesh: (c - a) x (b - a).
inline Vector3 FaceDirection(const MeshObject& mesh, int face) {
    const int32_t* c = mesh.faces[face].vertexIndex;
    Vector3 a = mesh.vertices[c[0]].position, b = mesh.vertices[c[1]].position,
            d = mesh.vertices[c[2]].position;
    Vector3 ca = d.Sub(a.x, a.y, a.z), ba = b.Sub(a.x, a.y, a.z);
    return ca.Cross(ba.x, ba.y, ba.z);
}

// A cube of side 2 around the origin whose eight corners are shared by its twelve faces (vertex
// i = x + 2y + 4z, each bit selecting -1 or +1), faces wound outwards two per side.
inline void BuildSharedCube(MeshObject* mesh) {
    std::vector<Vector3> positions;
    for (int i = 0; i < 8; i++) {
        positions.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    }
    const int sides[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<std::array<int, 3>> corners;
    for (const auto& q : sides) {
        corners.push_back({q[0], q[1], q[2]});
        corners.push_back({q[0], q[2], q[3]});
    }
    BuildMesh(mesh, positions, corners);
}

inline bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}
