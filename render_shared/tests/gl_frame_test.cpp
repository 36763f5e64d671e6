/*
 * A single test that runs a real OpenGL backend through InitDevice, a frame clear and Present,
 * then reads the 16-bit back buffer through LockRect to check that the clear colour reached every
 * corner.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/services.h"
#include "platform/d3d9/backend.h"
#include "renderer_interface.h"
#include "renderer_test_device.h"
#include "tools/gl_backend_holder.h"

namespace {

// Rows are stepped by the locked pitch, and each R5G6B5 pixel takes 2 bytes.
std::uint16_t Pixel(RenderSurface* back, int x, int y) {
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint16_t texel = 0;
    std::memcpy(&texel, static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 2, 2);
    back->UnlockRect();
    return texel;
}

}  // namespace

// Executed by OpenGL: a frame at 640 x 480 in the 16-bit mode leaves the clear colour in the back buffer.
TEST(GlFrameTest, ClearedFrameReadsBackTheClearColour) {
    // The static holder lives for the whole process, so the test unhooks it at the end by setting
    // both the backend and g_device to null.
    static GlBackendHolder backend;
    SetD3D9Backend(backend.get());
    auto renderer = std::make_unique<Renderer>();
    ASSERT_EQ(renderer->InitDevice(640, 480, 1), 1) << backend.LastError();
    renderer->SetFullViewport();
    ASSERT_EQ(renderer->backBufferFormat, D3DFMT_R5G6B5);
    ASSERT_EQ(renderer->screenWidth, 640);
    ASSERT_EQ(renderer->screenHeight, 480);
    RenderSurface* back = renderer->backBuffer;

    // White first, so that the frame's clear shows.
    ASSERT_EQ(renderer->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    // In R5G6B5, 0xFFFF is white.
    ASSERT_EQ(Pixel(back, 320, 240), 0xFFFF);

    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    renderer->EndFrame();
    renderer->Present();
    const int points[][2] = {{0, 0}, {639, 0}, {320, 240}, {0, 479}, {639, 479}};
    // The four corners and the centre must all read 0, the frame's black clear.
    for (const auto& p : points) EXPECT_EQ(Pixel(back, p[0], p[1]), 0) << p[0] << ", " << p[1];

    renderer->Shutdown();
    renderer.reset();
    SetD3D9Backend(nullptr);
    g_device = nullptr;
}
