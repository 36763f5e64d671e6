#include <cmath>
#include <vector>

#include "engine/list.h"
#include "engine/mesh.h"

namespace {

Vector3 Minus(const Vector3& a, const Vector3& b) {
    return a.Sub(b.x, b.y, b.z);
}

Vector3 CrossOf(const Vector3& a, const Vector3& b) {
    return a.Cross(b.x, b.y, b.z);
}

float DotOf(const Vector3& a, const Vector3& b) {
    return a.Dot(b.x, b.y, b.z);
}

void AddTo(Vector3* sum, const Vector3& v) {
    sum->Set(sum->x + v.x, sum->y + v.y, sum->z + v.z);
}

}  // namespace

bool ComputeFaceNormal(MeshFace* face, MeshObject* mesh) {
    Vector3 p[3];
    for (int k = 0; k < 3; k++) p[k] = mesh->vertices[face->vertexIndex[k]].position;
    // Tried at each corner in turn, so that one short edge does not lose the normal.
    for (int k = 0; k < 3; k++) {
        const Vector3& corner = p[k];
        Vector3 toPrevious = Minus(p[(k + 2) % 3], corner);
        Vector3 toNext = Minus(p[(k + 1) % 3], corner);
        if (toPrevious.Length() < 0.001f || toNext.Length() < 0.001f) continue;
        Vector3 normal = CrossOf(toPrevious, toNext);
        normal.Normalize();
        if (normal.Length() < 0.001f) continue;
        face->normal = normal;
        for (int c = 0; c < 3; c++) {
            MeshVertex& vertex = mesh->vertices[face->vertexIndex[c]];
            AddTo(&vertex.normal, normal);
            vertex.scratch++;
        }
        return true;
    }
    return false;
}

namespace {

// Step 1 of the normal computations: scratch 0 on the vertices that the group touches (all of them
// for -1, else -1 elsewhere); those start from a zero normal.
void ResetGroupVertices(MeshObject* mesh, int32_t group) {
    for (int32_t v = 0; v < mesh->vertexCount; v++) mesh->vertices[v].scratch = group == -1 ? 0 : -1;
    if (group != -1) {
        for (int32_t f = 0; f < mesh->faceCount; f++) {
            if (mesh->faces[f].group != group) continue;
            for (int k = 0; k < 3; k++) mesh->vertices[mesh->faces[f].vertexIndex[k]].scratch = 0;
        }
    }
    for (int32_t v = 0; v < mesh->vertexCount; v++) {
        if (mesh->vertices[v].scratch == 0) mesh->vertices[v].normal.Set(0, 0, 0);
    }
}

void NormalizeVertexNormals(MeshObject* mesh) {
    for (int32_t v = 0; v < mesh->vertexCount; v++) {
        Vector3& normal = mesh->vertices[v].normal;
        if (normal.Length() > 0.0f) normal.Normalize();
    }
}

}  // namespace

void MeshObject::ComputeVertexNormals(int32_t group) {
    ResetGroupVertices(this, group);
    for (int32_t f = 0; f < faceCount; f++) {
        if (group != -1 && faces[f].group != group) continue;
        if (!ComputeFaceNormal(&faces[f], this)) faces[f].normal.Set(0, 0, 0);
    }
    NormalizeVertexNormals(this);
}

void AddFaceNormalAtCorners(MeshFace* face, MeshObject* mesh) {
    Vector3 p[3];
    for (int k = 0; k < 3; k++) p[k] = mesh->vertices[face->vertexIndex[k]].position;
    Vector3 normal = CrossOf(Minus(p[2], p[0]), Minus(p[1], p[0]));
    normal.Normalize();
    face->normal = normal;
    // Vertices split for texture seams share the position and so the smooth normal.
    for (int32_t v = 0; v < mesh->vertexCount; v++) {
        MeshVertex& vertex = mesh->vertices[v];
        if (!vertex.inGroup) continue;
        for (int k = 0; k < 3; k++) {
            if (Minus(vertex.position, p[k]).Length() < 0.00001f) {
                AddTo(&vertex.normal, normal);
                vertex.scratch++;
                break;
            }
        }
    }
}

void MeshObject::ComputeWeldedVertexNormals(int32_t group) {
    ResetGroupVertices(this, group);
    // The tags depend only on the group, so one tagging serves every face.
    for (int32_t v = 0; v < vertexCount; v++) vertices[v].inGroup = 0;
    for (int32_t f = 0; f < faceCount; f++) {
        if (group != -1 && faces[f].group != group) continue;
        for (int k = 0; k < 3; k++) vertices[faces[f].vertexIndex[k]].inGroup = 1;
    }
    for (int32_t f = 0; f < faceCount; f++) {
        if (group != -1 && faces[f].group != group) continue;
        AddFaceNormalAtCorners(&faces[f], this);
    }
    NormalizeVertexNormals(this);
}

namespace {

// The distinct group values in the order of their first appearance in the face array.
void CollectGroups(const MeshObject* mesh, SimpleList<int>* groups) {
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        int32_t group = mesh->faces[f].group;
        bool seen = false;
        for (SimpleListNode<int>* node = groups->first; node && !seen; node = node->next) {
            seen = node->key == group;
        }
        if (!seen) groups->AddLast(group);
    }
}

}  // namespace

void MeshObject::ComputeNormalsPerGroup() {
    SimpleList<int> groups;
    CollectGroups(this, &groups);
    for (SimpleListNode<int>* node = groups.first; node; node = node->next) ComputeVertexNormals(node->key);
    groups.Clear();
}

void MeshObject::ComputeWeldedNormalsPerGroup() {
    SimpleList<int> groups;
    CollectGroups(this, &groups);
    for (SimpleListNode<int>* node = groups.first; node; node = node->next) {
        ComputeWeldedVertexNormals(node->key);
    }
    groups.Clear();
}

namespace {

// The first face other than `face` that has the directed edge from -> to, comparing indices.
int32_t FindFaceWithEdge(const MeshObject* mesh, int32_t face, int32_t from, int32_t to) {
    for (int32_t g = 0; g < mesh->faceCount; g++) {
        if (g == face) continue;
        const int32_t* corner = mesh->faces[g].vertexIndex;
        for (int k = 0; k < 3; k++) {
            if (corner[k] == from && corner[(k + 1) % 3] == to) return g;
        }
    }
    return -1;
}

}  // namespace

int32_t MeshObject::FindNeighbourAB(int32_t face) const {
    const int32_t* corner = faces[face].vertexIndex;
    return FindFaceWithEdge(this, face, corner[1], corner[0]);
}

int32_t MeshObject::FindNeighbourBC(int32_t face) const {
    const int32_t* corner = faces[face].vertexIndex;
    return FindFaceWithEdge(this, face, corner[2], corner[1]);
}

int32_t MeshObject::FindNeighbourCA(int32_t face) const {
    const int32_t* corner = faces[face].vertexIndex;
    return FindFaceWithEdge(this, face, corner[0], corner[2]);
}

namespace {

// A face joins when it matches the seed; the faces reached are the same in any visiting order, so
// an explicit stack replaces a recursion that a large patch would overflow.
template <class Joins>
void FloodGroup(MeshObject* mesh, int32_t start, int32_t id, Joins joins) {
    std::vector<int32_t> pending = {start};
    while (!pending.empty()) {
        int32_t f = pending.back();
        pending.pop_back();
        MeshFace& face = mesh->faces[f];
        if (face.group != 0 || !joins(face)) continue;
        face.group = id;
        const int32_t neighbours[3] = {mesh->FindNeighbourAB(f), mesh->FindNeighbourBC(f),
                                       mesh->FindNeighbourCA(f)};
        for (int k = 2; k >= 0; k--) {
            if (neighbours[k] >= 0 && mesh->faces[neighbours[k]].group == 0) pending.push_back(neighbours[k]);
        }
    }
}

}  // namespace

void MeshObject::FloodCoplanarGroup(int32_t face, int32_t seed, int32_t id) {
    const Vector3 seedNormal = faces[seed].normal;
    FloodGroup(this, face, id, [&](const MeshFace& f) {
        // A degenerate face (normal shorter than 0.1) joins regardless.
        return DotOf(f.normal, seedNormal) > 0.999f || f.normal.Length() < 0.1f;
    });
}

void MeshObject::FloodSurfaceGroup(int32_t face, int32_t seed, int32_t id) {
    const MeshFace s = faces[seed];
    FloodGroup(this, face, id, [&](const MeshFace& f) {
        return f.texture == s.texture && f.attribute2 == s.attribute2 && f.attribute4 == s.attribute4 &&
               DotOf(f.normal, s.normal) > 0.999f;
    });
}

void MeshObject::GroupCoplanarFaces(int32_t face, int32_t id) {
    const MeshFace& plane = faces[face];
    const Vector3 normal = plane.normal;
    const float d = DotOf(vertices[plane.vertexIndex[0]].position, normal);
    for (int32_t i = 0; i < faceCount; i++) {
        MeshFace& other = faces[i];
        if (i == face || other.group != 0) continue;
        const Vector3& corner = vertices[other.vertexIndex[0]].position;
        bool inPlane;
        if (other.normal.Length() > 0.5f) {
            inPlane =
                DotOf(other.normal, normal) > 0.999f && std::fabs(d - DotOf(corner, other.normal)) < 0.001f;
        } else {
            inPlane = std::fabs(d - DotOf(corner, normal)) < 0.001f;
        }
        if (inPlane) other.group = id;
    }
    faces[face].group = id;
}
