#pragma once
// The interface drawn by a renderer on the null backend: every quad it draws is recorded with its
// corners, texture coordinates, colour and the texture slot it was drawn with.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/font.h"
#include "platform/d3d9/backend.h"
#include "render_common/batch2d.h"
#include "render_shared/renderer.h"
#include "render_shared/texture_manager.h"
#include "render_shared/texture_object.h"
#include "shared_state/input_state.h"

struct DrawnQuad {
    float x0, y0, x1, y1;  // top-left and bottom-right corners
    float u0, v0, u1, v1;
    uint32_t color;  // ARGB
    int slot;        // -1 when the texture is none of the slots looked up
    bool blended;
    uint8_t Alpha() const { return static_cast<uint8_t>(color >> 24); }
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetD3D9Backend(&backend);
        renderer = std::make_unique<Renderer>();
        ASSERT_EQ(renderer->InitDevice(width, height, 1), 1);
        renderer->SetFullViewport();
        ASSERT_TRUE(renderer->BeginFrame());
        g_font = GlyphStripFont{};
        g_font.renderer = renderer.get();
        g_input = InputState{};
        backend.onDraw = [this](IDirect3DDevice9& device, const DrawCall& call) {
            if (!call.userVertices || call.type != D3DPT_TRIANGLEFAN || call.userStride != sizeof(Vertex2D)) return;
            Vertex2D v[4];
            std::memcpy(v, call.userVertices, sizeof v);
            quads.push_back(DrawnQuad{v[0].x, v[0].y, v[2].x, v[2].y, v[0].u, v[0].v, v[2].u, v[2].v, v[0].color,
                                      SlotOf(device.BoundTexture(0)), device.RenderState(D3DRS_ALPHABLENDENABLE) != 0});
        };
    }
    void TearDown() override {
        backend.onDraw = nullptr;
        renderer->EndFrame();
        g_font = GlyphStripFont{};
        renderer->Shutdown();
        renderer.reset();
        SetD3D9Backend(nullptr);
        g_input = InputState{};
    }

    int SlotOf(IDirect3DBaseTexture9* texture) {
        if (!texture || !renderer->textures) return -1;
        for (int slot = 0; slot < 1024; slot++) {
            TextureObject* object = renderer->textures->Get(slot);
            if (object && object->GetDeviceTexture() == texture) return slot;
        }
        return -1;
    }

    // A font without a strip: every character is glyph 0, glyphWidth wide.
    void PlainFont(int glyphWidth = 10, int glyphHeight = 20) {
        g_font.glyphHeight = glyphHeight;
        for (GlyphPlace& g : g_font.glyphs) g.width = glyphWidth;
    }

    void Mouse(int x, int y) {
        g_input.mouseX = x;
        g_input.mouseY = y;
    }

    int width = 800;
    int height = 600;
    NullBackend backend;
    std::unique_ptr<Renderer> renderer;
    std::vector<DrawnQuad> quads;
};

// An ARGB colour of a widget's vertices: each channel truncated to a byte.
inline uint32_t Argb(float r, float g, float b, float a = 1.0f) {
    auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f) & 0xFF; };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}
