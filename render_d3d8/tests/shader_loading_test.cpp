// A geometry's own effect from a shader script, its texture parameters, and the techniques the bump
// effects are given, on the null backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render_d3d8/bump_effects.h"
#include "render_shared/tests/renderer_fixture.h"
#include "shaderscript/builtin_scripts.h"
#include "shaderscript/compiler.h"

namespace {

// Each test gets a 64 by 64 renderer and one geometry attached to it. TearDown releases what the
// tests hold before the base fixture closes the renderer.
class ShaderLoadingTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        Open(64, 64, 2);
        geometry.flags = 0x8D;
        geometry.AttachRenderer(renderer.get());
        geometry.CreateSingle(3, 3);
    }
    void TearDown() override {
        // Held effect textures are released before the geometry, and the count is zeroed so
        // nothing is released twice.
        ReleaseHeld();
        geometry.Release();
        // MakeEffects stores effects straight into the renderer's slots. Each is released and
        // nulled here so the next test starts with empty slots.
        for (ID3DXEffect*& effect : renderer->effects) {
            if (effect) effect->Release();
            effect = nullptr;
        }
        // The caps are globals that the bump cases overwrite. Setting them back to 1 keeps later
        // tests from inheriting the last case's caps.
        g_capsMultitexture = g_capsDot3 = g_capsPixelShader14 = 1;
        RendererTest::TearDown();
    }

    void ReleaseHeld() {
        for (IDirect3DBaseTexture8*& texture : geometry.effectTextures) {
            if (texture) texture->Release();
            texture = nullptr;
        }
        geometry.effectTextureCount = 0;
    }
    void MakeTexture(int handle, int flags = 0) {
        // 4 * 4 * 4 bytes is a 4 by 4 RGBA picture with every byte 200.
        std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
        renderer->CreateTextureAt(handle, 4, pixels.data(), 4, flags);
    }
    IDirect3DBaseTexture8* DeviceTexture(int handle) {
        return renderer->textures->Get(handle)->GetDeviceTexture();
    }
    IDirect3DBaseTexture8* Stage0() {
        IDirect3DBaseTexture8* texture = nullptr;
        // GetTexture adds a reference, and it is dropped at once. The pointer is only compared,
        // never used.
        Device()->GetTexture(0, &texture);
        if (texture) texture->Release();
        return texture;
    }
    DWORD Sampler0(D3DSAMPLERSTATETYPE type) { return Device()->Inner()->SamplerState(0, type); }

    RenderGeometry geometry;
};

TEST_F(ShaderLoadingTest, EveryBuiltInScriptLoadsOnceThroughTheEffectLibrary) {
    for (const char* script : {PieceShaderScript, IntroGlowShaderScript, IntroLogoShaderScript}) {
        RenderGeometry g;
        g.flags = 0x8D;
        g.AttachRenderer(renderer.get());
        g.CreateSingle(3, 3);
        // LoadShader returns nullptr on success and an error string on failure.
        EXPECT_EQ(g.LoadShader(script), nullptr);
        ASSERT_NE(g.effect, nullptr);
        EXPECT_TRUE(g.flags & kGeometryEffect);
        // Compiled for this program's effects: decl blocks, never the newer declaration lines.
        char* text = g.compilerState->GetText(0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::strstr(text, "dcl_"), nullptr);
        EXPECT_NE(std::strstr(text, "decl"), nullptr);
        std::free(text);
        // A second load compiles nothing and keeps the first effect.
        ID3DXEffect* first = g.effect;
        // Loading a different script still keeps the effect from the first load.
        EXPECT_EQ(g.LoadShader(IntroGlowShaderScript), nullptr);
        EXPECT_EQ(g.effect, first);
        g.Release();
    }
}

TEST_F(ShaderLoadingTest, FailedLoadReportsItsFailureAgainAndLeavesTheEffectFlagClear) {
    // The failed compile still leaves compilerState set, which is what stops a second attempt.
    EXPECT_STREQ(geometry.LoadShader("this is { not a shader script"), "ERROR Create Effect");
    EXPECT_EQ(geometry.effect, nullptr);
    EXPECT_NE(geometry.compilerState, nullptr);
    EXPECT_FALSE(geometry.flags & kGeometryEffect);
    // The compile is not tried again, and the answer is still the failure.
    EXPECT_STREQ(geometry.LoadShader(PieceShaderScript), "ERROR Create Effect");
    EXPECT_EQ(geometry.effect, nullptr);
    EXPECT_FALSE(geometry.flags & kGeometryEffect);
}

TEST_F(ShaderLoadingTest, TextureSettersBindHoldAndRestoreStageZero) {
    ASSERT_EQ(geometry.LoadShader(PieceShaderScript), nullptr);
    MakeTexture(3);
    MakeTexture(4);
    // A render target: clamped, linear, no mip filter.
    ASSERT_EQ(renderer->boundTexture0, Renderer::kNoTexture);
    // Handle -1 selects render target 0. The sampler state set for it stays on stage 0 for the
    // checks below.
    geometry.SetEffectTexture("tex", -1);
    ASSERT_EQ(geometry.effectTextureCount, 1);
    EXPECT_EQ(geometry.effectTextures[0], renderer->renderTargetTextures[0]);
    EXPECT_EQ(Sampler0(D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler0(D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    EXPECT_EQ(Sampler0(D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));

    // Stage 0 gets its own texture back after each setter. Beyond the eight targets, and an empty
    // handle: nothing is bound and nothing read past a table.
    renderer->BindTexture(4);
    geometry.SetEffectTexture("tex", -9);
    geometry.SetEffectTexture("tex", -555);
    geometry.SetEffectTexture("tex", 77);
    // Targets past -8 and the unused handle 77 still take a slot each, holding nullptr, so the
    // count rises from 1 to 4.
    ASSERT_EQ(geometry.effectTextureCount, 4);
    EXPECT_EQ(Stage0(), DeviceTexture(4));
    EXPECT_EQ(geometry.effectTextures[1], nullptr);
    EXPECT_EQ(geometry.effectTextures[2], nullptr);
    EXPECT_EQ(geometry.effectTextures[3], nullptr);

    // A negative lightmap binds nothing: the texture on stage 0 goes to the effect.
    geometry.SetEffectLightmap("tex", -1);
    // The lightmap goes into the fifth slot.
    EXPECT_EQ(geometry.effectTextures[4], DeviceTexture(4));

    // Past six the count stays and nothing more is held.
    geometry.SetEffectTexture("tex", 3);
    geometry.SetEffectTexture("tex", 3);
    geometry.SetEffectTexture("tex", 3);
    EXPECT_EQ(geometry.effectTextureCount, RenderGeometry::kHeldEffectTextures);
    EXPECT_EQ(geometry.effectTextures[5], DeviceTexture(3));
    EXPECT_EQ(Stage0(), DeviceTexture(4));
}

// Eight techniques, Tn with n + 1 passes so that Begin tells which is current; T7 needs DOT3.
std::string EightTechniques() {
    std::string text;
    for (int t = 0; t < 8; t++) {
        text += "technique T" + std::to_string(t) + " {\n";
        // p runs to t inclusive, so technique Tn has n + 1 passes.
        for (int p = 0; p <= t; p++) {
            text += "  pass P" + std::to_string(p) + " { ColorOp[0] = Modulate; ";
            // Only T7 uses DotProduct3, so a device without DOT3 cannot validate it.
            if (t == 7) text += "ColorOp[1] = DotProduct3; ";
            text += "}\n";
        }
        text += "}\n";
    }
    return text;
}

// Begin reports the pass count of the current technique, so passes - 1 is its index. Example: T4
// has 5 passes and gives 4. A failed Begin gives -1.
int CurrentTechnique(ID3DXEffect* effect) {
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return -1;
    effect->End();
    return static_cast<int>(passes) - 1;
}

class BumpTechniqueTest : public ShaderLoadingTest {
protected:
    void MakeEffects() {
        const std::string text = EightTechniques();
        // The same eight techniques go into all three slots, so each slot's chosen index can be
        // read the same way.
        for (int slot : {kBumpEffectSlot, kAnimatedBumpEffectSlot, kParallaxBumpEffectSlot}) {
            ASSERT_EQ(D3DXCreateEffect(Device(), text.data(), static_cast<UINT>(text.size()),
                                       &renderer->effects[slot]),
                      D3D_OK);
        }
    }
    void Choose(int renderTarget, int fastDraw, int enhanced, int animated) {
        renderer->options.Add(kOptionRenderTarget)->value = renderTarget;
        renderer->options.Add(kOptionBumpFastDraw)->value = fastDraw;
        renderer->options.Add(kOptionBumpEnhanced)->value = enhanced;
        renderer->options.Add(kOptionBumpAnimated)->value = animated;
        // Both current pointers are cleared first, so each check sees only what this
        // ChooseBumpTechnique call set.
        renderer->currentBumpEffect = renderer->currentJoinedEffect = nullptr;
        renderer->ChooseBumpTechnique();
    }
};

TEST_F(BumpTechniqueTest, OptionsAndCapsChooseEachSlotsTechnique) {
    MakeEffects();
    struct Case {
        int renderTarget, fastDraw, enhanced;
        bool multitexture, dot3, ps14;
        int bump, joined;
    };
    // Each case is {render target, fast draw, enhanced, multitexture, DOT3, ps1.4, expected bump,
    // expected joined}. Render target 19 gives 4 and 7. Fast draw 1 or 2 gives bump 2 or 3 with
    // joined 5. With neither set, losing ps1.4, then DOT3, then multitexture moves the bump
    // technique from 0 to 1, 2 and 3. Enhanced 5 gives joined 6.
    const Case cases[] = {
        {19, 0, 0, true, true, true, 4, 7},   {0, 1, 0, true, true, true, 2, 5},
        {0, 2, 0, false, true, true, 3, 5},   {0, 0, 0, true, true, true, 0, 0},
        {0, 0, 0, true, true, false, 1, 0},   {0, 0, 0, true, false, false, 2, 0},
        {0, 0, 0, false, false, false, 3, 0}, {0, 0, 5, true, true, true, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renderTarget << " " << c.fastDraw << " " << c.enhanced << " "
                                        << c.multitexture << c.dot3 << c.ps14);
        g_capsMultitexture = c.multitexture;
        g_capsDot3 = c.dot3;
        g_capsPixelShader14 = c.ps14;
        Choose(c.renderTarget, c.fastDraw, c.enhanced, 0);
        EXPECT_EQ(CurrentTechnique(renderer->effects[kBumpEffectSlot]), c.bump);
        // The animated slot always gets the same technique as the plain bump slot.
        EXPECT_EQ(CurrentTechnique(renderer->effects[kAnimatedBumpEffectSlot]), c.bump);
        EXPECT_EQ(renderer->currentBumpEffect, renderer->effects[kBumpEffectSlot]);
        EXPECT_EQ(renderer->currentJoinedEffect, renderer->effects[kParallaxBumpEffectSlot]);
        EXPECT_EQ(CurrentTechnique(renderer->effects[kParallaxBumpEffectSlot]), c.joined);
    }
    // Only the animated option changes which slot becomes currentBumpEffect.
    Choose(0, 0, 0, 1);
    EXPECT_EQ(renderer->currentBumpEffect, renderer->effects[kAnimatedBumpEffectSlot]);
}

TEST_F(BumpTechniqueTest, JoinedSearchAfterTheLastFailsCleanly) {
    MakeEffects();
    // After the last technique nothing is found: the joined effect stays unchosen, never half-set.
    Choose(0, 0, 7, 0);
    EXPECT_EQ(renderer->currentJoinedEffect, nullptr);
    Choose(0, 0, -3, 0);
    EXPECT_EQ(renderer->currentJoinedEffect, nullptr);
}

class NoDot3Test : public BumpTechniqueTest {
protected:
    void SetUp() override {
        AdapterProfile profile = DefaultAdapterProfile();
        // With no texture-op caps, the device cannot validate T7.
        profile.caps.TextureOpCaps = 0;
        // The adapter must be set before the base SetUp opens the renderer.
        UseAdapter(profile);
        BumpTechniqueTest::SetUp();
    }
};

// A device without DOT3 cannot draw T7: the flat choice takes the first technique it can.
TEST_F(NoDot3Test, FlatChoiceFallsBackToTheFirstDrawableTechnique) {
    MakeEffects();
    // With DOT3, render target 19 would pick T7, as in the first table case. Here the choice falls
    // to T0.
    Choose(19, 0, 0, 0);
    EXPECT_EQ(renderer->currentJoinedEffect, renderer->effects[kParallaxBumpEffectSlot]);
    EXPECT_EQ(CurrentTechnique(renderer->effects[kParallaxBumpEffectSlot]), 0);
}

TEST(BumpTechniqueName, TheFlatTargetWinsThenFastDrawThenTheDevice) {
    // The first call has its first argument true and gets T4. The third differs from the second
    // only in its third and fourth arguments, and gets T1 instead of T3.
    EXPECT_STREQ(BumpTechniqueName(true, 1, false, false, true), "T4");
    EXPECT_STREQ(BumpTechniqueName(false, 3, false, false, false), "T3");
    EXPECT_STREQ(BumpTechniqueName(false, 3, true, true, false), "T1");
}

}  // namespace
