/*
 * Checks the render-state command one row at a time. ExpectRows opens a fresh 64x48 device for
 * each value, marks render states and stage types 1 to 6 of stages 0 and 1 with recognisable
 * values, and binds one texture to both stages. It then snapshots the render states, options,
 * Fields and material. After SetStateNumber it rebuilds the expected picture from that snapshot
 * plus only what the Behaviour row names, so any write the row does not name fails. A row's
 * prepare runs before the snapshot, and its check, when given, replaces the default texture and
 * material checks.
 */
#pragma once
// The render-state command's row checks, written once for both renderers: each program's
// tests/render_state_test.cpp lists the device states its own rows leave and runs them here.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render_shared/tests/renderer_fixture.h"

// The renderer fields the command writes.
struct Fields {
    int renderTargetSupport, renderTargetCount, textureOffset1, textureOffset2, textureOffset3;
    int specularEnabled, stage0ColorOp, stage1ColorOp, boundTexture0, boundTexture1, renderTargetState;
    bool batchOn;
    // The defaulted comparison lets a single EXPECT_EQ compare the whole snapshot.
    bool operator==(const Fields&) const = default;
};

inline Fields FieldsOf(const Renderer& r) {
    // batchOn is derived, not stored: it is true while the 2D batch holds a vertex buffer.
    return {r.renderTargetSupport, r.renderTargetCount, r.textureOffset1,    r.textureOffset2,
            r.textureOffset3,      r.specularEnabled,   r.stage0ColorOp,     r.stage1ColorOp,
            r.boundTexture0,       r.boundTexture1,     r.renderTargetState, r.batch2D.vertices != nullptr};
}

inline std::map<std::string, int> OptionsOf(Renderer& r) {
    std::map<std::string, int> values;
    // Walks the option list with First/Next; if two nodes share a name, the later value wins in
    // the map.
    for (auto* node = r.options.options.First(); node; node = r.options.options.Next())
        values[node->data.name] = node->data.value;
    return values;
}

inline DWORD FloatBits(float f) {
    // Reinterprets the bits without numeric conversion, so 1.0f gives 0x3F800000 rather than 1, as
    // render states that hold floats expect.
    return std::bit_cast<DWORD>(f);
}

constexpr DWORD kAllOnes = 0xFFFFFFFFu;

// One behaviour of the command: the values that select it and the device states, options and fields
// it leaves. Everything the row does not name must stay as it was.
struct Behaviour {
    const char* name;
    // The command number passed to SetStateNumber; each entry of values is run as a separate case
    // on a fresh renderer.
    int what;
    std::vector<int> values;
    // Opens the device with a stencil buffer; ExpectRows asserts the renderer reports one.
    bool stencil = false;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> render = {};
    std::vector<std::tuple<DWORD, D3DTEXTURESTAGESTATETYPE, DWORD>> stages = {};
    std::vector<std::pair<const char*, int>> options = {};
    // Receives the snapshot taken before the command and edits it into the expected result.
    std::function<void(Fields&)> fields = nullptr;     // what the command makes of the fields
    std::function<void(Renderer&)> prepare = nullptr;  // before the command
    // When set, it replaces the default checks that both textures stay bound and the material
    // power is unchanged.
    std::function<void(Renderer&)> check = nullptr;    // further checks after it
};

inline void ExpectMaterial(Renderer& r, float diffuse, float ambient, float power) {
    // Only these components are compared; the rest of the material is not checked.
    const auto m = InnerDevice(r.device)->Material();
    EXPECT_EQ(m.Diffuse.r, diffuse);
    EXPECT_EQ(m.Diffuse.a, diffuse);
    EXPECT_EQ(m.Ambient.g, ambient);
    EXPECT_EQ(m.Specular.b, 1.0f);
    EXPECT_EQ(m.Specular.a, 1.0f);
    EXPECT_EQ(m.Emissive.r, 0.0f);
    EXPECT_EQ(m.Power, power);
}

inline void ExpectNoTextures(Renderer& r) {
    EXPECT_EQ(InnerDevice(r.device)->BoundTexture(0), nullptr);
    EXPECT_EQ(InnerDevice(r.device)->BoundTexture(1), nullptr);
}

using RenderStates = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;

// The stencil states a stencil preset leaves; a zero function or z-fail operation is left alone.
inline RenderStates StencilStates(DWORD ref, DWORD func, bool masks, DWORD pass, DWORD fail, DWORD zfail) {
    // Reference, pass and fail are always included, so a preset that leaves one alone cannot use
    // this helper.
    RenderStates states = {{D3DRS_STENCILREF, ref}, {D3DRS_STENCILPASS, pass}, {D3DRS_STENCILFAIL, fail}};
    if (func) states.push_back({D3DRS_STENCILFUNC, func});
    if (masks) {
        states.push_back({D3DRS_STENCILMASK, kAllOnes});
        states.push_back({D3DRS_STENCILWRITEMASK, kAllOnes});
    }
    if (zfail) states.push_back({D3DRS_STENCILZFAIL, zfail});
    return states;
}

inline std::function<void(Renderer&)> SetOption(const char* name, int value) {
    // Captures the pointer, not a copy, so name must outlive the lambda; string literals do.
    return [name, value](Renderer& r) { *r.OptionValueRef(name) = value; };
}

// Runs each row against the device states, options and fields it must leave; everything else stays.
class RenderStateTest : public RendererTest {
protected:
    void ExpectRows(const std::vector<Behaviour>& rows) {
        // Stage types 1 to 6 are marked and checked; type 0 and higher types are not.
        constexpr DWORD kStageTypes = 7;
        AdapterProfile small = DefaultAdapterProfile();
        // A single small mode keeps every case on the same 64x48 display.
        small.modes = {{64, 48, 60, D3DFMT_X8R8G8B8}};
        UseAdapter(small);
        for (const Behaviour& c : rows) {
            for (int value : c.values) {
                SCOPED_TRACE(std::string(c.name) + ": SetState(" + std::to_string(c.what) + ", " +
                             std::to_string(value) + ")" + (c.stencil ? " with stencil" : ""));
                renderer = std::make_unique<Renderer>();
                Open(64, 48, 0, c.stencil);
                // An ASSERT failure returns from ExpectRows, so the remaining rows and values are
                // skipped.
                ASSERT_EQ(renderer->stencil, c.stencil);
                RenderDevice* device = Device();
                // Marks in every state, so that any write shows.
                for (DWORD s = 1; s < kD3D9RenderStates; s++)
                    device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), 0xA5000000u | s);
                for (DWORD stage = 0; stage < 2; stage++) {
                    for (DWORD t = 1; t < kStageTypes; t++)
                        device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t),
                                                     0x5A000000u | t);
                }
                RenderTexture* texture = nullptr;
                ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
                device->SetTexture(0, texture);
                device->SetTexture(1, texture);
                // Non-default values give the Fields snapshot something for a row's fields edit to
                // reset or keep.
                renderer->boundTexture0 = 4;
                renderer->boundTexture1 = 5;
                if (c.prepare) c.prepare(*renderer);

                // Taken after prepare, so whatever prepare changed is part of the baseline rather
                // than the expected change.
                std::array<DWORD, kD3D9RenderStates> before{};
                for (DWORD s = 0; s < kD3D9RenderStates; s++)
                    before[s] = InnerDevice(device)->RenderState(static_cast<D3DRENDERSTATETYPE>(s));
                std::map<std::string, int> options = OptionsOf(*renderer);
                Fields fields = FieldsOf(*renderer);
                const auto material = InnerDevice(device)->Material();

                renderer->SetStateNumber(c.what, value);

                std::array<DWORD, kD3D9RenderStates> expected = before;
                // A state named twice in a row takes the last value listed.
                for (auto [state, value] : c.render) expected[state] = value;
                for (DWORD s = 0; s < kD3D9RenderStates; s++)
                    EXPECT_EQ(InnerDevice(device)->RenderState(static_cast<D3DRENDERSTATETYPE>(s)), expected[s])
                        << "render state " << s;
                for (DWORD stage = 0; stage < 2; stage++) {
                    for (DWORD t = 1; t < kStageTypes; t++) {
                        DWORD want = 0x5A000000u | t;
                        for (auto [st, type, value] : c.stages) {
                            // A stage state listed more than once also takes the last matching
                            // entry; unlisted ones must still hold their 0x5A000000 mark.
                            if (st == stage && type == t) want = value;
                        }
                        EXPECT_EQ(InnerDevice(device)->TextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t)),
                                  want)
                            << "stage " << stage << " state " << t;
                    }
                }
                // Options the row names overwrite the snapshot or add new names; every other
                // option must be unchanged.
                for (auto [name, value] : c.options) options[name] = value;
                EXPECT_EQ(OptionsOf(*renderer), options);
                if (c.fields) c.fields(fields);
                EXPECT_EQ(FieldsOf(*renderer), fields);
                if (c.check) {
                    c.check(*renderer);
                } else {
                    EXPECT_EQ(InnerDevice(device)->BoundTexture(0), texture);
                    EXPECT_EQ(InnerDevice(device)->BoundTexture(1), texture);
                    EXPECT_EQ(InnerDevice(device)->Material().Power, material.Power);
                }
                // Releases this test's reference before Shutdown, so each value starts from a new
                // texture.
                texture->Release();
                renderer->Shutdown();
            }
        }
    }
};
