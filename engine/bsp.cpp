/*
 * Builds a binary space partition tree from groups of triangles that share a normal. The first
 * group's plane becomes the node. Every later group's triangles are split against that plane into
 * front and back pieces, which regroup under their old normals and recurse. Sides left with
 * nothing end as leaves: empty in front, solid behind. SplitTriangle sorts corners by signed
 * distance, using a tolerance scaled by s, and cuts triangles that straddle the plane into three
 * pieces.
 */
#include "engine/bsp.h"

BspNode* NewBspLeaf(int32_t kind) {
    BspNode* leaf = new BspNode;
    leaf->kind = kind;
    return leaf;
}

namespace {

float PlaneDistance(const Vector3& p, float a, float b, float c, float d) {
    return a * p.x + b * p.y + c * p.z + d;
}

}  // namespace

bool TriangleCentroidInFront(const BspTriangle* triangle, float a, float b, float c, float d) {
    const Vector3* k = triangle->corner;
    const Vector3 centre = {(k[0].x + k[1].x + k[2].x) * 0.33333334f,
                            (k[0].y + k[1].y + k[2].y) * 0.33333334f,
                            (k[0].z + k[1].z + k[2].z) * 0.33333334f};
    // The centroid must lie more than 1e-5 in front, with no scaling by s; a centroid on the plane
    // counts as behind.
    return PlaneDistance(centre, a, b, c, d) > 0.00001f;
}

namespace {

Vector3 Along(const Vector3& from, const Vector3& to, float t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
}

bool NearAnEnd(float t) {
    return t < 0.001f || 1.0f - t < 0.001f;
}

}  // namespace

void SplitTriangle(float s, const BspTriangle* triangle, float a, float b, float c, float d,
                   List<BspTriangle>* front, List<BspTriangle>* back) {
    // The tolerance grows with s. For example, s = 100 treats distances up to 0.001 as lying on
    // the plane.
    const float eps = s * 0.00001f;
    float distance[3];
    int inFront = 0;
    for (int i = 0; i < 3; i++) {
        distance[i] = PlaneDistance(triangle->corner[i], a, b, c, d);
        if (distance[i] > eps) inFront++;
    }
    auto whole = [&](const BspTriangle& t) {
        (TriangleCentroidInFront(&t, a, b, c, d) ? front : back)->AddLast(t);
    };
    if (inFront == 0) {
        back->AddLast(*triangle);
        return;
    }
    if (inFront == 3) {
        front->AddLast(*triangle);
        return;
    }
    // With one corner in front, the lone corner is the front corner farthest out. With two in
    // front, sigma flips the sign and the search finds the corner farthest behind.
    const float sigma = inFront == 1 ? 1.0f : -1.0f;
    int lone = -1;
    for (int i = 0; i < 3; i++) {
        if (sigma * distance[i] > eps && (lone < 0 || sigma * distance[i] > sigma * distance[lone])) lone = i;
    }
    // No corner is beyond the tolerance on the lone side, so the triangle only touches the plane
    // and its centroid decides.
    if (lone < 0) {
        whole(*triangle);
        return;
    }
    const int ib = (lone + 1) % 3, ic = (lone + 2) % 3;
    const float da = distance[lone], db = distance[ib], dc = distance[ic];
    // Equal distances cannot occur across the plane; treat them as a cut through the corners.
    if (db == da || dc == da) {
        whole(*triangle);
        return;
    }
    // These are where the lone corner's two edges cross the plane. For example, da = 2 and db = -2
    // give t1 = 0.5, the edge's midpoint.
    const float t1 = -da / (db - da), t2 = -da / (dc - da);
    // Both cuts within 0.1% of a corner would leave slivers, so the triangle stays whole.
    if (NearAnEnd(t1) && NearAnEnd(t2)) {
        whole(*triangle);
        return;
    }
    const Vector3& pa = triangle->corner[lone];
    const Vector3& pb = triangle->corner[ib];
    const Vector3& pc = triangle->corner[ic];
    const Vector3 p1 = Along(pa, pb, t1), p2 = Along(pa, pc, t2);
    // One piece is the lone corner's tip and two cover the rest. Each piece goes by its own
    // centroid, not by the lone corner's side.
    const BspTriangle pieces[3] = {{{pa, p1, p2}}, {{p1, pb, pc}}, {{p1, pc, p2}}};
    for (const BspTriangle& piece : pieces) whole(piece);
}

void FreeBspGroups(List<BspFaceGroup>* groups) {
    for (ListNode<BspFaceGroup>* node = groups->first; node; node = node->next) node->data.triangles.Clear();
    groups->Clear();
}

BspNode* BuildBsp(List<BspFaceGroup>* groups, float s) {
    if (!groups->first) return nullptr;
    const BspFaceGroup& splitter = groups->first->data;
    BspNode* node = new BspNode;
    node->kind = kBspInner;
    node->nx = splitter.normal.x;
    node->ny = splitter.normal.y;
    node->nz = splitter.normal.z;
    if (splitter.triangles.first) {
        const Vector3& corner = splitter.triangles.first->data.corner[0];
        // d places the splitter's first corner exactly on the plane.
        node->d = -splitter.normal.Dot(corner.x, corner.y, corner.z);
    }
    if (!groups->first->next) {
        node->front = NewBspLeaf(kBspEmpty);
        node->back = NewBspLeaf(kBspSolid);
        return node;
    }
    List<BspFaceGroup> frontGroups, backGroups;
    for (ListNode<BspFaceGroup>* group = groups->first->next; group; group = group->next) {
        List<BspTriangle> frontPieces, backPieces;
        for (ListNode<BspTriangle>* t = group->data.triangles.first; t; t = t->next) {
            SplitTriangle(s, &t->data, node->nx, node->ny, node->nz, node->d, &frontPieces, &backPieces);
        }
        // The piece lists' nodes move into the new groups as they are.
        if (backPieces.count > 0) backGroups.AddLast(BspFaceGroup{backPieces, group->data.normal});
        if (frontPieces.count > 0) frontGroups.AddLast(BspFaceGroup{frontPieces, group->data.normal});
    }
    // The tree keeps only planes, so the regrouped triangles are cleared once both subtrees are
    // built.
    node->back = backGroups.count > 0 ? BuildBsp(&backGroups, s) : NewBspLeaf(kBspSolid);
    node->front = frontGroups.count > 0 ? BuildBsp(&frontGroups, s) : NewBspLeaf(kBspEmpty);
    FreeBspGroups(&backGroups);
    FreeBspGroups(&frontGroups);
    return node;
}
