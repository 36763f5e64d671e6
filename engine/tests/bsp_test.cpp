/*
 * Tests building BSP trees from meshes and from face groups, and SplitTriangle, which sorts a
 * triangle into front and back lists, cutting it where needed. Classify reads a tree as the tests
 * expect: a strictly positive plane value goes front, so a point on a plane goes back; a null tree
 * gives 0.
 */
#include "engine/bsp.h"

#include <gtest/gtest.h>

#include "engine/csg.h"
#include "engine/tests/mesh_fixtures.h"

namespace {

int32_t Classify(const BspNode* node, const Vector3& p) {
    while (node && node->kind == kBspInner) {
        node = node->nx * p.x + node->ny * p.y + node->nz * p.z + node->d > 0 ? node->front : node->back;
    }
    return node ? node->kind : 0;
}

// Counts inner nodes and leaves alike.
int CountNodes(const BspNode* node) {
    return node ? 1 + CountNodes(node->front) + CountNodes(node->back) : 0;
}

TEST(Bsp, FlatMeshGivesOneNode) {
    MeshObject quad;
    quad.MakeQuad(1);
    CsgContext csg;
    csg.BspFromMesh(&quad, 1, -1);
    ASSERT_NE(csg.root, nullptr);
    EXPECT_EQ(csg.root->kind, kBspInner);
    EXPECT_EQ(csg.root->front->kind, kBspEmpty);
    EXPECT_EQ(csg.root->back->kind, kBspSolid);
    // The quad's two triangles share one plane, so the tree has a single splitting node; its
    // normal points along -y.
    EXPECT_NEAR(csg.root->ny, -1.0f, 1e-6f);
    EXPECT_EQ(quad.faces[0].group, 1);
    EXPECT_EQ(quad.faces[1].group, 1);
    csg.FreeTree();
    EXPECT_EQ(csg.root, nullptr);
    quad.Release();
}

TEST(Bsp, CubeClassifiesPoints) {
    MeshObject cube;
    cube.MakeCube(2, 2, 2);
    cube.position.Set(5, 0, 0);
    CsgContext csg;
    csg.BspFromMesh(&cube, 1, -1);
    // Each pair of triangles forms one side, so the sides are numbered 1 to 6.
    for (int f = 0; f < 12; f++) EXPECT_EQ(cube.faces[f].group, f / 2 + 1);
    struct Case {
        Vector3 p;
        int32_t kind;
    };
    // The cube spans 4 to 6 in x and -1 to 1 in y and z, so (5.9, 0.9, -0.9) is inside and (5, 0,
    // -1.01) just outside.
    const Case cases[] = {{{5, 0, 0}, kBspSolid},     {{5.9f, 0.9f, -0.9f}, kBspSolid},
                          {{3.5f, 0, 0}, kBspEmpty},  {{5, 1.2f, 0}, kBspEmpty},
                          {{0, 0, 0}, kBspEmpty},     {{6.5f, 1.5f, 1.5f}, kBspEmpty},
                          {{5, 0, -1.01f}, kBspEmpty}};
    for (const Case& c : cases)
        EXPECT_EQ(Classify(csg.root, c.p), c.kind) << c.p.x << " " << c.p.y << " " << c.p.z;
    csg.FreeTree();

    // Turned inside out, the same mesh's tree swaps the two.
    for (int f = 0; f < 12; f++) cube.faces[f].group = 0;
    csg.BspFromMesh(&cube, -1, -1);
    for (const Case& c : cases) {
        EXPECT_EQ(Classify(csg.root, c.p), c.kind == kBspSolid ? kBspEmpty : kBspSolid);
    }
    csg.FreeTree();
    cube.Release();
}

TEST(Bsp, EmptyInputsGiveNoTree) {
    List<BspFaceGroup> none;
    EXPECT_EQ(BuildBsp(&none, -1), nullptr);
    MeshObject empty;
    empty.Allocate(0, 0);
    CsgContext csg;
    csg.BspFromMesh(&empty, 1, -1);
    EXPECT_EQ(csg.root, nullptr);
    empty.Release();
}

struct Split : ::testing::Test {
    List<BspTriangle> front, back;
    // The plane z = 0, front towards +z.
    void Run(float s, BspTriangle t) { SplitTriangle(s, &t, 0, 0, 1, 0, &front, &back); }
    void TearDown() override {
        front.Clear();
        back.Clear();
    }
    static double Area(const BspTriangle& t) {
        Vector3 u = t.corner[1].Sub(t.corner[0].x, t.corner[0].y, t.corner[0].z);
        Vector3 v = t.corner[2].Sub(t.corner[0].x, t.corner[0].y, t.corner[0].z);
        return u.Cross(v.x, v.y, v.z).Length() / 2;
    }
};

TEST_F(Split, TouchingAtACornerStaysWhole) {
    Run(-1, {{{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}});
    EXPECT_EQ(front.count, 1);
    EXPECT_EQ(back.count, 0);
    Run(1, {{{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}});
    // A count of 2 means that the second run, with scale 1, also added the triangle whole to
    // front.
    EXPECT_EQ(front.count, 2);
}

TEST_F(Split, CrossingTriangleIsCutInThree) {
    // Corner 1 alone in front.
    Run(-1, {{{0, 0, -1}, {0, 0, 1}, {2, 0, -1}}});
    ASSERT_EQ(front.count, 1);
    ASSERT_EQ(back.count, 2);
    const BspTriangle& lone = front.first->data;
    // The cuts fall at (1, 0, 0), halfway to corner 2, and (0, 0, 0), halfway to corner 0; the
    // front piece starts at the lone corner.
    EXPECT_TRUE(Near(lone.corner[0], {0, 0, 1}));
    EXPECT_TRUE(Near(lone.corner[1], {1, 0, 0}));
    EXPECT_TRUE(Near(lone.corner[2], {0, 0, 0}));
    double area = Area(lone);
    for (ListNode<BspTriangle>* n = back.first; n; n = n->next) {
        area += Area(n->data);
        for (const Vector3& c : n->data.corner) EXPECT_LE(c.z, 0.0f);
    }
    // The original has legs of 2 along z and along x, so its area is 2, which the three pieces
    // must add back to.
    EXPECT_NEAR(area, 2.0, 1e-6);
}

TEST_F(Split, TriangleInThePlaneFollowsTheScale) {
    const BspTriangle flat = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    Run(-1, flat);
    EXPECT_EQ(front.count, 1);
    EXPECT_EQ(back.count, 0);
    Run(1, flat);
    // front.count stays 1 from the first run.
    EXPECT_EQ(back.count, 1);
}

TEST(Bsp, TwoGroupsSplitTheSecondByTheFirst) {
    List<BspFaceGroup> groups;
    BspFaceGroup& floor = groups.AddLast()->data;
    floor.normal.Set(0, 0, 1);
    floor.triangles.AddLast(BspTriangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    BspFaceGroup& wall = groups.AddLast()->data;
    wall.normal.Set(1, 0, 0);
    // The wall in x = 0.5 reaches z = -1 and z = 1, so the floor plane cuts it into a front and a
    // back piece.
    wall.triangles.AddLast(BspTriangle{{{0.5f, 0, -1}, {0.5f, 0, 1}, {0.5f, 1, -1}}});
    BspNode* root = BuildBsp(&groups, -1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, kBspInner);
    EXPECT_EQ(root->front->kind, kBspInner);
    EXPECT_EQ(root->back->kind, kBspInner);
    EXPECT_NEAR(root->front->d, -0.5f, 1e-6f);
    // Three inner nodes and four leaves; each node below the root holds x = 0.5, hence d = -0.5.
    EXPECT_EQ(CountNodes(root), 7);
    FreeBspGroups(&groups);
    // FreeTree frees the tree held in root, so the built tree is handed to a context.
    CsgContext csg;
    csg.root = root;
    csg.FreeTree();
}

}  // namespace
