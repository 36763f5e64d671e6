/*
 * Checks that a new device on the null backend starts in Direct3D 9's documented state, that each
 * state table keeps what is set and refuses out-of-range indices, and that the constants in
 * types.h carry Direct3D's own numbers. Most tests use the StateTest fixture, whose SetUp creates
 * an 800x600 device with an automatic D16 depth buffer. The depth test builds its own devices so
 * it can vary that buffer. Getters are handed a sentinel first, so a call that succeeds without
 * writing its output fails the comparison that follows. Besides the COM-style getters, the tests
 * read the device's direct accessors such as RenderState, Viewport and Lights.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "platform/d3d9/tests/d3d9_test_device.h"

namespace {

using StateTest = D3D9DeviceTest;

// Pairs a render state with the DWORD that GetRenderState must report for it on a new device.
struct StateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Direct3D 9's documented defaults for every render state the renderer sets.
const StateValue kRenderStateDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
};

// Compares exactly, entry by entry, against 1 on the diagonal and 0 elsewhere. A matrix with
// m[3][0] = 5 fails on that entry.
bool IsIdentity(const D3DMATRIX& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

}  // namespace

// The numbers callers pass must be Direct3D's own.
TEST(D3D9Values, NumbersMatchDirect3D) {
    // MakeD3DResult ORs the code under 0x88760000, so D3DERR_INVALIDCALL = MakeD3DResult(2156) =
    // 0x88760000 | 0x86C = 0x8876086C. Each of these lines pins one such derived value.
    EXPECT_EQ(D3DERR_INVALIDCALL, static_cast<HRESULT>(0x8876086Cu));
    EXPECT_EQ(D3DERR_DEVICELOST, static_cast<HRESULT>(0x88760868u));
    EXPECT_EQ(D3DERR_DEVICENOTRESET, static_cast<HRESULT>(0x88760869u));
    EXPECT_EQ(D3DERR_NOTAVAILABLE, static_cast<HRESULT>(0x8876086Au));
    EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, static_cast<HRESULT>(0x8876017Cu));
    EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, static_cast<HRESULT>(0x88760827u));
    // The major number sits in bits 8..15 and the minor in bits 0..7 under a fixed prefix, so 1.4
    // gives 0xFFFF0000 | 0x100 | 4.
    EXPECT_EQ(D3DPS_VERSION(1, 4), 0xFFFF0104u);
    EXPECT_EQ(D3DVS_VERSION(2, 0), 0xFFFE0200u);
    EXPECT_EQ(static_cast<DWORD>(D3DTS_WORLD), 256u);
    // Flag combinations are plain ORs of the bits in types.h: 0x002 | 0x040 | 0x100 = 0x142.
    EXPECT_EQ(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 0x142u);
    EXPECT_EQ(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 0x144u);
    // 0x00E | 0x010 | 0x040 | 0x400 | 0x1000 = 0x145E.
    EXPECT_EQ(D3DFVF_XYZB5 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX4 | D3DFVF_LASTBETA_UBYTE4, 0x145Eu);
    EXPECT_EQ(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0x208u);
    EXPECT_EQ(D3DLOCK_DISCARD | D3DLOCK_NO_DIRTY_UPDATE, 0xA000u);
}

TEST_F(StateTest, RenderStatesStartAtDirect3DDefaults) {
    for (const StateValue& d : kRenderStateDefaults) {
        // Sentinel: a getter that returns D3D_OK without writing leaves this value, which matches
        // no default in the table.
        DWORD value = 0xDEADBEEF;
        ASSERT_EQ(device->GetRenderState(d.state, &value), D3D_OK);
        // Streaming the state number names the table entry that differs.
        EXPECT_EQ(value, d.value) << "state " << d.state;
    }
}

// Builds its own devices rather than using the fixture, because the automatic depth buffer is
// fixed by the present parameters at creation. D3DFMT_UNKNOWN makes TestPresentParameters turn
// EnableAutoDepthStencil off.
TEST(D3D9States, DepthTestIsOnOnlyWithAnAutomaticDepthBuffer) {
    // The backend is installed before Direct3DCreate9 and cleared at the end, in the same order
    // the fixture's SetUp and TearDown use.
    NullBackend backend;
    SetD3D9Backend(&backend);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    for (D3DFORMAT depth : {D3DFMT_UNKNOWN, D3DFMT_D16}) {
        D3DPRESENT_PARAMETERS pp = TestPresentParameters(640, 480, D3DFMT_R5G6B5, depth);
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
        // 7 is neither D3DZB_FALSE nor D3DZB_TRUE, so an unwritten value fails the check.
        DWORD z = 7;
        device->GetRenderState(D3DRS_ZENABLE, &z);
        EXPECT_EQ(z, depth == D3DFMT_UNKNOWN ? D3DZB_FALSE : D3DZB_TRUE);
        // A non-null sentinel: without a depth buffer, the call must both return D3DERR_NOTFOUND
        // and reset the pointer to nullptr.
        IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(1);
        EXPECT_EQ(device->GetDepthStencilSurface(&surface),
                  depth == D3DFMT_UNKNOWN ? D3DERR_NOTFOUND : D3D_OK);
        if (depth == D3DFMT_UNKNOWN) {
            EXPECT_EQ(surface, nullptr);
            // With no depth surface bound, a clear that names the Z buffer is an invalid call.
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
        } else {
            // The automatic surface takes its format from AutoDepthStencilFormat. The reference
            // the getter hands out is released here.
            EXPECT_EQ(surface->Format(), D3DFMT_D16);
            surface->Release();
        }
        // The device is released before the IDirect3D9 object that created it.
        device->Release();
    }
    d3d->Release();
    SetD3D9Backend(nullptr);
}

TEST_F(StateTest, TextureStagesAndSamplersStartAtDirect3DDefaults) {
    for (DWORD stage = 0; stage < 8; ++stage) {
        // Only stage 0 starts with modulated colour and arg1 alpha; every other stage starts
        // disabled. Each stage's texture coordinate index equals its own number.
        struct {
            D3DTEXTURESTAGESTATETYPE type;
            DWORD value;
        } const expected[] = {
            {D3DTSS_COLOROP, stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE},
            {D3DTSS_COLORARG1, D3DTA_TEXTURE},
            {D3DTSS_COLORARG2, D3DTA_CURRENT},
            {D3DTSS_ALPHAOP, stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE},
            {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
            {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
            {D3DTSS_TEXCOORDINDEX, stage},
        };
        for (const auto& e : expected) {
            DWORD value = 0xDEADBEEF;
            ASSERT_EQ(device->GetTextureStageState(stage, e.type, &value), D3D_OK);
            EXPECT_EQ(value, e.value) << "stage " << stage << " state " << e.type;
        }
        // Every sampler starts wrapping in U and V, with point magnification and minification and
        // no mip filter.
        DWORD value = 0;
        device->GetSamplerState(stage, D3DSAMP_ADDRESSU, &value);
        EXPECT_EQ(value, D3DTADDRESS_WRAP);
        device->GetSamplerState(stage, D3DSAMP_ADDRESSV, &value);
        EXPECT_EQ(value, D3DTADDRESS_WRAP);
        device->GetSamplerState(stage, D3DSAMP_MAGFILTER, &value);
        EXPECT_EQ(value, D3DTEXF_POINT);
        device->GetSamplerState(stage, D3DSAMP_MINFILTER, &value);
        EXPECT_EQ(value, D3DTEXF_POINT);
        device->GetSamplerState(stage, D3DSAMP_MIPFILTER, &value);
        EXPECT_EQ(value, D3DTEXF_NONE);
        // Sentinel 1 must come back as nullptr, since no stage starts with a texture bound.
        IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
        EXPECT_EQ(device->GetTexture(stage, &texture), D3D_OK);
        EXPECT_EQ(texture, nullptr);
    }
}

TEST_F(StateTest, TransformsMaterialViewportAndBindingsStartEmpty) {
    // World, view and projection all start as identity matrices.
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        D3DMATRIX m{};
        ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
        EXPECT_TRUE(IsIdentity(m)) << t;
    }
    D3DMATERIAL9 material;
    // Fills every byte with 0xFF, so a GetMaterial that left the struct untouched would not read
    // back 0.0f.
    std::memset(&material, 0xFF, sizeof(material));
    ASSERT_EQ(device->GetMaterial(&material), D3D_OK);
    EXPECT_EQ(material.Diffuse.r, 0.0f);
    EXPECT_EQ(material.Power, 0.0f);
    // The viewport starts at the back buffer's size, taken from TestPresentParameters' 800x600
    // defaults, with depth range 0..1.
    D3DVIEWPORT9 v{};
    ASSERT_EQ(device->GetViewport(&v), D3D_OK);
    EXPECT_EQ(v.X, 0u);
    EXPECT_EQ(v.Width, 800u);
    EXPECT_EQ(v.Height, 600u);
    EXPECT_EQ(v.MinZ, 0.0f);
    EXPECT_EQ(v.MaxZ, 1.0f);
    // Streams 0 and 1 both start unbound with stride 0. The offset is not checked.
    for (UINT s = 0; s < 2; ++s) {
        IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
        UINT offset = 9, stride = 9;
        ASSERT_EQ(device->GetStreamSource(s, &vb, &offset, &stride), D3D_OK);
        EXPECT_EQ(vb, nullptr);
        EXPECT_EQ(stride, 0u);
    }
    IDirect3DIndexBuffer9* ib = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
    EXPECT_EQ(device->GetIndices(&ib), D3D_OK);
    EXPECT_EQ(ib, nullptr);
    DWORD fvf = 1;
    EXPECT_EQ(device->GetFVF(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    IDirect3DVertexDeclaration9* decl = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
    EXPECT_EQ(device->GetVertexDeclaration(&decl), D3D_OK);
    EXPECT_EQ(decl, nullptr);
    // The implicit render target is the back buffer itself, so both getters return the same
    // pointer. Each reference is released.
    IDirect3DSurface9 *target = nullptr, *back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(target, back);
    target->Release();
    back->Release();
    D3DLIGHT9 light{};
    // No light has been set yet, so light 0 and its enable flag are invalid calls rather than
    // defaults.
    EXPECT_EQ(device->GetLight(0, &light), D3DERR_INVALIDCALL);
    BOOL on = TRUE;
    EXPECT_EQ(device->GetLightEnable(0, &on), D3DERR_INVALIDCALL);
}

TEST_F(StateTest, EveryTableKeepsWhatIsSetAndRefusesBadIndices) {
    // Float states travel as their bit pattern in a DWORD, so bit_cast in both directions gives
    // back -2.0f exactly.
    EXPECT_EQ(device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, std::bit_cast<DWORD>(-2.0f)), D3D_OK);
    EXPECT_EQ(std::bit_cast<float>(device->RenderState(D3DRS_SLOPESCALEDEPTHBIAS)), -2.0f);
    // 256 lies past every render state number in types.h and is refused.
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(256), 1), D3DERR_INVALIDCALL);

    EXPECT_EQ(device->SetTextureStageState(4, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3), D3D_OK);
    DWORD value = 0;
    device->GetTextureStageState(4, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, D3DTOP_DOTPRODUCT3);
    // Stages run 0..7, so stage 8 is refused. Stage state type 40 is past the last type and is
    // refused too.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(40), 0),
              D3DERR_INVALIDCALL);

    EXPECT_EQ(device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    // Changing stage 1's sampler leaves stage 0 at its default wrap.
    EXPECT_EQ(device->SamplerState(1, D3DSAMP_ADDRESSU), D3DTADDRESS_CLAMP);
    EXPECT_EQ(device->SamplerState(0, D3DSAMP_ADDRESSU), D3DTADDRESS_WRAP);
    EXPECT_EQ(device->SetSamplerState(8, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3DERR_INVALIDCALL);

    D3DMATRIX m{};
    // _41 shares storage with m[3][0] through the union in D3DMATRIX, and that is what the
    // read-back checks. Setting WORLD leaves VIEW at identity.
    m._41 = 5.0f;
    EXPECT_EQ(device->SetTransform(D3DTS_WORLD, &m), D3D_OK);
    D3DMATRIX back{};
    device->GetTransform(D3DTS_WORLD, &back);
    EXPECT_EQ(back.m[3][0], 5.0f);
    EXPECT_TRUE(IsIdentity(device->Transform(D3DTS_VIEW)));
    // 16 falls between PROJECTION (3) and WORLD (256) and is refused, as is a null matrix.
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(16), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);

    D3DMATERIAL9 material{};
    material.Power = 20.0f;
    material.Specular = {1, 1, 1, 1};
    // The material is stored whole, and Material() returns the Power just set.
    EXPECT_EQ(device->SetMaterial(&material), D3D_OK);
    EXPECT_EQ(device->Material().Power, 20.0f);
}

TEST_F(StateTest, LightsKeepTheirSettingsAndEnables) {
    D3DLIGHT9 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1.0f, 0.5f, 0.25f, 0.0f};
    point.Position = {1, 2, 3};
    point.Range = 100.0f;
    point.Attenuation0 = 1.0f;
    point.Attenuation1 = 0.01f;
    // Light indices may be sparse: 700 is accepted with no lower index set.
    ASSERT_EQ(device->SetLight(700, &point), D3D_OK);
    BOOL on = TRUE;
    // Setting a light does not enable it.
    ASSERT_EQ(device->GetLightEnable(700, &on), D3D_OK);
    EXPECT_EQ(on, FALSE);
    ASSERT_EQ(device->LightEnable(700, TRUE), D3D_OK);
    D3DLIGHT9 read{};
    ASSERT_EQ(device->GetLight(700, &read), D3D_OK);
    EXPECT_EQ(read.Attenuation1, 0.01f);
    EXPECT_EQ(read.Position.z, 3.0f);
    // Setting it again keeps it enabled.
    point.Diffuse.r = 0.0f;
    device->SetLight(700, &point);
    device->GetLightEnable(700, &on);
    EXPECT_NE(on, FALSE);

    // Enabling a light never set gives the default light.
    ASSERT_EQ(device->LightEnable(3, TRUE), D3D_OK);
    ASSERT_EQ(device->GetLight(3, &read), D3D_OK);
    EXPECT_EQ(read.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(read.Diffuse.r, 1.0f);
    EXPECT_EQ(read.Direction.z, 1.0f);
    // Exactly the two indices touched, 700 and 3, are stored.
    EXPECT_EQ(device->Lights().size(), 2u);

    // bad is zero-initialised, so this directional light has a zero direction and is refused. Type
    // number 7 is refused even with a valid direction.
    D3DLIGHT9 bad{};
    bad.Type = D3DLIGHT_DIRECTIONAL;
    EXPECT_EQ(device->SetLight(1, &bad), D3DERR_INVALIDCALL);
    bad.Type = static_cast<D3DLIGHTTYPE>(7);
    bad.Direction = {0, 0, 1};
    EXPECT_EQ(device->SetLight(1, &bad), D3DERR_INVALIDCALL);
}

// Binding a render target resets the viewport to the target's full size, 128x128 here.
TEST_F(StateTest, RenderTargetSetsTheViewportToItsSize) {
    IDirect3DTexture9* target = MakeTexture(128, D3DFMT_X8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    EXPECT_EQ(device->Viewport().Width, 128u);
    EXPECT_EQ(device->Viewport().Height, 128u);
    // The viewport must fit the 128x128 target, so 256 is too large. X 64 plus Width 64 reaches
    // exactly 128 and fits. MinZ above MaxZ is refused.
    D3DVIEWPORT9 tooBig{0, 0, 256, 256, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 inside{64, 0, 64, 128, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&inside), D3D_OK);
    D3DVIEWPORT9 badDepth{0, 0, 64, 64, 0.5f, 0.25f};
    EXPECT_EQ(device->SetViewport(&badDepth), D3DERR_INVALIDCALL);

    // A null target on slot 0 is refused, and so is any target on slot 1.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(1, surface), D3DERR_INVALIDCALL);
    // A managed texture made without D3DUSAGE_RENDERTARGET can serve as neither render target nor
    // depth surface.
    IDirect3DTexture9* plain = MakeTexture(64, D3DFMT_R5G6B5);
    IDirect3DSurface9* plainLevel = nullptr;
    plain->GetSurfaceLevel(0, &plainLevel);
    EXPECT_EQ(device->SetRenderTarget(0, plainLevel), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetDepthStencilSurface(plainLevel), D3DERR_INVALIDCALL);
    plainLevel->Release();
    plain->Release();
    // Passing null unbinds the depth surface.
    EXPECT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    EXPECT_EQ(device->DepthStencil(), nullptr);

    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Rebinding the back buffer brings the viewport back to 800 wide.
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    EXPECT_EQ(device->Viewport().Width, 800u);
    back->Release();
    surface->Release();
    target->Release();
}

TEST_F(StateTest, FvfAndDeclarationReplaceEachOther) {
    // Two streams whose three elements differ only by UsageIndex 0 and 1.
    const D3DVERTEXELEMENT9 tween[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
        {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
        {1, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(tween, &decl), D3D_OK);
    UINT count = 0;
    // With a null buffer, GetDeclaration writes only the count, which includes the D3DDECL_END
    // marker: 6 + 1 = 7.
    ASSERT_EQ(decl->GetDeclaration(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 7u);

    // 0x112 = D3DFVF_TEX1 | D3DFVF_NORMAL | D3DFVF_XYZ. While a declaration is bound its six
    // elements win; clearing it brings back the FVF's three.
    device->SetFVF(0x112);
    ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
    EXPECT_EQ(device->VertexElements().size(), 6u);
    // Clearing the declaration falls back on the FVF still set.
    device->SetVertexDeclaration(nullptr);
    EXPECT_EQ(device->VertexElements().size(), 3u);
    device->SetVertexDeclaration(decl);
    // Setting an FVF unbinds the declaration.
    ASSERT_EQ(device->SetFVF(0x142), D3D_OK);
    EXPECT_EQ(device->BoundDeclaration(), nullptr);
    EXPECT_EQ(device->SetFVF(0x4002), D3DERR_INVALIDCALL);
    decl->Release();

    // Two elements with the same usage and usage index are refused even at different offsets, and
    // decl is left nullptr on failure.
    D3DVERTEXELEMENT9 twice[] = {tween[0], tween[0], D3DDECL_END()};
    twice[1].Offset = 12;
    EXPECT_EQ(device->CreateVertexDeclaration(twice, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(decl, nullptr);
    D3DVERTEXELEMENT9 thirdStream[] = {tween[0], D3DDECL_END()};
    // An element on stream 2 is refused.
    thirdStream[0].Stream = 2;
    EXPECT_EQ(device->CreateVertexDeclaration(thirdStream, &decl), D3DERR_INVALIDCALL);
}
