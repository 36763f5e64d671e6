// The sample scene executed by the GL backend and read back: the 3D objects with their lights and
// texture, the 2D quad over them, and the same picture after a lost device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/services.h"
#include "render_shared/tests/gl_renderer_fixture.h"
#include "renderer_test_device.h"
#include "tools/render_sample_scene.h"

namespace {

// One pixel of the read-back picture, each channel widened from its 5 or 6 bits to the 0 to 255
// scale.
struct Rgb {
    int r, g, b;
};

// Each test gets an 800x600 renderer in mode 1 and a freshly built sample scene. Picture, At and
// SidePoint all rely on that size and on 2-byte R5G6B5 pixels.
class GlSceneTest : public GlRendererTest {
protected:
    void SetUp() override {
        // OpenRenderer asserts inside a void helper, which only returns from the helper. Without
        // this wrapper, SetUp would go on to build the scene on a device that failed to open.
        ASSERT_NO_FATAL_FAILURE(OpenRenderer(800, 600, 1));
        // Picture copies 2 bytes per pixel and At unpacks 565 bits, so any other back buffer
        // format would be misread.
        ASSERT_EQ(renderer->backBufferFormat, D3DFMT_R5G6B5);
        ASSERT_TRUE(scene.Build(*renderer));
    }
    // This replaces the fixture's TearDown, so it must call CloseRenderer itself. The scene is
    // released first, while its renderer still exists.
    void TearDown() override {
        scene.Release();
        CloseRenderer();
    }

    // Copies the back buffer row by row into 800 * 600 values in row order. The lock's Pitch may
    // be wider than the 1600 bytes a row holds, so one flat copy would drift.
    std::vector<std::uint16_t> Picture() {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<std::uint16_t> pixels(800 * 600);
        for (int y = 0; y < 600; y++) {
            std::memcpy(&pixels[y * 800], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, 1600);
        }
        renderer->backBuffer->UnlockRect();
        return pixels;
    }
    // The coordinates are truncated to a whole pixel. For example 0xFFFF unpacks to (248, 252,
    // 248): red from bits 11-15, green from bits 5-10, blue from bits 0-4.
    static Rgb At(const std::vector<std::uint16_t>& picture, float x, float y) {
        const std::uint16_t p = picture[static_cast<int>(y) * 800 + static_cast<int>(x)];
        return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3};
    }
    // Each channel must lie within the tolerance on its own. The 565 truncation alone loses up to
    // 7 in red and blue, and 3 in green.
    static ::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 12) {
        if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
            std::abs(actual.b - expected.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected (" << expected.r
               << ", " << expected.g << ", " << expected.b << ")";
    }

    // The point at (u, v) of a cube side, on the screen.
    void SidePoint(int side, float u, float v, float* x, float* y) const {
        // The world point is the side's origin plus u times its U edge plus v times its V edge. It
        // is then projected to screen coordinates.
        const Vector3 p{scene.faceOrigin[side].x + u * scene.faceU[side].x + v * scene.faceV[side].x,
                        scene.faceOrigin[side].y + u * scene.faceU[side].y + v * scene.faceV[side].y,
                        scene.faceOrigin[side].z + u * scene.faceU[side].z + v * scene.faceV[side].z};
        SampleProject(*renderer, p, x, y);
    }

    void CheckPicture(const std::vector<std::uint16_t>& picture) {
        // Background: the clear colour.
        for (auto [x, y] : {std::pair{5, 5}, {795, 5}, {400, 590}, {790, 300}}) {
            // These points lie away from every object, so they must show the black clear colour.
            EXPECT_TRUE(Near(At(picture, x, y), {0, 0, 0})) << x << ", " << y;
        }
        // Each side seen from the eye: texel x (ambient + diffuse N.L), clamped; no highlights.
        const Vector3 toLight{-scene.lightDirection.x, -scene.lightDirection.y, -scene.lightDirection.z};
        int visible = 0;
        // darkest starts at 2, above any lit value, which is clamped to 1.
        float brightest = 0, darkest = 2;
        for (int side = 0; side < 6; side++) {
            const Vector3& n = scene.faceNormal[side];
            const Vector3& o = scene.faceOrigin[side];
            // With the eye at the origin, a side faces it when its normal points back toward the
            // origin, that is n·o < 0. The -0.05 margin also drops sides seen nearly edge-on.
            if (n.x * o.x + n.y * o.y + n.z * o.z >= -0.05f) continue;
            visible++;
            // For example, an ambient of 0.3 with N·L of 0.9 gives 1.2, clamped to 1. A side
            // turned away from the light keeps only the ambient.
            const float lit =
                std::min(1.0f, SampleScene::kAmbient +
                                   std::max(0.0f, n.x * toLight.x + n.y * toLight.y + n.z * toLight.z));
            brightest = std::max(brightest, lit);
            darkest = std::min(darkest, lit);
            // Two checker cells of different colour: the pattern shows.
            for (auto [u, v] :
                 {std::pair{0.375f, 0.125f}, {0.375f, 0.375f}, {0.875f, 0.625f}, {0.625f, 0.875f}}) {
                float x = 0, y = 0;
                SidePoint(side, u, v, &x, &y);
                // Sample points within 2 pixels of the 2D quad's square are covered by it, so they
                // are not compared with the cube's colour.
                if (x >= scene.quadX - 2 && x <= scene.quadX + scene.quadSize + 2 && y >= scene.quadY - 2 &&
                    y <= scene.quadY + scene.quadSize + 2) {
                    continue;
                }
                int texel[3];
                SampleCheckerColour(u, v, texel);
                // The texel is scaled by the side's light and truncated, as the checks expect.
                const Rgb expected{static_cast<int>(texel[0] * lit), static_cast<int>(texel[1] * lit),
                                   static_cast<int>(texel[2] * lit)};
                EXPECT_TRUE(Near(At(picture, x, y), expected)) << "side " << side << " at " << u << ", " << v;
            }
        }
        // A cube seen from outside shows three of its six sides here.
        EXPECT_EQ(visible, 3);
        // The lit sides must differ by more than 0.3, which shows that diffuse lighting acts and
        // not only the ambient.
        EXPECT_GT(brightest - darkest, 0.3f);
        // The 2D quad lies over the cube.
        EXPECT_TRUE(Near(At(picture, scene.quadX + scene.quadSize / 2, scene.quadY + scene.quadSize / 2),
                         {0, 128, 248}));
        // The second object: orange, lit.
        float bx = 0, by = 0;
        // This world point lies on the second object.
        SampleProject(*renderer, {-2.2f, -1.2f, 6.5f}, &bx, &by);
        const Rgb block = At(picture, bx, by);
        // Red above 60 shows the object is lit, and red > green > blue shows it is orange.
        EXPECT_GT(block.r, 60);
        EXPECT_GT(block.r, block.g);
        EXPECT_GT(block.g, block.b);
    }

    SampleScene scene;
};

TEST_F(GlSceneTest, LitTexturedCubeUnderTwoDQuadsAndTheSamePictureAfterALostDevice) {
    ASSERT_TRUE(scene.DrawFrame(*renderer));
    const std::vector<std::uint16_t> first = Picture();
    {
        SCOPED_TRACE("first frame");
        CheckPicture(first);
    }

    renderer->device->LoseDevice(1);
    // The first pass after the loss only fails. The second performs the reset but still reports
    // false.
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());  // resets
    // Drawing on a device that is still lost would make the second picture meaningless.
    ASSERT_FALSE(InnerDevice(renderer->device)->IsLost());
    ASSERT_TRUE(scene.DrawFrame(*renderer));
    const std::vector<std::uint16_t> second = Picture();
    // An unscoped trace lasts to the end of the test, so it also labels the equality check below.
    SCOPED_TRACE("after the reset");
    CheckPicture(second);
    // The reset must restore every state that touches the picture, pixel for pixel.
    EXPECT_TRUE(first == second);
}

}  // namespace
