/*
 * Records a snapshot of the device at each draw the null backend reports, so the built-in effect
 * tests can check what each pass was given. The snapshot holds the bound program, its vertex
 * constants, the vertex format, stage and render states, the streams and texture 0. Start opens a
 * 64 x 64 device with a chosen stage count, installs the recorder and begins a frame. TearDown
 * ends any open scene and detaches the recorder before the base fixture closes the device. The two
 * geometry objects outlive each device, so teardown also releases them and clears their device and
 * renderer pointers.
 */
#pragma once
// A renderer on the null backend that records what the device held at each draw, for the tests of the
// built-in effects and the object drawing.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render_shared/render_geometry.h"
#include "render_shared/tests/renderer_fixture.h"

using Register = std::array<float, 4>;

// What the device held at one draw.
struct Seen {
    // Null when no program binding is set; shader then stays false and constants stay zeroed,
    // since the record starts value-initialised.
    const ProgramBinding* programs;
    bool shader;  // a vertex program was bound
    // Copied by value at the draw, unlike programs, which is only a pointer to the binding.
    std::array<Register, 96> constants{};
    DWORD fvf;
    bool declaration;
    DWORD colorOp0, colorOp1, coord0, coord1;
    DWORD cull, stencilPass, stencilZFail;
    IDirect3DVertexBuffer9* stream0;
    UINT stride0;
    IDirect3DVertexBuffer9* stream1;
    bool texture0;
    UINT primitives;
};

// The default adapter with only MaxSimultaneousTextures changed; the tests pass 8, 2, 1 or 0
// stages to steer which technique a device gets.
inline AdapterProfile ProfileWithStages(DWORD stages) {
    AdapterProfile profile = DefaultAdapterProfile();
    profile.caps.MaxSimultaneousTextures = stages;
    return profile;
}

class BuiltInEffectsTest : public RendererTest {
protected:
    // Must run before any Draw: it clears earlier records, and the hook appends one Seen per draw
    // call, so draws.size() counts passes. A failed ASSERT_TRUE leaves only this function, not the
    // calling test.
    void Start(DWORD stages = 8) {
        UseAdapter(ProfileWithStages(stages));
        Open(64, 64);
        draws.clear();
        backend.onDraw = [this](IDirect3DDevice9& d, const DrawCall& call) {
            Seen s{};
            s.programs = d.GetProgramBinding();
            s.shader = s.programs && !s.programs->vertexProgram.empty();
            if (s.programs) s.constants = s.programs->vertexConstants;
            s.fvf = d.Fvf();
            s.declaration = d.BoundDeclaration() != nullptr;
            s.colorOp0 = d.TextureStageState(0, D3DTSS_COLOROP);
            s.colorOp1 = d.TextureStageState(1, D3DTSS_COLOROP);
            s.coord0 = d.TextureStageState(0, D3DTSS_TEXCOORDINDEX);
            s.coord1 = d.TextureStageState(1, D3DTSS_TEXCOORDINDEX);
            s.cull = d.RenderState(D3DRS_CULLMODE);
            s.stencilPass = d.RenderState(D3DRS_STENCILPASS);
            s.stencilZFail = d.RenderState(D3DRS_STENCILZFAIL);
            s.stream0 = d.Stream(0).buffer;
            s.stride0 = d.Stream(0).stride;
            s.stream1 = d.Stream(1).buffer;
            s.texture0 = d.BoundTexture(0) != nullptr;
            s.primitives = call.primitiveCount;
            draws.push_back(s);
        };
        ASSERT_TRUE(renderer->BeginFrame());
    }
    void TearDown() override {
        // EndFrame is called only while a scene is still open, since a test may already have ended
        // the frame or lost the device.
        if (renderer->device && InnerDevice(Device())->InScene()) renderer->EndFrame();
        backend.onDraw = nullptr;
        // A round of a test may open a device of its own; the geometry objects are used again on it.
        for (RenderGeometry* g : {&geometry, &linked}) {
            g->Release();
            g->device = nullptr;
            g->renderer = nullptr;
        }
        RendererTest::TearDown();
    }

    // Releases first so one geometry can be rebuilt with new flags inside a test; frames stays 0
    // unless a case needs frame buffers for tweening.
    void Make(RenderGeometry& g, std::uint32_t flags, int frames = 0) {
        g.Release();
        g.flags = flags;
        g.Create(4, 6, frames);
    }
    // DrawCurrentObject draws whatever currentObject points at, so the pointer is set again on
    // every call.
    void Draw(RenderGeometry& g) {
        renderer->currentObject = &g;
        renderer->DrawCurrentObject();
    }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const {
        return InnerDevice(Device())->TextureStageState(stage, state);
    }

    RenderGeometry geometry;
    RenderGeometry linked;
    std::vector<Seen> draws;
};
