// A mesh face drawn flat through the renderer's small vertex buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/mesh.h"
#include "render_shared/renderer.h"
#include "render_shared/tests/renderer_on_device.h"

namespace {

using FlatTriangleTest = RendererOnDeviceTest;

// One mesh face through the small buffer: its colour on every corner, its corners' positions and
// coordinates, and a single triangle drawn; without the buffer nothing happens.
TEST_F(FlatTriangleTest, ColouredTriangleGoesThroughTheSmallBuffer) {
    MeshVertex corners[3];
    for (int i = 0; i < 3; i++) {
        corners[i].position = {static_cast<float>(i), 2.0f * static_cast<float>(i), 0.5f};
        corners[i].uv.Set(0.25f * static_cast<float>(i), 1.0f);
    }
    MeshFace face;
    for (int i = 0; i < 3; i++) face.vertex[i] = &corners[i];
    face.colour = {1.0f, 0.5f, 0.0f, 1.0f};

    DrawColoredTriangle(*renderer, face);
    EXPECT_TRUE(draws.empty());

    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED,
                                         &renderer->triangleVertexBuffer),
              D3D_OK);
    DrawColoredTriangle(*renderer, face);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].primitives, 1u);
    EXPECT_EQ(draws[0].fvf, 0x142u);
    EXPECT_EQ(device->Inner()->Stream(0).stride, 24u);
    struct FlatVertex {
        float x, y, z;
        std::uint32_t color;
        float u, v;
    };
    const auto bytes = renderer->triangleVertexBuffer->Data();
    for (int i = 0; i < 3; i++) {
        FlatVertex v;
        std::memcpy(&v, bytes.data() + 24 * i, sizeof v);
        EXPECT_EQ(v.color, 0xFFFF7F00u) << i;
        EXPECT_EQ(v.y, 2.0f * static_cast<float>(i));
        EXPECT_EQ(v.u, 0.25f * static_cast<float>(i));
    }
    renderer->triangleVertexBuffer->Release();
    renderer->triangleVertexBuffer = nullptr;
}

}  // namespace
