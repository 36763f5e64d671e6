#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/mesh.h"
#include "render_d3d9/common/lightmap_cells.h"
#include "render_d3d9/common/vertex_formats.h"
#include "render_d3d9/render_geometry.h"
#include "render_d3d9/shared/tests/renderer_fixture.h"
#include "render_d3d9/shared/texture_manager.h"

namespace {

class LightmapTest : public RendererTest {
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

    std::uint16_t PageTexel(int page, int x, int y) {
        TextureObject* object = renderer->lightmapTextures->Get(page);
        EXPECT_NE(object, nullptr);
        if (!object || !object->GetDeviceTexture()) return 0xDEAD;
        D3DLOCKED_RECT locked{};
        object->GetDeviceTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
        std::uint16_t texel = 0;
        std::memcpy(&texel, static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + 2 * x, 2);
        object->GetDeviceTexture()->UnlockRect(0);
        return texel;
    }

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

TEST_F(LightmapTest, FirstFitFillsAPageRowByRowBeforeOpeningTheNext) {
    SetLightmapGridDivisor(16);
    renderer->ResetLightmaps();
    EXPECT_EQ(renderer->lightmaps.count, 1);
    for (int i = 1; i <= 255; i++) {
        ASSERT_EQ(renderer->AllocLightmap(), i);
        EXPECT_EQ(Record(i).page, 0);
        EXPECT_EQ(Record(i).blockX, i % 16);
        EXPECT_EQ(Record(i).blockY, i / 16);
    }
    EXPECT_EQ(renderer->lightmapTextures->Get(1), nullptr);
    ASSERT_EQ(renderer->AllocLightmap(), 256);
    EXPECT_EQ(Record(256).page, 1);
    EXPECT_EQ(Record(256).blockX, 0);
    EXPECT_EQ(Record(256).blockY, 0);
    ASSERT_NE(renderer->lightmapTextures->Get(1), nullptr);
    EXPECT_EQ(renderer->lightmapTextures->Get(1)->width, 256);
    EXPECT_EQ(renderer->AllocLightmap(), 257);
    EXPECT_EQ(Record(257).blockX, 1);
}

TEST_F(LightmapTest, LargeLightmapsOfTheBoard) {
    SetLightmapGridDivisor(128);
    renderer->ResetLightmaps();
    EXPECT_EQ(renderer->AllocLightmap(), 1);
    EXPECT_EQ(renderer->AllocLightmap(), 2);
    EXPECT_EQ(Record(1).blockX, 1);
    EXPECT_EQ(Record(1).blockY, 0);
    EXPECT_EQ(Record(2).blockX, 0);
    EXPECT_EQ(Record(2).blockY, 1);
    EXPECT_EQ(renderer->AllocLightmap(), 3);
    EXPECT_EQ(renderer->AllocLightmap(), 4);
    EXPECT_EQ(Record(4).page, 1);
}

TEST_F(LightmapTest, DivisorsThatDoNotTileAPageAreRefused) {
    SetLightmapGridDivisor(64);
    for (int bad : {0, 2, 3, 24, 100, 512, -16}) {
        SetLightmapGridDivisor(bad);
        EXPECT_EQ(g_lightmapGridDivisor, 64) << bad;
    }
}

TEST_F(LightmapTest, AllocationWithoutResetOpensTheFirstPage) {
    EXPECT_EQ(renderer->AllocLightmap(), 0);
    EXPECT_EQ(Record(0).page, 0);
    EXPECT_EQ(Record(0).blockX, 0);
    EXPECT_EQ(renderer->AllocLightmap(), 1);
    EXPECT_EQ(Record(1).blockX, 1);
    EXPECT_NE(renderer->lightmapTextures->Get(0), nullptr);
}

TEST_F(LightmapTest, ResetStartsAFreshAtlas) {
    SetLightmapGridDivisor(128);
    renderer->ResetLightmaps();
    for (int i = 0; i < 5; i++) renderer->AllocLightmap();
    ASSERT_NE(renderer->lightmapTextures->Get(1), nullptr);
    *renderer->OptionValueRef(kOptionLightmapBackup) = 1;
    std::vector<std::uint8_t> pixels(128 * 128 * 4, 200);
    renderer->UpdateLightmap(5, pixels.data());

    renderer->ResetLightmaps();
    EXPECT_EQ(renderer->lightmaps.count, 1);
    EXPECT_EQ(renderer->lightmapTextures->Get(1), nullptr);
    EXPECT_EQ(renderer->lightmapPages[1], nullptr);
    // The board's two lightmaps land where they did the first time.
    EXPECT_EQ(renderer->AllocLightmap(), 1);
    EXPECT_EQ(Record(1).blockX, 1);
    EXPECT_EQ(Record(1).pixelCopy, nullptr);

    renderer->FreeLightmaps();
    EXPECT_EQ(renderer->lightmaps.count, 0);
    EXPECT_EQ(renderer->lightmapTextures->Get(0), nullptr);
    EXPECT_EQ(renderer->lightmapPages[0], nullptr);
}

TEST_F(LightmapTest, UploadWritesRgbIntoTheLightmapsPlace) {
    SetLightmapGridDivisor(128);
    renderer->ResetLightmaps();
    const int a = renderer->AllocLightmap();
    const int b = renderer->AllocLightmap();
    std::vector<std::uint8_t> red(128 * 128 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 17;
    }
    *renderer->OptionValueRef(kOptionLightmapBackup) = 0;
    renderer->UpdateLightmap(a, red.data());
    EXPECT_EQ(Record(a).pixelCopy, nullptr);
    EXPECT_EQ(PageTexel(0, 128, 0), 0xF800);
    EXPECT_EQ(PageTexel(0, 255, 127), 0xF800);
    EXPECT_EQ(PageTexel(0, 127, 0), 0);
    EXPECT_EQ(PageTexel(0, 128, 128), 0);

    *renderer->OptionValueRef(kOptionLightmapBackup) = 1;
    std::vector<std::uint8_t> green(128 * 128 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        green[i + 3] = static_cast<std::uint8_t>(i);
    }
    renderer->UpdateLightmap(b, green.data());
    ASSERT_NE(Record(b).pixelCopy, nullptr);
    EXPECT_EQ(std::memcmp(Record(b).pixelCopy, green.data(), green.size()), 0);
    EXPECT_EQ(PageTexel(0, 0, 128), 0x07E0);

    // An index past the records is refused, not taken as the last lightmap.
    renderer->UpdateLightmap(b + 1, red.data());
    renderer->UpdateLightmap(-1, red.data());
    EXPECT_EQ(PageTexel(0, 0, 128), 0x07E0);
}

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

TEST_F(LightmapTest, BuilderSplitsSharedVerticesPerGroupAndPlacesLightmaps) {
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

TEST_F(LightmapTest, BatchesSplitByPageBlendKindAndLargeHandles) {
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

TEST_F(LightmapTest, WindingSignInTheFourthSet) {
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

TEST_F(LightmapTest, BuilderRefusesMeshesItCannotIndex) {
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

}  // namespace
