// The D3DX 8 effect on the Direct3D 8 device, on the null backend.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "platform/d3d9/backend.h"
#include "platform/d3dx/d3dx8.h"

namespace {

// Fixture that runs every test on the null backend, with one adapter profile at a time. Open
// builds the Direct3D 8 object and device, and Create parses an effect on that device. The three
// pointers are released and nulled together by Close.
class Effect8Test : public ::testing::Test {
protected:
    // The backend is installed before Open so that the device created there runs on it.
    void SetUp() override {
        SetD3D9Backend(&backend);
        Open(DefaultAdapterProfile());
    }
    // TearDown undoes SetUp in reverse: the objects go first, then the backend hook, then the
    // profile list, so the next test starts with no adapters.
    void TearDown() override {
        Close();
        SetD3D9Backend(nullptr);
        SetAdapterProfiles({});
    }

    // Open calls Close first, so a test may reopen with other caps, as the ladder loop does, and
    // the previous effect and device are released rather than kept. The given profile becomes the
    // only adapter, which is adapter 0 in CreateDevice.
    void Open(AdapterProfile profile) {
        Close();
        SetAdapterProfiles({profile});
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        // A 64x64 R5G6B5 back buffer with a D16 depth buffer. FullScreen_PresentationInterval is
        // the Direct3D 8 name of the interval field.
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_R5G6B5;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_FLIP;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
    }
    // The release order is the effect, then the device, then the Direct3D object, so nothing
    // outlives what it was made from. Nulling the pointers makes a second Close, from Open and
    // then from TearDown, do nothing.
    void Close() {
        if (effect) effect->Release();
        if (device) device->Release();
        if (d3d) d3d->Release();
        effect = nullptr;
        device = nullptr;
        d3d = nullptr;
    }
    // The length comes from strlen, so the text must be NUL-terminated. The new effect goes into
    // the fixture's single effect slot.
    void Create(const char* text) {
        ASSERT_EQ(D3DXCreateEffect(device, text, static_cast<UINT>(std::strlen(text)), &effect), D3D_OK);
    }
    // The Direct3D 9 device under the version 8 device. Tests read back from it what the effect
    // applied.
    IDirect3DDevice9* Inner() const { return device->Inner(); }

    // The backend is held by value for the fixture's lifetime, since SetD3D9Backend is given its
    // address.
    NullBackend backend;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    ID3DXEffect* effect = nullptr;
};

// Each technique needs less of the device than the one before it.
const char kLadder[] = R"(
TEXTURE tex;
technique T0 {
    pass P0 {
        Texture[0] = <tex>;
        PixelShader = asm { ps.1.4
            texld r0, t0
            mul r0.rgb, r0, v0
            + mov r0.a, v0.a
        };
    }
}
technique T1 {
    pass P0 { ColorOp[0] = SelectArg1; ColorArg1[0] = Texture; ColorOp[1] = DotProduct3; }
    pass P1 { ColorOp[0] = Modulate; }
}
technique T2 { pass P0 { ColorOp[0] = Modulate; ColorOp[1] = Modulate; } }
technique T3 { pass P0 { ColorOp[0] = Modulate; ColorOp[1] = Disable; } }
)";

TEST_F(Effect8Test, TechniqueLadderFollowsTheCaps) {
    struct Case {
        const char* caps;
        DWORD pixelShader;
        bool dot3;
        DWORD stages;
        const char* first;
    };
    // Each row takes away one more capability. With ps 1.1, T0's ps.1.4 shader cannot run, and T1
    // still has DotProduct3 and 2 stages. Without dot3, T2 is first. With 1 stage, T2's
    // ColorOp[1]=Modulate needs a second stage, so T3 is first; its ColorOp[1]=Disable is accepted
    // on one stage.
    const Case cases[] = {
        {"ps14, dot3, 8 stages", D3DPS_VERSION(1, 4), true, 8, "T0"},
        {"dot3, 2 stages", D3DPS_VERSION(1, 1), true, 2, "T1"},
        {"2 stages", 0, false, 2, "T2"},
        {"1 stage", 0, false, 1, "T3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        // Every case starts from the default profile and overrides only the three caps under test.
        // Open rebuilds the device and Close drops the old effect, so the text is parsed again for
        // each device.
        AdapterProfile profile = DefaultAdapterProfile();
        profile.caps.PixelShaderVersion = c.pixelShader;
        profile.caps.TextureOpCaps = c.dot3 ? D3DTEXOPCAPS_DOTPRODUCT3 : 0;
        profile.caps.MaxSimultaneousTextures = c.stages;
        Open(profile);
        Create(kLadder);
        D3DXTECHNIQUE_DESC desc{};
        // A null start searches from the first technique.
        ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &desc), D3D_OK);
        EXPECT_STREQ(desc.Name, c.first);
    }

    // On the full device: after a name comes the next valid one; after the last, nothing.
    Open(DefaultAdapterProfile());
    Create(kLadder);
    D3DXTECHNIQUE_DESC desc{};
    // The search begins after the named technique, so "T1" yields T2, which has one pass.
    ASSERT_EQ(effect->FindNextValidTechnique("T1", &desc), D3D_OK);
    EXPECT_STREQ(desc.Name, "T2");
    EXPECT_EQ(desc.Passes, 1u);
    // After the last technique nothing is left. Only failure is checked, not the exact code.
    EXPECT_NE(effect->FindNextValidTechnique("T3", &desc), D3D_OK);
    // An unknown start name is an invalid call, which differs from finding no valid technique.
    EXPECT_EQ(effect->FindNextValidTechnique("T9", &desc), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect->GetTechniqueDesc("T1", &desc), D3D_OK);
    EXPECT_STREQ(desc.Name, "T1");
    EXPECT_EQ(desc.Passes, 2u);
    EXPECT_EQ(effect->GetTechniqueDesc("T9", &desc), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTechnique("T9"), D3DERR_INVALIDCALL);
    // desc.Name is "T1" here, from GetTechniqueDesc, so Begin below reports that technique's two
    // passes.
    EXPECT_EQ(effect->SetTechnique(desc.Name), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(effect->End(), D3D_OK);
}

// The decl block lays out two streams while its pass is in force; the caller's layout comes back with a
// pass without one and at End. DWORD parameters reach the states that name them.
const char kTweenEffect[] = R"(
MATRIX matWorldViewProj;
VECTOR tween;
DWORD transparent;
DWORD coord0;
technique T0 {
    pass P0 {
        VertexShaderConstant4[0] = <matWorldViewProj>;
        VertexShaderConstant1[4] = <tween>;
        AlphaBlendEnable = <transparent>;
        TexCoordIndex[0] = <coord0>;
        Zbias = 2;
        VertexShader =
        decl {
            stream 0;
            float v0[3];
            float v3[3];
            float v7[2];
            stream 1;
            float v1[3];
            d3dcolor v5[1];
        }
        asm {
            vs.1.1
            sub r0, v1, v0
            mad r0, r0, c4.x, v0
            m4x4 oPos, r0, c0
            mov oD0, v5
            mov oT0, v7
        };
    }
    pass P1 {
        ZFunc = Equal;
    }
}
)";

TEST_F(Effect8Test, DeclBlockTakesOverTheStreamsDuringItsPass) {
    Create(kTweenEffect);
    D3DXTECHNIQUE_DESC desc{};
    ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &desc), D3D_OK);
    ASSERT_EQ(effect->SetTechnique(desc.Name), D3D_OK);
    ASSERT_EQ(effect->SetDword("transparent", TRUE), D3D_OK);
    ASSERT_EQ(effect->SetDword("coord0", 1), D3D_OK);
    // The return code is the only check here; the later state checks do not cover it.
    EXPECT_EQ(effect->SetDword("ZNear", 1), D3DERR_INVALIDCALL);  // not declared: changes nothing

    // The caller's own FVF-style vertex shader value. The passes and End below must bring it back
    // when the effect's declaration leaves.
    ASSERT_EQ(device->SetVertexShader(0x112), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 2u);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    IDirect3DVertexDeclaration9* declaration = Inner()->BoundDeclaration();
    ASSERT_NE(declaration, nullptr);
    struct Expected {
        WORD stream, offset;
        BYTE type, usage, usageIndex;
    };
    // Offsets follow the decl block. Stream 0 holds v0 float[3] at 0, then v3 at 12 and v7 at 24.
    // Stream 1 restarts at 0 with v1 and then v5 at 12. v1 becomes the second POSITION (index 1),
    // which the tween shader reads alongside v0.
    const Expected expected[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 1},
        {1, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
    };
    const auto elements = declaration->Elements();
    ASSERT_EQ(elements.size(), std::size(expected));
    for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].Stream, expected[i].stream);
        EXPECT_EQ(elements[i].Offset, expected[i].offset);
        EXPECT_EQ(elements[i].Type, expected[i].type);
        EXPECT_EQ(elements[i].Usage, expected[i].usage);
        EXPECT_EQ(elements[i].UsageIndex, expected[i].usageIndex);
    }
    // The DWORD parameters set earlier are read when the pass applies: transparent TRUE enables
    // blending and coord0 1 sets the stage 0 coordinate index.
    EXPECT_EQ(Inner()->RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Inner()->TextureStageState(0, D3DTSS_TEXCOORDINDEX), 1u);
    // Zbias 2 reaches the Direct3D 9 device as a float depth bias of -2/65536, about -0.0000305,
    // stored as its bit pattern.
    EXPECT_EQ(std::bit_cast<float>(Inner()->RenderState(D3DRS_DEPTHBIAS)), -2.0f / 65536.0f);

    // Pass 1 has no decl block, so the caller's FVF is back while it is in force.
    ASSERT_EQ(effect->Pass(1), D3D_OK);
    EXPECT_EQ(Inner()->BoundDeclaration(), nullptr);
    EXPECT_EQ(Inner()->Fvf(), 0x112u);
    EXPECT_EQ(Inner()->RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_EQUAL));

    // Returning to pass 0 binds the same declaration object as before, not a new one.
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(Inner()->BoundDeclaration(), declaration);
    // End returns every state the passes touched to its value before Begin, including the device's
    // default ZFunc of LessEqual.
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(Inner()->BoundDeclaration(), nullptr);
    EXPECT_EQ(Inner()->Fvf(), 0x112u);
    EXPECT_EQ(Inner()->RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Inner()->TextureStageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Inner()->RenderState(D3DRS_DEPTHBIAS), 0u);
    EXPECT_EQ(Inner()->RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));

    // A caller's own declaration comes back the same way.
    const DWORD tokens[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3), D3DVSD_END()};
    DWORD handle = 0;
    // A null function pointer creates a declaration-only handle.
    ASSERT_EQ(device->CreateVertexShader(tokens, nullptr, &handle, 0), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    IDirect3DVertexDeclaration9* own = Inner()->BoundDeclaration();
    // Begin after End starts the same technique again.
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(Inner()->BoundDeclaration(), declaration);
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(Inner()->BoundDeclaration(), own);
}

// The effect is told before the loss and again after the Reset. Its technique, T2, must then still
// apply its stage 1 Modulate.
TEST_F(Effect8Test, SurvivesTheLostDeviceCycle) {
    Create(kLadder);
    ASSERT_EQ(effect->SetTechnique("T2"), D3D_OK);
    ASSERT_EQ(effect->OnLostDevice(), D3D_OK);
    device->LoseDevice(1);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // The Reset reuses the inner device's own present parameters, so only the loss is exercised.
    D3DPRESENT_PARAMETERS pp = Inner()->PresentParameters();
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ASSERT_EQ(effect->OnResetDevice(), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(Inner()->TextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    ASSERT_EQ(effect->End(), D3D_OK);
}

TEST_F(Effect8Test, BadTextsAndArgumentsAreRefused) {
    // The texts cover an unknown state value, a d3dcolor declared with three components, a ps.1.4
    // co-issue pair, and an empty text.
    const char* texts[] = {
        "technique T0 { pass P0 { ColorOp[0] = Sideways; } }",
        "technique T0 { pass P0 { VertexShader = decl { stream 0; d3dcolor v5[3]; } asm { vs.1.1\nmov oPos, "
        "v5 }; } }",
        "technique T0 { pass P0 { PixelShader = asm { ps.1.4\nmov r0.rgb, v0\n+mov r0.a, r0.r }; } }",
        "",
    };
    for (const char* text : texts) {
        // The out pointer starts non-null, so the check after the call proves a failed create
        // writes null.
        ID3DXEffect* made = reinterpret_cast<ID3DXEffect*>(1);
        EXPECT_NE(D3DXCreateEffect(device, text, static_cast<UINT>(std::strlen(text)), &made), D3D_OK)
            << text;
        EXPECT_EQ(made, nullptr);
    }
    // A null device and a null out pointer are both invalid calls.
    EXPECT_EQ(D3DXCreateEffect(nullptr, kLadder, sizeof(kLadder) - 1, &effect), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateEffect(device, kLadder, sizeof(kLadder) - 1, nullptr), D3DERR_INVALIDCALL);
    Create(kLadder);
    // Pass and End before any Begin are refused.
    EXPECT_EQ(effect->Pass(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->FindNextValidTechnique(nullptr, nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
