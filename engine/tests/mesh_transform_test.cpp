/*
 * Checks MeshObject's geometry operations on a small cube: world coordinates built from position
 * and rotation, matrices applied to the model data, centroid and bounding radius, and inverted and
 * spherized copies. The Cube fixture builds the shared cube and its vertex normals before each
 * test and releases the arrays after, so every test starts from the same corners, with vertex 0 at
 * (-1, -1, -1) and vertex 7 at (1, 1, 1). Inverted and Spherize return new heap meshes, which each
 * test releases and deletes itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/mesh.h"
#include "engine/tests/mesh_fixtures.h"

namespace {

struct Cube : ::testing::Test {
    MeshObject mesh;
    void SetUp() override {
        BuildSharedCube(&mesh);
        // Vertex normals must exist before any test reads them, since several checks compare world
        // or flipped normals with these.
        mesh.ComputeVertexNormals(-1);
    }
    void TearDown() override { mesh.Release(); }
};

// A pure translation moves every world position by (1, 2, 3) but must leave every vertex and face
// world normal equal to its model normal.
TEST_F(Cube, WorldCoordsOfATranslationOnly) {
    mesh.position.Set(1, 2, 3);
    mesh.UpdateWorldCoords();
    for (int v = 0; v < mesh.vertexCount; v++) {
        const MeshVertex& vertex = mesh.vertices[v];
        Vector3 p = vertex.position;
        EXPECT_TRUE(Near(vertex.worldPosition, {p.x + 1, p.y + 2, p.z + 3}));
        EXPECT_TRUE(Near(vertex.worldNormal, vertex.normal));
    }
    for (int f = 0; f < mesh.faceCount; f++)
        EXPECT_TRUE(Near(mesh.faces[f].worldNormal, mesh.faces[f].normal));
}

TEST_F(Cube, WorldCoordsRotateNormalsWithoutTranslatingThem) {
    mesh.rotation.Set(0, 0, 90);
    mesh.position.Set(10, 0, 0);
    mesh.UpdateWorldCoords();
    Matrix4 turn;
    turn.RotateEuler(0, 0, 90);
    for (int f = 0; f < mesh.faceCount; f++) {
        const Vector3 n = mesh.faces[f].normal;
        // The expected normal uses only the rotation part of the matrix: component i sums n times
        // m[i], m[4 + i] and m[8 + i], so the translation entries never enter.
        Vector3 expected = {n.x * turn.m[0] + n.y * turn.m[4] + n.z * turn.m[8],
                            n.x * turn.m[1] + n.y * turn.m[5] + n.z * turn.m[9],
                            n.x * turn.m[2] + n.y * turn.m[6] + n.z * turn.m[10]};
        EXPECT_TRUE(Near(mesh.faces[f].worldNormal, expected)) << f;
        // The rotation alone keeps unit normals at length 1; a translated normal would fail this
        // check.
        EXPECT_NEAR(mesh.faces[f].worldNormal.Length(), 1.0f, 1e-5f);
    }
    // The rotation maps the corner set onto itself, shifted by the position.
    for (int v = 0; v < mesh.vertexCount; v++) {
        const Vector3& w = mesh.vertices[v].worldPosition;
        // A quarter turn about z maps each corner's (x, y) to another pair of ±1 values, so every
        // corner lies 1 from x = 10 and 1 from y = 0.
        EXPECT_NEAR(std::fabs(w.x - 10), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(w.y), 1.0f, 1e-5f);
    }
}

// TransformToWorld writes only the world fields: positions go through the first matrix and normals
// through the second, whose translation is kept.
TEST_F(Cube, TransformToWorldAddsTheSecondMatrixTranslationToNormals) {
    Matrix4 m, n;
    m.Translate(0, 5, 0);
    n.Translate(1, 0, 0);
    mesh.TransformToWorld(&m, &n);
    const MeshVertex& vertex = mesh.vertices[7];
    // Vertex 7 at (1, 1, 1) moved by (0, 5, 0) gives (1, 6, 1), and its model position stays (1,
    // 1, 1).
    EXPECT_TRUE(Near(vertex.worldPosition, {1, 6, 1}));
    EXPECT_TRUE(Near(vertex.worldNormal, {vertex.normal.x + 1, vertex.normal.y, vertex.normal.z}));
    EXPECT_TRUE(Near(vertex.position, {1, 1, 1}));
}

// Transform rewrites the model data itself; with an identity second matrix the normals stay as
// they were.
TEST_F(Cube, TransformWithIdentityNormalMatrixMovesOnlyPositions) {
    Matrix4 m, n;
    m.Scale(2, 2, 2);
    m.Translate(0, 0, 1);
    Vector3 normal = mesh.vertices[7].normal;
    Vector3 faceNormal = mesh.faces[3].normal;
    mesh.Transform(m, n);
    // Scaling by 2 and translating by (0, 0, 1) sends vertex 7 from (1, 1, 1) to (2, 2, 3) and
    // vertex 0 to (-2, -2, -1): the scale is applied before the offset.
    EXPECT_TRUE(Near(mesh.vertices[7].position, {2, 2, 3}));
    EXPECT_TRUE(Near(mesh.vertices[0].position, {-2, -2, -1}));
    EXPECT_TRUE(Near(mesh.vertices[7].normal, normal));
    EXPECT_TRUE(Near(mesh.faces[3].normal, faceNormal));
}

TEST_F(Cube, CentroidRecenterAndBoundingRadius) {
    for (int v = 0; v < mesh.vertexCount; v++) {
        Vector3& p = mesh.vertices[v].position;
        p.Set(p.x + 3, p.y - 1, p.z + 0.5f);
    }
    // Shifting all eight corners by (3, -1, 0.5) moves their average there.
    EXPECT_TRUE(Near(mesh.Centroid(), {3, -1, 0.5f}));
    mesh.Recenter();
    EXPECT_TRUE(Near(mesh.Centroid(), {0, 0, 0}));
    EXPECT_TRUE(Near(mesh.vertices[7].position, {1, 1, 1}));
    // After Recenter the farthest corner, (1, 1, 1), is sqrt(3) from the origin.
    EXPECT_NEAR(mesh.BoundingRadius(), std::sqrt(3.0f), 1e-6f);
    EXPECT_EQ(mesh.boundingRadius, -1.0f);  // callers store it themselves
}

TEST(MeshBounds, SmallCases) {
    MeshObject empty;
    empty.Allocate(0, 0);
    // With no vertices the radius is 0 and Recenter has nothing to move.
    EXPECT_EQ(empty.BoundingRadius(), 0.0f);
    // No vertices: the centre is the origin, not a division by zero.
    EXPECT_TRUE(Near(empty.Centroid(), {0, 0, 0}));
    empty.Recenter();
    empty.Release();

    MeshObject one;
    one.Allocate(1, 0);
    one.vertices[0].position.Set(3, 4, 0);
    // The radius is measured from the origin, not the centroid: a lone vertex at (3, 4, 0) is its
    // own centroid, yet the radius is sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(one.BoundingRadius(), 5.0f);
    one.Release();
}

// Inverted keeps corner 0 of each face and swaps corners 1 and 2 with their UVs, negates face and
// vertex normals, copies the position and rebinds vertex pointers to the copy; inverting twice
// restores the source.
TEST_F(Cube, InvertedFlipsWindingAndNormalsAndTwiceRestores) {
    for (int f = 0; f < mesh.faceCount; f++) {
        for (int k = 0; k < 3; k++)
            mesh.faces[f].cornerUv[k].Set(static_cast<float>(k), static_cast<float>(f));
    }
    mesh.position.Set(1, 2, 3);
    MeshObject* inside = mesh.Inverted();
    ASSERT_EQ(inside->faceCount, mesh.faceCount);
    EXPECT_TRUE(Near(inside->position, {1, 2, 3}));
    for (int f = 0; f < mesh.faceCount; f++) {
        const MeshFace& a = mesh.faces[f];
        const MeshFace& b = inside->faces[f];
        EXPECT_EQ(b.vertexIndex[0], a.vertexIndex[0]);
        EXPECT_EQ(b.vertexIndex[1], a.vertexIndex[2]);
        EXPECT_EQ(b.vertexIndex[2], a.vertexIndex[1]);
        EXPECT_EQ(b.cornerUv[1].u, 2.0f);
        // The copy's faces must point into its own vertex array, not the source's.
        EXPECT_EQ(b.vertex[1], &inside->vertices[b.vertexIndex[1]]);
        EXPECT_TRUE(Near(b.normal, {-a.normal.x, -a.normal.y, -a.normal.z}));
        // The new winding agrees with the negated normal.
        Vector3 direction = FaceDirection(*inside, f);
        // A negative dot product with the old normal shows that the swapped winding faces the
        // other way.
        EXPECT_LT(direction.Dot(a.normal.x, a.normal.y, a.normal.z), 0.0f);
    }
    for (int v = 0; v < mesh.vertexCount; v++) {
        const Vector3& n = mesh.vertices[v].normal;
        EXPECT_TRUE(Near(inside->vertices[v].normal, {-n.x, -n.y, -n.z}));
    }
    MeshObject* back = inside->Inverted();
    for (int f = 0; f < mesh.faceCount; f++) {
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(back->faces[f].vertexIndex[k], mesh.faces[f].vertexIndex[k]);
            EXPECT_EQ(back->faces[f].cornerUv[k].u, mesh.faces[f].cornerUv[k].u);
        }
        EXPECT_TRUE(Near(back->faces[f].normal, mesh.faces[f].normal));
    }
    for (int v = 0; v < mesh.vertexCount; v++)
        EXPECT_TRUE(Near(back->vertices[v].normal, mesh.vertices[v].normal));
    inside->Release();
    delete inside;
    back->Release();
    delete back;
}

// Spherize moves each vertex along its direction from the origin out to the bounding radius, here
// sqrt(3): (0.5, 0, 0) becomes (sqrt(3), 0, 0), while the vertex at the origin has no direction
// and stays put instead of turning into NaN.
TEST(MeshSpherize, PushesEveryVertexToTheBoundingRadius) {
    MeshObject mesh;
    // The cube's corners are at the radius already; the extra points are inside; one sits at the
    // centre and has no direction.
    BuildSharedCube(&mesh);
    MeshObject shape;
    std::vector<Vector3> positions;
    for (int v = 0; v < 8; v++) positions.push_back(mesh.vertices[v].position);
    positions.push_back({0.5f, 0, 0});
    positions.push_back({0, -0.25f, 0.25f});
    positions.push_back({0, 0, 0});
    // Faces {0, 1, 8} and {9, 10, 2} tie the extra points into the mesh so that rebound face
    // pointers can be checked.
    BuildMesh(&shape, positions, {{0, 1, 8}, {9, 10, 2}});
    // A normal set by hand on vertex 8 must reach the copy unchanged.
    shape.vertices[8].normal.Set(0, 1, 0);
    MeshObject* round = shape.Spherize();
    const float r = std::sqrt(3.0f);
    for (int v = 0; v < 8; v++) EXPECT_TRUE(Near(round->vertices[v].position, shape.vertices[v].position));
    EXPECT_TRUE(Near(round->vertices[8].position, {r, 0, 0}));
    EXPECT_NEAR(round->vertices[9].position.Length(), r, 1e-5f);
    EXPECT_TRUE(Near(round->vertices[10].position, {0, 0, 0}));
    EXPECT_FALSE(std::isnan(round->vertices[10].position.x));
    EXPECT_TRUE(Near(round->vertices[8].normal, {0, 1, 0}));
    EXPECT_EQ(round->faces[1].vertex[1], &round->vertices[10]);
    round->Release();
    delete round;
    shape.Release();
    mesh.Release();
}

}  // namespace
