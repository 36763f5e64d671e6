#pragma once

// A renderer on the GL backend at 800 x 600 with the interface font and pictures loaded, for tests
// that draw the interface and read the back buffer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "game/font.h"
#include "game/ui_graphics.h"
#include "platform/gl/backend.h"
#include "render_shared/renderer.h"
#include "shared_state/input_state.h"

struct Rgb {
    int r, g, b;
};

class GlUiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        saved = std::filesystem::current_path();
        std::filesystem::current_path(ORBIT_RUNTIME_DIR);
        SetD3D9Backend(&backend);
        renderer = std::make_unique<Renderer>();
        ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1) << backend.LastError();
        renderer->SetFullViewport();
        g_font = GlyphStripFont{};
        g_font.renderer = renderer.get();
        savedAspect = g_desktopAspect;
        g_desktopAspect = 1.0f;
        LoadUiGraphics();
        g_input = InputState{};
    }
    void TearDown() override {
        FreeUiGraphics();
        g_font = GlyphStripFont{};
        renderer->Shutdown();
        renderer.reset();
        SetD3D9Backend(nullptr);
        std::filesystem::current_path(saved);
        g_desktopAspect = savedAspect;
    }
    // One pixel of the 16-bit back buffer, widened to 8 bits a channel.
    Rgb Pixel(int x, int y) {
        D3DLOCKED_RECT locked{};
        const RECT area{x, y, x + 1, y + 1};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, &area, D3DLOCK_READONLY), D3D_OK);
        uint16_t p = 0;
        std::memcpy(&p, locked.pBits, 2);
        renderer->backBuffer->UnlockRect();
        return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3};
    }
    // How many pixels of the region satisfy the test.
    template <class Test>
    int Count(int x0, int y0, int x1, int y1, Test test) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += test(Pixel(x, y)) ? 1 : 0;
        return n;
    }

    std::filesystem::path saved;
    float savedAspect = 1.0f;
    GlBackend backend;
    std::unique_ptr<Renderer> renderer;
};
