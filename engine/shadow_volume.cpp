/*
 * Builds BSP trees of shadow volumes from a mesh's world-space vertices and a light position.
 * BuildShadowVolume turns each edge of one face group into a quad between the edge and its points
 * halfway to the light, and hands these to the general BSP builder. BuildShadowBsp instead writes
 * one triangle per outline edge into the shared pool. BuildPoolBsp then picks splitters, and
 * SplitPoolRecord sorts or cuts the remaining records, marking the subtree each record belongs to
 * with a code rather than moving it.
 */
#include "engine/shadow_volume.h"

#include <algorithm>
#include <vector>

#include "engine/csg.h"
#include "engine/trace.h"

namespace {

Vector3 Minus(const Vector3& a, const Vector3& b) {
    return a.Sub(b.x, b.y, b.z);
}

// t = 0 gives from, t = 1 gives to, and 0.5 the midpoint.
Vector3 Along(const Vector3& from, const Vector3& to, float t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
}

// normalise((A - L) x (B - L)) times the scale: the plane through the light and the edge.
Vector3 EdgePlaneNormal(const Vector3& a, const Vector3& b, const Vector3& light, float scale) {
    const Vector3 u = Minus(a, light), v = Minus(b, light);
    Vector3 n = u.Cross(v.x, v.y, v.z);
    n.Normalize();
    // A negative scale reverses which side of the plane counts as front.
    return ScaleVector3(scale, n.x, n.y, n.z);
}

}  // namespace

void CsgContext::BuildShadowVolume(MeshObject* mesh, uint32_t, float normalScale, float splitScale, float lx,
                                   float ly, float lz, int32_t group) {
    // Only faces whose group matches add edges; the other faces add no planes.
    RecordArray edges;
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        const MeshFace& face = mesh->faces[f];
        if (face.group != group) continue;
        edges.AddFaceEdges(face);
    }
    const Vector3 light = {lx, ly, lz};
    List<BspFaceGroup> groups;
    for (const EdgeRecord& edge : edges.records) {
        const Vector3& a = mesh->vertices[edge.from].worldPosition;
        const Vector3& b = mesh->vertices[edge.to].worldPosition;
        // One group per edge: its plane is the edge's light plane, and its two triangles cover the
        // quad from the edge back to ma and mb, the points halfway to the light.
        BspFaceGroup& g = groups.AddLast()->data;
        g.normal = EdgePlaneNormal(a, b, light, normalScale);
        const Vector3 ma = Along(light, a, 0.5f), mb = Along(light, b, 0.5f);
        g.triangles.AddLast(BspTriangle{{ma, mb, b}});
        g.triangles.AddLast(BspTriangle{{ma, b, a}});
    }
    // The groups only feed the builder, so they are freed once the tree exists.
    root = BuildBsp(&groups, splitScale);
    FreeBspGroups(&groups);
}

ShadowPool* GetShadowPool() {
    static ShadowPool pool;
    return &pool;
}

BspNode* CsgContext::BuildShadowBsp(MeshObject* mesh, List<PolyContour>* outline, float normalScale,
                                    float splitScale, float lx, float ly, float lz) {
    ShadowPool* pool = GetShadowPool();
    // Resetting the count discards the records of the previous build, because every call shares
    // this one pool.
    pool->count = 0;
    const Vector3 light = {lx, ly, lz};
    bool full = false;
    // Once the pool is full, the remaining edges and rings are skipped, and the tree is built from
    // what fits.
    for (ListNode<PolyContour>* ring = outline->first; ring && !full; ring = ring->next) {
        std::vector<int32_t> indices;
        for (ListNode<int32_t>* i = ring->data.indices.first; i; i = i->next) indices.push_back(i->data);
        const size_t n = indices.size();
        for (size_t i = 0; i < n; i++) {
            if (pool->count >= kShadowPoolSize) {
                Trace("shadow pool full");
                full = true;
                break;
            }
            const Vector3& a = mesh->vertices[indices[i]].worldPosition;
            // The modulo closes the ring, so the last index pairs with the first.
            const Vector3& b = mesh->vertices[indices[(i + 1) % n]].worldPosition;
            ShadowEdgeRecord& record = pool->records[pool->count++];
            // q lies 95% of the way from the light to b.
            record.q = {0.05f * light.x + 0.95f * b.x, 0.05f * light.y + 0.95f * b.y,
                        0.05f * light.z + 0.95f * b.z};
            record.a = a;
            record.b = b;
            record.normal = EdgePlaneNormal(a, b, light, normalScale);
            // Code 0 can match only at the root, whose side -1 accepts every non-negative code;
            // children at depth 1 or more ask for 2 and up.
            record.code = 0;
        }
    }
    root = BuildPoolBsp(pool, pool->count, splitScale, 0, -1);
    return root;
}

// SplitPoolRecord at depth 0 marks back records 2 and front records 3. The children built at depth
// 1 ask for side + 2, that is 2 for the back and 3 for the front.
bool PoolRecordBelongs(int32_t side, uint32_t depth, int32_t code) {
    if (code < 0) return false;
    return side == -1 || code == side + 2 * static_cast<int64_t>(depth);
}

void SplitPoolRecord(ShadowPool* pool, int32_t index, float splitScale, const BspNode& plane, uint32_t depth,
                     int32_t* frontCount, int32_t* backCount) {
    const int32_t backCode = static_cast<int32_t>(2 * depth + 2), frontCode = backCode + 1;
    ShadowEdgeRecord& record = pool->records[index];
    const Vector3 corner[3] = {record.q, record.a, record.b};
    // A corner counts as in front only beyond eps. With splitScale 1, a corner on the plane goes
    // behind; a negative splitScale makes eps negative and puts it in front.
    const float eps = splitScale * 0.00001f;
    float d[3];
    int inFront = 0;
    for (int i = 0; i < 3; i++) {
        d[i] = plane.nx * corner[i].x + plane.ny * corner[i].y + plane.nz * corner[i].z + plane.d;
        if (d[i] > eps) inFront++;
    }
    auto place = [&](ShadowEdgeRecord& r, bool front) {
        r.code = front ? frontCode : backCode;
        (*(front ? frontCount : backCount))++;
    };
    // With no corner in front, or all three, the record goes whole to one side.
    if (inFront == 0 || inFront == 3) {
        place(record, inFront == 3);
        return;
    }
    // lone is the corner alone on its side: the one in front when inFront is 1, else the one
    // behind. If that back corner lies within eps of the plane, none qualifies, both t stay -1,
    // and the record goes whole to the front.
    const float sigma = inFront == 1 ? 1.0f : -1.0f;
    int lone = -1;
    for (int i = 0; i < 3; i++) {
        if (sigma * d[i] > eps && (lone < 0 || sigma * d[i] > sigma * d[lone])) lone = i;
    }
    float t1 = -1, t2 = -1;
    int ib = 0, ic = 0;
    if (lone >= 0) {
        ib = (lone + 1) % 3;
        ic = (lone + 2) % 3;
        // t1 and t2 are where the plane crosses the edges from lone to the two other corners, as
        // fractions of those edges. Example: d = {2, -1, -1} gives lone 0 and t1 = t2 = 2/3.
        if (d[ib] != d[lone]) t1 = -d[lone] / (d[ib] - d[lone]);
        if (d[ic] != d[lone]) t2 = -d[lone] / (d[ic] - d[lone]);
    }
    const bool loneInFront = inFront == 1;
    // A cut within 0.001 of the lone corner leaves the record whole on the other side; a cut
    // within 0.001 of the far edge leaves it whole on the lone corner's side.
    if (t1 < 0.001f && t2 < 0.001f) {
        place(record, !loneInFront);
        return;
    }
    if (1.0f - t1 < 0.001f && 1.0f - t2 < 0.001f) {
        place(record, loneInFront);
        return;
    }
    if (pool->count + 2 > kShadowPoolSize) {
        // No room for the pieces: the record stays whole on the side of most of it.
        Trace("shadow pool full");
        place(record, inFront >= 2);
        return;
    }
    // The record shrinks to the lone corner's triangle (a, p1, p2). The rest becomes two appended
    // pieces on the far side, which keep the normal because all lie in one plane. With d = {2, -1,
    // -1}, p1 and p2 sit 2/3 of the way from q towards a and towards b.
    const Vector3 a = corner[lone], b = corner[ib], c = corner[ic];
    const Vector3 p1 = Along(a, b, t1), p2 = Along(a, c, t2);
    const Vector3 normal = record.normal;
    record.q = a;
    record.a = p1;
    record.b = p2;
    place(record, loneInFront);
    const Vector3 pieces[2][3] = {{p1, b, c}, {p1, c, p2}};
    for (const auto& piece : pieces) {
        ShadowEdgeRecord& added = pool->records[pool->count++];
        added.q = piece[0];
        added.a = piece[1];
        added.b = piece[2];
        added.normal = normal;
        place(added, !loneInFront);
    }
}

BspNode* BuildPoolBsp(ShadowPool* pool, int32_t count, float splitScale, uint32_t depth, int32_t side) {
    count = std::min(count, pool->count);
    int32_t splitter = -1, belonging = 0;
    // The first belonging record becomes the splitter; the rest are only counted.
    for (int32_t r = 0; r < count; r++) {
        if (!PoolRecordBelongs(side, depth, pool->records[r].code)) continue;
        if (splitter < 0) splitter = r;
        belonging++;
    }
    if (splitter < 0) return nullptr;
    ShadowEdgeRecord& s = pool->records[splitter];
    BspNode* node = new BspNode;
    node->kind = kBspInner;
    node->nx = s.normal.x;
    node->ny = s.normal.y;
    node->nz = s.normal.z;
    node->d = -s.normal.Dot(s.q.x, s.q.y, s.q.z);
    // Marked -1 before the sorting loop, so the splitter is neither sorted against its own plane
    // nor taken by any subtree.
    s.code = -1;
    // A lone record needs no split: the front is empty and the back solid.
    if (belonging == 1) {
        node->front = NewBspLeaf(kBspEmpty);
        node->back = NewBspLeaf(kBspSolid);
        return node;
    }
    int32_t front = 0, back = 0;
    // count was fixed on entry, so pieces that SplitPoolRecord appends during this loop are not
    // sorted again here; they already carry their child's code.
    for (int32_t r = 0; r < count; r++) {
        if (!PoolRecordBelongs(side, depth, pool->records[r].code)) continue;
        SplitPoolRecord(pool, r, splitScale, *node, depth, &front, &back);
    }
    // The back subtree is built first, and every record it takes ends as a splitter (-1). The
    // codes it used at deeper levels are therefore free again when the front subtree gives them
    // out at the same depths. An empty side becomes a solid leaf behind or an empty leaf in front.
    node->back = back > 0 ? BuildPoolBsp(pool, pool->count, splitScale, depth + 1, 0) : NewBspLeaf(kBspSolid);
    node->front =
        front > 0 ? BuildPoolBsp(pool, pool->count, splitScale, depth + 1, 1) : NewBspLeaf(kBspEmpty);
    return node;
}
