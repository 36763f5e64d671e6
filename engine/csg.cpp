/*
 * Computes the solid boolean of two meshes. Mesh b becomes a BSP tree of its coplanar face groups,
 * and the tree's distinct planes are listed. Every triangle of mesh a is cut by each of those
 * planes, and each piece is dropped down the tree into the inside list (solid cells) or the
 * outside list; one of those lists becomes the new mesh. The root, planeList, vertexList and the
 * three triangle lists are shared between these steps: the tree must be built and its planes
 * collected before clipping, and Boolean clears all of them before and after. The shadow clippers
 * run the same plane-cutting loop over a flat vertex array the caller supplies.
 */
#include "engine/csg.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/trace.h"

// Walks the tree with an explicit stack, so tree depth is never limited by call depth, and deletes
// every node it can reach. Resetting root lets the context build a new tree afterwards.
void CsgContext::FreeTree() {
    std::vector<BspNode*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        BspNode* node = pending.back();
        pending.pop_back();
        if (node->front) pending.push_back(node->front);
        if (node->back) pending.push_back(node->back);
        delete node;
    }
    root = nullptr;
}

// Normalizes each inner node's plane before comparing it, so that the dot product of two normals
// and the difference of their offsets are on a common scale. For example, the node plane (0, 0, 2,
// -4) becomes (0, 0, 1, -2). It then matches a listed (0, 0, -1, 2), because the dot product is -1
// and the offsets sum to 0, so it is not added. Each new plane is checked against the whole list.
void CsgContext::CollectPlanes(BspNode* node) {
    std::vector<BspNode*> pending;
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        BspNode* n = pending.back();
        pending.pop_back();
        // Leaves carry no plane and, in trees built here, no children.
        if (n->kind != kBspInner) continue;
        PlaneD plane;
        plane.Set(n->nx, n->ny, n->nz, n->d);
        plane.Normalize();
        bool listed = false;
        for (ListNode<PlaneD>* item = planeList.first; item && !listed; item = item->next) {
            const PlaneD& p = item->data;
            const double dot = plane.a * p.a + plane.b * p.b + plane.c * p.c;
            listed = (dot > 0.99999 && std::fabs(plane.d - p.d) < 0.00001) ||
                     (dot < -0.99999 && std::fabs(plane.d + p.d) < 0.00001);
        }
        if (!listed) planeList.AddLast(plane);
        // Pre-order, the front subtree before the back one.
        if (n->back) pending.push_back(n->back);
        if (n->front) pending.push_back(n->front);
    }
}

// Each pass takes the first face still in group 0 and numbers it g. GroupCoplanarFaces then gives
// number g to further faces, and every face carrying g is copied as a world-space triangle into
// one group. Because the seed is numbered before the call, each pass removes at least one face
// from group 0, so the loop ends after at most faceCount passes. The mesh must enter with every
// face in group 0.
void CsgContext::BspFromMesh(MeshObject* mesh, float normalScale, float splitScale) {
    mesh->UpdateWorldCoords();
    List<BspFaceGroup> groups;
    // Numbering starts at 1 because group 0 marks a face not yet taken.
    for (int32_t g = 1;; g++) {
        int32_t first = -1;
        for (int32_t f = 0; f < mesh->faceCount && first < 0; f++) {
            if (mesh->faces[f].group == 0) first = f;
        }
        if (first < 0) break;
        mesh->faces[first].group = g;
        mesh->GroupCoplanarFaces(first, g);
        BspFaceGroup& group = groups.AddLast()->data;
        for (int32_t f = 0; f < mesh->faceCount; f++) {
            const MeshFace& face = mesh->faces[f];
            if (face.group != g) continue;
            BspTriangle triangle;
            for (int k = 0; k < 3; k++)
                triangle.corner[k] = mesh->vertices[face.vertexIndex[k]].worldPosition;
            group.triangles.AddLast(triangle);
        }
        const Vector3& n = mesh->faces[first].worldNormal;
        // The group's normal is the seed face's world normal times normalScale; a scale of -1, for
        // example, stores the reversed normal.
        group.normal = ScaleVector3(normalScale, n.x, n.y, n.z);
    }
    // The tree nodes hold only plane coefficients and leaf kinds, so the groups can be freed as
    // soon as the tree is built.
    root = BuildBsp(&groups, splitScale);
    FreeBspGroups(&groups);
}

// Finds the centroid as the mean of the three world positions, then follows one path from the node
// down to a leaf. A centroid exactly on a plane (distance 0) takes the back branch. A path that
// ends at a null child counts as not solid.
bool BspTriangleInSolid(const BspNode* node, const PolyTriangle* triangle) {
    Vector3 sum;
    for (const MeshVertex* v : triangle->vertex) {
        sum.Set(sum.x + v->worldPosition.x, sum.y + v->worldPosition.y, sum.z + v->worldPosition.z);
    }
    const Vector3 centre = ScaleVector3(0.33333334f, sum.x, sum.y, sum.z);
    while (node && node->kind == kBspInner) {
        const float distance = node->nx * centre.x + node->ny * centre.y + node->nz * centre.z + node->d;
        node = distance <= 0.0f ? node->back : node->front;
    }
    return node && node->kind == kBspSolid;
}

namespace {

// What differs between the three clippers.
struct ClipRule {
    // The boolean rule shares split vertices between neighbours, copies uvs into new vertices, and
    // uses its own test for when a cut is skipped.
    bool boolean;        // the boolean's clipper: shared split vertices, uv copies, its own windows
    bool colour;         // interpolate colours too
    float frontAbove;    // a corner counts as in front above this distance
    float newVertexLow;  // parameters outside [low, high] reuse the nearer end
    float newVertexHigh;
};

// The vertex store a clipper reads and appends to.
struct VertexStore {
    // The boolean's list, mirrored for indexing; or the caller's flat array.
    List<MeshVertex>* list = nullptr;
    // Mirrors the linked list by index, so Get takes constant time; it must hold every node in
    // list order before clipping starts.
    std::vector<MeshVertex*> listIndex;
    MeshVertex* flat = nullptr;
    int32_t* flatCount = nullptr;
    int32_t flatCapacity = 0;

    int32_t Count() const { return list ? static_cast<int32_t>(listIndex.size()) : *flatCount; }
    MeshVertex* Get(int32_t i) const { return list ? listIndex[i] : &flat[i]; }
    // List mode always has room; flat mode needs n more slots below the capacity.
    bool HasRoom(int32_t n) const { return list || *flatCount + n <= flatCapacity; }
    // Returns the new vertex's index, which is also its position in the list because the list and
    // the mirror grow together. In flat mode the count is not checked here; the caller has already
    // asked HasRoom.
    int32_t Add() {
        if (list) {
            listIndex.push_back(&list->AddLast()->data);
            return static_cast<int32_t>(listIndex.size()) - 1;
        }
        return (*flatCount)++;
    }
};

// Linear interpolation: t = 0 gives a, t = 1 gives b.
Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
    return {a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Maps corner 0, 1 or 2 to the record's index a, b or c.
uint32_t Corner(const PolyTriangle& t, int k) {
    return k == 0 ? t.a : (k == 1 ? t.b : t.c);
}

// Keeps the record's three indices and its three vertex pointers in step; the pointers are fetched
// from the store for the given indices.
void SetCorners(PolyTriangle* t, uint32_t a, uint32_t b, uint32_t c, const VertexStore& store) {
    t->a = a;
    t->b = b;
    t->c = c;
    t->vertex[0] = store.Get(static_cast<int32_t>(a));
    t->vertex[1] = store.Get(static_cast<int32_t>(b));
    t->vertex[2] = store.Get(static_cast<int32_t>(c));
}

// Cuts records by planes [planeIndex, count of planes); returns the final record count.
int32_t ClipAll(const List<PlaneD>& planes, int32_t planeIndex, PolyTriangle* records, int32_t count,
                int32_t capacity, const ClipRule& rule, VertexStore* store) {
    // The warning is printed at most once per call, even when many planes run out of room.
    bool warned = false;
    auto full = [&]() {
        if (!warned) Trace("clipping room full");
        warned = true;
    };
    int32_t index = 0;
    for (const ListNode<PlaneD>* node = planes.first; node; node = node->next, index++) {
        if (index < planeIndex) continue;
        const PlaneD& plane = node->data;
        // Distances are taken for the vertices present before this plane's cuts. Vertices made by
        // this plane never need an entry, because the pieces that use them are not revisited under
        // this plane.
        std::vector<double> distance(store->Count());
        for (int32_t v = 0; v < store->Count(); v++) {
            const Vector3& p = store->Get(v)->worldPosition;
            distance[v] = plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
        }
        // The boolean's cuts share the vertex made on each undirected edge.
        std::unordered_map<uint64_t, uint32_t> madeOnEdge;
        auto splitVertex = [&](uint32_t from, uint32_t to, float t) -> uint32_t {
            // Parameters that fall outside the rule's range snap to the nearer end. For example,
            // with the boolean rule, t = 0.000005 reuses from and makes no vertex.
            if (t < rule.newVertexLow) return from;
            if (t > rule.newVertexHigh) return to;
            const uint64_t key = from < to ? (static_cast<uint64_t>(from) << 32) | to
                                           : (static_cast<uint64_t>(to) << 32) | from;
            if (rule.boolean) {
                auto found = madeOnEdge.find(key);
                if (found != madeOnEdge.end()) return found->second;
            }
            const int32_t made = store->Add();
            const MeshVertex& a = *store->Get(static_cast<int32_t>(from));
            const MeshVertex& b = *store->Get(static_cast<int32_t>(to));
            MeshVertex& v = *store->Get(made);
            v.position = Lerp(a.position, b.position, t);
            v.worldPosition = Lerp(a.worldPosition, b.worldPosition, t);
            if (rule.boolean) {
                v.uv = Lerp(a.uv, b.uv, t);
                v.uv2 = Lerp(a.uv2, b.uv2, t);
            }
            if (rule.colour) v.colour = Lerp(a.colour, b.colour, t);
            v.scratch = 0;
            if (rule.boolean) madeOnEdge[key] = static_cast<uint32_t>(made);
            return static_cast<uint32_t>(made);
        };

        // Freezing the count means the pieces appended during this plane are skipped until the
        // next plane.
        const int32_t stepCount = count;
        for (int32_t r = 0; r < stepCount; r++) {
            PolyTriangle& record = records[r];
            double d[3];
            // Corners above frontAbove count as in front. With the boolean rule that threshold is
            // -0.00001, so a corner lying on the plane counts as in front.
            int inFront = 0;
            for (int k = 0; k < 3; k++) {
                d[k] = distance[Corner(record, k)];
                if (d[k] > rule.frontAbove) inFront++;
            }
            // A triangle with every corner on the same side needs no cut.
            if (inFront == 0 || inFront == 3) continue;
            // With one corner in front, that corner is alone on its side. With two in front, the
            // lone corner is the one behind. sigma flips the sign so that one search finds the
            // lone corner in either case: the qualifying corner farthest out on its own side.
            const double sigma = inFront == 1 ? 1.0 : -1.0;
            int lone = -1;
            for (int k = 0; k < 3; k++) {
                if (sigma * d[k] > -0.00001 && (lone < 0 || sigma * d[k] > sigma * d[lone])) lone = k;
            }
            // No corner passed the tolerance, so the record stays whole.
            if (lone < 0) continue;
            const int kb = (lone + 1) % 3, kc = (lone + 2) % 3;
            // An edge whose ends have equal distances would divide by zero, so the record stays
            // whole.
            if (d[kb] == d[lone] || d[kc] == d[lone]) continue;
            // These are the parameters along lone→kb and lone→kc where the distance reaches zero.
            // Example: d = (2, -1, -3) with lone 0 gives t1 = -2 / (-1 - 2) = 2/3 and t2 = -2 /
            // (-3 - 2) = 0.4. At t1 the distance is 2 + (2/3)(-3) = 0.
            const float t1 = static_cast<float>(-d[lone] / (d[kb] - d[lone]));
            const float t2 = static_cast<float>(-d[lone] / (d[kc] - d[lone]));
            bool whole;
            // The boolean skips the cut when each cut lies within 0.001 of either end of its edge.
            // The shadow rule skips it only when both cuts lie near the same end. For example, t1
            // = 0.0005 with t2 = 0.9995 is skipped by the boolean but cut by the shadow rule.
            if (rule.boolean) {
                auto nearEnd = [](float t) { return t < 0.001f || 1.0f - t < 0.001f; };
                whole = nearEnd(t1) && nearEnd(t2);
            } else {
                whole = (t1 < 0.001f && t2 < 0.001f) || (1.0f - t1 < 0.001f && 1.0f - t2 < 0.001f);
            }
            if (whole) continue;
            // A cut needs two more records and up to two more vertices. Without room, the record
            // stays uncut and the loop goes on.
            if (count + 2 > capacity || !store->HasRoom(2)) {
                full();
                continue;
            }
            // The lone corner a keeps the triangle p1, p2 on its side, and the quad p1, b, c, p2
            // on the other side becomes two triangles. All three keep the corner order of a, b, c.
            const uint32_t a = Corner(record, lone), b = Corner(record, kb), c = Corner(record, kc);
            const uint32_t p1 = splitVertex(a, b, t1);
            const uint32_t p2 = splitVertex(a, c, t2);
            // Each new record is copied from the original before the original's corners are
            // overwritten, so the new records keep its texture, flags and normal. The reference
            // stays valid because records is a fixed array.
            records[count] = record;
            SetCorners(&records[count++], p2, p1, b, *store);
            records[count] = record;
            SetCorners(&records[count++], p2, b, c, *store);
            SetCorners(&record, a, p1, p2, *store);
        }
    }
    return count;
}

// On-plane corners count as in front. New vertices are made only for 0.00001 <= t <= 0.99999.
const ClipRule kBooleanRule = {true, false, -0.00001f, 0.00001f, 0.99999f};

// sideSign -1 counts corners lying within 0.00001 of the plane as in front, and +1 counts them
// behind. New vertices are made only for 0.001 <= t <= 0.999.
ClipRule ShadowRule(float sideSign, bool colour) {
    return {false, colour, sideSign * 0.00001f, 0.001f, 0.999f};
}

}  // namespace

// Clips against the working vertex list, so new vertices join the list and index i always names
// the list's i-th node. The last parameter is ignored. The clipped records replace the piece list,
// and their vertex pointers point into vertexList.
void CsgContext::ClipPieces(int32_t planeIndex, PolyTriangle* records, int32_t count, int32_t recordCapacity,
                            float) {
    VertexStore store;
    store.list = &vertexList;
    for (ListNode<MeshVertex>* node = vertexList.first; node; node = node->next) {
        store.listIndex.push_back(&node->data);
    }
    count = ClipAll(planeList, planeIndex, records, count, recordCapacity, kBooleanRule, &store);
    pieceList.Clear();
    for (int32_t r = 0; r < count; r++) pieceList.AddLast(records[r]);
}

// Vertices are appended to flatVertices, and verticesInUse grows through the store's pointer, so
// the caller sees the new count.
int32_t CsgContext::ClipByPlanes(int32_t planeIndex, PolyTriangle* records, int32_t count,
                                 int32_t recordCapacity, float sideSign) {
    VertexStore store;
    store.flat = flatVertices;
    store.flatCount = &verticesInUse;
    store.flatCapacity = flatVertexCapacity;
    return ClipAll(planeList, planeIndex, records, count, recordCapacity, ShadowRule(sideSign, false),
                   &store);
}

// Same as ClipByPlanes, except that new vertices also take interpolated colours.
int32_t CsgContext::ClipByPlanesInterpolated(int32_t planeIndex, PolyTriangle* records, int32_t count,
                                             int32_t recordCapacity, float sideSign) {
    VertexStore store;
    store.flat = flatVertices;
    store.flatCount = &verticesInUse;
    store.flatCapacity = flatVertexCapacity;
    return ClipAll(planeList, planeIndex, records, count, recordCapacity, ShadowRule(sideSign, true), &store);
}

// At a leaf, or at a null child, the pieces move to insideList when the leaf is solid and to
// outsideList otherwise. At an inner node, a corner counts when its distance exceeds sideSign ×
// 0.00001. With sideSign > 0, one counted corner sends a piece to the front; otherwise all three
// must count. Example: distances (0.5, 0, -0.2) give counted 1 with sideSign 1, so the piece goes
// in front; with sideSign -1 they give counted 2, so it goes behind. Recursion depth equals tree
// depth.
void CsgContext::ClassifyPieces(BspNode* node, List<PolyTriangle>* pieces, float sideSign) {
    if (!node || node->kind != kBspInner) {
        List<PolyTriangle>* target = node && node->kind == kBspSolid ? &insideList : &outsideList;
        for (ListNode<PolyTriangle>* p = pieces->first; p; p = p->next) target->AddLast(p->data);
        pieces->Clear();
        return;
    }
    const float eps = sideSign * 0.00001f;
    List<PolyTriangle> front, back;
    for (ListNode<PolyTriangle>* p = pieces->first; p; p = p->next) {
        int counted = 0;
        for (const MeshVertex* v : p->data.vertex) {
            const Vector3& w = v->worldPosition;
            if (node->nx * w.x + node->ny * w.y + node->nz * w.z + node->d > eps) counted++;
        }
        const bool toFront = sideSign > 0 ? counted > 0 : counted == 3;
        (toFront ? front : back).AddLast(p->data);
    }
    pieces->Clear();
    ClassifyPieces(node->front, &front, sideSign);
    ClassifyPieces(node->back, &back, sideSign);
}

namespace {

// Releases the mesh's contents, then deletes the object itself.
void FreeMesh(MeshObject* mesh) {
    mesh->Release();
    delete mesh;
}

}  // namespace

// Works on the meshes returned by Rebuild and frees those at the end. All of the context's lists
// and its tree are cleared before use, so one context can run boolean after boolean.
MeshObject* CsgContext::Boolean(MeshObject* a, MeshObject* b, uint32_t mode, float normalScale,
                                float sideSign) {
    MeshObject* a2 = a->Rebuild();
    MeshObject* b2 = b->Rebuild();
    insideList.Clear();
    outsideList.Clear();
    pieceList.Clear();
    vertexList.Clear();
    planeList.Clear();
    FreeTree();
    for (MeshObject* m : {a2, b2}) {
        m->ComputeVertexNormals(-1);
        m->UpdateWorldCoords();
        // BspFromMesh needs every face in group 0.
        for (int32_t f = 0; f < m->faceCount; f++) m->faces[f].group = 0;
    }
    BspFromMesh(b2, normalScale, -1.0f);
    CollectPlanes(root);
    // Clears the numbers BspFromMesh left on b's faces.
    for (int32_t f = 0; f < b2->faceCount; f++) b2->faces[f].group = 0;

    std::vector<MeshVertex*> listed;
    // a's vertices open the working list in order, so a face's vertex index is also its index in
    // the clipper's store.
    for (int32_t v = 0; v < a2->vertexCount; v++)
        listed.push_back(&vertexList.AddLast(a2->vertices[v])->data);
    // Sized from the record itself; cuts beyond its room leave their records whole.
    const int32_t room = std::max(kMaxCsgRecords, a2->faceCount);
    // The room is never below a's face count, so every original face fits before any cut is
    // appended.
    std::vector<PolyTriangle> work(room);
    for (int32_t f = 0; f < a2->faceCount; f++) {
        const MeshFace& face = a2->faces[f];
        PolyTriangle& t = work[f];
        t.a = static_cast<uint32_t>(face.vertexIndex[0]);
        t.b = static_cast<uint32_t>(face.vertexIndex[1]);
        t.c = static_cast<uint32_t>(face.vertexIndex[2]);
        t.texture = face.texture;
        t.attribute2 = face.attribute2;
        t.group = face.group;
        t.flag = face.flag;
        t.normal = face.normal;
        for (int k = 0; k < 3; k++) t.vertex[k] = listed[face.vertexIndex[k]];
    }
    // Clips from plane 0, so every distinct plane of b cuts a's triangles.
    ClipPieces(0, work.data(), a2->faceCount, room, -1.0f);
    ClassifyPieces(root, &pieceList, sideSign);
    work = {};
    // Records the working vertex count, including vertices made by cuts; the new mesh gets all of
    // them, even those no kept face uses.
    verticesInUse = vertexList.count;

    MeshObject* result = nullptr;
    // Only mode 2 keeps the outside list; any other mode keeps the inside list here.
    if (insideList.count > 0 && outsideList.count > 0) {
        List<PolyTriangle>& kept = mode == 2 ? outsideList : insideList;
        result = new MeshObject;
        result->Allocate(verticesInUse, kept.count);
        int32_t v = 0;
        // Copies only the local position and uvs. The result then takes a's position and rotation,
        // and vertex normals are recomputed from the faces.
        for (ListNode<MeshVertex>* node = vertexList.first; node; node = node->next, v++) {
            result->vertices[v].position = node->data.position;
            result->vertices[v].uv = node->data.uv;
            result->vertices[v].uv2 = node->data.uv2;
        }
        int32_t f = 0;
        for (ListNode<PolyTriangle>* node = kept.first; node; node = node->next, f++) {
            const PolyTriangle& t = node->data;
            MeshFace& face = result->faces[f];
            face.vertexIndex[0] = static_cast<int32_t>(t.a);
            face.vertexIndex[1] = static_cast<int32_t>(t.b);
            face.vertexIndex[2] = static_cast<int32_t>(t.c);
            face.texture = static_cast<int16_t>(t.texture);
            face.attribute2 = t.attribute2;
            face.group = t.group;
            face.flag = t.flag;
            face.normal = t.normal;
        }
        result->position = a2->position;
        result->rotation = a2->rotation;
        result->LinkFaceVertices();
        result->ComputeVertexNormals(-1);
    } else if ((mode == 2 && insideList.count == 0) || (mode == 1 && outsideList.count == 0)) {
        result = a2->Clone();
        result->LinkFaceVertices();
        result->ComputeVertexNormals(-1);
    }

    // Leaves the context empty again and frees the rebuilt copies; the caller owns only the
    // returned mesh.
    insideList.Clear();
    outsideList.Clear();
    pieceList.Clear();
    vertexList.Clear();
    planeList.Clear();
    FreeTree();
    FreeMesh(a2);
    FreeMesh(b2);
    return result;
}
