// The older program's own drawing on the null backend: its effect texts' vertex shaders and their own
// constants, the vertex streams and material by format, the geometry's own effect, and the retry of a
// text that failed.
// What both programs draw alike is tested in render_shared/tests/builtin_effects_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render_d3d8/builtin_effects.h"
#include "render_shared/tests/builtin_effects_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

class ObjectDrawingTest : public BuiltInEffectsTest {
protected:
    void TearDown() override {
        g_failBuiltInEffectSlot = -1;
        BuiltInEffectsTest::TearDown();
    }
    // An effect of the given text in the geometry's own slot.
    void GiveOwnEffect(RenderGeometry& g, const char* text) {
        ID3DXEffect* effect = nullptr;
        ASSERT_EQ(D3DXCreateEffect(Device(), text, static_cast<UINT>(std::strlen(text)), &effect), D3D_OK);
        D3DXTECHNIQUE_DESC desc{};
        ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &desc), D3D_OK);
        effect->SetTechnique(desc.Name);
        g.effect = effect;
        g.flags |= kGeometryEffect;
    }
};

// The bump slots' texts are held with the bump drawing; the names follow the texts.
TEST(BuiltInEffectTexts, BumpSlotsHaveNoTextHereAndEveryNameItsText) {
    for (int slot = 6; slot <= 8; slot++) EXPECT_TRUE(BuiltInEffectText(slot).empty());
    EXPECT_STREQ(BuiltInEffectName(8), "ParallaxBumpEffect");
    EXPECT_STREQ(BuiltInEffectName(19), "");
}

// Every vertex shader writes the outputs its pass reads: the position, the diffuse colour, and the
// coordinate set of each stage's TexCoordIndex; an output left unwritten is undefined on the device.
TEST(BuiltInEffectTexts, EveryVertexShaderWritesWhatItsPassReads) {
    for (int slot = 0; slot < Renderer::kBuiltInEffects; slot++) {
        const std::string text(BuiltInEffectText(slot));
        if (text.empty()) continue;
        SCOPED_TRACE(BuiltInEffectName(slot));
        int shaders = 0;
        for (size_t at = text.find("    pass "); at != std::string::npos;) {
            const size_t next = text.find("    pass ", at + 1);
            const std::string pass =
                text.substr(at, next == std::string::npos ? std::string::npos : next - at);
            at = next;
            const size_t code = pass.find("vs.1.1");
            if (code == std::string::npos) continue;
            ++shaders;
            const std::string body = pass.substr(code);
            EXPECT_NE(body.find("oPos"), std::string::npos) << pass;
            EXPECT_NE(body.find("oD0"), std::string::npos) << pass;
            for (size_t t = pass.find("TexCoordIndex["); t != std::string::npos;
                 t = pass.find("TexCoordIndex[", t + 1)) {
                const size_t value = pass.find("= ", t) + 2;
                const std::string set = "oT" + pass.substr(value, 1);
                EXPECT_NE(body.find(set), std::string::npos) << set << " in\n" << pass;
            }
        }
        const bool fixedFunction = slot >= kTwoTextureEffectMM && slot <= kTwoTextureEffectAA;
        EXPECT_EQ(shaders == 0, fixedFunction);
    }
}

// The environment texts set constants of their own besides the parameters: both reach the shader.
TEST_F(ObjectDrawingTest, EnvironmentTextsOwnConstantsReachTheShader) {
    Start();
    Make(geometry, 0x8D | 0x800);
    *renderer->OptionValueRef("Env Mapping") = 0;
    Draw(geometry);
    *renderer->OptionValueRef("Env Mapping") = 1;
    Draw(geometry);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].constants[13], (Register{0.5f, 0.75f, 0, 0.5f}));
    EXPECT_EQ(draws[1].constants[18], (Register{48.1f, 1, -1, 0}));
}

// Vertex streams and material by format id: the fixed vertex format and stride at the draw, stage 0
// emptied for the colour-only formats, stage 1 sampled with wrapping and no mip levels for 7 and 9.
TEST_F(ObjectDrawingTest, StreamsAndMaterialByFormat) {
    Start();
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 200);
    renderer->CreateTextureAt(1, 16, pixels.data(), 16, 0);
    struct Case {
        int id;
        DWORD fvf;
        UINT stride;
    };
    const Case cases[] = {
        {0, 0x142, 24},   {1, 0x142, 24},   {2, 0x42, 16},    {3, 0x142, 24},   {4, 0x242, 32},
        {5, 0x112, 32},   {7, 0x342, 40},   {9, 0x452, 60},   {32, 0x114e, 44}, {34, 0x104e, 36},
        {36, 0x124e, 52}, {37, 0x111e, 52}, {39, 0x134e, 60}, {41, 0x145e, 80},
    };
    Make(geometry, 0x87);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        renderer->BindTexture(1);
        Device()->Inner()->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        geometry.formatId = c.id;
        draws.clear();
        Draw(geometry);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].fvf, c.fvf);
        EXPECT_EQ(draws[0].stride0, c.stride);
        EXPECT_EQ(draws[0].texture0, (c.id & 15) != 2);
        const bool wrapped = c.id == 7 || c.id == 9 || c.id == 39 || c.id == 41;
        EXPECT_EQ(Device()->Inner()->SamplerState(1, D3DSAMP_MIPFILTER) == D3DTEXF_NONE, wrapped);
        if (wrapped) {
            EXPECT_EQ(Device()->Inner()->SamplerState(1, D3DSAMP_ADDRESSU),
                      static_cast<DWORD>(D3DTADDRESS_WRAP));
        }
    }
    // Format 8 sets nothing: the previous object's streams stay.
    geometry.formatId = 8;
    draws.clear();
    Draw(geometry);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].fvf, 0x145eu);

    // The normal format takes the stage-0 texture's material, or white with power 20.
    TextureMaterial* material = renderer->GetTextureMaterial(1);
    TextureMaterial::SetColor1(material, 0.2f, 0.2f, 0.2f, 1);
    TextureMaterial::SetColor2(material, 1, 0, 0, 1);
    material->power = 8;
    geometry.formatId = 5;
    renderer->BindTexture(1);
    Draw(geometry);
    const D3DMATERIAL9& m = Device()->Inner()->Material();
    EXPECT_FLOAT_EQ(m.Ambient.r, 0.2f);
    EXPECT_FLOAT_EQ(m.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m.Diffuse.g, 0.0f);
    EXPECT_FLOAT_EQ(m.Power, 8.0f);
    renderer->BindTexture(Renderer::kNoTexture);
    Draw(geometry);
    EXPECT_FLOAT_EQ(Device()->Inner()->Material().Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(Device()->Inner()->Material().Power, 20.0f);

    // A tweened object without a frame buffer is not drawn.
    Make(geometry, 0x8D | kGeometryFrames, 0);
    draws.clear();
    Draw(geometry);
    EXPECT_TRUE(draws.empty());
}

const char kThreePasses[] = R"(
technique T0 {
    pass P0 { ZFunc = LessEqual; }
    pass P1 { ZFunc = LessEqual; }
    pass P2 { ZFunc = LessEqual; }
}
)";

// The own-effect path: every pass drawn, the stencil-pass operation KEEP until the last, REPLACE
// there, with the replace-at-end option; without an effect nothing is drawn and the stages still come
// back. Without render targets, an object drawn into one draws nothing and restores nothing.
TEST_F(ObjectDrawingTest, OwnEffectPassesAndTheReplaceAtEndRule) {
    Start();
    Make(geometry, 0x8D);
    GiveOwnEffect(geometry, kThreePasses);
    *renderer->OptionValueRef("Stencil : Replace at End") = 1;
    Draw(geometry);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].stencilPass, static_cast<DWORD>(D3DSTENCILOP_KEEP));
    EXPECT_EQ(draws[1].stencilPass, static_cast<DWORD>(D3DSTENCILOP_KEEP));
    EXPECT_EQ(draws[2].stencilPass, static_cast<DWORD>(D3DSTENCILOP_REPLACE));
    geometry.effect->Release();
    geometry.effect = nullptr;

    Device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    draws.clear();
    Draw(geometry);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));

    Make(geometry, 0x8D);
    renderer->renderTargetSupport = 0;
    renderer->renderTargetState = 0;
    Device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    Draw(geometry);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
    renderer->renderTargetState = Renderer::kBackBufferState;
}

// A text that cannot be made leaves its slot empty and the call stops before the stage restore; the
// next draw makes it. Nothing the call took is kept.
TEST_F(ObjectDrawingTest, FailedCreationIsRetriedAndKeepsNoReference) {
    Start();
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 128);
    renderer->CreateTextureAt(1, 16, pixels.data(), 16, 0);
    renderer->BindTexture(1);
    IDirect3DBaseTexture8* texture = renderer->textures->Get(1)->GetDeviceTexture();
    texture->AddRef();
    const ULONG before = texture->Release();

    struct Case {
        std::uint32_t flags;
        int failing;
        int made;  // a slot made before the failing one, kept
    };
    const Case cases[] = {
        {0x8D | 0x800, kEnvironmentEffect2, kEnvironmentEffect1},
        {0xC7, kTwoTextureEffectAM, kTwoTextureEffectMA},
        {0x8D | 0x1000, kShadowZFailEffect, kShadowZPassEffect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BuiltInEffectName(c.failing));
        Make(geometry, c.flags);
        geometry.lightChoice = 0;
        g_failBuiltInEffectSlot = c.failing;
        Device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
        draws.clear();
        Draw(geometry);
        EXPECT_TRUE(draws.empty());
        EXPECT_EQ(renderer->effects[c.failing], nullptr);
        ID3DXEffect* kept = renderer->effects[c.made];
        EXPECT_NE(kept, nullptr);
        EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
        texture->AddRef();
        EXPECT_EQ(texture->Release(), before);

        g_failBuiltInEffectSlot = -1;
        Draw(geometry);
        EXPECT_FALSE(draws.empty());
        EXPECT_NE(renderer->effects[c.failing], nullptr);
        EXPECT_EQ(renderer->effects[c.made], kept);
    }
    EXPECT_TRUE(renderer->effectsCreated);
}

}  // namespace
