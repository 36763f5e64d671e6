// The lightmap and three-light bump effects on the null backend: the technique each device and bump
// option gets, and what a format-7 batch is drawn with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx/d3dx9.h"
#include "render_d3d9/builtin_effects.h"
#include "render_shared/render_geometry.h"
#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

struct Capabilities {
    DWORD stages;
    bool dot3;
    bool ps14;
};

AdapterProfile ProfileOf(Capabilities d) {
    AdapterProfile profile = DefaultAdapterProfile();
    profile.caps.MaxSimultaneousTextures = d.stages;
    if (!d.dot3) profile.caps.TextureOpCaps &= ~static_cast<DWORD>(D3DTEXOPCAPS_DOTPRODUCT3);
    if (!d.ps14) profile.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
    return profile;
}

class BumpEffectsTest : public RendererTest {
protected:
    void Start(Capabilities d) {
        UseAdapter(ProfileOf(d));
        Open(64, 64);
        backend.onDraw = [this](IDirect3DDevice9& device, const DrawCall&) {
            draws.push_back({device.RenderState(D3DRS_ALPHABLENDENABLE), device.BoundTexture(0),
                             device.BoundTexture(3), device.GetProgramBinding()});
        };
        ASSERT_TRUE(renderer->BeginFrame());
    }
    void TearDown() override {
        if (renderer->device) renderer->EndFrame();
        backend.onDraw = nullptr;
        geometry.Release();
        RendererTest::TearDown();
    }
    // A format-7 geometry with one batch of each blend kind.
    void MakeBumpGeometry() {
        geometry.flags = 0x687;
        geometry.CreateSingle(4, 6);
        ASSERT_EQ(geometry.formatId, 7);
        geometry.batched = 1;
        for (int kind : {1, 0}) {
            RenderBatch& batch = geometry.batches.AddLast()->data;
            batch.endIndex = 3;
            batch.texture = 2;
            batch.blendKind = kind;
        }
        renderer->currentObject = &geometry;
    }
    std::string Technique(int slot) { return renderer->effects[slot]->GetCurrentTechnique(); }

    struct Draw {
        DWORD blending;
        IDirect3DBaseTexture9* stage0;
        IDirect3DBaseTexture9* stage3;
        const ProgramBinding* programs;
    };
    RenderGeometry geometry;
    std::vector<Draw> draws;
};

TEST_F(BumpEffectsTest, TechniqueByDeviceAndBumpOptions) {
    struct Case {
        Capabilities device;
        int renderTarget, fastDraw, animated;
        const char* expected;
    };
    const Case cases[] = {
        {{8, true, true}, 20, 0, 0, "T0"},   {{2, true, false}, 20, 0, 0, "T1"},
        {{2, false, false}, 20, 0, 0, "T2"}, {{1, false, false}, 20, 0, 1, "T3"},
        {{8, true, true}, 19, 0, 0, "T4"},   {{8, true, true}, 20, 1, 1, "T2"},
        {{1, false, false}, 20, 2, 0, "T3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device.stages << " stages, render target " << c.renderTarget << ", fast "
                                        << c.fastDraw << ", animated " << c.animated);
        TearDown();
        SetUp();
        Start(c.device);
        ASSERT_TRUE(CreateBumpEffects(*renderer));
        *renderer->OptionValueRef("Render Target") = c.renderTarget;
        *renderer->OptionValueRef("Bump : fast draw") = c.fastDraw;
        *renderer->OptionValueRef("Bump : animated") = c.animated;
        renderer->ChooseBumpTechnique();
        EXPECT_EQ(Technique(kLightmapBumpEffect), c.expected);
        EXPECT_EQ(Technique(kThreeLightBumpEffect), c.expected);
        EXPECT_EQ(renderer->currentBumpEffect, renderer->effects[c.animated ? kThreeLightBumpEffect : kLightmapBumpEffect]);
    }
}

// The render-state command's bump subject chooses again: "animated" makes the three-light effect the
// current one.
TEST_F(BumpEffectsTest, RenderStateBumpSubjectChoosesAgain) {
    Start({8, true, true});
    MakeBumpGeometry();
    renderer->DrawCurrentObject();
    EXPECT_EQ(renderer->currentBumpEffect, renderer->effects[kLightmapBumpEffect]);
    renderer->SetState(kStateBump, kBumpAnimatedOn);
    EXPECT_EQ(renderer->currentBumpEffect, renderer->effects[kThreeLightBumpEffect]);
    EXPECT_EQ(Technique(kThreeLightBumpEffect), "T0");
    renderer->SetState(kStateBump, kBumpFastDrawOn);  // fast draw 1
    EXPECT_EQ(Technique(kThreeLightBumpEffect), "T2");
}

// The first draw picks the technique after "T1" for fast draw 1 (T2 here), not the one the bump
// options would choose; a kind-1 batch is transparent, unless every batch is drawn with the default
// texture.
TEST_F(BumpEffectsTest, FirstDrawTechniqueAndTransparency) {
    Start({8, true, true});
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    renderer->CreateTextureAt(2, 4, pixels.data(), 4, 0);
    renderer->CreateTextureAt(3, 4, pixels.data(), 4, 0);
    MakeBumpGeometry();
    *renderer->OptionValueRef("Bump : fast draw") = 1;
    renderer->DrawCurrentObject();
    EXPECT_EQ(Technique(kLightmapBumpEffect), "T2");
    ASSERT_EQ(draws.size(), 2u);  // T2 has one pass: the kind-0 batch, then the kind-1 one
    EXPECT_EQ(draws[0].blending, static_cast<DWORD>(FALSE));
    EXPECT_EQ(draws[1].blending, static_cast<DWORD>(TRUE));
    // The batch's texture goes to the "lightmap" parameter, on stage 0; the normal map at handle + 1 is
    // the bump texture.
    IDirect3DBaseTexture9* texture = renderer->textures->Get(2)->GetDeviceTexture();
    EXPECT_EQ(draws[0].stage0, texture);
    texture->AddRef();
    const ULONG references = texture->Release();

    renderer->currentBumpEffect = nullptr;
    *renderer->OptionValueRef("Bump : fast draw") = 0;
    renderer->effects[kLightmapBumpEffect]->SetTechnique("T0");
    draws.clear();
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].programs, nullptr);
    EXPECT_EQ(draws[0].stage3, renderer->textures->Get(3)->GetDeviceTexture());
    EXPECT_EQ(draws[1].blending, static_cast<DWORD>(TRUE));
    texture->AddRef();
    EXPECT_EQ(texture->Release(), references);

    *renderer->OptionValueRef("Render Target") = 19;
    draws.clear();
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].blending, static_cast<DWORD>(FALSE));
    EXPECT_EQ(draws[1].stage0, renderer->defaultTexture);
}

// The joined effect takes the technique after the one the options name; after the last one ("T7",
// asked for by "Render Target" 19) there is none, and the effect stays unchosen: format-9 batches
// are then drawn the plain way.
TEST_F(BumpEffectsTest, JoinedEffectTechniqueAfterTheNamedOne) {
    struct Case {
        Capabilities device;
        int renderTarget, enhanced, fastDraw;
        const char* expected;  // null: no technique chosen
    };
    const Case cases[] = {
        {{8, true, true}, 20, 0, 0, "T0"},  {{8, true, true}, 20, 1, 0, "T1"},
        {{8, true, true}, 20, 2, 0, "T2"},  {{8, true, true}, 20, 3, 0, "T3"},
        {{8, true, true}, 20, 3, 1, "T5"},  {{2, true, false}, 20, 0, 0, "T4"},
        {{8, true, true}, 20, -666, 0, "T0"}, {{8, true, true}, 19, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device.stages << " stages, render target " << c.renderTarget
                                        << ", enhanced " << c.enhanced << ", fast " << c.fastDraw);
        TearDown();
        SetUp();
        Start(c.device);
        ASSERT_TRUE(CreateBuiltInEffect(*renderer, kJoinedBumpEffect));
        *renderer->OptionValueRef("Render Target") = c.renderTarget;
        *renderer->OptionValueRef("Bump : enhanced value") = c.enhanced;
        *renderer->OptionValueRef("Bump : fast draw") = c.fastDraw;
        renderer->ChooseBumpTechnique();
        if (!c.expected) {
            EXPECT_EQ(renderer->currentJoinedEffect, nullptr);
            continue;
        }
        ASSERT_EQ(renderer->currentJoinedEffect, renderer->effects[kJoinedBumpEffect]);
        EXPECT_EQ(Technique(kJoinedBumpEffect), c.expected);
    }

    // With no technique to draw with, a format-9 batch is drawn the plain way.
    geometry.flags = 0x40408;
    geometry.CreateSingle(4, 6);
    ASSERT_EQ(geometry.formatId, 9);
    geometry.batched = 1;
    RenderBatch& batch = geometry.batches.AddLast()->data;
    batch.endIndex = 3;
    renderer->currentObject = &geometry;
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].programs, nullptr);
}

// Format 9 through the joined effect: two passes in T0, never transparent with flag 0x20000.
TEST_F(BumpEffectsTest, JoinedEffectDrawsFormatNineBatches) {
    Start({8, true, true});
    geometry.flags = 0x40408;
    geometry.CreateSingle(4, 6);
    ASSERT_EQ(geometry.formatId, 9);
    geometry.batched = 1;
    RenderBatch& batch = geometry.batches.AddLast()->data;
    batch.endIndex = 3;
    batch.blendKind = 1;
    renderer->currentObject = &geometry;
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Technique(kJoinedBumpEffect), "T0");
    EXPECT_NE(draws[0].programs, nullptr);
    EXPECT_EQ(draws[0].blending, static_cast<DWORD>(TRUE));
    geometry.flags |= 0x20000;
    draws.clear();
    renderer->DrawCurrentObject();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].blending, static_cast<DWORD>(FALSE));
}

}  // namespace
