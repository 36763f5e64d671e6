/*
 * Tests CsgContext: Booleans of two cubes, checked by enclosed volume and by whether the pieces
 * together close up; the collection of a tree's planes; the point-in-solid test on a triangle's
 * centroid; and clipping flat triangle records by a list of planes, with and without interpolated
 * vertex data.
 */
#include "engine/csg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "engine/tests/mesh_fixtures.h"

namespace {

// For meshes on the heap, such as the results of Boolean and Rebuild; null is skipped.
void Free(MeshObject* mesh) {
    if (!mesh) return;
    mesh->Release();
    delete mesh;
}

// Volume enclosed by faces wound as the mesh winds them (normal (c - a) x (b - a) outwards), in
// world space.
double Volume(const MeshObject& mesh) {
    // Each face adds the signed volume of the tetrahedron it forms with the origin; for the closed
    // 2 x 2 x 2 cube the sum is 8.
    double sum = 0;
    for (int f = 0; f < mesh.faceCount; f++) {
        const int32_t* c = mesh.faces[f].vertexIndex;
        const Vector3& a = mesh.vertices[c[0]].worldPosition;
        const Vector3& b = mesh.vertices[c[1]].worldPosition;
        const Vector3& d = mesh.vertices[c[2]].worldPosition;
        Vector3 cross = d.Cross(b.x, b.y, b.z);
        sum += a.Dot(cross.x, cross.y, cross.z);
    }
    return sum / 6;
}

// Every directed edge, by rounded world position, is met once the other way.
bool Closed(const std::vector<const MeshObject*>& parts) {
    using Key = std::tuple<long, long, long, long, long, long>;
    std::map<Key, int> edges;
    for (const MeshObject* mesh : parts) {
        for (int f = 0; f < mesh->faceCount; f++) {
            for (int k = 0; k < 3; k++) {
                const Vector3& a = mesh->vertices[mesh->faces[f].vertexIndex[k]].worldPosition;
                const Vector3& b = mesh->vertices[mesh->faces[f].vertexIndex[(k + 1) % 3]].worldPosition;
                // Positions are rounded to thousandths, so cut points from different meshes count
                // as one when they round alike.
                auto r = [](float v) { return std::lround(v * 1000); };
                edges[{r(a.x), r(a.y), r(a.z), r(b.x), r(b.y), r(b.z)}]++;
            }
        }
    }
    for (const auto& [e, n] : edges) {
        auto [ax, ay, az, bx, by, bz] = e;
        auto back = edges.find({bx, by, bz, ax, ay, az});
        // An edge used twice one way must be used twice the other way.
        if (back == edges.end() || back->second != n) return false;
    }
    return true;
}

struct TwoCubes : ::testing::Test {
    MeshObject a, b;
    CsgContext csg;
    void SetUp() override {
        a.MakeCube(2, 2, 2);
        b.MakeCube(2, 2, 2);
    }
    void TearDown() override {
        a.Release();
        b.Release();
    }
    // Rebuilt like the object script does with its results, world coordinates updated.
    static MeshObject* Clean(MeshObject* raw) {
        // Boolean may return null, which passes straight through.
        if (!raw) return nullptr;
        MeshObject* clean = raw->Rebuild();
        Free(raw);
        // Volume and Closed read worldPosition, so the world coordinates must be current.
        clean->UpdateWorldCoords();
        return clean;
    }
};

TEST_F(TwoCubes, ApartTheResultIsACopyOfA) {
    // Five units away, b does not touch a, which spans -1 to 1.
    b.position.Set(5, 0, 0);
    MeshObject* result = csg.Boolean(&a, &b, 2, 1, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->faceCount, 12);
    result->UpdateWorldCoords();
    EXPECT_NEAR(Volume(*result), 8.0, 1e-4);
    // Boolean leaves no tree and no vertex list behind.
    EXPECT_EQ(csg.root, nullptr);
    EXPECT_EQ(csg.vertexList.count, 0);
    Free(result);
    // Mode 1 keeps what lies inside: nothing.
    EXPECT_EQ(csg.Boolean(&a, &b, 1, 1, 1), nullptr);
}

TEST_F(TwoCubes, InsideBTheOutsidePartIsNull) {
    MeshObject big;
    big.MakeCube(4, 4, 4);
    EXPECT_EQ(csg.Boolean(&a, &big, 2, 1, 1), nullptr);
    MeshObject* inside = csg.Boolean(&a, &big, 1, 1, 1);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->faceCount, 12);
    Free(inside);
    big.Release();
}

TEST_F(TwoCubes, UnionAndDifferenceOfOverlappingCubes) {
    // b spans x 0..2, y and z -0.5..1.5: the overlap is 1 x 1.5 x 1.5.
    b.position.Set(1, 0.5f, 0.5f);
    // 2.25, so the union is 16 - 2.25 = 13.75 and a minus b is 8 - 2.25 = 5.75.
    const double overlap = 1 * 1.5 * 1.5;

    MeshObject* aOut = Clean(csg.Boolean(&a, &b, 2, 1, 1));
    MeshObject* bOut = Clean(csg.Boolean(&b, &a, 2, 1, -1));
    ASSERT_NE(aOut, nullptr);
    ASSERT_NE(bOut, nullptr);
    // a outside b plus b outside a make the union.
    EXPECT_NEAR(Volume(*aOut) + Volume(*bOut), 16 - overlap, 1e-3);
    EXPECT_TRUE(Closed({aOut, bOut}));
    // Cut vertices along b's planes are shared by neighbouring pieces of a.
    for (int v = 0; v < aOut->vertexCount; v++) {
        const Vector3& p = aOut->vertices[v].worldPosition;
        EXPECT_LE(p.x, 1.0001f);
        EXPECT_GE(p.x, -1.0001f);
    }

    MeshObject* bIn = csg.Boolean(&b, &a, 1, 1, -1);
    ASSERT_NE(bIn, nullptr);
    // Inverted, b's part inside a lines the hollow that a minus b leaves.
    MeshObject* hollow = Clean(bIn->Inverted());
    Free(bIn);
    EXPECT_NEAR(Volume(*aOut) + Volume(*hollow), 8 - overlap, 1e-3);
    EXPECT_TRUE(Closed({aOut, hollow}));
    Free(aOut);
    Free(bOut);
    Free(hollow);
}

TEST(Csg, CollectPlanesListsAPlaneAndItsReverseOnce) {
    // The root holds 2z - 2 = 0 (z = 1), its front child the same plane reversed, -z + 1 = 0, and
    // its back child x = 0.
    BspNode* root = new BspNode{nullptr, nullptr, 0, 0, 2, -2, kBspInner};
    root->front = new BspNode{nullptr, nullptr, 0, 0, -1, 1, kBspInner};
    root->front->front = NewBspLeaf(kBspEmpty);
    root->front->back = NewBspLeaf(kBspSolid);
    root->back = new BspNode{nullptr, nullptr, 1, 0, 0, 0, kBspInner};
    root->back->front = NewBspLeaf(kBspEmpty);
    root->back->back = NewBspLeaf(kBspSolid);
    CsgContext csg;
    csg.root = root;
    csg.CollectPlanes(root);
    ASSERT_EQ(csg.planeList.count, 2);
    // The stored plane is scaled to a unit normal, so 2z - 2 becomes z - 1.
    EXPECT_NEAR(csg.planeList.first->data.c, 1.0, 1e-12);
    EXPECT_NEAR(csg.planeList.first->data.d, -1.0, 1e-12);
    EXPECT_NEAR(csg.planeList.last->data.a, 1.0, 1e-12);
    csg.planeList.Clear();
    csg.FreeTree();
}

TEST(Csg, TriangleInSolidWalksTheCentroid) {
    MeshVertex v[3];
    v[0].worldPosition.Set(0, 0, 0);
    v[1].worldPosition.Set(1, 0, 0);
    v[2].worldPosition.Set(0, 1, 0);
    PolyTriangle t;
    for (int k = 0; k < 3; k++) t.vertex[k] = &v[k];
    // A null tree counts as not solid.
    EXPECT_FALSE(BspTriangleInSolid(nullptr, &t));
    // The centroid lies on z = 0: it goes to the back, the solid side.
    BspNode node{NewBspLeaf(kBspEmpty), NewBspLeaf(kBspSolid), 0, 0, 1, 0, kBspInner};
    EXPECT_TRUE(BspTriangleInSolid(&node, &t));
    // The centroid (1/3, 1/3, 0) gives a value of d: -0.5 is behind, on the solid leaf, and 0.5 in
    // front, on the empty one.
    node.d = -0.5f;
    EXPECT_TRUE(BspTriangleInSolid(&node, &t));
    node.d = 0.5f;
    EXPECT_FALSE(BspTriangleInSolid(&node, &t));
    // The leaves are on the heap while the node is on the stack, so they are deleted by hand.
    delete node.front;
    delete node.back;
}

// A square in z = 0 clipped by a tree whose planes x = 0 and y = 0 pass through it.
struct FlatClip : ::testing::Test {
    CsgContext csg;
    // The clip appends vertices and records into these buffers, so both have room for 64 entries.
    std::vector<MeshVertex> flat = std::vector<MeshVertex>(64);
    std::vector<PolyTriangle> records = std::vector<PolyTriangle>(64);
    void SetUp() override {
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int v = 0; v < 4; v++) {
            flat[v].position.Set(corners[v][0], corners[v][1], 0);
            flat[v].worldPosition = flat[v].position;
            // The red channel equals the vertex index, so an interpolated colour shows where along
            // an edge a cut fell.
            flat[v].colour.Set(static_cast<float>(v), 0, 0, 1);
        }
        csg.flatVertices = flat.data();
        csg.flatVertexCapacity = 64;
        csg.verticesInUse = 4;
        SetRecord(0, 0, 1, 2);
        SetRecord(1, 0, 2, 3);
        PlaneD x, y;
        x.Set(1, 0, 0, 0);
        y.Set(0, 1, 0, 0);
        csg.planeList.AddLast(x);
        csg.planeList.AddLast(y);
    }
    void SetRecord(int r, uint32_t a, uint32_t b, uint32_t c) {
        records[r].a = a;
        records[r].b = b;
        records[r].c = c;
        // Texture 9 lets the test check that every piece carries its record's texture.
        records[r].texture = 9;
    }
    void TearDown() override { csg.planeList.Clear(); }
    double Area(int count) const {
        double sum = 0;
        for (int r = 0; r < count; r++) {
            const Vector3& a = flat[records[r].a].position;
            const Vector3& b = flat[records[r].b].position;
            const Vector3& c = flat[records[r].c].position;
            // Half the absolute 2D cross product gives the triangle's area in z = 0.
            sum += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        }
        return sum;
    }
};

TEST_F(FlatClip, PiecesCoverTheSquareAndLieInOneQuadrantEach) {
    int32_t count = csg.ClipByPlanesInterpolated(0, records.data(), 2, 64, 1);
    EXPECT_GT(count, 4);
    // The square has side 2, so its pieces must add up to an area of 4.
    EXPECT_NEAR(Area(count), 4.0, 1e-5);
    for (int r = 0; r < count; r++) {
        EXPECT_EQ(records[r].texture, 9);
        EXPECT_EQ(records[r].vertex[0], &flat[records[r].a]);
        float sx = 0, sy = 0;
        for (uint32_t v : {records[r].a, records[r].b, records[r].c}) {
            sx += flat[v].position.x;
            sy += flat[v].position.y;
        }
        for (uint32_t v : {records[r].a, records[r].b, records[r].c}) {
            // Every coordinate must share the sign of the piece's coordinate sum, so no piece
            // spans x = 0 or y = 0.
            EXPECT_GE(flat[v].position.x * sx, -1e-5f) << r;
            EXPECT_GE(flat[v].position.y * sy, -1e-5f) << r;
        }
    }
    // New vertices sit on the planes with interpolated colours.
    for (int v = 4; v < csg.verticesInUse; v++) {
        const Vector3& p = flat[v].position;
        EXPECT_TRUE(std::fabs(p.x) < 1e-5f || std::fabs(p.y) < 1e-5f) << v;
        EXPECT_EQ(flat[v].scratch, 0);
    }
    // The first cut is halfway along the edge from vertex 0 to vertex 1.
    EXPECT_TRUE(Near(flat[4].position, {0, -1, 0}));
    // Vertex 0 has red 0 and vertex 1 red 1, so the halfway cut gets 0.5.
    EXPECT_NEAR(flat[4].colour.x, 0.5f, 1e-5f);
}

TEST(Csg, ShadowCutThroughTheLoneAndFarCornersMakesNoNewVertex) {
    // Against x = 0 the lone corner a lies behind; the cut meets a->b within 0.001 of a and a->c
    // within 0.001 of c, so both ends are reused.
    MeshVertex flat[8];
    flat[0].worldPosition.Set(-1, 0, 0);
    flat[1].worldPosition.Set(2000, 1, 0);
    flat[2].worldPosition.Set(0.0005f, 5, 0);
    CsgContext csg;
    csg.flatVertices = flat;
    csg.flatVertexCapacity = 8;
    csg.verticesInUse = 3;
    PlaneD x;
    x.Set(1, 0, 0, 0);
    csg.planeList.AddLast(x);
    PolyTriangle records[4];
    records[0].a = 0;
    records[0].b = 1;
    records[0].c = 2;
    // Against x = 0, a is at -1, b at 2000 and c at 0.0005. Along a->b the cut falls at t =
    // 1/2001, under 0.001; along a->c it falls at 1/1.0005, about 0.9995, within 0.001 of 1.
    ASSERT_EQ(csg.ClipByPlanes(0, records, 1, 4, 1), 3);
    EXPECT_EQ(csg.verticesInUse, 3);
    // The first and last records repeat an index, so they have no area.
    const uint32_t expected[3][3] = {{0, 0, 2}, {2, 0, 1}, {2, 1, 2}};
    for (int r = 0; r < 3; r++) {
        EXPECT_EQ(records[r].a, expected[r][0]) << r;
        EXPECT_EQ(records[r].b, expected[r][1]) << r;
        EXPECT_EQ(records[r].c, expected[r][2]) << r;
    }
    csg.planeList.Clear();
}

TEST_F(FlatClip, NothingIsWrittenPastTheRoom) {
    // Room for only 3 records: records[3] keeps its default texture 0, so nothing was written to
    // it.
    int32_t count = csg.ClipByPlanes(0, records.data(), 2, 3, 1);
    EXPECT_LE(count, 3);
    EXPECT_EQ(records[3].texture, 0);
    // Capacity 5 with 4 in use leaves room for one new vertex; the two original records replace
    // the first call's output.
    csg.flatVertexCapacity = 5;
    csg.verticesInUse = 4;
    SetRecord(0, 0, 1, 2);
    SetRecord(1, 0, 2, 3);
    count = csg.ClipByPlanes(0, records.data(), 2, 64, 1);
    EXPECT_LE(csg.verticesInUse, 5);
    // The pieces written still cover the square's area of 4.
    EXPECT_NEAR(Area(count), 4.0, 1e-5);
}

}  // namespace
