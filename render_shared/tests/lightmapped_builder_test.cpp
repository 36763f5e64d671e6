// The lightmapped builder, the same source in both renderers: vertices per face group, lightmap
// coordinates, and one batch per distinct binding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/mesh.h"
#include "render_common/vertex_formats.h"
#include "render_shared/tests/renderer_fixture.h"

namespace {

class LightmappedBuilderTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        Open(64, 64);
    }
    void TearDown() override {
        for (RenderGeometry* g : built) {
            g->Release();
            delete g;
        }
        renderer->FreeLightmaps();
        SetLightmapGridDivisor(16);
        RendererTest::TearDown();
    }

    const LightmapRecord& Record(int index) { return *renderer->FindLightmap(index); }

    RenderGeometry* Build(MeshObject* mesh, std::uint32_t flags) {
        RenderGeometry* g = renderer->BuildLightmappedGeometry(mesh, flags);
        if (g) built.push_back(g);
        return g;
    }

    template <class T>
    static T Read(const RenderGeometry* g, int vertex, int offset) {
        T value{};
        std::memcpy(&value, g->vertexBuffer->Data().data() + vertex * VertexStride(g->formatId) + offset,
                    sizeof(T));
        return value;
    }

    std::vector<RenderGeometry*> built;
};

// Two quads side by side sharing an edge, each its own face group.
MeshObject* TwoGroupStrip() {
    auto* mesh = new MeshObject;
    mesh->Allocate(6, 4);
    const float xs[3] = {0, 1, 2};
    for (int i = 0; i < 3; i++) {
        mesh->vertices[2 * i].position.Set(xs[i], 0, 0);
        mesh->vertices[2 * i + 1].position.Set(xs[i], 1, 0);
        mesh->vertices[2 * i].uv2 = {0.5f * i, 0.0f};
        mesh->vertices[2 * i + 1].uv2 = {0.5f * i, 1.0f};
        mesh->vertices[2 * i].uv = {xs[i], 0};
        mesh->vertices[2 * i + 1].uv = {xs[i], 1};
    }
    const int tris[4][3] = {{0, 2, 3}, {0, 3, 1}, {2, 4, 5}, {2, 5, 3}};
    for (int f = 0; f < 4; f++) {
        for (int c = 0; c < 3; c++) mesh->faces[f].vertexIndex[c] = tris[f][c];
        mesh->faces[f].group = f / 2;
        mesh->faces[f].texture = 7;
    }
    return mesh;
}

TEST_F(LightmappedBuilderTest, BuilderSplitsSharedVerticesPerGroupAndPlacesLightmaps) {
    SetLightmapGridDivisor(128);
    renderer->ResetLightmaps();
    const int first = renderer->AllocLightmap();   // block (1, 0)
    const int second = renderer->AllocLightmap();  // block (0, 1)
    MeshObject* mesh = TwoGroupStrip();
    for (int f = 0; f < 4; f++) {
        mesh->faces[f].attribute2 = f < 2 ? first : second;
        mesh->faces[f].attribute3 = second;
    }
    mesh->vertices[2].uv2 = {0.5f, 0.5f};

    RenderGeometry* g = Build(mesh, 0x687 | kGeometryVertexMap);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->batched, 1);
    ASSERT_EQ(g->formatId, 7);
    // Vertices 2 and 3 lie in both groups.
    ASSERT_EQ(g->vertexCapacity, 8);
    const int* map = static_cast<const int*>(g->workBuffers[0]);
    ASSERT_NE(map, nullptr);
    const int expectedMap[8] = {0, 1, 2, 3, 2, 3, 4, 5};
    for (int o = 0; o < 8; o++) EXPECT_EQ(map[o], expectedMap[o]) << o;
    // Group 0's copy of vertex 2 sits in the first lightmap, group 1's in the second.
    EXPECT_FLOAT_EQ(Read<float>(g, 2, UvOffset(7, 1)), 0.75f);
    EXPECT_FLOAT_EQ(Read<float>(g, 2, UvOffset(7, 1) + 4), 0.25f);
    EXPECT_FLOAT_EQ(Read<float>(g, 4, UvOffset(7, 1)), 0.25f);
    EXPECT_FLOAT_EQ(Read<float>(g, 4, UvOffset(7, 1) + 4), 0.75f);
    // Second set: every face in the second lightmap.
    EXPECT_FLOAT_EQ(Read<float>(g, 7, UvOffset(7, 2)), 0.5f);
    EXPECT_FLOAT_EQ(Read<float>(g, 7, UvOffset(7, 2) + 4), 1.0f);
    EXPECT_FLOAT_EQ(Read<float>(g, 3, UvOffset(7, 0) + 4), 1.0f);

    // Both lightmaps are on page 0, so one texture makes one batch over every triangle.
    ASSERT_EQ(g->batches.count, 1);
    const RenderBatch& batch = g->batches.first->data;
    EXPECT_EQ(batch.firstIndex, 0);
    EXPECT_EQ(batch.endIndex, 12);
    EXPECT_EQ(batch.texture, 7);
    EXPECT_EQ(batch.lightmapPage, 0);
    EXPECT_EQ(g->indexBuffer->Index(6), 4);  // face 2 starts at group 1's copy of vertex 2
    EXPECT_EQ(g->indexBuffer->Index(7), 6);
    EXPECT_EQ(batch.vertexEnd, 8);
    mesh->Release();
    delete mesh;
}

TEST_F(LightmappedBuilderTest, BatchesSplitByPageBlendKindAndLargeHandles) {
    SetLightmapGridDivisor(128);
    renderer->ResetLightmaps();
    renderer->AllocLightmap();
    renderer->AllocLightmap();
    renderer->AllocLightmap();
    const int onPage1 = renderer->AllocLightmap();
    ASSERT_EQ(Record(onPage1).page, 1);
    MeshObject* mesh = TwoGroupStrip();
    for (int f = 0; f < 4; f++) mesh->faces[f].group = 0;
    mesh->faces[1].attribute2 = onPage1;

    // Without lightmaps one texture and blend kind is one batch.
    RenderGeometry* plain = Build(mesh, 0x87);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->batches.count, 1);
    EXPECT_EQ(plain->vertexCapacity, 6);
    // With them, the face on page 1 goes apart.
    RenderGeometry* lit = Build(mesh, 0x687);
    ASSERT_EQ(lit->batches.count, 2);
    EXPECT_EQ(lit->batches.first->data.lightmapPage, 0);
    EXPECT_EQ(lit->batches.last->data.lightmapPage, 1);
    EXPECT_EQ(lit->batches.last->data.firstIndex, 9);
    EXPECT_EQ(lit->batches.last->data.endIndex, 12);
    EXPECT_EQ(lit->indexBuffer->Index(9), 0);  // face 1 drawn last

    // Blend kinds apart; a handle of 600 and a second texture that once shared bits with the page.
    mesh->faces[1].attribute2 = 0;
    mesh->faces[2].flag = 1;
    mesh->faces[3].texture = 600;
    mesh->faces[3].texture2 = 1;
    mesh->faces[0].texture2 = 0;
    RenderGeometry* mixed = Build(mesh, 0x287 | 0x800);
    ASSERT_EQ(mixed->batches.count, 3);
    const RenderBatch* batch[3];
    int i = 0;
    for (auto* node = mixed->batches.first; node; node = node->next) batch[i++] = &node->data;
    EXPECT_EQ(batch[0]->texture, 7);
    EXPECT_EQ(batch[0]->blendKind, 0);
    EXPECT_EQ(batch[0]->endIndex, 6);
    EXPECT_EQ(batch[1]->blendKind, 1);
    EXPECT_EQ(batch[2]->texture, 600);
    EXPECT_EQ(batch[2]->texture2, 1);
    EXPECT_EQ(batch[2]->lightmapPage, 0);
    for (const RenderBatch* b : batch) {
        EXPECT_GE(b->firstVertex, 0);
        EXPECT_LE(b->vertexEnd, 6);
    }
    mesh->Release();
    delete mesh;
}

TEST_F(LightmappedBuilderTest, WindingSignInTheFourthSet) {
    MeshObject* mesh = TwoGroupStrip();
    std::swap(mesh->faces[3].vertexIndex[1], mesh->faces[3].vertexIndex[2]);
    RenderGeometry* g = Build(mesh, 0x40000 | 0x400 | 0x8 | 0x4);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->formatId, 9);
    EXPECT_EQ(Read<float>(g, 0, UvOffset(9, 3)), 1.0f);
    EXPECT_EQ(Read<float>(g, 0, UvOffset(9, 3) + 4), 1.0f);
    EXPECT_EQ(Read<float>(g, 7, UvOffset(9, 3)), -1.0f);
    mesh->Release();
    delete mesh;
}

TEST_F(LightmappedBuilderTest, BuilderRefusesMeshesItCannotIndex) {
    MeshObject* mesh = TwoGroupStrip();
    mesh->faces[2].group = 8;
    EXPECT_EQ(Build(mesh, 0x87), nullptr);
    mesh->faces[2].group = -1;
    EXPECT_EQ(Build(mesh, 0x87), nullptr);
    mesh->Release();
    delete mesh;

    // 65,538 vertices in two groups of triangles: too many for 16-bit indices.
    auto* big = new MeshObject;
    big->Allocate(3, 21846);
    for (int f = 0; f < 21846; f++) {
        for (int c = 0; c < 3; c++) big->faces[f].vertexIndex[c] = c;
        big->faces[f].group = f % 8;
    }
    EXPECT_NE(Build(big, 0x87), nullptr);  // 24 vertices: fine
    big->Release();
    delete big;
    auto* huge = new MeshObject;
    huge->Allocate(65538, 21846);
    for (int f = 0; f < 21846; f++) {
        for (int c = 0; c < 3; c++) huge->faces[f].vertexIndex[c] = 3 * f + c;
    }
    EXPECT_EQ(Build(huge, 0x87), nullptr);
    huge->Release();
    delete huge;
}

// The second texture and the second page once shared the bits of one packed key, so that these two
// faces fell into one batch.
TEST_F(LightmappedBuilderTest, SecondTextureAndSecondPageKeepTheirOwnBatches) {
    SetLightmapGridDivisor(128);
    renderer->ResetLightmaps();
    int onPage[4];
    for (int i = 0; i < 16; i++) {
        const int index = renderer->AllocLightmap();
        if (i % 4 == 0) onPage[i / 4] = index;
    }
    ASSERT_EQ(Record(onPage[3]).page, 3);
    MeshObject* mesh = TwoGroupStrip();
    for (int f = 0; f < 4; f++) mesh->faces[f].group = 0;
    mesh->faces[0].attribute2 = mesh->faces[1].attribute2 = onPage[3];
    mesh->faces[0].texture2 = mesh->faces[1].texture2 = 2;
    mesh->faces[2].attribute2 = mesh->faces[3].attribute2 = onPage[2];
    mesh->faces[2].texture2 = mesh->faces[3].texture2 = 3;
    RenderGeometry* g = Build(mesh, 0x240 | 0x85);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->batches.count, 2);
    EXPECT_EQ(g->batches.first->data.lightmapPage, 3);
    EXPECT_EQ(g->batches.first->data.texture2, 2);
    EXPECT_EQ(g->batches.last->data.lightmapPage, 2);
    EXPECT_EQ(g->batches.last->data.texture2, 3);
    mesh->Release();
    delete mesh;
}

// Each program's colour flag writes the vertex colour with its alpha.
TEST_F(LightmappedBuilderTest, ColourFlagWritesTheVertexColourWithItsAlpha) {
    MeshObject* mesh = TwoGroupStrip();
    for (int v = 0; v < 6; v++) mesh->vertices[v].colour = {1.0f, 0.5f, 0.0f, 0.25f};
    RenderGeometry* g = Build(mesh, kBuilderRgbaColourFlag | 0x85);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Read<std::uint32_t>(g, 0, ColourOffset(g->formatId)), 0x3FFF7F00u);
    mesh->Release();
    delete mesh;
}

}  // namespace
