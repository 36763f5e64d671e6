/*
 * Runs each mesh builder through shared table-driven checks, then pins exact vertex and face
 * layouts for the quad, cube, cylinder and sphere. The table pairs each builder with the vertex
 * and face counts it must produce; the Primitive suite checks counts and face linking for every
 * entry, and the Solid suite, instantiated over the closed shapes only, checks outward unit
 * normals and that every edge is shared by exactly two faces. Each builder runs on a fresh
 * MeshObject in SetUp and Release runs in TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "engine/mesh.h"
#include "engine/tests/mesh_fixtures.h"

namespace {

// One builder under test with the exact counts it must give.
struct PrimitiveCase {
    std::string name;
    std::function<void(MeshObject*)> build;
    int vertices;
    int faces;
};

// Makes gtest print the case name instead of raw bytes when a parameter shows up in a failure
// message.
void PrintTo(const PrimitiveCase& c, std::ostream* os) {
    *os << c.name;
}

// A cylinder of n segments has two cap centres plus four rings of n + 1, e.g. 2 + 4 * 4 = 18 for n
// = 3, and 4n faces; a sphere of n segments has two poles plus n - 1 rings of n, e.g. 2 + 7 * 8 =
// 58 vertices and 2 * 8 * 7 = 112 faces for n = 8. The two entries left out of Solid must stay
// first.
const PrimitiveCase kPrimitives[] = {
    {"Quad", [](MeshObject* m) { m->MakeQuad(3); }, 4, 2},
    {"Sphere2", [](MeshObject* m) { m->MakeSphere(1, 2); }, 4, 4},
    {"Cube", [](MeshObject* m) { m->MakeCube(2, 4, 6); }, 24, 12},
    {"Cylinder3", [](MeshObject* m) { m->MakeCylinder(2, 1, 3); }, 18, 12},
    {"Cylinder8", [](MeshObject* m) { m->MakeCylinder(4, 0.5f, 8); }, 38, 32},
    {"Sphere3", [](MeshObject* m) { m->MakeSphere(2, 3); }, 8, 12},
    {"Sphere8", [](MeshObject* m) { m->MakeSphere(1.5f, 8); }, 58, 112},
};

class Primitive : public ::testing::TestWithParam<PrimitiveCase> {
protected:
    MeshObject mesh;
    void SetUp() override { GetParam().build(&mesh); }
    void TearDown() override { mesh.Release(); }

    // Averages the three corner positions, dividing each by three as it is added.
    Vector3 FaceCentre(int f) const {
        Vector3 sum;
        for (int k = 0; k < 3; k++) {
            const Vector3& p = mesh.vertices[mesh.faces[f].vertexIndex[k]].position;
            sum.Set(sum.x + p.x / 3, sum.y + p.y / 3, sum.z + p.z / 3);
        }
        return sum;
    }
};

TEST_P(Primitive, CountsLinkingAndAttributes) {
    ASSERT_EQ(mesh.vertexCount, GetParam().vertices);
    ASSERT_EQ(mesh.faceCount, GetParam().faces);
    // Each builder in the table leaves the bounding radius at -1.
    EXPECT_EQ(mesh.boundingRadius, -1.0f);
    for (int f = 0; f < mesh.faceCount; f++) {
        const MeshFace& face = mesh.faces[f];
        EXPECT_EQ(face.group, 0);
        EXPECT_EQ(face.texture, 0);
        EXPECT_EQ(face.flag, 0);
        for (int k = 0; k < 3; k++) {
            ASSERT_GE(face.vertexIndex[k], 0);
            ASSERT_LT(face.vertexIndex[k], mesh.vertexCount);
            // The stored index and the cached pointer must name the same vertex.
            EXPECT_EQ(face.vertex[k], &mesh.vertices[face.vertexIndex[k]]);
        }
    }
}

// The closed primitives (all but the first two): the quad is open and two segments give a flat sphere of
// back-to-back faces.
class Solid : public Primitive {};

TEST_P(Solid, FacesPointOutwardsWithUnitNormals) {
    for (int f = 0; f < mesh.faceCount; f++) {
        const Vector3& n = mesh.faces[f].normal;
        EXPECT_NEAR(n.Length(), 1.0f, 1e-5f) << f;
        Vector3 centre = FaceCentre(f);
        // The shapes are centred on the origin, so an outward normal has a positive dot product
        // with the face centre; the next check ties the normal to the winding order.
        EXPECT_GT(n.Dot(centre.x, centre.y, centre.z), 0.0f) << f;
        Vector3 direction = FaceDirection(mesh, f);
        EXPECT_GT(direction.Dot(n.x, n.y, n.z), 0.0f) << f;
    }
    for (int v = 0; v < mesh.vertexCount; v++) {
        const MeshVertex& vertex = mesh.vertices[v];
        if (vertex.scratch == 0) continue;  // used by no face
        EXPECT_NEAR(vertex.normal.Length(), 1.0f, 1e-5f);
        // Normals of used vertices must also point away from the origin.
        EXPECT_GT(vertex.normal.Dot(vertex.position.x, vertex.position.y, vertex.position.z), 0.0f) << v;
    }
}

// Every directed edge, taken by corner positions, is met once in the opposite direction: the
// surface is closed even where sides or caps have their own vertices.
TEST_P(Solid, SurfaceIsClosed) {
    using Key = std::tuple<float, float, float, float, float, float>;
    // Rounding to four decimals lets corners from separate vertices at the same place give the
    // same key.
    auto rounded = [](float v) { return std::round(v * 1e4f) / 1e4f + 0.0f; };
    std::map<Key, int> edges;
    for (int f = 0; f < mesh.faceCount; f++) {
        for (int k = 0; k < 3; k++) {
            const Vector3& a = mesh.vertices[mesh.faces[f].vertexIndex[k]].position;
            const Vector3& b = mesh.vertices[mesh.faces[f].vertexIndex[(k + 1) % 3]].position;
            // Edges are keyed a to b in winding order, so the reverse key is the matching edge of
            // the neighbouring face.
            edges[{rounded(a.x), rounded(a.y), rounded(a.z), rounded(b.x), rounded(b.y), rounded(b.z)}]++;
        }
    }
    for (const auto& [edge, count] : edges) {
        auto [ax, ay, az, bx, by, bz] = edge;
        // A count above one means two faces run the same edge in the same direction.
        EXPECT_EQ(count, 1);
        auto reverse = edges.find({bx, by, bz, ax, ay, az});
        ASSERT_NE(reverse, edges.end());
        EXPECT_EQ(reverse->second, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(All, Primitive, ::testing::ValuesIn(kPrimitives),
                         [](const auto& info) { return info.param.name; });
// Skips the first two entries, the quad and the two-segment sphere.
INSTANTIATE_TEST_SUITE_P(All, Solid, ::testing::ValuesIn(std::begin(kPrimitives) + 2, std::end(kPrimitives)),
                         [](const auto& info) { return info.param.name; });

TEST(MeshPrimitives, QuadTable) {
    MeshObject quad;
    quad.MakeQuad(2);
    // Rows are x, y, z, u, v: with MakeQuad(2) the corners lie at plus or minus 2 in the y = 0
    // plane and the uvs are five times x and z.
    const float table[4][5] = {
        {-2, 0, -2, -10, -10}, {2, 0, -2, 10, -10}, {2, 0, 2, 10, 10}, {-2, 0, 2, -10, 10}};
    for (int v = 0; v < 4; v++) {
        EXPECT_TRUE(Near(quad.vertices[v].position, {table[v][0], table[v][1], table[v][2]})) << v;
        EXPECT_EQ(quad.vertices[v].uv.u, table[v][3]);
        EXPECT_EQ(quad.vertices[v].uv.v, table[v][4]);
        EXPECT_TRUE(Near(quad.vertices[v].normal, {0, -1, 0}));
        // The quad leaves the colours as allocated.
        EXPECT_EQ(quad.vertices[v].colour.w, 0.0f);
    }
    // Both triangles share corners 3 and 1, and both face normals come out as -y.
    const int corners[2][3] = {{3, 2, 1}, {3, 1, 0}};
    for (int f = 0; f < 2; f++) {
        for (int k = 0; k < 3; k++) EXPECT_EQ(quad.faces[f].vertexIndex[k], corners[f][k]);
        EXPECT_TRUE(Near(quad.faces[f].normal, {0, -1, 0}));
    }
    EXPECT_EQ(quad.faces[1].cornerUv[2].u, 0.0f);
    EXPECT_EQ(quad.faces[1].cornerUv[2].v, 1.0f);
    quad.Release();
}

TEST(MeshPrimitives, SetQuadFacesWritesTwoTrianglesWithCornerUvs) {
    MeshObject mesh;
    mesh.Allocate(4, 2);
    mesh.faces[0].group = 5;
    // Writes faces 0 and 1 as a, b, c and a, c, d with unit-square corner uvs, and resets group to
    // 0, overwriting the 5 set above.
    mesh.SetQuadFaces(0, 7, 8, 9, 10);
    const int corners[2][3] = {{7, 8, 9}, {7, 9, 10}};
    const float uvs[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
    for (int f = 0; f < 2; f++) {
        EXPECT_EQ(mesh.faces[f].group, 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(mesh.faces[f].vertexIndex[k], corners[f][k]);
            EXPECT_EQ(mesh.faces[f].cornerUv[k].u, uvs[f][k][0]);
            EXPECT_EQ(mesh.faces[f].cornerUv[k].v, uvs[f][k][1]);
        }
    }
    mesh.Release();
}

TEST(MeshPrimitives, CubeTableAndSideNormals) {
    MeshObject cube;
    // The arguments are full sizes, so corners sit at plus or minus 1, 2 and 3; each side owns
    // four consecutive vertices with uvs round the unit square and its own axis normal.
    cube.MakeCube(2, 4, 6);
    const int signs[6][4][3] = {
        {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},
        {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
    };
    const Vector3 axes[6] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int side = 0; side < 6; side++) {
        for (int k = 0; k < 4; k++) {
            const MeshVertex& vertex = cube.vertices[4 * side + k];
            const int* s = signs[side][k];
            EXPECT_TRUE(Near(vertex.position, {1.0f * s[0], 2.0f * s[1], 3.0f * s[2]})) << side << k;
            EXPECT_EQ(vertex.uv.u, uvs[k][0]);
            EXPECT_EQ(vertex.uv.v, uvs[k][1]);
            EXPECT_TRUE(Near(vertex.normal, axes[side])) << side << k;
        }
        // Side s uses faces 2s and 2s + 1, which start at its first vertex and end at its last.
        EXPECT_EQ(cube.faces[2 * side].vertexIndex[0], 4 * side);
        EXPECT_EQ(cube.faces[2 * side + 1].vertexIndex[2], 4 * side + 3);
    }
    cube.Release();
}

TEST(MeshPrimitives, CylinderRings) {
    MeshObject cylinder;
    // Height 2 puts the cap centres at z = 1 and -1, with radius 1 and three segments; ring vertex
    // k sits at k * 120 degrees, so T(1) is (-0.5, 0.866).
    cylinder.MakeCylinder(2, 1, 3);
    EXPECT_TRUE(Near(cylinder.vertices[0].position, {0, 0, 1}));
    EXPECT_TRUE(Near(cylinder.vertices[1].position, {0, 0, -1}));
    EXPECT_EQ(cylinder.vertices[0].uv.u, 0.5f);
    // Top cap ring 2..5, top side ring 6..9, bottom side ring 10..13, bottom cap ring 14..17.
    EXPECT_TRUE(Near(cylinder.vertices[2].position, {1, 0, 1}));
    EXPECT_TRUE(Near(cylinder.vertices[3].position, {-0.5f, 0.8660254f, 1}, 1e-5f));
    EXPECT_TRUE(Near(cylinder.vertices[5].position, cylinder.vertices[2].position, 1e-5f));
    EXPECT_TRUE(Near(cylinder.vertices[14].position, {1, 0, -1}));
    // For radius 1, cap uvs are 0.5 plus half of x and y: 0.5 + 0.5 * -0.5 = 0.25 and 0.5 + 0.5 *
    // 0.866 = 0.933.
    EXPECT_NEAR(cylinder.vertices[3].uv.u, 0.25f, 1e-6f);
    EXPECT_NEAR(cylinder.vertices[3].uv.v, 0.9330127f, 1e-6f);
    // Side uvs run u = k / segments round the ring, vertex 8 being k = 2 of the top side ring, and
    // v goes from 0 on the top ring to 1 on the bottom.
    EXPECT_NEAR(cylinder.vertices[8].uv.u, 2.0f / 3, 1e-6f);
    EXPECT_EQ(cylinder.vertices[8].uv.v, 0.0f);
    EXPECT_EQ(cylinder.vertices[12].uv.v, 1.0f);
    EXPECT_EQ(cylinder.vertices[5].scratch, 0);  // T(3) repeats T(0) but no cap face uses it
    // Faces 0 to 2 fan the top cap from its centre, faces 3 to 5 the bottom cap, and the side
    // quads follow from face 6 as top k, top k + 1, bottom k + 1.
    const int topCap[3] = {0, 3, 2};
    const int bottomCap[3] = {1, 14, 15};
    const int side[3] = {6, 7, 11};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(cylinder.faces[0].vertexIndex[k], topCap[k]);
        EXPECT_EQ(cylinder.faces[3].vertexIndex[k], bottomCap[k]);
        EXPECT_EQ(cylinder.faces[6].vertexIndex[k], side[k]);
    }
    EXPECT_EQ(cylinder.faces[2].vertexIndex[1], 2);  // k = 3 wraps to T(0)
    // Caps are flat, the side smooth.
    EXPECT_TRUE(Near(cylinder.vertices[2].normal, {0, 0, 1}));
    EXPECT_NEAR(cylinder.vertices[7].normal.z, 0.0f, 1e-6f);
    cylinder.Release();
}

TEST(MeshPrimitives, SphereTable) {
    MeshObject sphere;
    // Radius 2 and four segments give 2 + 3 * 4 = 14 vertices and 2 * 4 * 3 = 24 faces; vertex 0
    // is the pole at -z and vertex 1 the pole at +z.
    sphere.MakeSphere(2, 4);
    ASSERT_EQ(sphere.vertexCount, 14);
    ASSERT_EQ(sphere.faceCount, 24);
    EXPECT_TRUE(Near(sphere.vertices[0].position, {0, 0, -2}));
    EXPECT_TRUE(Near(sphere.vertices[1].position, {0, 0, 2}));
    EXPECT_EQ(sphere.vertices[0].uv.u, -1.5f);
    EXPECT_EQ(sphere.vertices[1].uv.u, 2.5f);
    EXPECT_TRUE(Near({sphere.vertices[0].colour.x, sphere.vertices[0].colour.w, 0}, {0, 1, 0}));
    EXPECT_TRUE(Near({sphere.vertices[1].colour.x, sphere.vertices[1].colour.w, 0}, {1, 1, 0}));
    // Ring j = 2 (the equator) starts at vertex 2 + 4 = 6; vertex 7 is a quarter turn on.
    EXPECT_TRUE(Near(sphere.vertices[7].position, {0, 2, 0}, 1e-5f));
    EXPECT_NEAR(sphere.vertices[7].uv.u, 0.5f, 1e-6f);
    EXPECT_NEAR(sphere.vertices[7].uv.v, 0.25f, 1e-6f);
    EXPECT_NEAR(sphere.vertices[7].colour.x, 0.125f, 1e-6f);
    // First ring: p = 45 degrees, z = -r cos p.
    EXPECT_NEAR(sphere.vertices[2].position.z, -1.4142135f, 1e-5f);
    EXPECT_NEAR(sphere.vertices[2].position.x, 1.4142135f, 1e-5f);
    // Faces 0 to 15 are the bands between rings, 16 to 19 fan from the -z pole to the first ring,
    // and 20 to 23 fan from the +z pole to the last ring, which starts at vertex 10.
    const int first[3] = {3, 2, 6};
    const int capBottom[3] = {0, 2, 3};
    const int capTop[3] = {1, 11, 10};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(sphere.faces[0].vertexIndex[k], first[k]);
        EXPECT_EQ(sphere.faces[16].vertexIndex[k], capBottom[k]);
        EXPECT_EQ(sphere.faces[20].vertexIndex[k], capTop[k]);
    }
    for (int f = 0; f < sphere.faceCount; f++) EXPECT_EQ(sphere.faces[f].colour.w, 1.0f);
    sphere.Release();
}

TEST(MeshPrimitives, TooFewSegmentsLeaveTheMeshEmpty) {
    MeshObject mesh;
    // Segment counts that are too small (zero, one, negative) or very large leave the mesh with no
    // vertices or faces; the same object is reused across the calls.
    mesh.MakeCylinder(1, 1, 0);
    EXPECT_EQ(mesh.vertexCount, 0);
    mesh.MakeSphere(1, 1);
    EXPECT_EQ(mesh.vertexCount, 0);
    mesh.MakeSphere(1, -3);
    EXPECT_EQ(mesh.faceCount, 0);
    mesh.MakeSphere(1, 100000);
    EXPECT_EQ(mesh.vertexCount, 0);
    mesh.MakeCylinder(1, 1, 1000000000);
    EXPECT_EQ(mesh.vertexCount, 0);
    mesh.Release();
}

}  // namespace
