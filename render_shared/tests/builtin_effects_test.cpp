// The built-in effects on the null backend: their texts, the technique each device gets, which effect
// each kind of object is drawn with and what it is given, and their life across a lost device and the
// shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render_shared/tests/builtin_effects_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

const char* const kShadowParameters[] = {"Light",    "Len",         "ZNear",  "Interpolant",
                                         "matWorld", "matViewProj", "matView"};

// Every text is read; each effect has the techniques, passes and parameters its drawing relies on.
TEST_F(BuiltInEffectsTest, EveryTextCreatesWithItsTechniquesAndParameters) {
    Start();
    struct Case {
        int slot;
        std::vector<std::string> textures, matrices, vectors, ints;
    };
    const std::vector<std::string> twoTex = {"tex1", "tex2"};
    const std::vector<std::string> coords = {"coord0", "coord1"};
    const std::vector<std::string> envTex = {"texMap", "texEnvMap"};
    const std::vector<std::string> envMatrices = {"matWorld", "matViewProj", "matLight"};
    const Case cases[] = {
        {kEnvironmentEffect1, envTex, envMatrices, {"vecLight", "posCamera"}, {}},
        {kEnvironmentEffect2, envTex, envMatrices, {"vecLight", "posCamera", "vecLight2", "ambient"}, {}},
        {kTwoTextureEffectMM, twoTex, {}, {}, coords},
        {kTwoTextureEffectMA, twoTex, {}, {}, coords},
        {kTwoTextureEffectAM, twoTex, {}, {}, coords},
        {kTwoTextureEffectAA, twoTex, {}, {}, coords},
    };
    const D3DXMATRIX m;
    const D3DXVECTOR4 v{1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(BuiltInEffectName(c.slot));
        ASSERT_TRUE(CreateBuiltInEffect(*renderer, c.slot));
        ID3DXEffect* effect = renderer->effects[c.slot];
        // The one-pass technique first, the two-pass one for a single stage after it.
        EXPECT_EQ(TestTechniquePasses(effect, "T0"), 1);
        EXPECT_EQ(TestTechniquePasses(effect, "T1"), 2);
        // Each name is declared with the type its setter needs.
        for (const std::string& name : c.textures)
            EXPECT_EQ(effect->SetTexture(name.c_str(), nullptr), D3D_OK) << name;
        for (const std::string& name : c.matrices)
            EXPECT_EQ(effect->SetMatrix(name.c_str(), &m), D3D_OK) << name;
        for (const std::string& name : c.vectors)
            EXPECT_EQ(effect->SetVector(name.c_str(), &v), D3D_OK) << name;
        for (const std::string& name : c.ints)
            EXPECT_EQ(SetTestEffectInt(effect, name.c_str(), 1), D3D_OK) << name;
    }
    for (int k = 0; k < kTestShadowEffects; k++) {
        const int slot = kTestShadowEffect0 + k;
        SCOPED_TRACE(BuiltInEffectName(slot));
        ASSERT_TRUE(CreateBuiltInEffect(*renderer, slot));
        ID3DXEffect* effect = renderer->effects[slot];
        const char* technique = FirstValidTestTechnique(effect);
        ASSERT_NE(technique, nullptr);
        EXPECT_STREQ(technique, k == 4 ? "T1" : "T0");
        EXPECT_EQ(TestTechniquePasses(effect, technique), 2);
        // Light and Len for every volume, the near plane for the near-clamped ones, the blend
        // factor for the tweened ones; a parameter the text lacks is refused.
        for (const char* name : kShadowParameters) {
            SCOPED_TRACE(name);
            const HRESULT result = name[0] == 'm' ? effect->SetMatrix(name, &m) : effect->SetVector(name, &v);
            EXPECT_EQ(result == D3D_OK, TestShadowEffectTakes(k, name));
        }
        EXPECT_TRUE(TestShadowEffectTakes(k, "Light"));
        EXPECT_TRUE(TestShadowEffectTakes(k, "Len"));
        EXPECT_EQ(TestShadowEffectTakes(k, "ZNear"), k == 0 || k == 1 || k == 4 || k == 5);
        if (k == 4 || k == 5 || k == 8 || k == 9) {
            EXPECT_TRUE(TestShadowEffectTakes(k, "Interpolant"));
        }
    }
}

// Two stages draw the one-pass techniques; a single-stage device takes the two-pass ones. The shadow
// effects need no stage.
TEST_F(BuiltInEffectsTest, TechniqueFollowsTheStagesTheDeviceHas) {
    for (DWORD stages : {8u, 2u, 1u}) {
        SCOPED_TRACE(stages);
        TearDown();
        SetUp();
        Start(stages);
        const size_t passes = stages >= 2 ? 1u : 2u;
        Make(geometry, 0xC7);  // format 4
        Draw(geometry);
        EXPECT_EQ(draws.size(), passes);
        Make(geometry, 0x8D | 0x800);
        draws.clear();
        Draw(geometry);
        EXPECT_EQ(draws.size(), passes);
        ASSERT_TRUE(CreateTwoTextureEffects(*renderer));
        ASSERT_TRUE(CreateShadowEffects(*renderer));
        for (int slot : kTestTwoTextureEffects) {
            ASSERT_NE(renderer->effects[slot], nullptr);
            if (kTestEffectsNameTheirTechnique) {
                EXPECT_STREQ(CurrentTestTechnique(renderer->effects[slot]), stages >= 2 ? "T0" : "T1");
            }
        }
        for (int k = 0; k < kTestShadowEffects; k++) {
            ID3DXEffect* effect = renderer->effects[kTestShadowEffect0 + k];
            ASSERT_NE(effect, nullptr);
            if (kTestEffectsNameTheirTechnique) {
                EXPECT_STREQ(CurrentTestTechnique(effect), k == 4 ? "T1" : "T0");
            }
        }
    }
}

TEST_F(BuiltInEffectsTest, TwoTextureEffectFollowsTheStageOperationsAndTheFormatsCoordinates) {
    Start();
    struct Case {
        int op0, op1;
        DWORD colour0, colour1;
    };
    const Case cases[] = {
        {D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_MODULATE, D3DTOP_ADDSIGNED},
        {D3DTOP_ADD, D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_MODULATE},
        {D3DTOP_ADD, D3DTOP_ADD, D3DTOP_ADD, D3DTOP_ADD},
    };
    Make(geometry, 0xC7);  // two coordinate sets: format 4
    ASSERT_EQ(geometry.formatId, 4);
    for (const Case& c : cases) {
        renderer->stage0ColorOp = c.op0;
        renderer->stage1ColorOp = c.op1;
        draws.clear();
        Draw(geometry);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].colorOp0, c.colour0);
        EXPECT_EQ(draws[0].colorOp1, c.colour1);
        EXPECT_EQ(draws[0].coord0, 0u);
        EXPECT_EQ(draws[0].coord1, 1u);
        EXPECT_EQ(draws[0].fvf, 0x242u);
    }
    // Format 6 samples tex1 with the second set and tex2 with the first.
    geometry.formatId = 6;
    draws.clear();
    Draw(geometry);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].coord0, 1u);
    EXPECT_EQ(draws[0].coord1, 0u);
    // The end of the call puts the stages back.
    EXPECT_EQ(StageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    // The blended forms of 4 and 6 are drawn plain.
    for (int id : {36, 38}) {
        SCOPED_TRACE(id);
        geometry.formatId = id;
        draws.clear();
        Draw(geometry);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].programs, nullptr);
        EXPECT_EQ(draws[0].colorOp1, static_cast<DWORD>(D3DTOP_DISABLE));
    }
}

TEST_F(BuiltInEffectsTest, EnvironmentEffectAndItsLightVectors) {
    Start();
    Make(geometry, 0x8D | 0x800);
    Matrix4 world;
    world.m[12] = 4.0f;  // the object at (4, 0, 0), its centre at the origin
    renderer->SetWorldMatrix(world);
    renderer->SetAmbient(0.25f, 0.5f, 0.75f);

    // One light direction: from the centre to the object.
    *renderer->OptionValueRef("Env Mapping") = 0;
    Draw(geometry);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].shader);
    if (kTestEffectsShowTheirPrograms) {
        EXPECT_EQ(draws[0].programs, TestPassPrograms(renderer->effects[kEnvironmentEffect1], 0, 0));
    }
    EXPECT_EQ(draws[0].stride0, 32u);
    EXPECT_EQ(draws[0].constants[16], (Register{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(geometry.environmentDirection.x, -1.0f);
    EXPECT_TRUE(renderer->effectsCreated);

    // Two lights: none enabled gives (0, 0, 0, 1) twice; then the nearest lights and the ambient.
    *renderer->OptionValueRef("Env Mapping") = 1;
    Draw(geometry);
    ASSERT_EQ(draws.size(), 2u);
    if (kTestEffectsShowTheirPrograms) {
        EXPECT_EQ(draws[1].programs, TestPassPrograms(renderer->effects[kEnvironmentEffect2], 0, 0));
    }
    EXPECT_EQ(draws[1].constants[16], (Register{0, 0, 0, 1}));
    EXPECT_EQ(draws[1].constants[19], (Register{0, 0, 0, 1}));
    EXPECT_EQ(draws[1].constants[17], (Register{0.25f, 0.5f, 0.75f, 0}));
    renderer->SetPointLight(0, {4, 3, 0}, 1, 1, 1, 0, 100);
    renderer->EnableLight(0);
    renderer->SetPointLight(1, {4, 0, -8}, 1, 1, 1, 0, 100);
    renderer->EnableLight(1);
    Draw(geometry);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].constants[16], (Register{0, -1, 0, 1}));
    EXPECT_EQ(draws[2].constants[19], (Register{0, 0, 1, 1}));

    // An object on its own centre takes a direction rather than a division by 0; a view without an
    // inverse puts the camera at the origin.
    *renderer->OptionValueRef("Env Mapping") = 0;
    geometry.centre = {4, 0, 0};
    D3DMATRIX singular{};
    Device()->SetTransform(D3DTS_VIEW, &singular);
    Draw(geometry);
    EXPECT_EQ(draws.back().constants[16], kTestCentredObjectLightDirection);
    EXPECT_EQ(draws.back().constants[14], (Register{0, 0, 0, 0}));

    // Only the 32-byte normal format has what the shaders read: another is drawn plain.
    Make(linked, 0x87 | 0x800);
    draws.clear();
    Draw(linked);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].programs, nullptr);
}

// The stencil option picks the effects: 0 the near-clamped pair, 1 the depth-fail pair, any other the
// object's own volume alone; tweened objects take the blended forms.
TEST_F(BuiltInEffectsTest, ShadowVolumeEffectsByStencilOptionTweeningAndLink) {
    Start();
    struct Case {
        int option;
        bool tweened;
        int own, linkedEffect;  // shadow effect k, -1: no draw
    };
    const Case cases[] = {
        {0, false, 0, 1}, {1, false, 6, 7}, {2, false, 2, -1},
        {0, true, 4, 5},  {1, true, 8, 9},  {2, true, 4, -1},
    };
    renderer->SetPointLight(3, {0, 10, 0}, 1, 1, 1, 0, 100);
    renderer->nearClip = 0.5f;
    for (int replaceAtEnd : {0, 1}) {
        *renderer->OptionValueRef("Stencil : Replace at End") = replaceAtEnd;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "option " << c.option << (c.tweened ? " tweened" : "")
                                            << (replaceAtEnd ? ", replace at end" : ""));
            Make(geometry, 0x8D | 0x1000 | (c.tweened ? kGeometryFrames : 0), c.tweened ? 1 : 0);
            Make(linked, 0x8D | (c.tweened ? kGeometryFrames : 0), c.tweened ? 1 : 0);
            geometry.linkedGeometry = &linked;
            geometry.lightChoice = 3;
            geometry.extrusionLength = 7.0f;
            geometry.tweenFactor = 0.25f;
            *renderer->OptionValueRef("Shadows : stencil") = c.option;
            draws.clear();
            Draw(geometry);
            ASSERT_EQ(draws.size(), c.linkedEffect >= 0 ? 4u : 2u);
            const bool zfail = c.option == 1;
            for (size_t i = 0; i < draws.size(); i++) {
                SCOPED_TRACE(i);
                const bool chained = i >= 2;
                const bool first = i % 2 == 0;
                const int k = chained ? c.linkedEffect : c.own;
                EXPECT_TRUE(draws[i].shader);
                if (kTestEffectsShowTheirPrograms) {
                    EXPECT_EQ(draws[i].programs, TestPassPrograms(renderer->effects[kTestShadowEffect0 + k],
                                                                  0, static_cast<int>(i % 2)));
                }
                EXPECT_EQ(draws[i].declaration, c.tweened || kTestShadowPassesDeclareTheirStreams);
                EXPECT_EQ(draws[i].stream0, chained ? linked.vertexBuffer : geometry.vertexBuffer);
                if (c.tweened) {
                    EXPECT_EQ(draws[i].stream1, chained ? linked.frameBuffers[0] : geometry.frameBuffers[0]);
                }
                // Depth-pass volumes count where they pass, depth-fail ones where they fail; the
                // replace-at-end option does not reach the shadow passes.
                if (zfail) {
                    EXPECT_EQ(draws[i].stencilPass, static_cast<DWORD>(D3DSTENCILOP_KEEP));
                    EXPECT_EQ(draws[i].stencilZFail,
                              static_cast<DWORD>(first ? D3DSTENCILOP_INCR : D3DSTENCILOP_DECR));
                } else {
                    EXPECT_EQ(draws[i].stencilPass,
                              static_cast<DWORD>(first ? D3DSTENCILOP_DECR : D3DSTENCILOP_INCR));
                }
                // The linked volume is wound the other way round.
                const DWORD cull0 = zfail ? D3DCULL_CCW : D3DCULL_CW;
                const DWORD other = zfail ? D3DCULL_CW : D3DCULL_CCW;
                EXPECT_EQ(draws[i].cull, (first != chained) ? cull0 : other);
                // Light, Len, ZNear and Interpolant in their registers.
                EXPECT_EQ(draws[i].constants[8], (Register{0, 10, 0, 0}));
                EXPECT_EQ(draws[i].constants[TestShadowLengthRegister(k)], (Register{7, 7, 7, 0}));
                if (TestShadowEffectTakes(k, "ZNear")) {
                    EXPECT_FLOAT_EQ(draws[i].constants[13][0], 0.505f);
                }
                if (c.tweened) {
                    EXPECT_EQ(draws[i].constants[TestShadowInterpolantRegister(k)],
                              (Register{0.25f, 0.25f, 0.25f, 0.25f}));
                }
            }
        }
    }
    // A tweened volume without a frame buffer; a volume that names no light casts nothing.
    Make(geometry, 0x8D | 0x1000 | kGeometryFrames, 0);
    geometry.lightChoice = 3;
    geometry.linkedGeometry = nullptr;
    *renderer->OptionValueRef("Shadows : stencil") = 2;
    draws.clear();
    Draw(geometry);
    if (kTestTweenedVolumeWithoutFramesIsDrawn) {
        // As one frame, with the object's own volume.
        ASSERT_EQ(draws.size(), 2u);
        if (kTestEffectsShowTheirPrograms) {
            EXPECT_EQ(draws[0].programs, TestPassPrograms(renderer->effects[kTestShadowEffect0 + 2], 0, 0));
        }
    } else {
        EXPECT_TRUE(draws.empty());
    }
    Make(geometry, 0x8D | 0x1000);
    geometry.lightChoice = -1;
    draws.clear();
    Draw(geometry);
    EXPECT_TRUE(draws.empty());
}

// A device on which no technique of an effect can draw: the effect is let go, the call stops at once,
// without the end states, and holds on to no texture.
TEST_F(BuiltInEffectsTest, NoValidTechniqueStopsTheDrawAndKeepsNoReference) {
    Start(0);
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 128);
    renderer->CreateTextureAt(1, 16, pixels.data(), 16, 0);
    renderer->BindTexture(1);
    auto* texture = renderer->textures->Get(1)->GetDeviceTexture();
    texture->AddRef();
    const ULONG before = texture->Release();
    Device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    for (std::uint32_t flags : {0x8Du | 0x800u, 0xC7u}) {
        SCOPED_TRACE(flags);
        Make(geometry, flags);
        draws.clear();
        Draw(geometry);
        EXPECT_TRUE(draws.empty());
        EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
        texture->AddRef();
        EXPECT_EQ(texture->Release(), before);
    }
    for (int slot : kTestTwoTextureEffects) EXPECT_EQ(renderer->effects[slot], nullptr);
}

// The effects outlive a lost device with their techniques and draw after the reset; the shutdown lets
// them all go with the bump references that point into them.
TEST_F(BuiltInEffectsTest, EffectsSurviveALostDeviceAndShutdownReleasesThem) {
    Start(1);
    Make(geometry, 0xC7);
    Draw(geometry);
    ASSERT_TRUE(CreateEnvironmentEffects(*renderer));
    ASSERT_TRUE(CreateTwoTextureEffects(*renderer));
    ASSERT_TRUE(CreateShadowEffects(*renderer));
    ID3DXEffect* before[Renderer::kBuiltInEffects];
    std::memcpy(before, renderer->effects, sizeof before);
    Device()->LoseDevice(1);
    renderer->EndFrame();
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginFrame());
    for (int slot = 0; slot < Renderer::kBuiltInEffects; slot++)
        EXPECT_EQ(renderer->effects[slot], before[slot]);
    if (kTestEffectsNameTheirTechnique) {
        EXPECT_STREQ(CurrentTestTechnique(renderer->effects[kTestShadowEffect0 + 4]), "T1");
        for (int slot : kTestTwoTextureEffects)
            EXPECT_STREQ(CurrentTestTechnique(renderer->effects[slot]), "T1");
    }
    draws.clear();
    Draw(geometry);
    EXPECT_EQ(draws.size(), 2u);  // still the two-pass technique of the one-stage device

    renderer->currentBumpEffect = renderer->effects[kTwoTextureEffectMM];
    renderer->EndFrame();
    renderer->Shutdown();
    for (ID3DXEffect* effect : renderer->effects) EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(renderer->effectsCreated, 0);
    EXPECT_EQ(renderer->currentBumpEffect, nullptr);
}

}  // namespace
