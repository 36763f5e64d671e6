/*
 * Tests the shadow-volume construction of CsgContext on a unit square lit from a point ten units
 * above it. Classify walks a BSP tree from the root by the sign of each inner node's plane until
 * it reaches a leaf, and returns that leaf's kind, so the tests can probe which points lie in
 * shadow. The Square fixture builds the quad for each test and frees the tree, the collected plane
 * list and the mesh in TearDown. The PoolSplit fixture fills a ShadowPool by hand so that
 * SplitPoolRecord and PoolRecordBelongs can be tested on their own.
 */
#include "engine/shadow_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/csg.h"
#include "engine/tests/mesh_fixtures.h"

namespace {

int32_t Classify(const BspNode* node, const Vector3& p) {
    // A point exactly on a plane (value 0) goes to the back child; a null child ends the walk and
    // returns 0.
    while (node && node->kind == kBspInner) {
        node = node->nx * p.x + node->ny * p.y + node->nz * p.z + node->d > 0 ? node->front : node->back;
    }
    return node ? node->kind : 0;
}

// Signed value of the node's own plane only; zero means the point lies on that plane.
float Distance(const BspNode* node, const Vector3& p) {
    return node->nx * p.x + node->ny * p.y + node->nz * p.z + node->d;
}

const Vector3 kLight = {0, 10, 0};

// Points under the lit unit square (half size 1 in y = 0) and beside its shadow.
void ExpectSquareShadow(const BspNode* root, int32_t inside, int32_t outside) {
    // Shadow half size grows with the distance below the light: at y = -5 the point is 15 from the
    // light, 1.5 times the square's 10, so the half size is 1.5.
    EXPECT_EQ(Classify(root, {0, -5, 0}), inside);
    EXPECT_EQ(Classify(root, {1.4f, -5, -1.4f}), inside);  // the shadow widens below
    // At y = -20 the scale is 30 / 10, so the half size is 3 and z = 0.5 is well inside.
    EXPECT_EQ(Classify(root, {0, -20, 0.5f}), inside);
    // At y = -5, x = 2 lies past the half size of 1.5.
    EXPECT_EQ(Classify(root, {2, -5, 0}), outside);
    EXPECT_EQ(Classify(root, {0, -5, -3}), outside);
    // Level with the square, just past its half size of 1.
    EXPECT_EQ(Classify(root, {1.2f, 0, 0}), outside);
}

struct Square : ::testing::Test {
    MeshObject quad;
    CsgContext csg;
    void SetUp() override {
        quad.MakeQuad(1);  // faces point down, away from the light
        quad.UpdateWorldCoords();
    }
    void TearDown() override {
        csg.FreeTree();
        csg.planeList.Clear();
        quad.Release();
    }
};

TEST_F(Square, OpenEdgesOfAGroupMakeTheVolume) {
    // The last argument selects the face group; changing the -1 / 1 after the 0 swaps which side
    // is solid, as the second build below shows.
    csg.BuildShadowVolume(&quad, 0, 1, 1, kLight.x, kLight.y, kLight.z, 0);
    ASSERT_NE(csg.root, nullptr);
    // The shared diagonal cancels: four planes, each through the light.
    csg.CollectPlanes(csg.root);
    // Two triangles have six edges, but the shared diagonal is interior, so four open edges
    // remain.
    EXPECT_EQ(csg.planeList.count, 4);
    for (ListNode<PlaneD>* p = csg.planeList.first; p; p = p->next) {
        const PlaneD& plane = p->data;
        EXPECT_NEAR(plane.a * kLight.x + plane.b * kLight.y + plane.c * kLight.z + plane.d, 0, 1e-4);
    }
    // The root plane passes through the first open edge (3 -> 2).
    EXPECT_NEAR(Distance(csg.root, quad.vertices[3].worldPosition), 0, 1e-5f);
    EXPECT_NEAR(Distance(csg.root, quad.vertices[2].worldPosition), 0, 1e-5f);
    // Below the square is solid, beside the shadow is empty.
    ExpectSquareShadow(csg.root, kBspSolid, kBspEmpty);
    // Free the first tree before the second build replaces csg.root.
    csg.FreeTree();
    csg.BuildShadowVolume(&quad, 0, -1, 1, kLight.x, kLight.y, kLight.z, 0);
    ExpectSquareShadow(csg.root, kBspEmpty, kBspSolid);
}

TEST_F(Square, SingleTriangleGivesThreePlanesAndOtherGroupsNothing) {
    // With face 1 moved to group 4, each group holds a single triangle with three open edges.
    quad.faces[1].group = 4;
    csg.BuildShadowVolume(&quad, 0, 1, 1, kLight.x, kLight.y, kLight.z, 4);
    csg.CollectPlanes(csg.root);
    EXPECT_EQ(csg.planeList.count, 3);
    csg.FreeTree();
    // No face belongs to group 9, so nothing is built and the root stays null.
    csg.BuildShadowVolume(&quad, 0, 1, 1, kLight.x, kLight.y, kLight.z, 9);
    EXPECT_EQ(csg.root, nullptr);
}

TEST_F(Square, OutlineRingMakesThePoolTree) {
    List<PolyContour> outline;
    PolyContour& ring = outline.AddLast()->data;
    // The outline lists the square's corners in the order 3, 2, 1, 0, giving four edges and one
    // pool record each.
    for (int32_t i : {3, 2, 1, 0}) ring.indices.AddLast(i);
    BspNode* root = csg.BuildShadowBsp(&quad, &outline, 1, 1, kLight.x, kLight.y, kLight.z);
    EXPECT_EQ(root, csg.root);
    ASSERT_NE(root, nullptr);
    // GetShadowPool is the global pool that BuildShadowBsp fills, one record per outline edge.
    EXPECT_EQ(GetShadowPool()->count, 4);
    // The first record's plane is the root's: through the light and the edge 3 -> 2.
    EXPECT_NEAR(Distance(root, kLight), 0, 1e-4f);
    EXPECT_NEAR(Distance(root, quad.vertices[3].worldPosition), 0, 1e-5f);
    EXPECT_NEAR(Distance(root, quad.vertices[2].worldPosition), 0, 1e-5f);
    ExpectSquareShadow(root, kBspSolid, kBspEmpty);
    ring.indices.Clear();
    outline.Clear();

    csg.FreeTree();
    List<PolyContour> none;
    // An outline with no rings builds no tree.
    EXPECT_EQ(csg.BuildShadowBsp(&quad, &none, 1, 1, kLight.x, kLight.y, kLight.z), nullptr);
}

TEST_F(Square, FloorPiecesInTheSolidCellsMakeTheShadow) {
    // The light at height 10 over the square at height 0 throws a square of side 4 on the floor
    // at -10: clip the floor by the volume's planes and keep the pieces in solid cells.
    csg.BuildShadowVolume(&quad, 0, 1, 1, kLight.x, kLight.y, kLight.z, 0);
    csg.CollectPlanes(csg.root);
    // The four floor corners fill the first slots; the rest of the 256 is room for the vertices
    // that clipping adds, starting at verticesInUse.
    std::vector<MeshVertex> flat(256);
    const float corners[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    for (int v = 0; v < 4; v++) flat[v].worldPosition.Set(corners[v][0], -10, corners[v][1]);
    csg.flatVertices = flat.data();
    csg.flatVertexCapacity = 256;
    csg.verticesInUse = 4;
    std::vector<PolyTriangle> records(256);
    const uint32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int r = 0; r < 2; r++) {
        records[r].a = faces[r][0];
        records[r].b = faces[r][1];
        records[r].c = faces[r][2];
        // Each record carries both the vertex indices and pointers; the area loop below reads only
        // the pointers.
        for (int k = 0; k < 3; k++) records[r].vertex[k] = &flat[faces[r][k]];
    }
    // Two records go in with room for 256; the return value is the record count after clipping.
    const int32_t count = csg.ClipByPlanes(0, records.data(), 2, 256, 1);
    double shadow = 0, total = 0;
    for (int r = 0; r < count; r++) {
        const Vector3& a = records[r].vertex[0]->worldPosition;
        const Vector3& b = records[r].vertex[1]->worldPosition;
        const Vector3& c = records[r].vertex[2]->worldPosition;
        // Area of the triangle projected onto the x-z floor: half the absolute 2D cross product.
        const double area = std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x)) / 2;
        total += area;
        if (BspTriangleInSolid(csg.root, &records[r])) shadow += area;
    }
    // The pieces tile the whole 10 x 10 floor whatever the cuts, and the solid ones add up to the
    // 4 x 4 shadow: at y = -10 the scale is 20 / 10, so the half size is 2.
    EXPECT_NEAR(total, 100.0, 1e-3);
    EXPECT_NEAR(shadow, 16.0, 1e-3);
}

TEST(ShadowPool, OversizedOutlineStopsAtThePoolSize) {
    MeshObject ringMesh;
    ringMesh.Allocate(600, 0);
    for (int i = 0; i < 600; i++) {
        float t = i * 6.2831855f / 600;
        ringMesh.vertices[i].worldPosition.Set(std::cos(t), 0, std::sin(t));
    }
    List<PolyContour> outline;
    PolyContour& ring = outline.AddLast()->data;
    for (int32_t i = 0; i < 600; i++) ring.indices.AddLast(i);
    CsgContext csg;
    ASSERT_NE(csg.BuildShadowBsp(&ringMesh, &outline, 1, 1, 0, 10, 0), nullptr);
    // Only the bound is checked: the pool never grows past kShadowPoolSize, however many edges the
    // outline has.
    EXPECT_LE(GetShadowPool()->count, kShadowPoolSize);
    csg.FreeTree();
    ring.indices.Clear();
    outline.Clear();
    ringMesh.Release();
}

struct PoolSplit : ::testing::Test {
    ShadowPool pool;
    BspNode plane;  // z = 0, front towards +z
    // Counts of the records that SplitPoolRecord reports on each side of the plane.
    int32_t front = 0, back = 0;
    void SetUp() override {
        plane.kind = kBspInner;
        plane.nz = 1;
    }
    void Add(Vector3 q, Vector3 a, Vector3 b) {
        // Appends at pool.count; every record gets the same +y normal, so the tests can check that
        // cut pieces carry it.
        ShadowEdgeRecord& r = pool.records[pool.count++];
        r.q = q;
        r.a = a;
        r.b = b;
        r.normal.Set(0, 1, 0);
    }
};

TEST_F(PoolSplit, CrossingRecordIsCutAndCoded) {
    // Corner q is in front (z = 1) and a and b are behind (z = -1), so the plane cuts q-a and q-b
    // at their midpoints, e.g. (0, 0, 1)-(1, 0, -1) at (0.5, 0, 0).
    Add({0, 0, 1}, {1, 0, -1}, {-1, 0, -1});
    SplitPoolRecord(&pool, 0, 1, plane, 3, &front, &back);
    // The crossing record becomes three: one front piece kept in slot 0 and two back pieces
    // appended.
    ASSERT_EQ(pool.count, 3);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 2);
    EXPECT_EQ(pool.records[0].code, 9);  // front at depth 3: 2 * 3 + 3
    // A back piece is coded one less than a front piece at the same depth.
    EXPECT_EQ(pool.records[1].code, 8);
    EXPECT_TRUE(Near(pool.records[0].a, {0.5f, 0, 0}));
    EXPECT_TRUE(Near(pool.records[2].normal, {0, 1, 0}));
    EXPECT_TRUE(PoolRecordBelongs(1, 3, 7));
    EXPECT_FALSE(PoolRecordBelongs(0, 3, 7));
    EXPECT_TRUE(PoolRecordBelongs(-1, 9, 0));
    EXPECT_FALSE(PoolRecordBelongs(-1, 0, -1));
}

TEST_F(PoolSplit, CutsThroughCornersLeaveTheRecordWhole) {
    // The plane passes at the lone corner: the record goes to the others' side.
    Add({0, 0, 0}, {1, 0, -1}, {-1, 0, -1});
    SplitPoolRecord(&pool, 0, -1, plane, 0, &front, &back);
    EXPECT_EQ(pool.count, 1);
    EXPECT_EQ(back, 1);
    // With the split scale 1, one corner on the plane and two in front: front, whole.
    Add({0, 0, 0}, {1, 0, 1}, {-1, 0, 1});
    SplitPoolRecord(&pool, 1, 1, plane, 0, &front, &back);
    EXPECT_EQ(pool.count, 2);
    EXPECT_EQ(front, 1);
    // 2 * 0 + 3, the front code at depth 0.
    EXPECT_EQ(pool.records[1].code, 3);
}

}  // namespace
