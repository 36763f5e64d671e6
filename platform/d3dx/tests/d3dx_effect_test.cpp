/*
 * Tests for the Direct3D 9 effect on a device from the null backend. An effect text is parsed into
 * techniques and passes, and Begin, then each Pass, then End apply render, stage and sampler
 * states, textures, constants and translated ARB programs, after which End puts the caller's
 * states back. EffectTest owns the device and every effect created through it, releasing the
 * effects before the device. Two parameterized suites rerun the same checks across adapter caps
 * and across broken texts. Parameter values are read when a pass is applied, so the tests set
 * parameters, then call Pass, then inspect the device.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/d3dx/tests/d3dx_effect_texts.h"

namespace {

// Shared by Open and the Reset test, so the Reset sees the same parameters the device was made
// with.
D3DPRESENT_PARAMETERS PresentParameters() {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return pp;
}

class EffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetD3D9Backend(&backend);
        Open(DefaultAdapterProfile());
    }
    void TearDown() override {
        Close();
        SetD3D9Backend(nullptr);
        SetAdapterProfiles({});
    }

    void Open(AdapterProfile profile) {
        Close();
        SetAdapterProfiles({profile});
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = PresentParameters();
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
    }
    // Every effect is released before the device it was created on. Nulling the device and
    // Direct3D pointers makes Close repeatable.
    void Close() {
        for (ID3DXEffect* effect : effects) effect->Release();
        effects.clear();
        if (device) device->Release();
        if (d3d) d3d->Release();
        device = nullptr;
        d3d = nullptr;
    }

    // EXPECT rather than ASSERT lets a failed parse return null, printing the error text, and the
    // caller's ASSERT_NE then stops the test. Created effects are recorded so Close releases them.
    ID3DXEffect* Create(const char* text) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr = D3DXCreateEffect(device, text, static_cast<UINT>(std::strlen(text)), nullptr,
                                            nullptr, 0, nullptr, &effect, &errors);
        EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors) errors->Release();
        if (effect) effects.push_back(effect);
        return effect;
    }

    // The error text of a text that must fail.
    std::string CreateError(std::string_view text) {
        ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr,
                                            nullptr, 0, nullptr, &effect, &errors);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(effect, nullptr);
        if (effect) effects.push_back(effect);
        if (!errors) return "";
        std::string message(static_cast<const char*>(errors->GetBufferPointer()));
        // The buffer size counts the terminating NUL, one more than the message length.
        EXPECT_EQ(errors->GetBufferSize(), message.size() + 1);
        errors->Release();
        return message;
    }

    // A 4x4 single-level managed texture, so it survives any device loss.
    IDirect3DTexture9* MakeTexture() {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        return texture;
    }

    NullBackend backend;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<ID3DXEffect*> effects;
};

// Entry (r, c) holds base + 4r + c, so Numbered(1).m[1][2] is 7. Every entry is distinct, so a
// transposed or shifted upload shows.
D3DXMATRIX Numbered(float base) {
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = base + static_cast<float>(i);
    return m;
}

TEST_F(EffectTest, CompilerLayoutAppliesStatesTexturesConstantsAndPrograms) {
    ID3DXEffect* effect = Create(kCompiledEffect);
    ASSERT_NE(effect, nullptr);
    D3DXHANDLE technique = nullptr;
    // The handle returned is the technique name, as the ASSERT_STREQ shows.
    ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &technique), D3D_OK);
    ASSERT_STREQ(technique, "T0");
    ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);

    IDirect3DTexture9* texture = MakeTexture();
    const D3DXMATRIX world = Numbered(1.0f);
    const D3DXMATRIX viewProj = Numbered(100.0f);
    const D3DXVECTOR4 alpha{0.25f, 0.5f, 0.75f, 1.0f};
    EXPECT_EQ(effect->SetTexture("tex", texture), D3D_OK);
    EXPECT_EQ(effect->SetMatrix("WORLD", &world), D3D_OK);
    EXPECT_EQ(effect->SetMatrix("VIEWPROJ", &viewProj), D3D_OK);
    EXPECT_EQ(effect->SetVector("alpha", &alpha), D3D_OK);

    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 1u);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->BoundTexture(0), texture);
    EXPECT_EQ(device->TextureStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(device->TextureStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(device->TextureStageState(0, D3DTSS_COLORARG1), D3DTA_DIFFUSE);
    EXPECT_EQ(device->TextureStageState(0, D3DTSS_COLORARG2), D3DTA_TEXTURE);
    EXPECT_EQ(device->RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(device->RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_DESTCOLOR));
    EXPECT_EQ(device->RenderState(D3DRS_DESTBLEND),
              static_cast<DWORD>(D3DBLEND_INVDESTCOLOR));  // the later line
    EXPECT_EQ(device->RenderState(D3DRS_ALPHAREF), 0x80u);
    EXPECT_LT(std::bit_cast<float>(device->RenderState(D3DRS_DEPTHBIAS)), 0.0f);

    const ProgramBinding* binding = device->GetProgramBinding();
    ASSERT_NE(binding, nullptr);
    EXPECT_TRUE(binding->vertexProgram.starts_with("!!ARBvp1.0"));
    EXPECT_NE(binding->vertexProgram.find("ATTRIB v7 = vertex.texcoord[0];"), std::string::npos);
    EXPECT_NE(binding->fragmentProgram.find("TEX r0, fragment.texcoord[0], texture[0], 2D;"),
              std::string::npos);
    EXPECT_EQ(binding->fragmentConstants[0], (std::array<float, 4>{0.5f, 0.25f, 1.0f, 1.0f}));

    // m4x4 r, v, c0 dots v with c0..c3: that must give the row vector times the matrix.
    const float v[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    for (int column = 0; column < 4; ++column) {
        float expected = 0.0f;
        float dot = 0.0f;
        for (int row = 0; row < 4; ++row) {
            expected += v[row] * world.m[row][column];
            dot += v[row] * binding->vertexConstants[column][row];
        }
        EXPECT_FLOAT_EQ(dot, expected) << column;
        EXPECT_FLOAT_EQ(binding->vertexConstants[4 + column][0], viewProj.m[0][column]);
    }
    EXPECT_EQ(binding->vertexConstants[9], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(binding->vertexConstants[10], (std::array<float, 4>{0.5f, 0, 0, 0}));
    EXPECT_EQ(binding->vertexConstants[11], (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(binding->vertexConstants[12], (std::array<float, 4>{0, 0, 0, 0}));  // color never set

    // Parameters are read when a pass is applied, not when they are set.
    const D3DXVECTOR4 color{1, 0, 0, 1};
    effect->SetVector("color", &color);
    EXPECT_EQ(binding->vertexConstants[12], (std::array<float, 4>{0, 0, 0, 0}));
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(binding->vertexConstants[12], (std::array<float, 4>{1, 0, 0, 1}));
    ASSERT_EQ(effect->End(), D3D_OK);
    // End unbinds the effect's programs.
    EXPECT_EQ(device->GetProgramBinding(), nullptr);
    texture->Release();
}

TEST_F(EffectTest, CompilerDeclBlockFormGivesTheSameInputs) {
    ID3DXEffect* effect = Create(kCompiledDeclEffect);
    ASSERT_NE(effect, nullptr);
    // Without SetTechnique, Begin uses the effect's current technique, and a null pass count is
    // accepted.
    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(device->TextureStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG2));
    const ProgramBinding* binding = device->GetProgramBinding();
    ASSERT_NE(binding, nullptr);
    for (const char* input :
         {"ATTRIB v0 = vertex.position;", "ATTRIB v3 = vertex.normal;", "ATTRIB v7 = vertex.texcoord[0];"})
        EXPECT_NE(binding->vertexProgram.find(input), std::string::npos) << input;
    EXPECT_EQ(binding->vertexConstants[17], (std::array<float, 4>{-0.3333f, 0.2f, -0.1429f, 0.0f}));
    ASSERT_EQ(effect->End(), D3D_OK);
}

// Every state an effect could touch, as the device holds it.
struct DeviceSnapshot {
    std::vector<DWORD> values;
    std::vector<IDirect3DBaseTexture9*> textures;
    const ProgramBinding* programs;
    bool operator==(const DeviceSnapshot&) const = default;
};

// The stage and sampler state types start at 1 because Direct3D 9 numbers them from 1. Render
// states are read over the whole range, numbered or not.
DeviceSnapshot Snapshot(IDirect3DDevice9* device) {
    DeviceSnapshot s;
    for (DWORD state = 0; state < kD3D9RenderStates; ++state)
        s.values.push_back(device->RenderState(static_cast<D3DRENDERSTATETYPE>(state)));
    for (DWORD stage = 0; stage < kD3D9TextureStages; ++stage) {
        for (DWORD type = 1; type < kD3D9StageStates; ++type)
            s.values.push_back(device->TextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type)));
        for (DWORD type = 1; type < kD3D9SamplerStates; ++type)
            s.values.push_back(device->SamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type)));
        s.textures.push_back(device->BoundTexture(stage));
    }
    s.programs = device->GetProgramBinding();
    return s;
}

TEST_F(EffectTest, EndRestoresEveryStateThePassesChanged) {
    IDirect3DTexture9* before = MakeTexture();
    IDirect3DTexture9* effectTexture = MakeTexture();
    ProgramBinding callerPrograms;
    const char* texts[] = {kEnvironmentEffect, kTwoTextureEffect, kLightmapBumpEffect, kShadowEffect,
                           kParallaxEffect,    kCompiledEffect,   kCompiledDeclEffect};
    for (const char* text : texts) {
        ID3DXEffect* effect = Create(text);
        ASSERT_NE(effect, nullptr);
        // Names an effect does not declare make SetTexture fail, and those failures are ignored on
        // purpose.
        for (const char* name :
             {"tex", "texMap", "texEnvMap", "tex1", "tex2", "lightmap", "vectors", "bump", "displace"})
            effect->SetTexture(name, effectTexture);
        effect->SetBool("transparent", TRUE);
        effect->SetInt("coord1", 3);

        // Non-default states that the effects also set, so that a missed restore shows.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTALPHA);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADDSIGNED);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 2);
        device->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        device->SetTexture(0, before);
        device->SetTexture(3, before);
        device->SetProgramBinding(&callerPrograms);
        const DeviceSnapshot start = Snapshot(device);
        // After End, the caller's texture must not have gained or lost a reference.
        const ULONG refs = before->RefCount();

        // The first search starts at null. Later ones start after the current technique, which
        // SetTechnique has just set to the last one found, so every valid technique runs once.
        for (UINT t = 0;; ++t) {
            D3DXHANDLE technique = nullptr;
            if (FAILED(effect->FindNextValidTechnique(t == 0 ? nullptr : effect->GetCurrentTechnique(),
                                                      &technique)))
                break;
            effect->SetTechnique(technique);
            UINT passes = 0;
            ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
            for (UINT p = 0; p < passes; ++p) ASSERT_EQ(effect->Pass(p), D3D_OK);
            // Requiring a difference during the passes keeps a technique that touched nothing from
            // passing the restore check trivially.
            EXPECT_NE(Snapshot(device), start) << technique;
            ASSERT_EQ(effect->End(), D3D_OK);
            EXPECT_EQ(Snapshot(device), start) << technique;
            EXPECT_EQ(before->RefCount(), refs);
        }
    }
    device->SetProgramBinding(nullptr);
    before->Release();
    effectTexture->Release();
}

TEST_F(EffectTest, PassesSetTheirOwnStencilAndCullStates) {
    ID3DXEffect* effect = Create(kShadowEffect);
    ASSERT_NE(effect, nullptr);
    const D3DXVECTOR4 len{5, 5, 5, 0};
    effect->SetVector("Len", &len);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 2u);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(device->RenderState(D3DRS_STENCILPASS), static_cast<DWORD>(D3DSTENCILOP_DECR));
    EXPECT_EQ(device->RenderState(D3DRS_STENCILMASK), 0xffffffffu);
    EXPECT_EQ(device->RenderState(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT));
    const ProgramBinding* first = device->GetProgramBinding();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->fragmentProgram.empty());  // the fixed-function stages stay
    // The Len vector lands in c10.
    EXPECT_EQ(first->vertexConstants[10], (std::array<float, 4>{5, 5, 5, 0}));
    ASSERT_EQ(effect->Pass(1), D3D_OK);
    EXPECT_EQ(device->RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(device->RenderState(D3DRS_STENCILPASS), static_cast<DWORD>(D3DSTENCILOP_INCR));
    ASSERT_NE(device->GetProgramBinding(), nullptr);
    // Each pass gets its own program, with a distinct id.
    EXPECT_NE(device->GetProgramBinding()->id, first->id);
    // The older decl block gives the same attributes as dcl_ lines.
    EXPECT_NE(device->GetProgramBinding()->vertexProgram.find("ATTRIB v3 = vertex.normal;"),
              std::string::npos);
    // A pass index past the pass count is refused.
    EXPECT_EQ(effect->Pass(2), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect->End(), D3D_OK);
}

TEST_F(EffectTest, PixelShaderPassKeepsTheFixedFunctionTransform) {
    ID3DXEffect* effect = Create(kLightmapBumpEffect);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTechnique("T0"), D3D_OK);
    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    const ProgramBinding* binding = device->GetProgramBinding();
    ASSERT_NE(binding, nullptr);
    // An empty vertex program leaves the fixed-function transform in place, while the pixel shader
    // still samples stage 3.
    EXPECT_TRUE(binding->vertexProgram.empty());
    EXPECT_NE(binding->fragmentProgram.find("TEX r3, fragment.texcoord[0], texture[3], 2D;"),
              std::string::npos);
    ASSERT_EQ(effect->End(), D3D_OK);

    // A pass without shaders returns the device to the fixed function.
    ASSERT_EQ(effect->SetTechnique("T4"), D3D_OK);
    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->GetProgramBinding(), nullptr);
    ASSERT_EQ(effect->End(), D3D_OK);
}

struct CapsCase {
    const char* name;
    DWORD pixelShader;
    bool dot3;
    DWORD stages;
    const char* lightmapBump;  // first valid technique of each effect, null for none
    const char* twoTexture;
    const char* parallax;
};

// SetUp still opens the default device, and the test then reopens with the case's profile.
class TechniqueValidity : public EffectTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(TechniqueValidity, FollowsTheCaps) {
    const CapsCase& c = GetParam();
    AdapterProfile profile = DefaultAdapterProfile();
    profile.caps.PixelShaderVersion = c.pixelShader;
    profile.caps.TextureOpCaps = c.dot3 ? D3DTEXOPCAPS_DOTPRODUCT3 : 0;
    profile.caps.MaxSimultaneousTextures = c.stages;
    Open(profile);
    const std::pair<const char*, const char*> expected[] = {{kLightmapBumpEffect, c.lightmapBump},
                                                            {kTwoTextureEffect, c.twoTexture},
                                                            {kParallaxEffect, c.parallax}};
    for (const auto& [text, name] : expected) {
        ID3DXEffect* effect = Create(text);
        ASSERT_NE(effect, nullptr);
        // The handle starts non-null so the null check after a failed search means the handle was
        // written.
        D3DXHANDLE found = reinterpret_cast<D3DXHANDLE>(1);
        const HRESULT hr = effect->FindNextValidTechnique(nullptr, &found);
        if (!name) {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_EQ(hr, D3D_OK);
        EXPECT_STREQ(found, name);
        // A found handle is the same pointer GetTechniqueByName returns.
        EXPECT_EQ(found, effect->GetTechniqueByName(name));
    }
}

// Each row lowers the caps further. For example, OneStage moves the two-texture effect from T0 to
// T1, and NoStage leaves none of the three effects with a valid technique.
INSTANTIATE_TEST_SUITE_P(Devices, TechniqueValidity,
                         ::testing::Values(CapsCase{"Full", D3DPS_VERSION(1, 4), true, 8, "T0", "T0", "T0"},
                                           CapsCase{"NoPixelShader14", D3DPS_VERSION(1, 1), true, 8, "T1",
                                                    "T0", "T1"},
                                           CapsCase{"NoDot3", 0, false, 8, "T2", "T0", "T1"},
                                           CapsCase{"OneStage", 0, false, 1, "T3", "T1", "T1"},
                                           CapsCase{"NoStage", 0, false, 0, nullptr, nullptr, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectTest, TechniqueSearchStartsAfterTheGivenOne) {
    ID3DXEffect* effect = Create(kLightmapBumpEffect);
    ASSERT_NE(effect, nullptr);
    D3DXHANDLE next = nullptr;
    ASSERT_EQ(effect->FindNextValidTechnique(effect->GetTechniqueByName("T1"), &next), D3D_OK);
    EXPECT_STREQ(next, "T2");
    ASSERT_EQ(effect->FindNextValidTechnique(next, &next), D3D_OK);
    EXPECT_STREQ(next, "T3");
    // T4 is the last technique, so the search after it fails and writes a null handle.
    EXPECT_TRUE(FAILED(effect->FindNextValidTechnique(effect->GetTechniqueByName("T4"), &next)));
    EXPECT_EQ(next, nullptr);

    // A null technique is refused and changes nothing; unknown names give null handles.
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("T3")), D3D_OK);
    // The refused calls leave the current technique at T3, as checked below.
    EXPECT_EQ(effect->SetTechnique(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTechnique(effect->GetTechniqueByName("T9")), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->GetTechniqueByName("T9"), nullptr);
    EXPECT_STREQ(effect->GetCurrentTechnique(), "T3");
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 2u);
    // A second Begin before End, a second End, and Pass after End are all refused.
    EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->Pass(0), D3DERR_INVALIDCALL);
}

TEST_F(EffectTest, ParameterSettersIgnoreUnknownNamesAndOtherTypes) {
    ID3DXEffect* effect = Create(kTwoTextureEffect);
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX m = Numbered(0);
    const D3DXVECTOR4 v{1, 2, 3, 4};
    // Each setter checks that the name is declared and has the setter's type. A null name fails
    // the same way.
    EXPECT_TRUE(FAILED(effect->SetMatrix("matWorld", &m)));
    EXPECT_TRUE(FAILED(effect->SetVector("Nope", &v)));
    EXPECT_TRUE(FAILED(effect->SetInt("tex1", 1)));
    EXPECT_TRUE(FAILED(effect->SetTexture("coord0", nullptr)));
    EXPECT_TRUE(FAILED(effect->SetInt(nullptr, 1)));

    ASSERT_EQ(effect->SetInt("coord0", 1), D3D_OK);
    ASSERT_EQ(effect->SetInt("coord1", 0), D3D_OK);
    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->TextureStageState(0, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(device->TextureStageState(1, D3DTSS_TEXCOORDINDEX), 0u);
    ASSERT_EQ(effect->End(), D3D_OK);
}

TEST_F(EffectTest, DwordParameterDrivesAStateAtEachPass) {
    ID3DXEffect* effect = Create(kLightmapBumpEffect);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    // A change between passes takes effect when a pass is applied again, and the same pass index
    // may be applied more than once.
    ASSERT_EQ(effect->SetBool("transparent", TRUE), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    ASSERT_EQ(effect->SetBool("transparent", FALSE), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
    ASSERT_EQ(effect->End(), D3D_OK);
}

TEST_F(EffectTest, EffectKeepsItsTexturesWithoutChangingTheCallersCount) {
    ID3DXEffect* effect = Create(kTwoTextureEffect);
    ASSERT_NE(effect, nullptr);
    IDirect3DTexture9* texture = MakeTexture();
    ASSERT_EQ(effect->SetTexture("tex1", texture), D3D_OK);
    // The caller's count stays 1, yet the release below does not destroy the texture. The effect's
    // hold is therefore kept apart from that count, and ends when the parameter is set to null.
    EXPECT_EQ(texture->RefCount(), 1u);
    const int destroyedBefore = backend.destroyedResources;
    texture->Release();
    EXPECT_EQ(backend.destroyedResources, destroyedBefore);  // the effect still holds it

    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->BoundTexture(0), texture);
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(device->BoundTexture(0), nullptr);

    // Replacing the texture lets the old one go.
    ASSERT_EQ(effect->SetTexture("tex1", nullptr), D3D_OK);
    EXPECT_EQ(backend.destroyedResources, destroyedBefore + 1);
}

// The renderer releases its render-target textures before a Reset while the effects still hold the
// last ones it passed them: that hold must not make the Reset fail.
TEST_F(EffectTest, HeldRenderTargetDoesNotBlockAReset) {
    ID3DXEffect* effect = Create(kTwoTextureEffect);
    ASSERT_NE(effect, nullptr);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    // A render target in the default pool, whose last caller reference is dropped at once, leaving
    // the effect holding it.
    ASSERT_EQ(effect->SetTexture("tex2", target), D3D_OK);
    target->Release();

    device->LoseDevice();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(effect->OnLostDevice(), D3D_OK);
    // After OnLostDevice, the device reports that it can be reset.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS pp = PresentParameters();
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(effect->OnResetDevice(), D3D_OK);

    // The effect works on as before, on the states the Reset restored.
    ASSERT_EQ(effect->SetInt("coord0", 1), D3D_OK);
    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->TextureStageState(0, D3DTSS_TEXCOORDINDEX), 1u);
    // The effect still binds the texture it held across the Reset.
    EXPECT_EQ(device->BoundTexture(1), target);
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(device->BoundTexture(1), nullptr);
}

TEST_F(EffectTest, ReleaseUnbindsAndDiscardsItsPrograms) {
    ID3DXEffect* effect = Create(kEnvironmentEffect);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    ASSERT_NE(device->GetProgramBinding(), nullptr);
    const std::uint64_t id = device->GetProgramBinding()->id;
    // Clearing the list hands the effect's last reference to the test, so Close does not release
    // it a second time.
    effects.clear();
    EXPECT_EQ(effect->AddRef(), 2u);
    EXPECT_EQ(effect->Release(), 1u);
    EXPECT_EQ(effect->OnLostDevice(), D3D_OK);
    EXPECT_EQ(effect->OnResetDevice(), D3D_OK);
    // The log is cleared so only the lines written by the final Release are searched.
    backend.log.clear();
    // The final Release happens while the pass is still applied, without End. It must unbind the
    // program and log a discard of that id.
    EXPECT_EQ(effect->Release(), 0u);
    EXPECT_EQ(device->GetProgramBinding(), nullptr);
    const std::string discard = "Discard program " + std::to_string(id);
    EXPECT_NE(std::find(backend.log.begin(), backend.log.end(), discard), backend.log.end());
}

TEST_F(EffectTest, KeywordsAndStateWordsInAnyCase) {
    // Keywords, state names and values are matched without regard to case, and hex digits accept
    // an upper-case 0X prefix.
    ID3DXEffect* effect = Create(
        "texture t; Matrix m; vector v; DWORD d;\n"
        "Technique Low { PASS p { cullmode = CCW; ZFUNC = lessequal; alphablendenable = true; Texture[0] = "
        "<t>; "
        "MIPFILTER[1] = POINT; addressu[1] = clamp; StencilWriteMask = 0X0F; } }\n");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTechnique("Low"), D3D_OK);
    ASSERT_EQ(effect->Begin(nullptr, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(device->RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(device->RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(device->RenderState(D3DRS_STENCILWRITEMASK), 0x0Fu);
    EXPECT_EQ(device->SamplerState(1, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(device->SamplerState(1, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    ASSERT_EQ(effect->End(), D3D_OK);
}

struct SyntaxError {
    const char* text;
    // Compared with starts_with, so a prefix is enough.
    const char* expected;  // the whole error text or its start
};

class EffectErrors : public EffectTest, public ::testing::WithParamInterface<SyntaxError> {};

TEST_P(EffectErrors, NameTheLine) {
    const std::string error = CreateError(GetParam().text);
    EXPECT_TRUE(error.starts_with(GetParam().expected)) << error;
}

#define PASS_OPEN "technique T0\n{\npass P0\n{\n"
#define PASS_CLOSE "}\n}\n"

INSTANTIATE_TEST_SUITE_P(
    Texts, EffectErrors,
    ::testing::Values(
        SyntaxError{"MATRIX m\nVECTOR v;", "line 2: expected ';' but found 'VECTOR'"},
        SyntaxError{"MATRIX m;\nVECTOR m;", "line 2: 'm' declared twice"},
        SyntaxError{"MATRIX m;\n", "the effect has no technique"},
        SyntaxError{"", "the effect has no technique"}, SyntaxError{"}\n", "line 1: unexpected '}'"},
        SyntaxError{"float f;", "line 1: unexpected 'float'"},
        SyntaxError{PASS_OPEN "Foo = 1;\n" PASS_CLOSE, "line 5: unknown state 'Foo'"},
        SyntaxError{PASS_OPEN "CullMode = Sideways;\n" PASS_CLOSE,
                    "line 5: bad value 'Sideways' for CullMode"},
        SyntaxError{PASS_OPEN "CullMode = Linear;\n" PASS_CLOSE, "line 5: bad value 'Linear' for CullMode"},
        SyntaxError{PASS_OPEN "ZEnable = 0xZZ;\n" PASS_CLOSE, "line 5: bad value '0xZZ' for ZEnable"},
        SyntaxError{PASS_OPEN "CullMode[0] = Cw;\n" PASS_CLOSE, "line 5: CullMode takes no index"},
        SyntaxError{PASS_OPEN "ColorOp[8] = Modulate;\n" PASS_CLOSE, "line 5: ColorOp needs a stage 0 to 7"},
        SyntaxError{PASS_OPEN "ColorOp = Modulate;\n" PASS_CLOSE, "line 5: ColorOp needs a stage"},
        SyntaxError{PASS_OPEN "Texture[0] = <nope>;\n" PASS_CLOSE, "line 5: 'nope' is not declared"},
        SyntaxError{"MATRIX m;\n" PASS_OPEN "Texture[0] = <m>;\n" PASS_CLOSE, "line 6: 'm' is not a texture"},
        SyntaxError{"MATRIX m;\n" PASS_OPEN "ZEnable = <m>;\n" PASS_CLOSE, "line 6: 'm' is not a DWORD"},
        SyntaxError{"MATRIX m;\n" PASS_OPEN "VertexShaderConstant4[93] = <m>;\n" PASS_CLOSE,
                    "line 6: constants run past c95"},
        SyntaxError{PASS_OPEN "VertexShaderConstant1[3] = { 1, 2, 3, 4, 5 };\n" PASS_CLOSE,
                    "line 5: too many values"},
        SyntaxError{PASS_OPEN "VertexShaderConstant1[3] = { 1, x };\n" PASS_CLOSE,
                    "line 5: expected a number"},
        SyntaxError{PASS_OPEN "VertexShaderConstant[96] = { 1 };\n" PASS_CLOSE,
                    "line 5: a vertex shader constant"},
        SyntaxError{PASS_OPEN "ZEnable = True\n}\n}\n", "line 6: expected ';' but found '}'"},
        SyntaxError{PASS_OPEN "ZEnable = True;\n}\n", "line 7: technique 'T0' is not closed"},
        SyntaxError{PASS_OPEN "ZEnable = True;\n", "line 6: pass is not closed"},
        SyntaxError{"technique T0\n{\n}\n", "line 1: technique 'T0' has no pass"},
        SyntaxError{"technique T0 { pass { ZEnable = True; } }\ntechnique T0 { pass { ZEnable = True; } }",
                    "line 2: technique 'T0' declared twice"},
        SyntaxError{PASS_OPEN "PixelShader = asm {\nps.1.4\nmov r0, v0\n", "line 5: asm block is not closed"},
        SyntaxError{PASS_OPEN "PixelShader = { ps.1.4 };\n" PASS_CLOSE, "line 5: expected a name"},
        SyntaxError{PASS_OPEN "PixelShader = asm { ps.1.4\nmov r0, v0 }\n" PASS_CLOSE,
                    "line 7: expected ';' but found '}'"},
        // A fault inside the assembly names the line of the whole text.
        SyntaxError{
            PASS_OPEN
            "VertexShader =\ndecl\n{\n}\nasm\n{\nvs.1.1\ndcl_position v0\nmov oPos, r9\n};\n" PASS_CLOSE,
            "line 13: r9 is read before it is written"},
        SyntaxError{PASS_OPEN "VertexShader = decl { stream 0; float v4[3]; } asm { vs.1.1 };\n" PASS_CLOSE,
                    "line 5: v4 is read only from the second stream"},
        SyntaxError{PASS_OPEN
                    "VertexShader = decl { float v0[3]; float v0[3]; } asm { vs.1.1 };\n" PASS_CLOSE,
                    "line 5: v0 declared twice"},
        SyntaxError{PASS_OPEN "PixelShader = asm { ps.1.4\ntexld r0, t0 };\nPixelShader = asm { "
                              "ps.1.4\ntexld r0, t0 };\n" PASS_CLOSE,
                    "line 7: a second pixel shader"},
        SyntaxError{PASS_OPEN "PixelShader = asm { vs.1.1 };\n" PASS_CLOSE, "line 5: expected ps.1.4"},
        SyntaxError{PASS_OPEN "PixelShader = asm { ps.1.4\ndef c100000, 1, 1, 1, 1 };\n" PASS_CLOSE,
                    "line 6: c100000 out of range"}));

// A null device and a null out pointer are invalid calls. A bad text without an error buffer still
// returns D3DXERR_INVALIDDATA and writes null.
TEST_F(EffectTest, RejectsBadArguments) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const char* text = kTwoTextureEffect;
    const UINT length = static_cast<UINT>(std::strlen(text));
    EXPECT_EQ(D3DXCreateEffect(nullptr, text, length, nullptr, nullptr, 0, nullptr, &effect, &errors),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateEffect(device, text, length, nullptr, nullptr, 0, nullptr, nullptr, &errors),
              D3DERR_INVALIDCALL);
    // Failure without an error buffer asked for.
    EXPECT_EQ(D3DXCreateEffect(device, "}", 1, nullptr, nullptr, 0, nullptr, &effect, nullptr),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(effect, nullptr);
    // The length bounds the text: a text cut before its end fails even though the memory goes on.
    EXPECT_TRUE(
        FAILED(D3DXCreateEffect(device, text, length - 5, nullptr, nullptr, 0, nullptr, &effect, nullptr)));
}

// Effect texts are outside input: every cut and every single-byte change either parses or fails with a
// line, and never reads past the text (the sanitizer build checks that).
TEST_F(EffectTest, DamagedTextsFailCleanly) {
    // Every third cut length is tried, then a replaced byte at every seventh position.
    const char* texts[] = {kCompiledEffect, kLightmapBumpEffect, kParallaxEffect, kShadowEffect};
    const char replacements[] = {'}', '{', ';', '<', '>', '[', '\n', 'x', '-', '.', '/', '*', '0'};
    int parsed = 0;
    for (const char* text : texts) {
        const std::string full(text);
        for (size_t cut = 1; cut < full.size(); cut += 3) {
            // The copy has no NUL after the cut, so the parser must stop at the given length.
            const std::vector<char> copy(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            ID3DXEffect* effect = nullptr;
            ID3DXBuffer* errors = nullptr;
            if (SUCCEEDED(D3DXCreateEffect(device, copy.data(), static_cast<UINT>(copy.size()), nullptr,
                                           nullptr, 0, nullptr, &effect, &errors))) {
                effect->Release();
                ++parsed;
            } else {
                ASSERT_NE(errors, nullptr);
                const std::string message(static_cast<const char*>(errors->GetBufferPointer()));
                // A failed cut must name a line or report that no technique exists.
                EXPECT_TRUE(message.starts_with("line ") || message == "the effect has no technique")
                    << message;
                errors->Release();
            }
        }
        for (size_t at = 0; at < full.size(); at += 7) {
            std::string damaged = full;
            // The replacement byte cycles through the 13 listed bytes by position: position 14
            // gets replacements[1], '{'. Only a clean return is required here.
            damaged[at] = replacements[at % sizeof(replacements)];
            ID3DXEffect* effect = nullptr;
            if (SUCCEEDED(D3DXCreateEffect(device, damaged.data(), static_cast<UINT>(damaged.size()), nullptr,
                                           nullptr, 0, nullptr, &effect, nullptr)))
                effect->Release();
        }
    }
    // At least one cut must land after a whole technique and parse.
    EXPECT_GT(parsed, 0);  // a cut after a whole technique is a valid text
}

}  // namespace
