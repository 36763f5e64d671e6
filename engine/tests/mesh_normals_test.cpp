#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/mesh.h"
#include "engine/tests/mesh_fixtures.h"

namespace {

Vector3 Normalized(Vector3 v) {
    v.Normalize();
    return v;
}

Vector3 Sum(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

TEST(FaceNormals, CubeFacesPointOutwardsWithUnitLength) {
    MeshObject cube;
    BuildSharedCube(&cube);
    cube.ComputeVertexNormals(-1);
    for (int f = 0; f < cube.faceCount; f++) {
        const Vector3& n = cube.faces[f].normal;
        EXPECT_NEAR(n.Length(), 1.0f, 1e-6f) << f;
        // Each side's outward axis: the corner mean has the same sign pattern.
        Vector3 centre;
        for (int k = 0; k < 3; k++)
            centre = Sum(centre, cube.vertices[cube.faces[f].vertexIndex[k]].position);
        EXPECT_GT(n.Dot(centre.x, centre.y, centre.z), 0.9f) << f;
        EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6f) << f;
    }
    for (int v = 0; v < cube.vertexCount; v++) {
        const MeshVertex& vertex = cube.vertices[v];
        EXPECT_NEAR(vertex.normal.Length(), 1.0f, 1e-6f);
        EXPECT_GT(vertex.normal.Dot(vertex.position.x, vertex.position.y, vertex.position.z), 0.0f);
        EXPECT_GE(vertex.scratch, 3);
    }
    cube.Release();
}

TEST(FaceNormals, FanCentreTakesThePlaneNormal) {
    // A cylinder-cap-like fan of 8 triangles around vertex 0 in the z = 1 plane, wound for +z.
    MeshObject fan;
    std::vector<Vector3> positions = {{0, 0, 1}};
    std::vector<std::array<int, 3>> corners;
    for (int i = 0; i < 8; i++) {
        float t = i * 6.2831855f / 8;
        positions.push_back({std::cos(t), std::sin(t), 1});
        corners.push_back({0, 1 + (i + 1) % 8, 1 + i});
    }
    BuildMesh(&fan, positions, corners);
    fan.ComputeVertexNormals(-1);
    for (int f = 0; f < fan.faceCount; f++) EXPECT_TRUE(Near(fan.faces[f].normal, {0, 0, 1})) << f;
    EXPECT_TRUE(Near(fan.vertices[0].normal, {0, 0, 1}));
    EXPECT_EQ(fan.vertices[0].scratch, 8);
    EXPECT_EQ(fan.vertices[3].scratch, 2);
    fan.Release();
}

// Two triangles folded along the edge (0,0,0)-(0,1,0): one in the z = 0 plane, one in x = 0.
struct Fold : ::testing::Test {
    MeshObject mesh;
    Vector3 first, second;  // the two face normals

    void Build(bool weldedCopy) {
        // With weldedCopy the second face has its own copies of the shared edge's vertices.
        std::vector<Vector3> positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
        std::vector<std::array<int, 3>> corners = {{0, 2, 1}, {0, 1, 3}};
        if (weldedCopy) {
            positions.push_back({0, 0, 0});
            positions.push_back({0, 1, 0});
            corners[1] = {4, 5, 3};
        }
        BuildMesh(&mesh, positions, corners);
        first = Normalized(FaceDirection(mesh, 0));
        second = Normalized(FaceDirection(mesh, 1));
    }
    void TearDown() override { mesh.Release(); }
};

TEST_F(Fold, SharedEdgeVerticesAverageTheFaces) {
    Build(false);
    mesh.ComputeVertexNormals(-1);
    Vector3 average = Normalized(Sum(first, second));
    EXPECT_TRUE(Near(mesh.vertices[0].normal, average));
    EXPECT_TRUE(Near(mesh.vertices[1].normal, average));
    EXPECT_TRUE(Near(mesh.vertices[2].normal, first));
    EXPECT_TRUE(Near(mesh.vertices[3].normal, second));
}

TEST_F(Fold, PlainNormalsKeepSplitVerticesApartWeldedOnesJoinThem) {
    Build(true);
    mesh.ComputeVertexNormals(-1);
    EXPECT_TRUE(Near(mesh.vertices[0].normal, first));
    EXPECT_TRUE(Near(mesh.vertices[4].normal, second));

    mesh.ComputeWeldedVertexNormals(-1);
    Vector3 average = Normalized(Sum(first, second));
    for (int v : {0, 1, 4, 5}) {
        EXPECT_TRUE(Near(mesh.vertices[v].normal, average)) << v;
        EXPECT_EQ(mesh.vertices[v].scratch, 2) << v;
    }
    EXPECT_TRUE(Near(mesh.vertices[2].normal, first));
    EXPECT_TRUE(Near(mesh.vertices[3].normal, second));
    EXPECT_TRUE(Near(mesh.faces[1].normal, second));
}

TEST_F(Fold, WeldingStaysInsideTheGroup) {
    Build(true);
    mesh.faces[0].group = 1;
    mesh.faces[1].group = 2;
    mesh.ComputeWeldedNormalsPerGroup();
    EXPECT_TRUE(Near(mesh.vertices[0].normal, first));
    EXPECT_TRUE(Near(mesh.vertices[4].normal, second));
}

TEST_F(Fold, VertexSharedByTwoGroupsEndsWithTheLaterGroup) {
    Build(false);
    mesh.faces[0].group = 5;  // appears first, computed first
    mesh.faces[1].group = 3;
    mesh.ComputeNormalsPerGroup();
    EXPECT_TRUE(Near(mesh.vertices[0].normal, second));
    EXPECT_TRUE(Near(mesh.vertices[2].normal, first));
    EXPECT_TRUE(Near(mesh.vertices[3].normal, second));
}

TEST(FaceNormals, GroupComputationLeavesOtherVerticesAlone) {
    MeshObject mesh;
    BuildMesh(&mesh, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}, {5, 1, 0}, {6, 0, 0}, {9, 9, 9}},
              {{0, 2, 1}, {3, 5, 4}});
    mesh.faces[1].group = 1;
    for (int v = 3; v < 7; v++) mesh.vertices[v].normal.Set(0, 3, 4);
    mesh.ComputeVertexNormals(0);
    EXPECT_TRUE(Near(mesh.vertices[0].normal, {0, 0, -1}));
    // Untouched vertices keep their direction, renormalised; the unused one too.
    EXPECT_TRUE(Near(mesh.vertices[4].normal, {0, 0.6f, 0.8f}));
    EXPECT_TRUE(Near(mesh.vertices[6].normal, {0, 0.6f, 0.8f}));
    EXPECT_TRUE(Near(mesh.faces[1].normal, {0, 0, 0}));

    // With -1 an unused vertex starts from zero and stays there.
    mesh.ComputeVertexNormals(-1);
    EXPECT_TRUE(Near(mesh.vertices[6].normal, {0, 0, 0}));
    EXPECT_EQ(mesh.vertices[6].scratch, 0);
    EXPECT_TRUE(Near(mesh.vertices[4].normal, {0, 0, -1}));
    mesh.Release();
}

// The welded computation over a whole mesh must give, bit for bit, what adding each face's normal
// at its corners gives: seam copies exactly on and just off the weld distance, copies straddling a
// bucket boundary, a far-out mesh and a non-finite vertex.
TEST(FaceNormals, WeldedNormalsMatchTheFaceByFaceSums) {
    struct Case {
        const char* name;
        float scale, offset;
    };
    const Case cases[] = {{"unit", 1.0f, 0.0f}, {"on a bucket boundary", 1.0f, 0.0009999f},
                          {"far out", 5000.0f, 0.0f}};
    for (const Case& c : cases) {
        std::vector<Vector3> positions;
        std::vector<std::array<int, 3>> corners;
        // A strip of quads with every quad owning its corners, so each inner corner has welded copies.
        // A bent strip of quads, each owning its corners, so that the corners a quad shares with the
        // next one are welded copies.
        auto height = [&](float x) { return 0.3f * x * x / c.scale; };
        for (int i = 0; i < 12; i++) {
            const float x0 = c.offset + c.scale * 0.1f * i, x1 = c.offset + c.scale * 0.1f * (i + 1);
            const float nudge = i % 2 ? 0.000004f : 0.00002f;  // within, then beyond the weld distance
            const int b = static_cast<int>(positions.size());
            positions.push_back({x0 + nudge, 0, height(x0)});
            positions.push_back({x1, 0, height(x1)});
            positions.push_back({x1, c.scale * 0.1f, height(x1)});
            positions.push_back({x0 + nudge, c.scale * 0.1f, height(x0)});
            corners.push_back({b, b + 1, b + 2});
            corners.push_back({b, b + 2, b + 3});
        }
        positions.push_back({std::nanf(""), 0, 0});
        positions.push_back({0, 1, 0});
        positions.push_back({1, 0, 0});
        const int n = static_cast<int>(positions.size());
        corners.push_back({n - 3, n - 2, n - 1});

        MeshObject fast, reference;
        BuildMesh(&fast, positions, corners);
        BuildMesh(&reference, positions, corners);
        fast.ComputeWeldedVertexNormals(-1);
        for (int v = 0; v < reference.vertexCount; v++) {
            reference.vertices[v].normal.Set(0, 0, 0);
            reference.vertices[v].scratch = 0;
            reference.vertices[v].inGroup = 1;
        }
        for (int f = 0; f < reference.faceCount; f++) AddFaceNormalAtCorners(&reference.faces[f], &reference);
        int welded = 0;
        for (int v = 0; v < reference.vertexCount; v++) {
            Vector3& r = reference.vertices[v].normal;
            if (r.Length() > 0.0f) r.Normalize();
            const Vector3& got = fast.vertices[v].normal;
            EXPECT_EQ(fast.vertices[v].scratch, reference.vertices[v].scratch) << c.name << " " << v;
            welded += reference.vertices[v].scratch > 2 ? 1 : 0;
            const float gotAxes[3] = {got.x, got.y, got.z}, wantAxes[3] = {r.x, r.y, r.z};
            for (int k = 0; k < 3; k++) {
                const float a = gotAxes[k], b = wantAxes[k];
                EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << c.name << " " << v << " " << k;
            }
        }
        EXPECT_GT(welded, 4) << c.name;
        fast.Release();
        reference.Release();
    }
}

TEST(FaceNormals, DegenerateAndThinFaces) {
    MeshObject mesh;
    BuildMesh(&mesh, {{1, 1, 1}, {0, 0, 0}, {0.0005f, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 2, 3}});
    mesh.faces[0].normal.Set(7, 7, 7);
    EXPECT_FALSE(ComputeFaceNormal(&mesh.faces[0], &mesh));
    EXPECT_TRUE(Near(mesh.faces[0].normal, {7, 7, 7}));
    EXPECT_EQ(mesh.vertices[0].scratch, 0);
    // Corners 0 and 1 each have the 0.0005 edge; corner 2 still gives the normal.
    EXPECT_TRUE(ComputeFaceNormal(&mesh.faces[1], &mesh));
    EXPECT_TRUE(Near(mesh.faces[1].normal, {0, 0, -1}));

    mesh.ComputeVertexNormals(-1);
    EXPECT_TRUE(Near(mesh.faces[0].normal, {0, 0, 0}));
    EXPECT_TRUE(Near(mesh.vertices[0].normal, {0, 0, 0}));
    EXPECT_TRUE(Near(mesh.vertices[3].normal, {0, 0, -1}));
    mesh.Release();
}

TEST(FaceNeighbours, EveryCubeEdgeHasTheFaceAcrossIt) {
    MeshObject cube;
    BuildSharedCube(&cube);
    for (int f = 0; f < cube.faceCount; f++) {
        const int32_t* c = cube.faces[f].vertexIndex;
        const int found[3] = {cube.FindNeighbourAB(f), cube.FindNeighbourBC(f), cube.FindNeighbourCA(f)};
        for (int k = 0; k < 3; k++) {
            int g = found[k];
            ASSERT_GE(g, 0);
            ASSERT_NE(g, f);
            // g runs the edge the other way.
            int from = c[(k + 1) % 3], to = c[k];
            const int32_t* d = cube.faces[g].vertexIndex;
            bool hasEdge = false;
            for (int j = 0; j < 3; j++) hasEdge |= d[j] == from && d[(j + 1) % 3] == to;
            EXPECT_TRUE(hasEdge) << f << " " << k;
        }
    }
    cube.Release();
}

TEST(FaceNeighbours, OnlySharedIndicesInOppositeDirectionsCount) {
    MeshObject mesh;
    // Face 1 shares 0-1 reversed; face 2 repeats face 0's direction; face 3 shares positions only;
    // face 4 is a second face across 0-1, found after face 1.
    BuildMesh(&mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
              {{0, 1, 2}, {1, 0, 3}, {0, 1, 6}, {5, 4, 3}, {1, 0, 6}});
    EXPECT_EQ(mesh.FindNeighbourAB(0), 1);
    EXPECT_EQ(mesh.FindNeighbourBC(0), -1);
    EXPECT_EQ(mesh.FindNeighbourCA(0), -1);
    EXPECT_EQ(mesh.FindNeighbourAB(1), 0);
    EXPECT_EQ(mesh.FindNeighbourAB(3), -1);
    mesh.Release();

    MeshObject single;
    BuildMesh(&single, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_EQ(single.FindNeighbourAB(0), -1);
    EXPECT_EQ(single.FindNeighbourBC(0), -1);
    EXPECT_EQ(single.FindNeighbourCA(0), -1);
    single.Release();
}

TEST(FaceGroups, CoplanarFloodTakesOneCubeSideAtATime) {
    MeshObject cube;
    BuildSharedCube(&cube);
    cube.ComputeVertexNormals(-1);
    int id = 1;
    for (int f = 0; f < cube.faceCount; f++) {
        if (cube.faces[f].group == 0) cube.FloodCoplanarGroup(f, f, id++);
    }
    EXPECT_EQ(id, 7);
    // Each side's two triangles share a group no other side has.
    for (int f = 0; f < cube.faceCount; f++) EXPECT_EQ(cube.faces[f].group, f / 2 + 1) << f;
    cube.Release();
}

// A long strip of coplanar triangles in z = 0, each sharing an edge with the next.
void BuildStrip(MeshObject* mesh, int quads) {
    std::vector<Vector3> positions;
    std::vector<std::array<int, 3>> corners;
    for (int i = 0; i <= quads; i++) {
        positions.push_back({static_cast<float>(i), 0, 0});
        positions.push_back({static_cast<float>(i), 1, 0});
    }
    for (int i = 0; i < quads; i++) {
        int a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        corners.push_back({a, b, c});
        corners.push_back({c, b, d});
    }
    BuildMesh(mesh, positions, corners);
    mesh->ComputeVertexNormals(-1);
}

TEST(FaceGroups, FloodsCoverALongStripWithoutRecursing) {
    MeshObject strip;
    BuildStrip(&strip, 1500);
    strip.FloodCoplanarGroup(1500, 1500, 4);
    for (int f = 0; f < strip.faceCount; f++) ASSERT_EQ(strip.faces[f].group, 4) << f;
    for (int f = 0; f < strip.faceCount; f++) strip.faces[f].group = 0;
    strip.FloodSurfaceGroup(0, 0, 2);
    for (int f = 0; f < strip.faceCount; f++) ASSERT_EQ(strip.faces[f].group, 2) << f;
    strip.Release();
}

TEST(FaceGroups, FloodsStopAtOtherSurfacesAndGroupedFaces) {
    MeshObject strip;
    BuildStrip(&strip, 6);  // faces 0..11
    strip.faces[5].texture = 3;
    strip.faces[8].group = 9;
    // Face 3 is degenerate: the coplanar flood takes it, the surface flood does not.
    strip.faces[3].normal.Set(0, 0, 0);
    strip.FloodSurfaceGroup(0, 0, 1);
    for (int f = 0; f < 3; f++) EXPECT_EQ(strip.faces[f].group, 1) << f;
    for (int f = 3; f < 12; f++) EXPECT_EQ(strip.faces[f].group, f == 8 ? 9 : 0) << f;

    for (int f = 0; f < 12; f++) strip.faces[f].group = f == 8 ? 9 : 0;
    strip.FloodCoplanarGroup(0, 0, 1);
    for (int f = 0; f < 8; f++) EXPECT_EQ(strip.faces[f].group, 1) << f;
    for (int f = 9; f < 12; f++) EXPECT_EQ(strip.faces[f].group, 0) << f;

    // A face that already has a group starts nothing.
    strip.FloodCoplanarGroup(8, 8, 2);
    EXPECT_EQ(strip.faces[9].group, 0);
    strip.Release();
}

TEST(FaceGroups, GroupCoplanarFacesNeedsNoConnection) {
    MeshObject mesh;
    // Faces 0 and 1 apart in z = 0; face 2 in z = 0.5; face 3 degenerate in z = 0; face 4 already
    // grouped; face 5 in z = 0 but facing the other way.
    BuildMesh(&mesh,
              {{0, 0, 0},
               {0, 1, 0},
               {1, 0, 0},
               {5, 5, 0},
               {5, 6, 0},
               {6, 5, 0},
               {0, 0, 0.5f},
               {0, 1, 0.5f},
               {1, 0, 0.5f},
               {2, 2, 0},
               {3, 3, 0},
               {4, 4, 0}},
              {{0, 2, 1}, {3, 5, 4}, {6, 8, 7}, {9, 10, 11}, {3, 5, 4}, {3, 4, 5}});
    mesh.ComputeVertexNormals(-1);
    mesh.faces[4].group = 7;
    mesh.GroupCoplanarFaces(0, 3);
    const int expected[6] = {3, 3, 0, 3, 7, 0};
    for (int f = 0; f < 6; f++) EXPECT_EQ(mesh.faces[f].group, expected[f]) << f;
    mesh.Release();
}

}  // namespace
