/*
 * Divides a mesh into patches of faces joined by FloodSurfaceGroup and traces each patch's outline
 * rings from its face edges. It then builds a tree that splits the patches by axis-aligned planes
 * through the mean of their corners, taking x, y and z in turn. Query carries each split plane
 * into world space with the instance matrix, tests five points against it, and collects the
 * distinct patches of every leaf reached. The tree owns its patch list, every leaf's copies of
 * patches, and the last query's result; Build frees everything first, and each Query replaces the
 * previous result list. MeshInstance pairs a mesh with its tree and world matrix.
 */
#include "engine/face_tree.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Makes a deep copy of the face indices and the rings. The copy always owns a ring list, which is
// empty when the source has none, so Free has a list to release.
void FaceGroupRecord::CopyFrom(const FaceGroupRecord& source) {
    faces = {};
    for (ListNode<int32_t>* node = source.faces.first; node; node = node->next) faces.AddLast(node->data);
    rings = new List<PolyContour>;
    if (source.rings) {
        for (ListNode<PolyContour>* node = source.rings->first; node; node = node->next) {
            PolyContour& ring = rings->AddLast()->data;
            for (ListNode<int32_t>* i = node->data.indices.first; i; i = i->next)
                ring.indices.AddLast(i->data);
            ring.joinedBridge = node->data.joinedBridge;
            ring.ringBridge = node->data.ringBridge;
        }
    }
    normal = source.normal;
    number = source.number;
    texture = source.texture;
    attribute3Minus1 = source.attribute3Minus1;
    formerGroup = source.formerGroup;
}

// Each ring's index list is cleared before the ring list itself.
void FaceGroupRecord::Free() {
    faces.Clear();
    if (rings) {
        for (ListNode<PolyContour>* node = rings->first; node; node = node->next) node->data.indices.Clear();
        rings->Clear();
        delete rings;
        rings = nullptr;
    }
}

namespace {

// A null list is accepted, because split nodes carry no patch list.
void FreeRecords(List<FaceGroupRecord>* records) {
    if (!records) return;
    for (ListNode<FaceGroupRecord>* node = records->first; node; node = node->next) node->data.Free();
    records->Clear();
    delete records;
}

}  // namespace

// Frees the nodes with an explicit stack, together with each leaf's own patch copies, then the
// master patch list and the last query result.
void FaceTree::Free() {
    std::vector<FaceTreeNode*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        FaceTreeNode* node = pending.back();
        pending.pop_back();
        if (node->front) pending.push_back(node->front);
        if (node->back) pending.push_back(node->back);
        FreeRecords(node->patches);
        delete node;
    }
    root = nullptr;
    FreeRecords(patches);
    patches = nullptr;
    if (result) {
        result->Clear();
        delete result;
        result = nullptr;
    }
}

namespace {

// The first edge not yet taken that starts at the vertex; -1 when there is none.
int32_t FindEdgeFrom(const std::vector<EdgeRecord>& edges, int32_t vertex) {
    for (size_t e = 0; e < edges.size(); e++) {
        if (!edges[e].used && edges[e].from == vertex) return static_cast<int32_t>(e);
    }
    return -1;
}

// Collects every face numbered number into the record, together with the edges that RecordArray
// gives for each face. Each ring starts at the first unused edge and follows from→to. It ends when
// an edge returns to the ring's first vertex, when no unused edge continues from the current
// vertex, or after 500 edges. Each ring stores the start vertex of each edge it takes. Every ring
// uses at least its start edge, so the outer loop ends.
void TraceOutline(MeshObject* mesh, int32_t number, FaceGroupRecord* record) {
    RecordArray edges;
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        const MeshFace& face = mesh->faces[f];
        if (face.group != number) continue;
        record->faces.AddLast(f);
        edges.AddFaceEdges(face);
    }
    std::vector<EdgeRecord>& open = edges.records;
    for (;;) {
        auto start = std::find_if(open.begin(), open.end(), [](const EdgeRecord& r) { return !r.used; });
        if (start == open.end()) break;
        PolyContour& ring = record->rings->AddLast()->data;
        const int32_t first = start->from;
        int32_t current = static_cast<int32_t>(start - open.begin());
        for (int step = 0; step < 500 && current >= 0; step++) {
            ring.indices.AddLast(open[current].from);
            open[current].used = 1;
            if (open[current].to == first) break;
            current = FindEdgeFrom(open, open[current].to);
        }
        RemoveCollinearVertices(&ring.indices, mesh->vertices);
    }
}

}  // namespace

namespace {

using PatchSet = std::vector<const FaceGroupRecord*>;

// The leaf gets its own copies of the patches, so a patch that reaches several leaves is copied
// into each of them.
FaceTreeNode* Leaf(const PatchSet& patches) {
    FaceTreeNode* leaf = new FaceTreeNode;
    leaf->patches = new List<FaceGroupRecord>;
    for (const FaceGroupRecord* patch : patches) leaf->patches->AddLast()->data.CopyFrom(*patch);
    return leaf;
}

float Component(const Vector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Stops at fewer than 3 patches or at depth 0. Otherwise it splits along axis at the mean of the
// patches' face corners; a vertex is counted once for each face that uses it. Example: corners at
// x = 0, 2 and 4 on axis 0 give a plane at x = 2 with normal (1, 0, 0).
FaceTreeNode* BuildNode(uint32_t depthLeft, const PatchSet& patches, const MeshObject* mesh, int axis) {
    if (patches.empty()) return nullptr;
    if (patches.size() < 3 || depthLeft == 0) return Leaf(patches);

    double sum[3] = {0, 0, 0};
    int64_t corners = 0;
    for (const FaceGroupRecord* patch : patches) {
        for (ListNode<int32_t>* f = patch->faces.first; f; f = f->next) {
            for (int32_t v : mesh->faces[f->data].vertexIndex) {
                const Vector3& p = mesh->vertices[v].position;
                sum[0] += p.x;
                sum[1] += p.y;
                sum[2] += p.z;
                corners++;
            }
        }
    }
    const Vector3 mean = {static_cast<float>(sum[0] / corners), static_cast<float>(sum[1] / corners),
                          static_cast<float>(sum[2] / corners)};
    // extent holds, for each axis, the largest distance of any corner from the mean along that
    // axis.
    float extent[3] = {0, 0, 0};
    for (const FaceGroupRecord* patch : patches) {
        for (ListNode<int32_t>* f = patch->faces.first; f; f = f->next) {
            for (int32_t v : mesh->faces[f->data].vertexIndex) {
                const Vector3& p = mesh->vertices[v].position;
                for (int k = 0; k < 3; k++)
                    extent[k] = std::max(extent[k], std::fabs(Component(p, k) - Component(mean, k)));
            }
        }
    }
    // A spread below 0.1 on this axis passes the split to the next axis and uses up one depth
    // level. When all three axes are that thin, the patches form a leaf.
    if (extent[axis] < 0.1f) {
        if (extent[0] >= 0.1f || extent[1] >= 0.1f || extent[2] >= 0.1f) {
            return BuildNode(depthLeft - 1, patches, mesh, (axis + 1) % 3);
        }
        return Leaf(patches);
    }

    FaceTreeNode* node = new FaceTreeNode;
    node->kind = kFaceTreeSplit;
    node->normal.Set(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
    node->point = mean;
    PatchSet front, back;
    // A face is in front when any of its corners is strictly past the plane, and behind when any
    // corner is on or before it. A patch goes to each side that any of its faces reaches. Example:
    // corners at x = 1, 3 and 2 against the plane x = 2 give sides -1, 1 and 0, so the patch goes
    // into both sets.
    for (const FaceGroupRecord* patch : patches) {
        int inFront = 0, behind = 0;
        for (ListNode<int32_t>* f = patch->faces.first; f; f = f->next) {
            bool anyFront = false, anyBehind = false;
            for (int32_t v : mesh->faces[f->data].vertexIndex) {
                const float side = Component(mesh->vertices[v].position, axis) - Component(mean, axis);
                (side > 0 ? anyFront : anyBehind) = true;
            }
            inFront += anyFront;
            behind += anyBehind;
        }
        if (inFront > 0) front.push_back(patch);
        if (behind > 0) back.push_back(patch);
    }
    // A plane that every patch straddles only copies the set into both children, level after level.
    if (front.size() == patches.size() && back.size() == patches.size()) {
        delete node;
        return Leaf(patches);
    }
    const int next = (axis + 1) % 3;
    // An empty side gets a bare node. QueryNode stops at it because it holds no patch list.
    node->front = front.empty() ? new FaceTreeNode : BuildNode(depthLeft - 1, front, mesh, next);
    node->back = back.empty() ? new FaceTreeNode : BuildNode(depthLeft - 1, back, mesh, next);
    return node;
}

}  // namespace

// Faces start each pass at group 0. The lowest face still in group 0 seeds the next patch, and
// FloodSurfaceGroup gives its number to the faces it joins. The seed is numbered explicitly so
// each pass takes at least one face. The patches live in one list whose nodes stay in place, so
// the tree can be built from pointers to them.
void FaceTree::Build(uint32_t depthLimit, MeshObject* mesh) {
    Free();
    patches = new List<FaceGroupRecord>;
    // The faces' own groups and attribute4 values are kept aside whole and put back at the end;
    // during the build attribute4 carries the former group for the surface flood.
    std::vector<int32_t> groups(mesh->faceCount);
    std::vector<uint16_t> attribute4(mesh->faceCount);
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        MeshFace& face = mesh->faces[f];
        groups[f] = face.group;
        attribute4[f] = face.attribute4;
        face.attribute4 = static_cast<uint16_t>(face.group);
        face.group = 0;
    }
    for (int32_t number = 1;; number++) {
        int32_t seed = -1;
        for (int32_t f = 0; f < mesh->faceCount && seed < 0; f++) {
            if (mesh->faces[f].group == 0) seed = f;
        }
        if (seed < 0) break;
        const MeshFace& s = mesh->faces[seed];
        FaceGroupRecord& record = patches->AddLast()->data;
        record.number = number;
        record.texture = s.texture;
        // Example: a seed whose attribute3 is 4 stores 3.
        record.attribute3Minus1 = s.attribute3 - 1;
        record.formerGroup = groups[seed];
        record.normal = s.normal;
        record.rings = new List<PolyContour>;
        mesh->FloodSurfaceGroup(seed, seed, number);
        mesh->faces[seed].group = number;
        TraceOutline(mesh, number, &record);
    }
    PatchSet all;
    for (ListNode<FaceGroupRecord>* node = patches->first; node; node = node->next)
        all.push_back(&node->data);
    // A depth limit of 0 makes the whole set a single leaf.
    root = BuildNode(depthLimit, all, mesh, 0);
    // Restores the groups and attribute4 values saved at the start, undoing the patch numbers used
    // during the build.
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        mesh->faces[f].group = groups[f];
        mesh->faces[f].attribute4 = attribute4[f];
    }
}

namespace {

// Multiplies the row vector (v, w) by the matrix. w = 0 leaves out the translation in elements 12
// to 14, for directions such as a normal; w = 1 keeps it, for points.
Vector3 RowTimes(const Vector3& v, const Matrix4& m, float w) {
    const float* e = m.m;
    return {v.x * e[0] + v.y * e[4] + v.z * e[8] + w * e[12],
            v.x * e[1] + v.y * e[5] + v.z * e[9] + w * e[13],
            v.x * e[2] + v.y * e[6] + v.z * e[10] + w * e[14]};
}

}  // namespace

// The returned list belongs to the tree. It stays valid until the next Query, Build or Free, and
// points into the leaves' patch copies.
List<FaceGroupRecord*>* FaceTree::Query(const Vector3 points[5], Matrix4 world) {
    if (result) {
        result->Clear();
        delete result;
    }
    result = new List<FaceGroupRecord*>;
    QueryNode(root, points, world);
    return result;
}

// Descends iteratively along one side and recurses into the other.
void FaceTree::QueryNode(FaceTreeNode* node, const Vector3 points[5], const Matrix4& world) {
    while (node && node->kind == kFaceTreeSplit) {
        const Vector3 n = RowTimes(node->normal, world, 0);
        const Vector3 q = RowTimes(node->point, world, 1);
        bool anyFront = false, anyBehind = false;
        float s0 = 0;
        for (int i = 0; i < 5; i++) {
            const float s = n.Dot(points[i].x - q.x, points[i].y - q.y, points[i].z - q.z);
            if (i == 0) s0 = s;
            anyFront = anyFront || s > 0;
            anyBehind = anyBehind || s < 0;
        }
        // One side only when no two points lie strictly on opposite sides and some point is off
        // the plane; a first point on the plane decides nothing by itself.
        if (anyFront != anyBehind) {
            node = anyFront ? node->front : node->back;
        } else if (s0 >= 0) {
            QueryNode(node->front, points, world);
            node = node->back;
        } else {
            QueryNode(node->back, points, world);
            node = node->front;
        }
    }
    // Because a patch may be copied into several leaves, patches are matched by number so each is
    // listed once.
    if (!node || !node->patches) return;
    for (ListNode<FaceGroupRecord>* patch = node->patches->first; patch; patch = patch->next) {
        bool listed = false;
        for (ListNode<FaceGroupRecord*>* r = result->first; r && !listed; r = r->next) {
            listed = r->data->number == patch->data.number;
        }
        if (!listed) result->AddLast(&patch->data);
    }
}

namespace {

// Built from the mesh's Euler rotation and then its position, starting from the identity.
void BuildWorldMatrix(const MeshObject* mesh, Matrix4* world) {
    world->SetIdentity();
    world->RotateEuler(mesh->rotation.x, mesh->rotation.y, mesh->rotation.z);
    world->Translate(mesh->position.x, mesh->position.y, mesh->position.z);
}

}  // namespace

// The two unnamed parameters are ignored, and a treeParameter of 0 or less gives a depth limit of
// 0. The tree is built from local vertex positions; Query moves its planes into world space with
// the world matrix set here.
void MeshInstance::Init(MeshObject* newMesh, uint32_t, uint32_t, int32_t treeParameter) {
    mesh = newMesh;
    tree.Build(treeParameter > 0 ? static_cast<uint32_t>(treeParameter) : 0, mesh);
    mesh->UpdateWorldCoords();
    BuildWorldMatrix(mesh, &world);
}

// Refreshes the world coordinates and the matrix after the mesh moves. The tree is in local
// coordinates, so it is not rebuilt.
void MeshInstance::UpdateWorld() {
    mesh->UpdateWorldCoords();
    BuildWorldMatrix(mesh, &world);
}
