/*
 * Exercises the renderer's lightmap atlas: AllocLightmap hands out square blocks on 256-pixel
 * pages, first fit and row by row, and opens a new page texture when one fills. UpdateLightmap
 * writes a block's RGBA pixels into its page as 16-bit texels and, when the backup option is on,
 * keeps a byte copy in the record. The global divisor set through SetLightmapGridDivisor is the
 * block's edge in pixels, so it decides how many blocks a page holds; tests set it before
 * ResetLightmaps and the fixture puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/mesh.h"
#include "render_common/lightmap_cells.h"
#include "render_common/vertex_formats.h"
#include "render_shared/render_geometry.h"
#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"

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
        // The divisor is a global shared by every test, so it goes back to 16 only after the
        // lightmaps it shaped are freed.
        SetLightmapGridDivisor(16);
        RendererTest::TearDown();
    }

    // Dereferences the found record at once; callers pass only indices they have just allocated.
    const LightmapRecord& Record(int index) { return *renderer->FindLightmap(index); }

    // Reads one 16-bit texel: row y starts at y times the pitch, then 2 bytes per texel. 0xDEAD
    // for a missing page cannot match any value the tests expect.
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
        // Copies sizeof(T) bytes from the vertex's start (vertex times the stride of the
        // geometry's format) plus offset.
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
    // Reset leaves one record, index 0, on block 0 of page 0, so allocations start at 1.
    EXPECT_EQ(renderer->lightmaps.count, 1);
    for (int i = 1; i <= 255; i++) {
        ASSERT_EQ(renderer->AllocLightmap(), i);
        EXPECT_EQ(Record(i).page, 0);
        // With a divisor of 16 a 256-pixel page is 16 blocks wide: index 17 lands at block (1, 1).
        EXPECT_EQ(Record(i).blockX, i % 16);
        EXPECT_EQ(Record(i).blockY, i / 16);
    }
    EXPECT_EQ(renderer->lightmapTextures->Get(1), nullptr);
    // Counting record 0, index 256 is the 257th block, one more than the 16 x 16 page holds, so it
    // opens page 1 at its first block.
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
    // A divisor of 128 gives 2 x 2 blocks a page: record 0, then 1 at (1, 0), 2 at (0, 1), 3 at
    // (1, 1), and 4 on page 1.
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
    // Without ResetLightmaps there is no record 0, so the first allocation is index 0 itself and
    // creates page 0's texture.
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
    // The copy kept for record 5 does not survive the reset below: the new records start without
    // one.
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
    // Byte 0 of each pixel is red and byte 3 alpha; the alpha is dropped and full red becomes
    // 0xF800 in the 5-6-5 texel.
    std::vector<std::uint8_t> red(128 * 128 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 17;
    }
    *renderer->OptionValueRef(kOptionLightmapBackup) = 0;
    renderer->UpdateLightmap(a, red.data());
    EXPECT_EQ(Record(a).pixelCopy, nullptr);
    // Record a sits at block (1, 0), so its texels span x 128 to 255 and y 0 to 127; the texels
    // just outside stay 0.
    EXPECT_EQ(PageTexel(0, 128, 0), 0xF800);
    EXPECT_EQ(PageTexel(0, 255, 127), 0xF800);
    EXPECT_EQ(PageTexel(0, 127, 0), 0);
    EXPECT_EQ(PageTexel(0, 128, 128), 0);

    *renderer->OptionValueRef(kOptionLightmapBackup) = 1;
    std::vector<std::uint8_t> green(128 * 128 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        // Varying alpha bytes show the kept copy is the input byte for byte, alpha included.
        green[i + 3] = static_cast<std::uint8_t>(i);
    }
    renderer->UpdateLightmap(b, green.data());
    ASSERT_NE(Record(b).pixelCopy, nullptr);
    EXPECT_EQ(std::memcmp(Record(b).pixelCopy, green.data(), green.size()), 0);
    // Record b sits at block (0, 1), whose first texel is (0, 128); full green is 0x07E0.
    EXPECT_EQ(PageTexel(0, 0, 128), 0x07E0);

    // An index past the records is refused, not taken as the last lightmap.
    renderer->UpdateLightmap(b + 1, red.data());
    renderer->UpdateLightmap(-1, red.data());
    EXPECT_EQ(PageTexel(0, 0, 128), 0x07E0);
}

}  // namespace
