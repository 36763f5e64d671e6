// The built-in effects and the object drawing on the null backend: the texts, the technique each
// device gets, the path and effect each object is drawn with and the state at each draw, and the
// effects' life across failures, a lost device and the shutdown.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "render_d3d8/builtin_effects.h"
#include "render_shared/render_geometry.h"
#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

using Register = std::array<float, 4>;

// What the device held at one draw.
struct Seen {
    bool shader;  // a vertex program was bound
    std::array<Register, 96> constants{};
    DWORD fvf;
    bool declaration;
    DWORD colorOp0, colorOp1, coord0, coord1;
    DWORD cull, stencilPass, stencilZFail, alphaBlend, srcBlend, destBlend;
    IDirect3DVertexBuffer9* stream0;
    UINT stride0;
    IDirect3DVertexBuffer9* stream1;
    bool texture0;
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
        draws.clear();
        backend.onDraw = [this](IDirect3DDevice9& d, const DrawCall& call) {
            Seen s{};
            const ProgramBinding* programs = d.GetProgramBinding();
            s.shader = programs && !programs->vertexProgram.empty();
            if (programs) s.constants = programs->vertexConstants;
            s.fvf = d.Fvf();
            s.declaration = d.BoundDeclaration() != nullptr;
            s.colorOp0 = d.TextureStageState(0, D3DTSS_COLOROP);
            s.colorOp1 = d.TextureStageState(1, D3DTSS_COLOROP);
            s.coord0 = d.TextureStageState(0, D3DTSS_TEXCOORDINDEX);
            s.coord1 = d.TextureStageState(1, D3DTSS_TEXCOORDINDEX);
            s.cull = d.RenderState(D3DRS_CULLMODE);
            s.stencilPass = d.RenderState(D3DRS_STENCILPASS);
            s.stencilZFail = d.RenderState(D3DRS_STENCILZFAIL);
            s.alphaBlend = d.RenderState(D3DRS_ALPHABLENDENABLE);
            s.srcBlend = d.RenderState(D3DRS_SRCBLEND);
            s.destBlend = d.RenderState(D3DRS_DESTBLEND);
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
        if (renderer->device && Device()->Inner()->InScene()) renderer->EndFrame();
        backend.onDraw = nullptr;
        // A round of a test may open a device of its own; the geometry objects are used again on it.
        for (RenderGeometry* g : {&geometry, &linked}) {
            g->Release();
            g->device = nullptr;
            g->renderer = nullptr;
        }
        g_failBuiltInEffectSlot = -1;
        RendererTest::TearDown();
    }

    void Make(RenderGeometry& g, std::uint32_t flags, int frames = 0) {
        g.Release();
        g.flags = flags;
        g.Create(4, 6, frames);
    }
    void Draw(RenderGeometry& g) {
        renderer->currentObject = &g;
        renderer->DrawCurrentObject();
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

    RenderGeometry geometry;
    RenderGeometry linked;
    std::vector<Seen> draws;
};

// Every text is read; each effect has the techniques, passes and parameters its drawing relies on.
TEST_F(BuiltInEffectsTest, EveryTextCreatesWithItsTechniquesAndParameters) {
    Start();
    struct Case {
        int slot;
        const char* techniques;
        const char* passes;  // per technique
        std::vector<std::string> textures, matrices, vectors, dwords;
    };
    const std::vector<std::string> twoTex = {"tex1", "tex2"};
    const Case cases[] = {
        {kEnvironmentEffect1, "T0 T1", "12", {"texMap", "texEnvMap"}, {"matWorld", "matViewProj", "matLight"},
         {"vecLight", "posCamera"}, {}},
        {kEnvironmentEffect2, "T0 T1", "12", {"texMap", "texEnvMap"}, {"matWorld", "matViewProj", "matLight"},
         {"vecLight", "posCamera", "vecLight2", "ambient"}, {}},
        {kTwoTextureEffectMM, "T0 T1", "12", twoTex, {}, {}, {"coord0", "coord1"}},
        {kTwoTextureEffectMA, "T0 T1", "12", twoTex, {}, {}, {"coord0", "coord1"}},
        {kTwoTextureEffectAM, "T0 T1", "12", twoTex, {}, {}, {"coord0", "coord1"}},
        {kTwoTextureEffectAA, "T0 T1", "12", twoTex, {}, {}, {"coord0", "coord1"}},
    };
    const D3DXMATRIX m;
    const D3DXVECTOR4 v{1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(BuiltInEffectName(c.slot));
        ASSERT_TRUE(CreateBuiltInEffect(*renderer, c.slot));
        ID3DXEffect* effect = renderer->effects[c.slot];
        for (int t = 0; t < 2; t++) {
            const std::string name = "T" + std::to_string(t);
            D3DXTECHNIQUE_DESC desc{};
            ASSERT_EQ(effect->GetTechniqueDesc(name.c_str(), &desc), D3D_OK);
            EXPECT_EQ(desc.Passes, static_cast<UINT>(c.passes[t] - '0'));
        }
        for (const std::string& name : c.textures) EXPECT_EQ(effect->SetTexture(name.c_str(), nullptr), D3D_OK) << name;
        for (const std::string& name : c.matrices) EXPECT_EQ(effect->SetMatrix(name.c_str(), &m), D3D_OK) << name;
        for (const std::string& name : c.vectors) EXPECT_EQ(effect->SetVector(name.c_str(), &v), D3D_OK) << name;
        for (const std::string& name : c.dwords) EXPECT_EQ(effect->SetDword(name.c_str(), 1), D3D_OK) << name;
    }
    for (int slot = kShadowZPassEffect; slot <= kShadowZFailTweenChainedEffect; slot++) {
        SCOPED_TRACE(BuiltInEffectName(slot));
        ASSERT_TRUE(CreateBuiltInEffect(*renderer, slot));
        ID3DXEffect* effect = renderer->effects[slot];
        D3DXTECHNIQUE_DESC desc{};
        ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &desc), D3D_OK);
        EXPECT_STREQ(desc.Name, slot == kShadowZPassTweenEffect ? "T1" : "T0");
        EXPECT_EQ(desc.Passes, 2u);
        EXPECT_EQ(effect->SetVector("Light", &v), D3D_OK);
        EXPECT_EQ(effect->SetVector("Len", &v), D3D_OK);
        EXPECT_EQ(effect->SetMatrix("matWorld", &m), D3D_OK);
        EXPECT_EQ(effect->SetMatrix("matViewProj", &m), D3D_OK);
        const bool zPass = slot <= kShadowZPassTweenChainedEffect;
        const bool nearClamped = zPass && slot != kShadowExtrudeEffect && slot != kShadowExtrudeChainedEffect;
        EXPECT_EQ(effect->SetMatrix("matView", &m) == D3D_OK, zPass);
        EXPECT_EQ(effect->SetVector("ZNear", &v) == D3D_OK, nearClamped);
        EXPECT_EQ(effect->SetVector("Interpolant", &v) == D3D_OK,
                  nearClamped || slot == kShadowZFailTweenEffect || slot == kShadowZFailTweenChainedEffect);
    }
    // The bump slots' texts are held with the bump drawing.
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
            const std::string pass = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
            at = next;
            const size_t code = pass.find("vs.1.1");
            if (code == std::string::npos) continue;
            ++shaders;
            const std::string body = pass.substr(code);
            EXPECT_NE(body.find("oPos"), std::string::npos) << pass;
            EXPECT_NE(body.find("oD0"), std::string::npos) << pass;
            for (size_t t = pass.find("TexCoordIndex["); t != std::string::npos; t = pass.find("TexCoordIndex[", t + 1)) {
                const size_t value = pass.find("= ", t) + 2;
                const std::string set = "oT" + pass.substr(value, 1);
                EXPECT_NE(body.find(set), std::string::npos) << set << " in\n" << pass;
            }
        }
        const bool fixedFunction = slot >= kTwoTextureEffectMM && slot <= kTwoTextureEffectAA;
        EXPECT_EQ(shaders == 0, fixedFunction);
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
        Make(geometry, 0xC7);  // format 4
        Draw(geometry);
        EXPECT_EQ(draws.size(), stages >= 2 ? 1u : 2u);
        Make(geometry, 0x8D | 0x800);
        draws.clear();
        Draw(geometry);
        EXPECT_EQ(draws.size(), stages >= 2 ? 1u : 2u);
        ASSERT_TRUE(CreateShadowEffects(*renderer));
        for (int slot = kShadowZPassEffect; slot <= kShadowZFailTweenChainedEffect; slot++)
            EXPECT_NE(renderer->effects[slot], nullptr);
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
    Make(geometry, 0xC7);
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
    EXPECT_EQ(Device()->Inner()->TextureStageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Device()->Inner()->TextureStageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(Device()->Inner()->TextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    // The blended forms of 4 and 6 are drawn plain.
    for (int id : {36, 38}) {
        geometry.formatId = id;
        draws.clear();
        Draw(geometry);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_FALSE(draws[0].shader);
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
    EXPECT_EQ(draws[0].stride0, 32u);
    EXPECT_EQ(draws[0].constants[16], (Register{1, 0, 0, 1}));
    EXPECT_EQ(draws[0].constants[13], (Register{0.5f, 0.75f, 0, 0.5f}));
    EXPECT_FLOAT_EQ(geometry.environmentDirection.x, -1.0f);
    EXPECT_TRUE(renderer->effectsCreated);

    // Two lights: none enabled gives (0, 0, 0, 1) twice; then the nearest lights and the ambient.
    *renderer->OptionValueRef("Env Mapping") = 1;
    Draw(geometry);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].constants[16], (Register{0, 0, 0, 1}));
    EXPECT_EQ(draws[1].constants[19], (Register{0, 0, 0, 1}));
    EXPECT_EQ(draws[1].constants[17], (Register{0.25f, 0.5f, 0.75f, 0}));
    EXPECT_EQ(draws[1].constants[18], (Register{48.1f, 1, -1, 0}));
    renderer->SetPointLight(0, {4, 3, 0}, 1, 1, 1, 0, 100);
    renderer->EnableLight(0);
    renderer->SetPointLight(1, {4, 0, -8}, 1, 1, 1, 0, 100);
    renderer->EnableLight(1);
    Draw(geometry);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].constants[16], (Register{0, -1, 0, 1}));
    EXPECT_EQ(draws[2].constants[19], (Register{0, 0, 1, 1}));

    // An object on its own centre takes a fixed direction rather than a division by 0; a view
    // without an inverse puts the camera at the origin.
    *renderer->OptionValueRef("Env Mapping") = 0;
    geometry.centre = {4, 0, 0};
    D3DMATRIX singular{};
    Device()->SetTransform(D3DTS_VIEW, &singular);
    Draw(geometry);
    EXPECT_EQ(draws.back().constants[16], (Register{0, -1, 0, 1}));
    EXPECT_EQ(draws.back().constants[14], (Register{0, 0, 0, 0}));

    // Only the 32-byte normal format has what the shaders read: another is drawn plain.
    Make(linked, 0x87 | 0x800);
    draws.clear();
    Draw(linked);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FALSE(draws[0].shader);
}

// The stencil option picks the effects: 0 the near-clamped pair, 1 the depth-fail pair, any other the
// object's own volume alone; tweened objects take the blended forms.
TEST_F(BuiltInEffectsTest, ShadowVolumeEffectsByStencilOptionTweeningAndChain) {
    Start();
    struct Case {
        int option;
        bool tweened;
        DWORD cull0;  // the object's first pass
        int chainedDraws;
        int lengthRegister, interpolantRegister;
    };
    const Case cases[] = {
        {0, false, D3DCULL_CW, 2, 10, -1}, {1, false, D3DCULL_CCW, 2, 10, -1}, {2, false, D3DCULL_CW, 0, 10, -1},
        {0, true, D3DCULL_CW, 2, 10, 12},  {1, true, D3DCULL_CCW, 2, 10, 20},  {2, true, D3DCULL_CW, 0, 10, 12},
    };
    renderer->SetPointLight(3, {0, 10, 0}, 1, 1, 1, 0, 100);
    renderer->nearClip = 0.5f;
    *renderer->OptionValueRef("Stencil : Replace at End") = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << (c.tweened ? " tweened" : ""));
        Make(geometry, 0x8D | 0x1000 | (c.tweened ? kGeometryFrames : 0), c.tweened ? 1 : 0);
        Make(linked, 0x8D | (c.tweened ? kGeometryFrames : 0), c.tweened ? 1 : 0);
        geometry.linkedGeometry = &linked;
        geometry.lightChoice = 3;
        geometry.extrusionLength = 7.0f;
        geometry.tweenFactor = 0.25f;
        *renderer->OptionValueRef("Shadows : stencil") = c.option;
        draws.clear();
        Draw(geometry);
        ASSERT_EQ(draws.size(), static_cast<size_t>(2 + c.chainedDraws));
        const bool zfail = c.option == 1;
        for (size_t i = 0; i < draws.size(); i++) {
            SCOPED_TRACE(i);
            const bool chained = i >= 2;
            const bool first = i % 2 == 0;
            EXPECT_TRUE(draws[i].shader);
            EXPECT_TRUE(draws[i].declaration);
            EXPECT_EQ(draws[i].stream0, chained ? linked.vertexBuffer : geometry.vertexBuffer);
            if (c.tweened) {
                EXPECT_EQ(draws[i].stream1, chained ? linked.frameBuffers[0] : geometry.frameBuffers[0]);
            }
            // Depth-pass volumes count where they pass, depth-fail ones where they fail; the
            // replace-at-end option does not reach the shadow passes.
            if (zfail) {
                EXPECT_EQ(draws[i].stencilPass, static_cast<DWORD>(D3DSTENCILOP_KEEP));
                EXPECT_EQ(draws[i].stencilZFail, static_cast<DWORD>(first ? D3DSTENCILOP_INCR : D3DSTENCILOP_DECR));
            } else {
                EXPECT_EQ(draws[i].stencilPass, static_cast<DWORD>(first ? D3DSTENCILOP_DECR : D3DSTENCILOP_INCR));
            }
            // The chained volume is wound the other way round.
            const DWORD other = c.cull0 == D3DCULL_CW ? D3DCULL_CCW : D3DCULL_CW;
            EXPECT_EQ(draws[i].cull, (first != chained) ? c.cull0 : other);
            EXPECT_EQ(draws[i].constants[8], (Register{0, 10, 0, 0}));
            const int length = chained && zfail ? 9 : c.lengthRegister;
            EXPECT_EQ(draws[i].constants[length], (Register{7, 7, 7, 0}));
            if (!zfail && c.option == 0) {
                EXPECT_FLOAT_EQ(draws[i].constants[13][0], 0.505f);
            }
            if (c.interpolantRegister >= 0) {
                EXPECT_EQ(draws[i].constants[c.interpolantRegister], (Register{0.25f, 0.25f, 0.25f, 0.25f}));
            }
        }
    }
    // A tweened volume without a frame buffer is not drawn; a volume that names no light casts nothing.
    Make(geometry, 0x8D | 0x1000 | kGeometryFrames, 0);
    geometry.lightChoice = 3;
    draws.clear();
    Draw(geometry);
    EXPECT_TRUE(draws.empty());
    Make(geometry, 0x8D | 0x1000);
    geometry.lightChoice = -1;
    Draw(geometry);
    EXPECT_TRUE(draws.empty());
}

// Vertex streams and material by format id: the fixed vertex format and stride at the draw, stage 0
// emptied for the colour-only formats, stage 1 sampled with wrapping and no mip levels for 7 and 9.
TEST_F(BuiltInEffectsTest, StreamsAndMaterialByFormat) {
    Start();
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 200);
    renderer->CreateTextureAt(1, 16, pixels.data(), 16, 0);
    struct Case {
        int id;
        DWORD fvf;
        UINT stride;
    };
    const Case cases[] = {
        {0, 0x142, 24}, {1, 0x142, 24}, {2, 0x42, 16},  {3, 0x142, 24},  {4, 0x242, 32},  {5, 0x112, 32},
        {7, 0x342, 40}, {9, 0x452, 60}, {32, 0x114e, 44}, {34, 0x104e, 36}, {36, 0x124e, 52}, {37, 0x111e, 52},
        {39, 0x134e, 60}, {41, 0x145e, 80},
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
            EXPECT_EQ(Device()->Inner()->SamplerState(1, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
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
TEST_F(BuiltInEffectsTest, OwnEffectPassesAndTheReplaceAtEndRule) {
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
    EXPECT_EQ(Device()->Inner()->TextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));

    Make(geometry, 0x8D);
    renderer->renderTargetSupport = 0;
    renderer->renderTargetState = 0;
    Device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    Draw(geometry);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(Device()->Inner()->TextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
    renderer->renderTargetState = Renderer::kBackBufferState;
}

// A text that cannot be made leaves its slot empty and the call stops before the stage restore; the
// next draw makes it. Nothing the call took is kept.
TEST_F(BuiltInEffectsTest, FailedCreationIsRetriedAndKeepsNoReference) {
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
        EXPECT_EQ(Device()->Inner()->TextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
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

// A device on which no technique of an effect can draw: the effect is let go, the call stops.
TEST_F(BuiltInEffectsTest, NoValidTechniqueStopsTheDraw) {
    Start(0);
    Make(geometry, 0xC7);
    Draw(geometry);
    EXPECT_TRUE(draws.empty());
    for (int slot = kTwoTextureEffectMM; slot <= kTwoTextureEffectAA; slot++) EXPECT_EQ(renderer->effects[slot], nullptr);
}

// The effects outlive a lost device with their techniques and draw after the reset; the shutdown lets
// them all go with the bump references that point into them.
TEST_F(BuiltInEffectsTest, EffectsSurviveALostDeviceAndShutdownReleasesThem) {
    Start(1);
    Make(geometry, 0xC7);
    Draw(geometry);
    ASSERT_TRUE(CreateEnvironmentEffects(*renderer));
    ASSERT_TRUE(CreateShadowEffects(*renderer));
    ID3DXEffect* before[Renderer::kBuiltInEffects];
    std::memcpy(before, renderer->effects, sizeof before);
    Device()->LoseDevice(1);
    renderer->EndFrame();
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginFrame());
    for (int slot = 0; slot < Renderer::kBuiltInEffects; slot++) EXPECT_EQ(renderer->effects[slot], before[slot]);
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
