#include <cmath>
#include <cstdint>
#include <unordered_map>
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

namespace {

constexpr float kWeldDistance = 0.00001f;

// Face normal of the welded computation: (C - A) x (B - A), normalised; the corners' positions too.
Vector3 WeldedFaceNormal(const MeshFace& face, const MeshObject& mesh, Vector3 p[3]) {
    for (int k = 0; k < 3; k++) p[k] = mesh.vertices[face.vertexIndex[k]].position;
    Vector3 normal = CrossOf(Minus(p[2], p[0]), Minus(p[1], p[0]));
    normal.Normalize();
    return normal;
}

bool WeldsWith(const MeshVertex& vertex, const Vector3 p[3]) {
    for (int k = 0; k < 3; k++) {
        if (Minus(vertex.position, p[k]).Length() < kWeldDistance) return true;
    }
    return false;
}

// The vertices of the group bucketed by position in cubes larger than the weld distance, so that the
// vertices welding with a corner lie in the cube of the corner or in the 26 around it. Positions too
// far out for the cube numbers leave the grid unusable; non-finite ones never weld and stay out.
class WeldGrid {
public:
    bool Build(const MeshObject& mesh) {
        next_.assign(static_cast<size_t>(mesh.vertexCount), -1);
        for (int32_t v = 0; v < mesh.vertexCount; v++) {
            const MeshVertex& vertex = mesh.vertices[v];
            if (!vertex.inGroup || !Finite(vertex.position)) continue;
            if (!InRange(vertex.position)) return false;
            auto [slot, added] = heads_.try_emplace(Key(Cell(vertex.position.x), Cell(vertex.position.y),
                                                        Cell(vertex.position.z)),
                                                    v);
            if (!added) {
                next_[static_cast<size_t>(v)] = slot->second;
                slot->second = v;
            }
        }
        return true;
    }

    // Calls visit(v) for each vertex near enough a corner's cube; a vertex may come more than once.
    template <class Visit>
    void ForNear(const Vector3& corner, Visit visit) const {
        if (!Finite(corner) || !InRange(corner)) return;
        const std::int64_t cx = Cell(corner.x), cy = Cell(corner.y), cz = Cell(corner.z);
        for (std::int64_t dx = -1; dx <= 1; dx++) {
            for (std::int64_t dy = -1; dy <= 1; dy++) {
                for (std::int64_t dz = -1; dz <= 1; dz++) {
                    auto it = heads_.find(Key(cx + dx, cy + dy, cz + dz));
                    if (it == heads_.end()) continue;
                    for (int32_t v = it->second; v >= 0; v = next_[static_cast<size_t>(v)]) visit(v);
                }
            }
        }
    }

private:
    static constexpr double kCubeSide = 0.001;
    static constexpr double kLimit = 1000.0;  // cube numbers stay within 21 bits
    static constexpr std::int64_t kBias = std::int64_t{1} << 20;

    static bool Finite(const Vector3& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    static bool InRange(const Vector3& p) {
        return std::fabs(p.x) < kLimit && std::fabs(p.y) < kLimit && std::fabs(p.z) < kLimit;
    }
    static std::int64_t Cell(float c) { return static_cast<std::int64_t>(std::floor(c / kCubeSide)); }
    static std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z) {
        return static_cast<std::uint64_t>(x + kBias) << 42 | static_cast<std::uint64_t>(y + kBias) << 21 |
               static_cast<std::uint64_t>(z + kBias);
    }

    std::unordered_map<std::uint64_t, int32_t> heads_;
    std::vector<int32_t> next_;
};

void AddWeldedNormal(MeshVertex* vertex, const Vector3& normal) {
    AddTo(&vertex->normal, normal);
    vertex->scratch++;
}

}  // namespace

void AddFaceNormalAtCorners(MeshFace* face, MeshObject* mesh) {
    Vector3 p[3];
    const Vector3 normal = WeldedFaceNormal(*face, *mesh, p);
    face->normal = normal;
    // Vertices split for texture seams share the position and so the smooth normal.
    for (int32_t v = 0; v < mesh->vertexCount; v++) {
        MeshVertex& vertex = mesh->vertices[v];
        if (vertex.inGroup && WeldsWith(vertex, p)) AddWeldedNormal(&vertex, normal);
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
    // The same sums as AddFaceNormalAtCorners face by face, with the candidates found in the grid
    // instead of among all vertices; each vertex still adds each face's normal at most once.
    WeldGrid grid;
    const bool gridded = grid.Build(*this);
    std::vector<int32_t> lastFace(gridded ? static_cast<size_t>(vertexCount) : 0, -1);
    for (int32_t f = 0; f < faceCount; f++) {
        if (group != -1 && faces[f].group != group) continue;
        if (!gridded) {
            AddFaceNormalAtCorners(&faces[f], this);
            continue;
        }
        Vector3 p[3];
        const Vector3 normal = WeldedFaceNormal(faces[f], *this, p);
        faces[f].normal = normal;
        for (int k = 0; k < 3; k++) {
            grid.ForNear(p[k], [&](int32_t v) {
                if (lastFace[static_cast<size_t>(v)] == f || !WeldsWith(vertices[v], p)) return;
                lastFace[static_cast<size_t>(v)] = f;
                AddWeldedNormal(&vertices[v], normal);
            });
        }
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
