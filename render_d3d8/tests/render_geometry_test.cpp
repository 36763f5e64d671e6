// The render geometry's behaviour of this program alone: tweened frames kept across a reset.

#include <gtest/gtest.h>

#include <vector>

#include "engine/mesh.h"
#include "render_shared/tests/render_geometry_fixture.h"

namespace {

// A tweened mesh's frame buffer starts as the base vertices, with the first morph frame's positions
// when the mesh has one, and comes back with them after a lost device.
TEST_F(RenderGeometryTest, TweenedMeshFillsItsFrameAndKeepsItAcrossAReset) {
    ASSERT_TRUE(g_hardwareVertexProcessing);
    for (const bool morphed : {false, true}) {
        SCOPED_TRACE(morphed ? "with a morph frame" : "without");
        MeshObject* mesh = SmallMesh();
        if (morphed) {
            mesh->morphFrames[0] = new MorphVertex[4];
            for (int i = 0; i < 4; i++) mesh->morphFrames[0][i].SetPosition(100.0f + i, 0, 0);
            mesh->morphFrameCount = 1;
        }
        ASSERT_EQ(geometry.FromMesh(mesh, 0x8D | kGeometryFrames), D3D_OK);
        ASSERT_EQ(geometry.frameCount, 1);
        const auto frame = [&] { return geometry.frameBuffers[0]->Data(); };
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(ReadAt<float>(frame(), 32 * i), morphed ? 100.0f + i : mesh->vertices[i].position.x);
            // Normals and coordinates are the base vertex's.
            EXPECT_EQ(ReadAt<float>(frame(), 32 * i + 20), mesh->vertices[i].normal.z);
            EXPECT_EQ(ReadAt<float>(frame(), 32 * i + 24), mesh->vertices[i].uv.u);
        }
        const std::vector<BYTE> before(frame().begin(), frame().end());

        Device()->LoseDevice(1);
        EXPECT_FALSE(renderer->BeginFrame());
        EXPECT_FALSE(renderer->BeginFrame());  // resets
        ASSERT_NE(geometry.frameBuffers[0], nullptr);
        EXPECT_EQ(std::vector<BYTE>(frame().begin(), frame().end()), before);
        geometry.Release();
        mesh->Release();
        delete mesh;
    }
}

}  // namespace
