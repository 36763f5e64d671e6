#pragma once
// A renderer whose device draws through the GL backend, for the pixel tests.

#include <gtest/gtest.h>

#include <memory>

#include "engine/services.h"
#include "platform/d3d9/backend.h"
#include "renderer_interface.h"
#include "tools/gl_backend_holder.h"

class GlRendererTest : public ::testing::Test {
protected:
    void TearDown() override { CloseRenderer(); }

    // A new renderer with its device made at width x height in the mode (1: 16-bit, 2: 32-bit), with a
    // stencil buffer when asked for, and the full viewport set.
    void OpenRenderer(int width, int height, int mode, bool stencil = false) {
        SetD3D9Backend(backend.get());
        renderer = std::make_unique<Renderer>();
        renderer->stencil = stencil ? 1 : 0;
        ASSERT_EQ(renderer->InitDevice(width, height, mode), 1) << backend.LastError();
        renderer->SetFullViewport();
    }

    void CloseRenderer() {
        if (renderer) renderer->Shutdown();
        renderer.reset();
        SetD3D9Backend(nullptr);
        SetAdapterProfiles({});
        // The next test makes its own device the global one.
        g_device = nullptr;
    }

    GlBackendHolder backend;
    std::unique_ptr<Renderer> renderer;
};
