/*
 * Builds a Renderer on a bare facade device and records each draw it issues. Plug opens the device
 * at the given size and format, hands it to a new Renderer and begins a scene. It then hooks the
 * backend's draw callback, so every call appends a RecordedDraw holding the device's FVF, stage-0
 * texture and alpha-blend state at that moment. VertexOf reads a recorded vertex back.
 */
#pragma once
// A renderer object drawing on a bare facade device, with every draw call it makes recorded.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "render_shared/tests/device_fixture.h"
#include "renderer_interface.h"

// For draws from user memory, vertices holds a copy of vertexCount times stride bytes; for other
// draws it stays empty.
struct RecordedDraw {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    DWORD fvf;
    UINT stride;
    std::vector<std::uint8_t> vertices;
    RenderBaseTexture* texture0;
    DWORD blending;
};

class RendererOnDeviceTest : public FacadeDeviceTest {
protected:
    void SetUp() override { Plug(); }
    void TearDown() override {
        // The renderer goes before the base teardown, so it is destroyed while its device is still
        // open.
        renderer.reset();
        FacadeDeviceTest::TearDown();
    }

    void Plug(UINT width = 64, UINT height = 64, D3DFORMAT format = D3DFMT_R5G6B5) {
        renderer.reset();
        Open(width, height, format);
        renderer = std::make_unique<Renderer>();
        renderer->device = device;
        renderer->screenWidth = static_cast<int>(width);
        renderer->screenHeight = static_cast<int>(height);
        device->BeginScene();
        backend.onDraw = [this](IDirect3DDevice9& d, const DrawCall& call) {
            RecordedDraw draw{call.type,
                              call.primitiveCount,
                              d.Fvf(),
                              call.userStride,
                              {},
                              d.BoundTexture(0),
                              d.RenderState(D3DRS_ALPHABLENDENABLE)};
            if (call.userVertices) {
                const auto* bytes = static_cast<const std::uint8_t*>(call.userVertices);
                // For example, 4 vertices at stride 24 copy 96 bytes.
                draw.vertices.assign(bytes, bytes + static_cast<size_t>(call.vertexCount) * call.userStride);
            }
            draws.push_back(std::move(draw));
        };
    }

    // Vertex i of a recorded draw, read as the given vertex type.
    template <class V>
    static V VertexOf(const RecordedDraw& draw, size_t i) {
        V v;
        // Copies sizeof(V) bytes from offset i times stride, so i must stay below the recorded
        // vertex count.
        std::memcpy(&v, draw.vertices.data() + i * draw.stride, sizeof v);
        return v;
    }

    std::unique_ptr<Renderer> renderer;
    // Plug never clears this, so draws from every Plug in one test add up here.
    std::vector<RecordedDraw> draws;
};
