// The built-in effects on the null backend: their texts, the technique each device gets, which effect
// each kind of object is drawn with and what it is given, and their life across a lost device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9.h"
#include "render_d3d9/builtin_effects.h"
#include "render_shared/render_geometry.h"
#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

using Register = std::array<float, 4>;

struct EffectDraw {
    const ProgramBinding* programs;
    std::array<Register, 96> constants{};
    DWORD colorOp0, colorOp1, coord0, coord1;
    DWORD cull, stencilPass, stencilZFail;
    IDirect3DVertexBuffer9* stream0;
    IDirect3DVertexBuffer9* stream1;
    UINT primitives;
};

AdapterProfile ProfileWithStages(DWORD stages) {
    AdapterProfile profile = DefaultAdapterProfile();
    profile.caps.MaxSimultaneousTextures = stages;
    return profile;
}

class BuiltInEffectsTest : public RendererTest {
protected:
    void Start(DWORD stages = 8) {
        UseAdapter(ProfileWithStages(stages));
        Open(64, 64);
        backend.onDraw = [this](IDirect3DDevice9& d, const DrawCall& call) {
            EffectDraw draw{d.GetProgramBinding(),
                            {},
                            d.TextureStageState(0, D3DTSS_COLOROP),
                            d.TextureStageState(1, D3DTSS_COLOROP),
                            d.TextureStageState(0, D3DTSS_TEXCOORDINDEX),
                            d.TextureStageState(1, D3DTSS_TEXCOORDINDEX),
                            d.RenderState(D3DRS_CULLMODE),
                            d.RenderState(D3DRS_STENCILPASS),
                            d.RenderState(D3DRS_STENCILZFAIL),
                            d.Stream(0).buffer,
                            d.Stream(1).buffer,
                            call.primitiveCount};
            if (draw.programs) draw.constants = draw.programs->vertexConstants;
            draws.push_back(draw);
        };
        ASSERT_TRUE(renderer->BeginFrame());
    }
    void TearDown() override {
        if (renderer->device) renderer->EndFrame();
        backend.onDraw = nullptr;
        geometry.Release();
        linked.Release();
        RendererTest::TearDown();
    }

    void Make(RenderGeometry& g, std::uint32_t flags, int frames = 0) {
        g.flags = flags;
        g.Create(4, 6, frames);
    }
    const ProgramBinding* Pass(int slot, int technique, int pass) const {
        return renderer->effects[slot]->PassPrograms(technique, pass);
    }

    RenderGeometry geometry;
    RenderGeometry linked;
    std::vector<EffectDraw> draws;
};

// Every text is read, and each effect's techniques have the passes their drawing relies on.
TEST_F(BuiltInEffectsTest, EveryTextCreatesWithItsTechniquesAndParameters) {
    Start();
    struct Case {
        int slot;
        const char* techniques[2];
        int passes[2];
        const char* parameters;
    };
    const Case cases[] = {
        {kEnvironmentEffect1, {"T0", "T1"}, {1, 2}, "texMap texEnvMap matWorld matViewProj matLight vecLight posCamera"},
        {kEnvironmentEffect2, {"T0", "T1"}, {1, 2}, "texMap texEnvMap matWorld matViewProj matLight vecLight vecLight2 ambient posCamera"},
        {kTwoTextureEffectMM, {"T0", "T1"}, {1, 2}, "tex1 tex2 coord0 coord1"},
        {kTwoTextureEffectMA, {"T0", "T1"}, {1, 2}, "tex1 tex2 coord0 coord1"},
        {kTwoTextureEffectAM, {"T0", "T1"}, {1, 2}, "tex1 tex2 coord0 coord1"},
        {kTwoTextureEffectAA, {"T0", "T1"}, {1, 2}, "tex1 tex2 coord0 coord1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BuiltInEffectName(c.slot));
        ASSERT_TRUE(CreateBuiltInEffect(*renderer, c.slot));
        ID3DXEffect* effect = renderer->effects[c.slot];
        for (int t = 0; t < 2; t++) {
            ASSERT_NE(effect->GetTechniqueByName(c.techniques[t]), nullptr);
            ASSERT_EQ(effect->SetTechnique(c.techniques[t]), D3D_OK);
            UINT passes = 0;
            ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
            effect->End();
            EXPECT_EQ(passes, static_cast<UINT>(c.passes[t]));
        }
        // Each name is declared with the type its setter needs.
        std::string names = c.parameters;
        for (size_t at = 0; at < names.size();) {
            const size_t end = std::min(names.find(' ', at), names.size());
            const std::string name = names.substr(at, end - at);
            at = end + 1;
            SCOPED_TRACE(name);
            const D3DXVECTOR4 v{};
            const D3DXMATRIX m;
            if (name.starts_with("tex")) {
                EXPECT_EQ(effect->SetTexture(name.c_str(), nullptr), D3D_OK);
            } else if (name.starts_with("mat")) {
                EXPECT_EQ(effect->SetMatrix(name.c_str(), &m), D3D_OK);
            } else if (name.starts_with("coord")) {
                EXPECT_EQ(effect->SetInt(name.c_str(), 0), D3D_OK);
            } else {
                EXPECT_EQ(effect->SetVector(name.c_str(), &v), D3D_OK);
            }
        }
    }
    for (int k = 0; k < kShadowEffects; k++) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(CreateBuiltInEffect(*renderer, kShadowEffect0 + k));
        ID3DXEffect* effect = renderer->effects[kShadowEffect0 + k];
        const char* technique = k == 4 ? "T1" : "T0";
        ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        effect->End();
        EXPECT_EQ(passes, 2u);
        const D3DXVECTOR4 v{1, 2, 3, 4};
        EXPECT_EQ(effect->SetVector("Light", &v), D3D_OK);
        EXPECT_EQ(effect->SetVector("Len", &v), D3D_OK);
        EXPECT_EQ(effect->SetVector("ZNear", &v) == D3D_OK, k == 0 || k == 1 || k == 4 || k == 5);
        EXPECT_EQ(effect->SetVector("Interpolant", &v) == D3D_OK, k == 4 || k == 5 || k == 8 || k == 9);
    }
}

// Two stages draw the one-pass techniques; a single-stage device falls back to two passes.
TEST_F(BuiltInEffectsTest, TechniqueFollowsTheStagesTheDeviceHas) {
    for (DWORD stages : {8u, 2u, 1u}) {
        SCOPED_TRACE(stages);
        TearDown();
        SetUp();
        Start(stages);
        ASSERT_TRUE(CreateTwoTextureEffects(*renderer));
        ASSERT_TRUE(CreateShadowEffects(*renderer));
        const char* expected = stages >= 2 ? "T0" : "T1";
        for (int slot = kTwoTextureEffectMM; slot <= kTwoTextureEffectAA; slot++)
            EXPECT_STREQ(renderer->effects[slot]->GetCurrentTechnique(), expected);
        for (int k = 0; k < kShadowEffects; k++)
            EXPECT_STREQ(renderer->effects[kShadowEffect0 + k]->GetCurrentTechnique(), k == 4 ? "T1" : "T0");
    }
}

TEST_F(BuiltInEffectsTest, TwoTextureEffectFollowsTheStageOperationsAndTheFormatsCoordinates) {
    Start();
    struct Case {
        int op0, op1;
        DWORD expected0, expected1;
    };
    const Case cases[] = {
        {D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_MODULATE, D3DTOP_ADDSIGNED},
        {D3DTOP_ADD, D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_MODULATE},
        {D3DTOP_ADD, D3DTOP_ADD, D3DTOP_ADD, D3DTOP_ADD},
    };
    Make(geometry, 0xC7);  // two coordinate sets: format 4
    ASSERT_EQ(geometry.formatId, 4);
    renderer->currentObject = &geometry;
    for (const Case& c : cases) {
        renderer->stage0ColorOp = c.op0;
        renderer->stage1ColorOp = c.op1;
        renderer->DrawCurrentObject();
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.back().colorOp0, c.expected0);
        EXPECT_EQ(draws.back().colorOp1, c.expected1);
        EXPECT_EQ(draws.back().coord0, 0u);
        EXPECT_EQ(draws.back().coord1, 1u);
    }
    // Format 6 samples tex1 with the second set and tex2 with the first.
    geometry.formatId = 6;
    renderer->DrawCurrentObject();
    EXPECT_EQ(draws.back().coord0, 1u);
    EXPECT_EQ(draws.back().coord1, 0u);
    // The end of the call puts the stages' coordinate sets back.
    EXPECT_EQ(Device()->TextureStageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Device()->TextureStageState(1, D3DTSS_TEXCOORDINDEX), 1u);
}

TEST_F(BuiltInEffectsTest, EnvironmentEffectAndItsLightVectors) {
    Start();
    Make(geometry, 0x8D | 0x800);
    renderer->currentObject = &geometry;
    Matrix4 world;
    world.m[12] = 4.0f;  // the object at (4, 0, 0), its centre at the origin
    renderer->SetWorldMatrix(world);
    renderer->SetAmbient(0.25f, 0.5f, 0.75f);

    // One light direction: from the centre to the object.
    *renderer->OptionValueRef("Env Mapping") = 0;
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].programs, Pass(kEnvironmentEffect1, 0, 0));
    EXPECT_EQ(draws[0].constants[16], (Register{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(geometry.environmentDirection.x, -1.0f);

    // Two lights: none set gives (0, 0, 0, 1) twice; then the nearest light's direction and the ambient.
    *renderer->OptionValueRef("Env Mapping") = 1;
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].programs, Pass(kEnvironmentEffect2, 0, 0));
    EXPECT_EQ(draws[1].constants[16], (Register{0, 0, 0, 1}));
    EXPECT_EQ(draws[1].constants[19], (Register{0, 0, 0, 1}));
    EXPECT_EQ(draws[1].constants[17], (Register{0.25f, 0.5f, 0.75f, 0}));
    renderer->SetPointLight(0, {4, 3, 0}, 1, 1, 1, 0, 100);
    renderer->EnableLight(0);
    renderer->SetPointLight(1, {4, 0, -8}, 1, 1, 1, 0, 100);
    renderer->EnableLight(1);
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].constants[16], (Register{0, -1, 0, 1}));
    EXPECT_EQ(draws[2].constants[19], (Register{0, 0, 1, 1}));
    EXPECT_TRUE(renderer->effectsCreated);

    // An object standing on its own centre keeps the direction it had rather than a division by 0.
    *renderer->OptionValueRef("Env Mapping") = 0;
    geometry.centre = {4, 0, 0};
    renderer->DrawCurrentObject();
    EXPECT_EQ(draws.back().constants[16], (Register{1, 0, 0, 1}));

    // Only the normal format has what the shaders read: another is drawn plain.
    RenderGeometry other;
    other.flags = 0x87 | 0x800;
    other.CreateSingle(3, 3);
    renderer->currentObject = &other;
    renderer->DrawCurrentObject();
    EXPECT_EQ(draws.back().programs, nullptr);
    other.Release();
}

// The stencil option picks the effects: 0 the near-clamped pair, 1 the depth-fail pair, any other the
// object's own volume alone; tweened objects take the blended forms.
TEST_F(BuiltInEffectsTest, ShadowVolumeEffectsByStencilOptionTweeningAndLink) {
    Start();
    struct Case {
        int option;
        bool tweened;
        int own, other;
    };
    const Case cases[] = {
        {0, false, 0, 1}, {1, false, 6, 7}, {2, false, 2, -1},
        {0, true, 4, 5},  {1, true, 8, 9},  {2, true, 4, -1},
    };
    renderer->SetPointLight(3, {0, 10, 0}, 1, 1, 1, 0, 100);
    renderer->nearClip = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << (c.tweened ? " tweened" : ""));
        geometry.Release();
        linked.Release();
        Make(geometry, 0x8D | 0x1000 | (c.tweened ? kGeometryFrames : 0), c.tweened ? 1 : 0);
        Make(linked, 0x8D | (c.tweened ? kGeometryFrames : 0), c.tweened ? 1 : 0);
        geometry.linkedGeometry = &linked;
        geometry.lightChoice = 3;
        geometry.extrusionLength = 7.0f;
        geometry.tweenFactor = 0.25f;
        renderer->currentObject = &geometry;
        *renderer->OptionValueRef("Shadows : stencil") = c.option;
        draws.clear();
        renderer->DrawCurrentObject();
        const size_t expected = c.other >= 0 ? 4 : 2;
        ASSERT_EQ(draws.size(), expected);
        const int technique = 0;
        for (int pass = 0; pass < 2; pass++) {
            EXPECT_EQ(draws[pass].programs, Pass(kShadowEffect0 + c.own, technique, pass));
            EXPECT_EQ(draws[pass].stream0, geometry.vertexBuffer);
            if (c.tweened) { EXPECT_EQ(draws[pass].stream1, geometry.frameBuffers[0]); }
            if (c.other >= 0) {
                EXPECT_EQ(draws[2 + pass].programs, Pass(kShadowEffect0 + c.other, technique, pass));
                EXPECT_EQ(draws[2 + pass].stream0, linked.vertexBuffer);
            }
        }
        // Depth-pass volumes count when they pass, depth-fail ones when they fail.
        const bool zfail = c.option == 1;
        const DWORD first = zfail ? D3DSTENCILOP_INCR : D3DSTENCILOP_DECR;
        const DWORD second = zfail ? D3DSTENCILOP_DECR : D3DSTENCILOP_INCR;
        EXPECT_EQ(zfail ? draws[0].stencilZFail : draws[0].stencilPass, first);
        EXPECT_EQ(zfail ? draws[1].stencilZFail : draws[1].stencilPass, second);
        EXPECT_EQ(draws[0].cull, static_cast<DWORD>(zfail ? D3DCULL_CCW : D3DCULL_CW));
        // Light, Len, ZNear and Interpolant in their registers.
        EXPECT_EQ(draws[0].constants[8], (Register{0, 10, 0, 0}));
        const int lengthRegister = c.own == 9 ? 9 : 10;
        EXPECT_EQ(draws[0].constants[lengthRegister], (Register{7, 7, 7, 0}));
        if (c.own == 0 || c.own == 4) { EXPECT_FLOAT_EQ(draws[0].constants[13][0], 0.505f); }
        if (c.tweened) { EXPECT_EQ(draws[0].constants[12], (Register{0.25f, 0.25f, 0.25f, 0.25f})); }
    }
    // A tweened geometry without a frame buffer is drawn as one frame.
    geometry.Release();
    Make(geometry, 0x8D | 0x1000 | kGeometryFrames, 0);
    geometry.lightChoice = 3;
    geometry.linkedGeometry = nullptr;
    *renderer->OptionValueRef("Shadows : stencil") = 2;
    draws.clear();
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].programs, Pass(kShadowEffect0 + 2, 0, 0));
    // A geometry that names no light casts nothing.
    geometry.lightChoice = -1;
    draws.clear();
    renderer->DrawCurrentObject();
    EXPECT_TRUE(draws.empty());
    geometry.linkedGeometry = nullptr;
}

// A device on which no technique of an effect can draw: the call stops at once, without the end
// states, and holds on to no texture.
TEST_F(BuiltInEffectsTest, NoValidTechniqueStopsTheDrawAndKeepsNoReference) {
    Start(0);
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 128);
    renderer->CreateTextureAt(1, 16, pixels.data(), 16, 0);
    renderer->BindTexture(1);
    IDirect3DBaseTexture9* texture = renderer->textures->Get(1)->GetDeviceTexture();
    texture->AddRef();
    const ULONG before = texture->Release();
    Make(geometry, 0x8D | 0x800);
    renderer->currentObject = &geometry;
    Device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    for (std::uint32_t flags : {0x8Du | 0x800u, 0xC7u}) {
        geometry.Release();
        Make(geometry, flags);
        renderer->DrawCurrentObject();
        EXPECT_TRUE(draws.empty());
        EXPECT_EQ(Device()->TextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
        texture->AddRef();
        EXPECT_EQ(texture->Release(), before);
    }
    for (int slot = kTwoTextureEffectMM; slot <= kTwoTextureEffectAA; slot++)
        EXPECT_EQ(renderer->effects[slot], nullptr);
}

TEST_F(BuiltInEffectsTest, LossAndResetReachEveryEffectInOrderAndShutdownReleasesThem) {
    Start();
    ASSERT_TRUE(CreateEnvironmentEffects(*renderer));
    ASSERT_TRUE(CreateTwoTextureEffects(*renderer));
    ASSERT_TRUE(CreateShadowEffects(*renderer));
    Device()->LoseDevice(1);
    renderer->EndFrame();
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());
    const std::vector<int> order = {0, 1, 2, 4, 3, 5, 9, 13, 15, 16, 17, 18, 10, 14, 11, 12};
    for (size_t i = 0; i + 1 < order.size(); i++) {
        SCOPED_TRACE(order[i]);
        ID3DXEffect* a = renderer->effects[order[i]];
        ID3DXEffect* b = renderer->effects[order[i + 1]];
        EXPECT_NE(a->LostSerial(), 0u);
        EXPECT_LT(a->LostSerial(), b->LostSerial());
        EXPECT_LT(a->ResetSerial(), b->ResetSerial());
        EXPECT_LT(renderer->effects[order.back()]->LostSerial(), a->ResetSerial());
    }
    // The techniques stay as they were set.
    EXPECT_STREQ(renderer->effects[kShadowEffect0 + 4]->GetCurrentTechnique(), "T1");

    renderer->currentBumpEffect = renderer->effects[kTwoTextureEffectMM];
    renderer->EndFrame();
    renderer->Shutdown();
    for (ID3DXEffect* effect : renderer->effects) EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(renderer->effectsCreated, 0);
    EXPECT_EQ(renderer->currentBumpEffect, nullptr);
}

}  // namespace
