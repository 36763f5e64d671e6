/*
 * Checks MeshObject::Rebuild, which returns a new heap mesh that re-triangulates each flat region
 * of its source with fewer faces and vertices. Each test builds or generates a source, calls
 * Rebuild, and checks the result's face and vertex counts, summed areas, normals and per-face
 * fields, and sometimes the group numbers Rebuild writes back into the source. Flat fixtures go
 * through FaceUp first, so every face has a known +z winding and computed normals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "engine/mesh.h"
#include "engine/tests/mesh_fixtures.h"

namespace {

// Meshes returned by Rebuild or Tessellate are heap objects, so Release is followed by delete.
void Free(MeshObject* mesh) {
    mesh->Release();
    delete mesh;
}

// Halving treats FaceDirection's length as that of the cross product of two edges, which is twice
// the triangle's area.
double FaceArea(const MeshObject& mesh, int f) {
    return FaceDirection(mesh, f).Length() / 2.0;
}

// Orients every face of a flat mesh in z = 0 towards +z and computes its normals.
void FaceUp(MeshObject* mesh) {
    for (int f = 0; f < mesh->faceCount; f++) {
        // Swapping corners 1 and 2 reverses the winding and so the sign of the face direction.
        if (FaceDirection(*mesh, f).z < 0)
            std::swap(mesh->faces[f].vertexIndex[1], mesh->faces[f].vertexIndex[2]);
    }
    // Links face vertex pointers again after the swaps, then computes normals from the new
    // winding.
    mesh->LinkFaceVertices();
    mesh->ComputeVertexNormals(-1);
}

// The 2 x 2 x 2 cube tessellates to 48 faces, eight per side; rebuilt, each side is one square of
// two triangles with its own four corners, so 6 x 2 = 12 faces and 6 x 4 = 24 vertices.
TEST(Rebuild, TessellatedCubeGivesBackSixQuads) {
    MeshObject cube;
    cube.MakeCube(2, 2, 2);
    cube.SetTexture(5);
    MeshObject* fine = cube.Tessellate();
    MeshObject* clean = fine->Rebuild();
    ASSERT_EQ(clean->faceCount, 12);
    EXPECT_EQ(clean->vertexCount, 24);
    std::map<std::tuple<int, int, int>, double> areaPerPlane;
    for (int f = 0; f < clean->faceCount; f++) {
        const MeshFace& face = clean->faces[f];
        const Vector3& n = face.normal;
        EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
        // Rounding a unit axis normal gives one key per side, such as (0, 0, -1).
        std::tuple<int, int, int> axis = {static_cast<int>(std::lround(n.x)),
                                          static_cast<int>(std::lround(n.y)),
                                          static_cast<int>(std::lround(n.z))};
        EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-5f) << f;
        // Every corner lies on the side's plane.
        for (int k = 0; k < 3; k++) {
            const Vector3& p = clean->vertices[face.vertexIndex[k]].position;
            // The cube spans -1 to 1 on each axis, so every corner of a side has p . n = 1.
            EXPECT_NEAR(p.Dot(n.x, n.y, n.z), 1.0f, 1e-5f) << f;
        }
        areaPerPlane[axis] += FaceArea(*clean, f);
        EXPECT_EQ(face.texture, 5);
        EXPECT_EQ(face.group, 0);
        // Face vertex pointers must point into the result's own vertex array.
        EXPECT_EQ(face.vertex[0], &clean->vertices[face.vertexIndex[0]]);
    }
    ASSERT_EQ(areaPerPlane.size(), 6u);
    for (const auto& [axis, area] : areaPerPlane) EXPECT_NEAR(area, 4.0, 1e-5);
    // The source keeps its geometry; its groups now number the planes.
    EXPECT_EQ(fine->faceCount, 48);
    // Groups start at 1, so faces 0-7 are group 1 and faces 40-47 group 6.
    for (int f = 0; f < fine->faceCount; f++) EXPECT_EQ(fine->faces[f].group, f / 8 + 1) << f;
    Free(clean);
    Free(fine);
    cube.Release();
}

TEST(Rebuild, FanLosesItsCentreAndStraightEdgesTheirMidpoints) {
    MeshObject fan;
    std::vector<Vector3> positions = {{0, 0, 0}};
    std::vector<std::array<int, 3>> corners;
    for (int i = 0; i < 8; i++) {
        float t = i * 6.2831855f / 8;
        positions.push_back({2 * std::cos(t), 2 * std::sin(t), 0});
        corners.push_back({0, 1 + i, 1 + (i + 1) % 8});
    }
    BuildMesh(&fan, positions, corners);
    FaceUp(&fan);
    // A non-zero position, to check that Rebuild copies it to the result.
    fan.position.Set(1, 2, 3);
    // With the centre gone only the eight rim points remain, and a convex octagon needs 8 - 2 = 6
    // triangles.
    MeshObject* clean = fan.Rebuild();
    EXPECT_EQ(clean->vertexCount, 8);
    EXPECT_EQ(clean->faceCount, 6);
    EXPECT_TRUE(Near(clean->position, {1, 2, 3}));
    double area = 0;
    for (int f = 0; f < clean->faceCount; f++) {
        area += FaceArea(*clean, f);
        EXPECT_TRUE(Near(clean->faces[f].normal, {0, 0, 1}));
    }
    for (int v = 0; v < clean->vertexCount; v++)
        EXPECT_NEAR(clean->vertices[v].position.Length(), 2.0f, 1e-5f);
    // The area must not change: eight triangles of 0.5 x 2 x 2 x sin(45 degrees), about 11.31 in
    // all.
    EXPECT_NEAR(area, 8 * 0.5 * 4 * std::sin(6.2831855 / 8), 1e-4);
    Free(clean);
    fan.Release();

    // A square split with a T-junction at the middle of its bottom edge.
    MeshObject square;
    // Vertex 1 at (1, 0, 0) lies on the straight edge from (0, 0, 0) to (2, 0, 0), so it is
    // dropped and the four corners make two triangles.
    BuildMesh(&square, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
              {{0, 1, 4}, {1, 3, 4}, {1, 2, 3}});
    FaceUp(&square);
    clean = square.Rebuild();
    EXPECT_EQ(clean->vertexCount, 4);
    EXPECT_EQ(clean->faceCount, 2);
    for (int v = 0; v < clean->vertexCount; v++) EXPECT_FALSE(Near(clean->vertices[v].position, {1, 0, 0}));
    Free(clean);
    square.Release();
}

TEST(Rebuild, FrameRebuildsAroundItsHole) {
    // Outer square of side 4, inner of side 2, joined by eight triangles.
    MeshObject frame;
    BuildMesh(
        &frame,
        {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
        {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}});
    FaceUp(&frame);
    MeshObject* clean = frame.Rebuild();
    // Every corner of both squares is a real corner, so all eight stay.
    EXPECT_EQ(clean->vertexCount, 8);
    double area = 0;
    for (int f = 0; f < clean->faceCount; f++) {
        area += FaceArea(*clean, f);
        EXPECT_GT(FaceDirection(*clean, f).z, 0.0f);
        Vector3 centre;
        for (int k = 0; k < 3; k++) {
            const Vector3& p = clean->vertices[clean->faces[f].vertexIndex[k]].position;
            centre.Set(centre.x + p.x / 3, centre.y + p.y / 3, 0);
        }
        // A centroid inside the inner square would mean the hole was filled.
        EXPECT_FALSE(std::fabs(centre.x) < 1 && std::fabs(centre.y) < 1) << f;
    }
    // 16 - 4 = 12: the outer square's area less the hole's.
    EXPECT_NEAR(area, 12.0, 1e-5);
    Free(clean);
    frame.Release();
}

TEST(Rebuild, DegenerateFacesNeverSeedAGroup) {
    MeshObject mesh;
    // Face 0 is a proper triangle; face 1 has its corners on a line and a zero normal.
    BuildMesh(&mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}},
              {{0, 2, 1}, {3, 4, 5}});
    mesh.ComputeVertexNormals(-1);
    MeshObject* clean = mesh.Rebuild();
    EXPECT_EQ(clean->faceCount, 1);
    // Group 0 stays on a face that no group took.
    EXPECT_EQ(mesh.faces[1].group, 0);
    Free(clean);
    mesh.Release();
}

TEST(Rebuild, OutputBeyondSixteenTimesTheVerticesStaysInBounds) {
    // Twenty copies of one triangle: no two share an edge in opposite directions, so each is its
    // own group and brings three output vertices, more than 16 x 3 in all.
    MeshObject mesh;
    std::vector<std::array<int, 3>> corners(20, {0, 2, 1});
    BuildMesh(&mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, corners);
    mesh.ComputeVertexNormals(-1);
    MeshObject* clean = mesh.Rebuild();
    // 20 groups of three vertices give 60, past 16 x 3 = 48.
    EXPECT_EQ(clean->vertexCount, 60);
    EXPECT_EQ(clean->faceCount, 20);
    for (int f = 0; f < clean->faceCount; f++) EXPECT_NEAR(FaceArea(*clean, f), 0.5, 1e-6);
    Free(clean);
    mesh.Release();
}

TEST(Rebuild, EmptyMeshGivesAnEmptyMesh) {
    MeshObject mesh;
    mesh.Allocate(0, 0);
    MeshObject* clean = mesh.Rebuild();
    EXPECT_EQ(clean->vertexCount, 0);
    EXPECT_EQ(clean->faceCount, 0);
    Free(clean);
    mesh.Release();
}

}  // namespace
