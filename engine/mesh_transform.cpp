/*
 * Places a mesh in the world and reshapes it. UpdateWorldCoords turns the mesh's rotation and
 * position into matrices and fills the world copies of positions and normals, while Transform
 * rewrites the local ones in place. Centroid, Recenter and BoundingRadius measure or shift local
 * positions. Inverted and Spherize return new meshes that the caller owns and must Release, then
 * delete.
 */
#include <cmath>
#include <utility>

#include "engine/mesh.h"

namespace {

// Row vector times matrix with w = 1: the translation row is always added.
Vector3 TransformPoint(const Vector3& p, const Matrix4& m) {
    const float* e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

}  // namespace

void MeshObject::UpdateWorldCoords() {
    Matrix4 world;
    world.RotateEuler(rotation.x, rotation.y, rotation.z);
    world.Translate(position.x, position.y, position.z);
    // The normals' matrix gets the same rotation but no Translate call, because TransformPoint
    // adds the translation row to every vector it maps.
    Matrix4 turn;
    turn.RotateEuler(rotation.x, rotation.y, rotation.z);
    TransformToWorld(&world, &turn);
}

void MeshObject::TransformToWorld(const Matrix4* m, const Matrix4* n) {
    for (int32_t v = 0; v < vertexCount; v++) {
        MeshVertex& vertex = vertices[v];
        vertex.worldPosition = TransformPoint(vertex.position, *m);
        vertex.worldNormal = TransformPoint(vertex.normal, *n);
    }
    for (int32_t f = 0; f < faceCount; f++) faces[f].worldNormal = TransformPoint(faces[f].normal, *n);
}

// Unlike TransformToWorld, this rewrites the local data and leaves the world copies stale. Normals
// are not normalised again, so a scaling n leaves them off unit length.
void MeshObject::Transform(Matrix4 m, Matrix4 n) {
    for (int32_t v = 0; v < vertexCount; v++) {
        MeshVertex& vertex = vertices[v];
        vertex.position = TransformPoint(vertex.position, m);
        vertex.normal = TransformPoint(vertex.normal, n);
    }
    for (int32_t f = 0; f < faceCount; f++) faces[f].normal = TransformPoint(faces[f].normal, n);
}

Vector3 MeshObject::Centroid() const {
    // A mesh without vertices has its centre at the origin rather than at 0/0.
    if (vertexCount <= 0) return {};
    Vector3 sum;
    for (int32_t v = 0; v < vertexCount; v++) {
        const Vector3& p = vertices[v].position;
        sum.Set(sum.x + p.x, sum.y + p.y, sum.z + p.z);
    }
    const float n = static_cast<float>(vertexCount);
    return {sum.x / n, sum.y / n, sum.z / n};
}

void MeshObject::Recenter() {
    const Vector3 centre = Centroid();
    for (int32_t v = 0; v < vertexCount; v++) {
        vertices[v].position = vertices[v].position.Sub(centre.x, centre.y, centre.z);
    }
}

// The radius is measured from the local origin, not from Centroid. Squared lengths are compared
// and a single root is taken, so a farthest vertex at (3,4,0) gives 5. An empty mesh gives 0.
float MeshObject::BoundingRadius() const {
    float largest = 0.0f;
    for (int32_t v = 0; v < vertexCount; v++) {
        const Vector3& p = vertices[v].position;
        const float squared = p.x * p.x + p.y * p.y + p.z * p.z;
        if (squared > largest) largest = squared;
    }
    return std::sqrt(largest);
}

MeshObject* MeshObject::Inverted() const {
    MeshObject* copy = new MeshObject;
    copy->Allocate(vertexCount, faceCount);
    for (int32_t v = 0; v < vertexCount; v++) {
        MeshVertex& vertex = copy->vertices[v];
        vertex = vertices[v];
        vertex.normal.Set(-vertex.normal.x, -vertex.normal.y, -vertex.normal.z);
    }
    for (int32_t f = 0; f < faceCount; f++) {
        MeshFace& face = copy->faces[f];
        face = faces[f];
        // Swapping corners 1 and 2 reverses the winding; their corner UVs swap with them so each
        // corner keeps its texture coordinate.
        std::swap(face.vertexIndex[1], face.vertexIndex[2]);
        std::swap(face.cornerUv[1], face.cornerUv[2]);
        face.normal.Set(-face.normal.x, -face.normal.y, -face.normal.z);
    }
    // The whole-record copies carry vertex pointers into this mesh's array, so the copy is linked
    // again before it is returned.
    copy->LinkFaceVertices();
    copy->position = position;
    copy->rotation = rotation;
    return copy;
}

MeshObject* MeshObject::Spherize() const {
    const float radius = BoundingRadius();
    MeshObject* copy = new MeshObject;
    copy->Allocate(vertexCount, faceCount);
    for (int32_t v = 0; v < vertexCount; v++) {
        MeshVertex& vertex = copy->vertices[v];
        vertex = vertices[v];
        const float length = vertex.position.Length();
        // A vertex at the centre has no direction to push along: it stays where it is.
        if (length > 0.0f) {
            // Each vertex is scaled out to the farthest vertex's distance: with radius 5, (0,0,2)
            // is scaled by 2.5 to (0,0,5). Normals are copied unchanged.
            vertex.position =
                ScaleVector3(radius / length, vertex.position.x, vertex.position.y, vertex.position.z);
        }
    }
    for (int32_t f = 0; f < faceCount; f++) copy->faces[f] = faces[f];
    copy->LinkFaceVertices();
    copy->position = position;
    copy->rotation = rotation;
    return copy;
}
