/*
 * Exercises MeshObject's lifetime and copying: allocation and release, Clone and CopyTo,
 * extracting one face group, and the bulk texture and attribute setters. Decorate writes values
 * derived from each vertex or face index into the fields the copies carry, so a test can tell from
 * a value which source record it came from and whether an operation copied, cleared or kept it.
 * Every copy must point its faces' corner pointers into its own vertex array. Heap meshes from
 * Clone and ExtractGroup are released and then deleted by the caller.
 */
#include "engine/mesh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/services.h"
#include "engine/tests/mesh_fixtures.h"

namespace {

// Gives every vertex and face distinct values in the fields the copies carry.
void Decorate(MeshObject* mesh) {
    for (int v = 0; v < mesh->vertexCount; v++) {
        MeshVertex& vertex = mesh->vertices[v];
        // Vertex v's values are built from v, so any copied value shows which source vertex it
        // came from.
        float k = static_cast<float>(v);
        vertex.normal.Set(0, k, 1);
        vertex.worldPosition.Set(k, k, k);
        vertex.uv.Set(k, -k);
        vertex.uv2.Set(2 * k, 3 * k);
        vertex.colour.Set(k, 0.5f, 0.25f, 1);
        // A nonzero scratch shows when an operation resets or reuses the word.
        vertex.scratch = 7;
    }
    for (int f = 0; f < mesh->faceCount; f++) {
        MeshFace& face = mesh->faces[f];
        face.normal.Set(1, 0, static_cast<float>(f));
        for (int k = 0; k < 3; k++) face.cornerUv[k].Set(static_cast<float>(f), static_cast<float>(k));
        face.colour.Set(0.1f, 0.2f, 0.3f, 0.4f);
        // Groups alternate, so face 0 is in group 1 and face 1 in group 2.
        face.group = f % 2 + 1;
        face.texture = static_cast<int16_t>(10 + f);
        face.texture2 = static_cast<int16_t>(20 + f);
        face.attribute2 = 30 + f;
        face.attribute3 = 40 + f;
        face.attribute4 = static_cast<uint16_t>(50 + f);
        face.attribute5 = 60 + f;
        face.flag = 3;
        face.mergeFlag = 1;
    }
}

// Two triangles of group 1 and 2 in a strip of four vertices, plus an unused vertex 4.
struct Strip : ::testing::Test {
    MeshObject mesh;
    void SetUp() override {
        // Face 0 is (0, 2, 1) and face 1 is (0, 3, 2); no face uses vertex 4.
        BuildMesh(&mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 2, 1}, {0, 3, 2}});
        Decorate(&mesh);
    }
    void TearDown() override { mesh.Release(); }
};

TEST(MeshObject, NewMeshIsEmpty) {
    MeshObject mesh;
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.faces, nullptr);
    // A new mesh starts with a bounding radius of -1.
    EXPECT_EQ(mesh.boundingRadius, -1.0f);
    EXPECT_EQ(mesh.morphFrameCount, 0);
    EXPECT_TRUE(Near(mesh.position, {0, 0, 0}));
    EXPECT_TRUE(Near(mesh.rotation, {0, 0, 0}));
}

// Empty allocations, a clone of an empty mesh and a second Release must all go through and leave
// the pointers null.
TEST(MeshObject, AllocateZeroAndReleaseTwice) {
    MeshObject mesh;
    mesh.Allocate(0, 0);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
    MeshObject* copy = mesh.Clone();
    EXPECT_EQ(copy->vertexCount, 0);
    EXPECT_EQ(copy->faceCount, 0);
    copy->Release();
    delete copy;
    mesh.Release();
    mesh.Release();
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.faces, nullptr);
}

TEST(MeshObject, ReleaseFreesMorphFramesAndAllowsReallocation) {
    MeshObject mesh;
    mesh.Allocate(3, 1);
    // The frames are created with new[]; Release frees them, clears the slots and resets the
    // count.
    mesh.morphFrames[0] = new MorphVertex[3];
    mesh.morphFrames[1] = new MorphVertex[3];
    mesh.morphFrames[1][2].SetPosition(1, 2, 3);
    EXPECT_TRUE(Near(mesh.morphFrames[1][2].position, {1, 2, 3}));
    mesh.morphFrameCount = 2;
    mesh.Release();
    EXPECT_EQ(mesh.morphFrameCount, 0);
    EXPECT_EQ(mesh.morphFrames[0], nullptr);
    EXPECT_EQ(mesh.morphFrames[1], nullptr);
    mesh.Allocate(5, 2);
    EXPECT_EQ(mesh.vertexCount, 5);
    EXPECT_EQ(mesh.faceCount, 2);
    mesh.Release();
}

// Large arrays that Release gives back are handed out again; Allocate must still give default records.
TEST(MeshObject, ReallocatedLargeArraysHoldDefaultRecords) {
    constexpr int32_t kVertices = 4000, kFaces = 8000;
    for (int round = 0; round < 3; round++) {
        MeshObject mesh;
        // Each round asks for one fewer record than the round before.
        mesh.Allocate(kVertices - round, kFaces - round);
        for (int32_t v = 0; v < mesh.vertexCount; v++) {
            EXPECT_EQ(mesh.vertices[v].scratch, 0);
            EXPECT_TRUE(Near(mesh.vertices[v].normal, {0, 0, 0}));
            EXPECT_EQ(mesh.vertices[v].colour.w, 0.0f);
        }
        for (int32_t f = 0; f < mesh.faceCount; f++) {
            EXPECT_EQ(mesh.faces[f].vertex[2], nullptr);
            EXPECT_EQ(mesh.faces[f].group, 0);
            EXPECT_EQ(mesh.faces[f].attribute5, 0);
        }
        // Stops at the first bad round so that thousands of failures are not repeated.
        if (::testing::Test::HasFailure()) return;
        // Dirties every record before Release, so the next round's checks fail if a reused array
        // is handed out without being reset.
        for (int32_t v = 0; v < mesh.vertexCount; v++) {
            mesh.vertices[v].scratch = 7;
            mesh.vertices[v].normal.Set(1, 2, 3);
            mesh.vertices[v].colour.w = 1;
        }
        for (int32_t f = 0; f < mesh.faceCount; f++) {
            mesh.faces[f].vertex[2] = &mesh.vertices[0];
            mesh.faces[f].group = 5;
            mesh.faces[f].attribute5 = 9;
        }
        mesh.Release();
    }
}

TEST(MeshObject, ReleaseWritesItsProgressLinesWhenLogging) {
    std::filesystem::path previous = std::filesystem::current_path();
    char pattern[] = "/tmp/engine-mesh-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; the test works in the new directory so that the log
    // file starts out absent.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::current_path(pattern);
    MeshObject mesh;
    mesh.Allocate(1, 1);
    g_debugLog = 1;
    g_logFirstCall = 1;
    mesh.Release();
    // Turns logging off again so that later tests write nothing.
    g_debugLog = 0;
    std::ifstream in("lib3d_log.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "double1\ndouble2\nverts faces\nkeys\nedges\nprops\n");
    // Goes back to the previous directory before removing the temporary one.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
}

TEST_F(Strip, CloneCopiesRecordsAndLinksIntoItsOwnArrays) {
    mesh.position.Set(1, 2, 3);
    mesh.rotation.Set(10, 20, 30);
    MeshObject* copy = mesh.Clone();
    ASSERT_EQ(copy->vertexCount, 5);
    ASSERT_EQ(copy->faceCount, 2);
    EXPECT_TRUE(Near(copy->position, {1, 2, 3}));
    EXPECT_TRUE(Near(copy->rotation, {10, 20, 30}));
    for (int f = 0; f < 2; f++) {
        EXPECT_EQ(copy->faces[f].attribute5, mesh.faces[f].attribute5);
        EXPECT_EQ(copy->faces[f].mergeFlag, 1);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(copy->faces[f].vertexIndex[k], mesh.faces[f].vertexIndex[k]);
            // Each corner pointer must point into the copy's own vertex array, not the source's.
            EXPECT_EQ(copy->faces[f].vertex[k], &copy->vertices[copy->faces[f].vertexIndex[k]]);
        }
    }
    // Clone carries worldPosition, which ExtractGroup does not.
    EXPECT_TRUE(Near(copy->vertices[3].worldPosition, {3, 3, 3}));
    copy->Release();
    delete copy;
}

TEST_F(Strip, CopyToHandsTheCopyToTheDestination) {
    MeshObject destination;
    EXPECT_EQ(mesh.CopyTo(&destination), &destination);
    ASSERT_EQ(destination.vertexCount, 5);
    ASSERT_EQ(destination.faceCount, 2);
    EXPECT_NE(destination.vertices, mesh.vertices);
    // Face 1's third corner is vertex 2, so the pointer must land on the destination's vertex 2.
    EXPECT_EQ(destination.faces[1].vertex[2], &destination.vertices[2]);
    EXPECT_TRUE(Near(destination.vertices[2].position, {1, 1, 0}));
    destination.Release();
}

TEST_F(Strip, ExtractGroupKeepsUsedVerticesInOrder) {
    mesh.position.Set(4, 4, 4);
    // The used source vertices 0, 2 and 3 keep their order as 0, 1 and 2, so the face (0, 3, 2)
    // becomes (0, 2, 1).
    MeshObject* part = mesh.ExtractGroup(2);  // face 1: (0, 3, 2)
    ASSERT_EQ(part->vertexCount, 3);
    ASSERT_EQ(part->faceCount, 1);
    EXPECT_TRUE(Near(part->vertices[0].position, {0, 0, 0}));
    EXPECT_TRUE(Near(part->vertices[1].position, {1, 1, 0}));
    EXPECT_TRUE(Near(part->vertices[2].position, {0, 1, 0}));
    // Part vertex 2 is source vertex 3, so Decorate's values are normal (0, 3, 1), u = 3, uv2.v =
    // 9 and colour.x = 3.
    EXPECT_TRUE(Near(part->vertices[2].normal, {0, 3, 1}));
    EXPECT_EQ(part->vertices[2].uv.u, 3.0f);
    EXPECT_EQ(part->vertices[2].uv2.v, 9.0f);
    EXPECT_EQ(part->vertices[2].colour.x, 3.0f);
    // World coordinates and scratch words are not copied; the mesh stays at the origin.
    EXPECT_TRUE(Near(part->vertices[2].worldPosition, {0, 0, 0}));
    EXPECT_TRUE(Near(part->position, {0, 0, 0}));
    const MeshFace& face = part->faces[0];
    EXPECT_EQ(face.vertexIndex[0], 0);
    EXPECT_EQ(face.vertexIndex[1], 2);
    EXPECT_EQ(face.vertexIndex[2], 1);
    EXPECT_EQ(face.vertex[1], &part->vertices[2]);
    EXPECT_EQ(face.group, 2);
    // Face 1's texture is 10 + 1; the other attributes follow in the same way.
    EXPECT_EQ(face.texture, 11);
    EXPECT_EQ(face.texture2, 21);
    EXPECT_EQ(face.attribute2, 31);
    EXPECT_EQ(face.attribute3, 41);
    EXPECT_EQ(face.flag, 3);
    EXPECT_EQ(face.cornerUv[2].v, 2.0f);
    EXPECT_TRUE(Near(face.normal, {1, 0, 1}));
    // Fields that the extraction does not carry start from zero.
    EXPECT_EQ(face.attribute4, 0);
    EXPECT_EQ(face.attribute5, 0);
    // The source is unchanged but for its scratch words.
    EXPECT_EQ(mesh.vertexCount, 5);
    // Scratch now marks use: the unused vertex 4 goes from 7 to 0, and vertex 3, which only face 1
    // uses, goes to 1.
    EXPECT_EQ(mesh.vertices[4].scratch, 0);
    EXPECT_EQ(mesh.vertices[3].scratch, 1);
    part->Release();
    delete part;
}

TEST_F(Strip, ExtractGroupOfAMissingGroupIsEmpty) {
    // Even an empty result is a heap object that must be released and deleted.
    MeshObject* part = mesh.ExtractGroup(9);
    EXPECT_EQ(part->vertexCount, 0);
    EXPECT_EQ(part->faceCount, 0);
    part->Release();
    delete part;
}

TEST(MeshObject, ExtractingTheOnlyGroupReproducesTheMesh) {
    MeshObject mesh;
    BuildSharedCube(&mesh);
    MeshObject destination;
    // Every cube face is still in the default group 0, so all eight vertices are used and the
    // indices map to themselves.
    mesh.ExtractGroupInto(&destination, 0);
    ASSERT_EQ(destination.vertexCount, mesh.vertexCount);
    ASSERT_EQ(destination.faceCount, mesh.faceCount);
    for (int v = 0; v < mesh.vertexCount; v++) {
        EXPECT_TRUE(Near(destination.vertices[v].position, mesh.vertices[v].position));
    }
    for (int f = 0; f < mesh.faceCount; f++) {
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(destination.faces[f].vertexIndex[k], mesh.faces[f].vertexIndex[k]);
            EXPECT_EQ(destination.faces[f].vertex[k], &destination.vertices[mesh.faces[f].vertexIndex[k]]);
        }
    }
    destination.Release();
    mesh.Release();
}

TEST_F(Strip, SetTextureChangesOnlyTheTexture) {
    // The clone is a snapshot for comparing the fields that must not change.
    MeshObject* before = mesh.Clone();
    mesh.SetTexture(-5);
    for (int f = 0; f < 2; f++) {
        EXPECT_EQ(mesh.faces[f].texture, -5);
        EXPECT_EQ(mesh.faces[f].texture2, before->faces[f].texture2);
        EXPECT_EQ(mesh.faces[f].group, before->faces[f].group);
        EXPECT_EQ(mesh.faces[f].attribute2, before->faces[f].attribute2);
        EXPECT_EQ(mesh.faces[f].flag, before->faces[f].flag);
    }
    before->Release();
    delete before;
}

TEST_F(Strip, ClearFaceAttributesKeepsGeometry) {
    // Clears scratch, flag, group, textures and attributes 2, 3 and 5; it keeps attribute4,
    // normals, corner UVs, colours, vertex UVs and indices.
    mesh.ClearFaceAttributes();
    for (int v = 0; v < mesh.vertexCount; v++) {
        EXPECT_EQ(mesh.vertices[v].scratch, 0);
        EXPECT_EQ(mesh.vertices[v].uv.u, static_cast<float>(v));
    }
    for (int f = 0; f < 2; f++) {
        const MeshFace& face = mesh.faces[f];
        EXPECT_EQ(face.flag, 0);
        EXPECT_EQ(face.group, 0);
        EXPECT_EQ(face.attribute5, 0);
        EXPECT_EQ(face.texture, 0);
        EXPECT_EQ(face.texture2, 0);
        EXPECT_EQ(face.attribute2, 0);
        EXPECT_EQ(face.attribute3, 0);
        EXPECT_EQ(face.attribute4, 50 + f);
        EXPECT_TRUE(Near(face.normal, {1, 0, static_cast<float>(f)}));
        EXPECT_EQ(face.cornerUv[1].u, static_cast<float>(f));
        EXPECT_EQ(face.colour.w, 0.4f);
    }
    EXPECT_EQ(mesh.faces[1].vertexIndex[1], 3);
}

}  // namespace
