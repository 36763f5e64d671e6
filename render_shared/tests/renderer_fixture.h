#pragma once
// A renderer on the null backend, with the adapter a test describes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/services.h"
#include "platform/d3d9/backend.h"
#include "renderer_interface.h"
#include "renderer_test_device.h"

// Runs the test in a folder of its own, so that the engine log it writes meets no other test's.
// The lines of a text file, such as the renderer's log.
inline std::vector<std::string> ReadLines(const char* path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Two screen triangles in the 2D batch, as the quad calls would leave them.
inline void QueueQuad(Renderer& r) {
    r.SetState(kStateBatch2D, kStateOn);
    for (int i = 0; i < 6; i++)
        r.batch2D.vertices[i] = {float(i % 2) * 10, float(i / 3) * 10, 0.01f, 1, 0xFFFFFFFF, 0, 0};
    r.batch2D.triangleCount = 2;
}

class ScopedLogFolder {
public:
    ScopedLogFolder() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "renderer-log-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder_ = pattern;
        std::filesystem::current_path(folder_);
        g_debugLog = 1;
        g_logFirstCall = 1;
    }
    ~ScopedLogFolder() {
        g_debugLog = 0;
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetD3D9Backend(&backend);
        renderer = std::make_unique<Renderer>();
    }
    void TearDown() override {
        if (renderer->device || renderer->d3d) renderer->Shutdown();
        renderer.reset();
        SetD3D9Backend(nullptr);
        SetAdapterProfiles({});
        g_device = nullptr;
        g_debugLog = 0;
    }

    // A 16-bit device with the given render targets (0: none) and stencil wish.
    void Open(int width = 800, int height = 600, int targets = 0, bool stencil = false, int mode = 1) {
        if (targets > 0) renderer->SetState(kStateRenderTargets, TargetCount(targets));
        renderer->stencil = stencil ? 1 : 0;
        ASSERT_EQ(renderer->InitDevice(width, height, mode), 1);
        renderer->SetFullViewport();
        backend.log.clear();
    }

    static void UseAdapter(const AdapterProfile& profile) { SetAdapterProfiles({profile}); }

    RenderDevice* Device() const { return renderer->device; }
    DWORD RenderState(D3DRENDERSTATETYPE state) const {
        return InnerDevice(renderer->device)->RenderState(state);
    }

    NullBackend backend;
    std::unique_ptr<Renderer> renderer;
};
