/*
 * Checks that FaceTree::Build groups a mesh's faces into numbered patches under a tree of leaf and
 * split nodes, that Query returns each patch a five-point volume touches exactly once, and that
 * MeshInstance places a mesh in the world. Each test builds a mesh, calls Build, inspects patches
 * and root, and frees the tree before releasing the mesh. Query results are lists of patch
 * pointers, which Numbers turns into a set of patch numbers. Build may be called again on the same
 * tree, and the new result replaces the old one.
 */
#include "engine/face_tree.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/tests/mesh_fixtures.h"

namespace {

// Turns a Query result into the set of patch numbers it holds. insert reports false for a number
// already in the set, so a patch listed twice fails the current test, but the set is still
// returned.
std::set<int> Numbers(List<FaceGroupRecord*>* result) {
    std::set<int> numbers;
    for (ListNode<FaceGroupRecord*>* node = result->first; node; node = node->next) {
        EXPECT_TRUE(numbers.insert(node->data->number).second) << "patch listed twice";
    }
    return numbers;
}

// Unit squares in the y = 0 plane centred at x = 0, 3, 6, 9, two faces each, facing -y.
void BuildRow(MeshObject* mesh) {
    // Each square adds four corners at y = 0, with x at the centre plus or minus 0.5. Square q
    // therefore spans x from 3q - 0.5 to 3q + 0.5, and neighbouring squares are 2 apart.
    std::vector<Vector3> positions;
    std::vector<std::array<int, 3>> corners;
    for (int q = 0; q < 4; q++) {
        const float x = 3.0f * q;
        const int base = static_cast<int>(positions.size());
        positions.push_back({x - 0.5f, 0, -0.5f});
        positions.push_back({x + 0.5f, 0, -0.5f});
        positions.push_back({x + 0.5f, 0, 0.5f});
        positions.push_back({x - 0.5f, 0, 0.5f});
        // Both triangles turn the same way as seen from -y, which gives the normal the tests
        // expect; base offsets the indices into this square's four corners.
        corners.push_back({base + 3, base + 2, base + 1});
        corners.push_back({base + 3, base + 1, base});
    }
    BuildMesh(mesh, positions, corners);
    mesh->ComputeVertexNormals(-1);
}

TEST(FaceTree, FlatQuadIsOnePatchWithOneRing) {
    MeshObject quad;
    quad.MakeQuad(1);
    FaceTree tree;
    // A single flat quad gives one patch, numbered 1, holding both triangles and outlined by one
    // ring of four indices. The root is a leaf even with a first argument of 4.
    tree.Build(4, &quad);
    ASSERT_EQ(tree.patches->count, 1);
    const FaceGroupRecord& patch = tree.patches->first->data;
    EXPECT_EQ(patch.number, 1);
    EXPECT_EQ(patch.faces.count, 2);
    ASSERT_EQ(patch.rings->count, 1);
    EXPECT_EQ(patch.rings->first->data.indices.count, 4);
    EXPECT_TRUE(Near(patch.normal, {0, -1, 0}));
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->kind, kFaceTreeLeaf);
    tree.Free();
    quad.Release();
}

TEST(FaceTree, CubeHasSixPatchesAndDepthZeroKeepsThemInOneLeaf) {
    MeshObject cube;
    cube.MakeCube(2, 2, 2);
    FaceTree tree;
    // With a first argument of 0 the root stays a leaf and holds all six patches, one per cube
    // side, each made of two triangles.
    tree.Build(0, &cube);
    EXPECT_EQ(tree.patches->count, 6);
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->kind, kFaceTreeLeaf);
    EXPECT_EQ(tree.root->patches->count, 6);
    for (ListNode<FaceGroupRecord>* p = tree.patches->first; p; p = p->next) {
        EXPECT_EQ(p->data.faces.count, 2);
        EXPECT_EQ(p->data.rings->count, 1);
    }
    // Rebuilding replaces everything.
    tree.Build(3, &cube);
    // The count is still 6 after the second Build, not 12, so rebuilding does not add to the
    // earlier patches.
    EXPECT_EQ(tree.patches->count, 6);
    tree.Free();
    cube.Release();
}

TEST(FaceTree, PatchesFollowTexturesAndGroupsAndTheFacesKeepTheirFields) {
    MeshObject quad;
    quad.MakeQuad(1);
    // Coplanar neighbours with different textures, or different groups, stay apart.
    quad.faces[1].texture = 3;
    quad.faces[0].group = 70000;
    quad.faces[1].group = 70000;
    quad.faces[0].attribute4 = 11;
    quad.faces[1].attribute3 = 5;
    FaceTree tree;
    // The two faces differ in texture, so they form two patches. The second patch carries texture
    // 3 and attribute3Minus1 of 4 (from attribute3 5), and the first keeps group 70000 as
    // formerGroup.
    tree.Build(2, &quad);
    ASSERT_EQ(tree.patches->count, 2);
    EXPECT_EQ(tree.patches->last->data.texture, 3);
    EXPECT_EQ(tree.patches->last->data.attribute3Minus1, 4);
    EXPECT_EQ(tree.patches->first->data.formerGroup, 70000);
    // Groups come back whole, attribute4 untouched.
    EXPECT_EQ(quad.faces[0].group, 70000);
    EXPECT_EQ(quad.faces[0].attribute4, 11);
    EXPECT_EQ(quad.faces[1].attribute4, 0);
    tree.Free();

    // The textures match again but the groups are now 70000 and 2, and the faces still land in two
    // patches.
    quad.faces[1].texture = 0;
    quad.faces[1].group = 2;
    tree.Build(2, &quad);
    EXPECT_EQ(tree.patches->count, 2);
    tree.Free();
    quad.Release();
}

TEST(FaceTree, QueryReturnsOnlyThePatchesTheVolumeTouches) {
    MeshObject row;
    BuildRow(&row);
    FaceTree tree;
    // Four coplanar squares become four patches, numbered 1 to 4 by increasing x. The root splits
    // at x = 4.5, midway between the squares at 3 and 6.
    tree.Build(4, &row);
    ASSERT_EQ(tree.patches->count, 4);
    ASSERT_EQ(tree.root->kind, kFaceTreeSplit);
    EXPECT_NEAR(tree.root->point.x, 4.5f, 1e-5f);

    // A light pyramid over the last square: its leaf holds the squares at x = 6 and 9.
    const Vector3 overLast[5] = {
        {9, -5, 0}, {8.5f, 0, -0.5f}, {9.5f, 0, -0.5f}, {9.5f, 0, 0.5f}, {8.5f, 0, 0.5f}};
    Matrix4 identity;
    EXPECT_EQ(Numbers(tree.Query(overLast, identity)), (std::set<int>{3, 4}));
    // The same volume, the mesh moved 9 to the left in the world: now over the first squares.
    Matrix4 moved;
    // With the placement moved by 9 along x, the same volume near x = 9 falls over the leaf
    // holding squares 1 and 2 instead of 3 and 4.
    moved.Translate(9, 0, 0);
    EXPECT_EQ(Numbers(tree.Query(overLast, moved)), (std::set<int>{1, 2}));
    // A volume across the split plane collects both sides, each patch once.
    const Vector3 wide[5] = {{4.5f, -5, 0}, {0, 0, 0}, {9, 0, 0}, {9, 0, 1}, {0, 0, 1}};
    EXPECT_EQ(Numbers(tree.Query(wide, identity)), (std::set<int>{1, 2, 3, 4}));
    // A first point on the split plane decides nothing: the others lie in front.
    const Vector3 touching[5] = {{4.5f, 0, 0}, {6, -1, 0}, {7, -1, 0}, {7, -1, 1}, {6, -1, 1}};
    // The apex sits exactly at x = 4.5 and the base corners lie at x 6 and 7. Only the leaf on the
    // larger-x side contributes, giving patches 3 and 4.
    EXPECT_EQ(Numbers(tree.Query(touching, identity)), (std::set<int>{3, 4}));
    tree.Free();
    row.Release();
}

TEST(FaceTree, StraddlingPatchesAreListedOnce) {
    MeshObject mesh;
    // One long strip across the middle plus two small squares, one on each side.
    BuildMesh(&mesh,
              {{-4, 0, 0},
               {4, 0, 0},
               {4, 0, 1},
               {-4, 0, 1},
               {-4, 0, 3},
               {-3, 0, 3},
               {-3, 0, 4},
               {-4, 0, 4},
               {3, 0, 3},
               {4, 0, 3},
               {4, 0, 4},
               {3, 0, 4}},
              {{3, 2, 1}, {3, 1, 0}, {7, 6, 5}, {7, 5, 4}, {11, 10, 9}, {11, 9, 8}});
    mesh.ComputeVertexNormals(-1);
    FaceTree tree;
    // A first argument of 1 splits the root once. The strip from x = -4 to 4 crosses any split
    // between the two small squares, so it belongs to both sides, and Numbers fails the test if
    // the query lists it twice.
    tree.Build(1, &mesh);
    ASSERT_EQ(tree.root->kind, kFaceTreeSplit);
    const Vector3 all[5] = {{0, -5, 2}, {-5, 0, -1}, {5, 0, -1}, {5, 0, 5}, {-5, 0, 5}};
    Matrix4 identity;
    // The volume's base spans x -5 to 5 and z -1 to 5, which covers all three patches.
    EXPECT_EQ(Numbers(tree.Query(all, identity)), (std::set<int>{1, 2, 3}));
    tree.Free();
    mesh.Release();
}

TEST(FaceTree, EmptyMeshQueriesToNothing) {
    MeshObject empty;
    empty.Allocate(0, 0);
    FaceTree tree;
    // With no faces, root stays null while patches is an empty list, and a query returns an empty
    // list rather than null.
    tree.Build(3, &empty);
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tree.patches->count, 0);
    const Vector3 points[5] = {};
    EXPECT_EQ(tree.Query(points, Matrix4())->count, 0);
    tree.Free();
    empty.Release();
}

TEST(MeshInstance, InitPlacesTheMeshAndUpdateWorldFollowsIt) {
    MeshObject mesh;
    BuildMesh(&mesh, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
    mesh.rotation.Set(0, 0, 90);
    mesh.position.Set(10, 20, 30);
    MeshInstance instance;
    // Init reads the mesh's rotation and position. The expected world matrix is the Euler rotation
    // followed by the translation, compared element by element.
    instance.Init(&mesh, 0, 0, 0);
    EXPECT_EQ(instance.mesh, &mesh);
    Matrix4 expected;
    expected.RotateEuler(0, 0, 90);
    expected.Translate(10, 20, 30);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(instance.world.m[i], expected.m[i], 1e-6f);
    // The world coordinates were updated with the same placement.
    const Vector3 p = mesh.vertices[0].position;
    const float* m = expected.m;
    // Row vector times matrix, with the translation in m[12..14]; the result must match the
    // worldPosition that Init computed for the first corner.
    Vector3 world = {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                     p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                     p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    EXPECT_TRUE(Near(mesh.vertices[0].worldPosition, world));

    mesh.position.Set(0, 0, 0);
    mesh.rotation.Set(0, 0, 0);
    // UpdateWorld reads the mesh's placement again. After both are reset to zero the matrix is the
    // identity (diagonal indices 0, 5, 10, 15), and worldPosition equals the local position.
    instance.UpdateWorld();
    for (int i = 0; i < 16; i++) EXPECT_NEAR(instance.world.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f);
    EXPECT_TRUE(Near(mesh.vertices[0].worldPosition, {1, 0, 0}));
    // The face tree of the mesh was built: one patch for the one face.
    ASSERT_NE(instance.tree.patches, nullptr);
    // Init also built the instance's face tree, giving one patch for the single triangle; the tree
    // is freed here before the mesh is released.
    EXPECT_EQ(instance.tree.patches->count, 1);
    instance.tree.Free();
    mesh.Release();
}

}  // namespace
