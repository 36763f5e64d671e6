/*
 * Tests MeshObject::Tessellate, which splits every triangle into four through its edge midpoints,
 * and TessellateGroup, which splits only the faces of one group. Each test builds a small mesh
 * with BuildMesh, then checks the returned mesh's vertex and face counts, midpoint positions,
 * interpolated vertex attributes, corner coordinates and copied face data. Both calls return a new
 * mesh that the test frees with Free, while the source mesh stays on the stack and is only
 * released.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/mesh.h"
#include "engine/tests/mesh_fixtures.h"

namespace {

// The tessellated meshes are deleted here, so their arrays are released first and then the object
// itself.
void Free(MeshObject* mesh) {
    mesh->Release();
    delete mesh;
}

// Takes a copy so the caller's vector is left as it was.
Vector3 Unit(Vector3 v) {
    v.Normalize();
    return v;
}

TEST(Tessellate, OneTriangleBecomesFour) {
    MeshObject mesh;
    BuildMesh(&mesh, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    for (int v = 0; v < 3; v++) {
        // Distinct values per vertex make the midpoint averages visible: uv 1 and 2 give 1.5 on
        // edge (1, 2).
        mesh.vertices[v].uv.Set(static_cast<float>(v), 0);
        mesh.vertices[v].colour.Set(0, 0, 0, static_cast<float>(v));
        mesh.vertices[v].normal.Set(0, 0, static_cast<float>(v));
    }
    MeshFace& face = mesh.faces[0];
    face.cornerUv[0].Set(0, 0);
    face.cornerUv[1].Set(1, 0);
    face.cornerUv[2].Set(0, 1);
    face.texture = 4;
    face.texture2 = 5;
    face.attribute5 = 6;
    face.group = 2;
    mesh.position.Set(1, 1, 1);
    MeshObject* split = mesh.Tessellate();
    ASSERT_EQ(split->vertexCount, 6);
    ASSERT_EQ(split->faceCount, 4);
    EXPECT_TRUE(Near(split->position, {1, 1, 1}));
    // Edges in order (0,1), (1,2), (2,0) give vertices 3, 4, 5.
    EXPECT_TRUE(Near(split->vertices[3].position, {1, 0, 0}));
    EXPECT_TRUE(Near(split->vertices[4].position, {1, 1, 0}));
    EXPECT_TRUE(Near(split->vertices[5].position, {0, 1, 0}));
    EXPECT_EQ(split->vertices[4].uv.u, 1.5f);
    // Vertex 5 is the midpoint of edge (2, 0): colour w is (2 + 0) / 2 = 1.
    EXPECT_EQ(split->vertices[5].colour.w, 1.0f);
    // Normals (0, 0, 0) and (0, 0, 1) average to (0, 0, 0.5).
    EXPECT_TRUE(Near(split->vertices[3].normal, {0, 0, 0.5f}));  // not renormalised
    // Three corner triangles at vertices 0, 1 and 2 plus the middle triangle (5, 3, 4) made only
    // of midpoints.
    const int corners[4][3] = {{0, 3, 5}, {5, 3, 4}, {1, 4, 3}, {2, 5, 4}};
    const float uvs[4][3][2] = {{{0, 0}, {0.5f, 0}, {0, 0.5f}},
                                {{0, 0.5f}, {0.5f, 0}, {0.5f, 0.5f}},
                                {{1, 0}, {0.5f, 0.5f}, {0.5f, 0}},
                                {{0, 1}, {0, 0.5f}, {0.5f, 0.5f}}};
    // Only the direction and half the length of FaceDirection are used: the unit direction for
    // orientation and half the length for area.
    const Vector3 original = Unit(FaceDirection(mesh, 0));
    double area = 0;
    for (int f = 0; f < 4; f++) {
        const MeshFace& out = split->faces[f];
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(out.vertexIndex[k], corners[f][k]) << f;
            EXPECT_EQ(out.cornerUv[k].u, uvs[f][k][0]) << f;
            EXPECT_EQ(out.cornerUv[k].v, uvs[f][k][1]) << f;
            EXPECT_EQ(out.vertex[k], &split->vertices[corners[f][k]]);
        }
        EXPECT_EQ(out.texture, 4);
        EXPECT_EQ(out.texture2, 5);
        EXPECT_EQ(out.attribute5, 6);
        EXPECT_EQ(out.group, 2);
        // All four keep the orientation of the original.
        Vector3 d = FaceDirection(*split, f);
        EXPECT_TRUE(Near(Unit(d), original)) << f;
        area += d.Length() / 2;
    }
    // The source triangle with legs of 2 has area 2, and the four pieces must add up to it.
    EXPECT_NEAR(area, 2.0, 1e-6);
    Free(split);
    mesh.Release();
}

TEST(Tessellate, SharedEdgesShareTheirMidpoint) {
    MeshObject shared, apart;
    BuildMesh(&shared, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    BuildMesh(&apart, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
              {{0, 1, 2}, {3, 4, 5}});
    MeshObject* a = shared.Tessellate();
    MeshObject* b = apart.Tessellate();
    // Shared: 4 corners plus 5 distinct edges (four sides and the diagonal) give 9; apart: 6
    // corners plus 6 unshared edges give 12.
    EXPECT_EQ(a->vertexCount, 9);
    EXPECT_EQ(b->vertexCount, 12);
    EXPECT_EQ(a->faceCount, 8);
    EXPECT_EQ(b->faceCount, 8);
    // The diagonal's midpoint (edge (2,0) of face 0) is vertex 4 + 2 in both faces' splits.
    EXPECT_EQ(a->faces[0].vertexIndex[2], 6);
    EXPECT_EQ(a->faces[4].vertexIndex[1], 6);
    EXPECT_TRUE(Near(a->vertices[6].position, {0.5f, 0.5f, 0}));
    Free(a);
    Free(b);
    shared.Release();
    apart.Release();
}

TEST(Tessellate, TwiceMultipliesFacesBySixteenOnACube) {
    MeshObject cube;
    cube.MakeCube(2, 2, 2);
    MeshObject* once = cube.Tessellate();
    // Each side: 4 corners and 5 edges of its own.
    EXPECT_EQ(once->vertexCount, 24 + 30);
    EXPECT_EQ(once->faceCount, 48);
    MeshObject* twice = once->Tessellate();
    // 12 triangles, times 4, times 4 again.
    EXPECT_EQ(twice->faceCount, 192);
    for (int v = 0; v < twice->vertexCount; v++) {
        const Vector3& p = twice->vertices[v].position;
        // Midpoints of flat sides stay on them, so each vertex keeps one coordinate at the cube's
        // half size of 1.
        EXPECT_NEAR(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), 1.0f, 1e-6f);
    }
    Free(once);
    Free(twice);
    cube.Release();
}

TEST(TessellateGroup, SplitsOnlyTheGroupAndLeavesATJunction) {
    MeshObject mesh;
    BuildMesh(&mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
              {{1, 4, 2}, {0, 1, 2}, {0, 2, 3}});
    for (int f = 0; f < 3; f++) {
        mesh.faces[f].texture2 = 9;
        mesh.faces[f].attribute3 = 8;
        mesh.faces[f].attribute5 = 7;
        mesh.faces[f].texture = static_cast<int16_t>(f);
        mesh.faces[f].cornerUv[1].Set(3, 3);
    }
    mesh.faces[1].group = 1;
    // Set on the source only; the result's vertex 2 has a zero world position, so world
    // coordinates are not copied.
    mesh.vertices[2].worldPosition.Set(5, 5, 5);
    MeshObject* result = mesh.TessellateGroup(1);
    // 5 source vertices plus 3 midpoints of face 1; 3 faces, minus the split one, plus its 4
    // pieces.
    ASSERT_EQ(result->vertexCount, 8);
    ASSERT_EQ(result->faceCount, 6);
    // Face order follows the source: the copy, the four pieces, the copy.
    EXPECT_EQ(result->faces[0].vertexIndex[1], 4);
    EXPECT_EQ(result->faces[0].texture, 0);
    EXPECT_EQ(result->faces[0].cornerUv[1].u, 3.0f);
    for (int f = 1; f <= 4; f++) {
        EXPECT_EQ(result->faces[f].texture, 1);
        EXPECT_EQ(result->faces[f].group, 1);
        EXPECT_EQ(result->faces[f].attribute5, 7);
        EXPECT_EQ(result->faces[f].texture2, 0);  // not carried by the group split
    }
    EXPECT_EQ(result->faces[5].vertexIndex[2], 3);
    // The copied faces lose attribute3, although they keep their corner uv.
    EXPECT_EQ(result->faces[5].attribute3, 0);
    // The shared edge (1,2) gets a midpoint that only the split face uses.
    int uses = 0;
    for (int f = 0; f < 6; f++) {
        for (int k = 0; k < 3; k++) uses += result->faces[f].vertexIndex[k] == 6;
    }
    EXPECT_TRUE(Near(result->vertices[6].position, {1, 0.5f, 0}));
    // The midpoint of edge (1, 2) appears in three of the four pieces, while face 0 still runs
    // along the whole edge.
    EXPECT_EQ(uses, 3);
    EXPECT_TRUE(Near(result->vertices[2].worldPosition, {0, 0, 0}));
    Free(result);

    // No face is in group 42, so the vertices and faces come back unchanged.
    MeshObject* same = mesh.TessellateGroup(42);
    EXPECT_EQ(same->vertexCount, 5);
    ASSERT_EQ(same->faceCount, 3);
    for (int f = 0; f < 3; f++) {
        for (int k = 0; k < 3; k++) EXPECT_EQ(same->faces[f].vertexIndex[k], mesh.faces[f].vertexIndex[k]);
    }
    Free(same);
    mesh.Release();
}

}  // namespace
