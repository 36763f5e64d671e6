// The Direct3D 8 device over the Direct3D 9 facade, on the null backend: what each call leaves in the
// state the device underneath holds.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d9/backend.h"

namespace {

// Tests the Direct3D 8 device over the Direct3D 9 facade on the null backend, each one checking
// the state the Direct3D 9 device holds after calls of the older interface. The fixture installs a
// NullBackend before each test and removes it, with the adapter profiles, afterwards. Open builds
// the Direct3D object and a device from these parameters and then clears the backend's log, so
// draw tests compare only the calls they make. Adapter tests call SetAdapterProfiles before
// Direct3DCreate8. The parameters describe a 640 by 480 R5G6B5 full-screen flip chain with a D16
// depth buffer; FullScreen_PresentationInterval is the older field, which a later test reads back
// as PresentationInterval.
D3DPRESENT_PARAMETERS PresentParameters8(UINT width = 640, UINT height = 480) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.Windowed = FALSE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return pp;
}

// Each test owns at most one Direct3D object and one device, in d3d and device; TearDown releases
// whichever of them were made.
class D3D8DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { SetD3D9Backend(&backend); }
    void TearDown() override {
        // The device is released before the Direct3D object it was created from.
        if (device) device->Release();
        if (d3d) d3d->Release();
        // Removing the backend and emptying the adapter profiles keeps one test's setup out of the
        // next.
        SetD3D9Backend(nullptr);
        SetAdapterProfiles({});
    }

    // The default is software vertex processing; the lost-device test asks for hardware processing
    // instead.
    void Open(DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE) {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = PresentParameters8();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, behaviour, &pp, &device), D3D_OK);
        // Whatever creation logged is dropped, so a later log comparison holds only the draws of
        // the test itself.
        backend.log.clear();
    }
    IDirect3DDevice9* Inner() const { return device->Inner(); }

    NullBackend backend;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

TEST_F(D3D8DeviceTest, CreatedOnlyForItsOwnVersion) {
    // Versions just beside 220 are refused as well as distant ones.
    for (UINT version : {0u, 31u, 219u, 221u}) EXPECT_EQ(Direct3DCreate8(version), nullptr) << version;
    IDirect3D8* made = Direct3DCreate8(220);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetAdapterCount(), 1u);
    // The object starts with one reference, so a single Release returns 0.
    EXPECT_EQ(made->Release(), 0u);
}

TEST_F(D3D8DeviceTest, ModesOfEveryFormatInAdapterOrder) {
    AdapterProfile profile = DefaultAdapterProfile();
    // Four modes in three formats; the count and the enumeration must keep all of them, in this
    // order, not only those of one format.
    profile.modes = {{640, 480, 60, D3DFMT_R5G6B5},
                     {800, 600, 60, D3DFMT_X8R8G8B8},
                     {800, 600, 75, D3DFMT_X1R5G5B5},
                     {1024, 768, 60, D3DFMT_X8R8G8B8}};
    SetAdapterProfiles({profile});
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    ASSERT_EQ(d3d->GetAdapterModeCount(0), 4u);
    for (UINT i = 0; i < 4; ++i) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        EXPECT_EQ(mode.Width, profile.modes[i].Width);
        EXPECT_EQ(mode.Height, profile.modes[i].Height);
        EXPECT_EQ(mode.RefreshRate, profile.modes[i].RefreshRate);
        EXPECT_EQ(mode.Format, profile.modes[i].Format);
    }
    D3DDISPLAYMODE mode{};
    // An index equal to the count, a null output, and a second adapter that the single profile
    // doesn't provide are each refused or counted as zero.
    EXPECT_EQ(d3d->EnumAdapterModes(0, 4, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->EnumAdapterModes(0, 0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(1), 0u);
    EXPECT_EQ(d3d->EnumAdapterModes(1, 0, &mode), D3DERR_INVALIDCALL);
}

TEST_F(D3D8DeviceTest, CapsAndFormatChecksComeFromTheProfile) {
    AdapterProfile profile = DefaultAdapterProfile();
    profile.caps.MaxTextureWidth = 1024;
    profile.caps.MaxSimultaneousTextures = 2;
    profile.caps.TextureOpCaps = D3DTEXOPCAPS_DOTPRODUCT3;
    profile.caps.PixelShaderVersion = D3DPS_VERSION(1, 3);
    profile.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    profile.displayFormats = {D3DFMT_X1R5G5B5};
    profile.depthFormats = {D3DFMT_D16};
    profile.renderTargetFormats = {D3DFMT_A8R8G8B8};
    // With halCreationFails the profile refuses hardware devices, which the CreateDevice pair
    // below relies on.
    profile.halCreationFails = true;
    SetAdapterProfiles({profile});
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);

    D3DCAPS8 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 1024u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 2u);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 3));
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion), 1u);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);

    // R5G6B5 isn't among the profile's display formats, which list only X1R5G5B5, so this check
    // fails while the next one passes.
    EXPECT_NE(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_D16),
              D3D_OK);
    // Only D16 is listed as a depth format, so D15S1 fails.
    EXPECT_NE(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_D15S1),
              D3D_OK);
    // A render-target texture is accepted only in a listed render-target format: X8R8G8B8 fails
    // and A8R8G8B8 passes.
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3D_OK);

    // The hardware device is refused; the reference one is made, over a device of that type.
    D3DPRESENT_PARAMETERS pp = PresentParameters8();
    // The back buffer matches the profile's single display format.
    pp.BackBufferFormat = D3DFMT_X1R5G5B5;
    EXPECT_NE(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    // After the refusal the output pointer is still null, so TearDown has nothing to release for
    // it.
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    EXPECT_EQ(Inner()->DeviceType(), D3DDEVTYPE_REF);
    // The older FullScreen_PresentationInterval set by PresentParameters8 comes out as the newer
    // PresentationInterval.
    EXPECT_EQ(Inner()->PresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_ONE);
}

// Reinterprets the bits of a render state as the float the device keeps in it.
float Float(DWORD bits) {
    return std::bit_cast<float>(bits);
}

// Each call of the older interface, and the state the device underneath holds after it.
TEST_F(D3D8DeviceTest, CallsMapOntoTheDeviceState) {
    Open();
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(32 * 8, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &vb), D3D_OK);
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    IDirect3DSurface8* colour = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &colour), D3D_OK);
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    EXPECT_EQ(depth->GetKind(), IDirect3DSurface9::Kind::DepthStencil);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The back buffer handed out is the Direct3D 9 device's own surface object, since both
    // interfaces share one surface type.
    EXPECT_EQ(back, Inner()->BackBuffer());

    // Each row names a call for the trace, makes it, and checks the inner device afterwards; rows
    // run in order, so a row sees whatever earlier rows left bound.
    struct Row {
        const char* call;
        std::function<HRESULT()> run;
        std::function<void(IDirect3DDevice9*)> check;
    };
    // Builds the check that a sampler holds a value, for the texture-stage states that the newer
    // interface moved to samplers.
    const auto sampler = [](DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) {
        return [=](IDirect3DDevice9* d) { EXPECT_EQ(d->SamplerState(s, t), v); };
    };
    // Builds the check for a z-bias row: level n becomes a depth bias of -n/65536 with a
    // slope-scaled bias of 0, so ZBIAS 4 gives -4/65536 and 40, past the limit of 16, gives
    // -16/65536 just as 16 does.
    const auto depthBias = [](float bias) {
        return [=](IDirect3DDevice9* d) {
            EXPECT_FLOAT_EQ(Float(d->RenderState(D3DRS_DEPTHBIAS)), bias);
            EXPECT_EQ(d->RenderState(D3DRS_SLOPESCALEDEPTHBIAS), 0u);
        };
    };
    // Besides the z-bias rows, the tween factor passes through as raw float bits, and WRAP0 with U
    // and V reads back as their combined bits, 3.
    const Row rows[] = {
        {"SetStreamSource(0, vb, 24)", [&] { return device->SetStreamSource(0, vb, 24); },
         [&](IDirect3DDevice9* d) {
             const auto s = d->Stream(0);
             EXPECT_EQ(s.buffer, vb);
             // The older call has no offset parameter; the stream is bound at offset 0.
             EXPECT_EQ(s.offset, 0u);
             EXPECT_EQ(s.stride, 24u);
         }},
        {"SetStreamSource(1, vb, 32)", [&] { return device->SetStreamSource(1, vb, 32); },
         [&](IDirect3DDevice9* d) { EXPECT_EQ(d->Stream(1).stride, 32u); }},
        {"ADDRESSU CLAMP",
         [&] { return device->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP); },
         sampler(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP)},
        {"ADDRESSV CLAMP",
         [&] { return device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP); },
         sampler(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP)},
        {"MAGFILTER POINT", [&] { return device->SetTextureStageState(2, D3DTSS_MAGFILTER, D3DTEXF_POINT); },
         sampler(2, D3DSAMP_MAGFILTER, D3DTEXF_POINT)},
        {"MINFILTER NONE", [&] { return device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_NONE); },
         sampler(0, D3DSAMP_MINFILTER, D3DTEXF_NONE)},
        {"MIPFILTER LINEAR",
         [&] { return device->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTEXF_LINEAR); },
         sampler(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR)},
        {"COLOROP", [&] { return device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X); },
         [](IDirect3DDevice9* d) { EXPECT_EQ(d->TextureStageState(1, D3DTSS_COLOROP), D3DTOP_MODULATE2X); }},
        {"TEXCOORDINDEX", [&] { return device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0); },
         [](IDirect3DDevice9* d) { EXPECT_EQ(d->TextureStageState(1, D3DTSS_TEXCOORDINDEX), 0u); }},
        {"ZBIAS 0", [&] { return device->SetRenderState(D3DRS_ZBIAS, 0); }, depthBias(0.0f)},
        {"ZBIAS 4", [&] { return device->SetRenderState(D3DRS_ZBIAS, 4); }, depthBias(-4.0f / 65536.0f)},
        {"ZBIAS 16", [&] { return device->SetRenderState(D3DRS_ZBIAS, 16); }, depthBias(-16.0f / 65536.0f)},
        {"ZBIAS 40", [&] { return device->SetRenderState(D3DRS_ZBIAS, 40); }, depthBias(-16.0f / 65536.0f)},
        {"TWEENFACTOR",
         [&] { return device->SetRenderState(D3DRS_TWEENFACTOR, std::bit_cast<DWORD>(0.25f)); },
         [](IDirect3DDevice9* d) { EXPECT_EQ(Float(d->RenderState(D3DRS_TWEENFACTOR)), 0.25f); }},
        {"WRAP0", [&] { return device->SetRenderState(D3DRS_WRAP0, D3DWRAP_U | D3DWRAP_V); },
         [](IDirect3DDevice9* d) { EXPECT_EQ(d->RenderState(D3DRS_WRAP0), 3u); }},
        {"SetVertexShader(0x112)", [&] { return device->SetVertexShader(0x112); },
         [](IDirect3DDevice9* d) {
             // An FVF code binds no declaration, so the layout comes from the code alone.
             EXPECT_EQ(d->Fvf(), 0x112u);
             EXPECT_EQ(d->BoundDeclaration(), nullptr);
         }},
        {"SetVertexShader(0x144)", [&] { return device->SetVertexShader(0x144); },
         [](IDirect3DDevice9* d) { EXPECT_EQ(d->Fvf(), 0x144u); }},
        {"SetRenderTarget(colour, depth)", [&] { return device->SetRenderTarget(colour, depth); },
         [&](IDirect3DDevice9* d) {
             EXPECT_EQ(d->RenderTarget(), colour);
             EXPECT_EQ(d->DepthStencil(), depth);
             // Setting a render target also sets the viewport to that target's size, 64 wide here.
             EXPECT_EQ(d->Viewport().Width, 64u);
         }},
        {"SetRenderTarget(back, null)", [&] { return device->SetRenderTarget(back, nullptr); },
         [&](IDirect3DDevice9* d) {
             EXPECT_EQ(d->RenderTarget(), back);
             // A null depth argument unbinds the depth surface rather than keeping the previous
             // one.
             EXPECT_EQ(d->DepthStencil(), nullptr);
         }},
        {"SetTexture(3, target)", [&] { return device->SetTexture(3, target); },
         [&](IDirect3DDevice9* d) { EXPECT_EQ(d->BoundTexture(3), target); }},
        {"LightEnable(5)", [&] { return device->LightEnable(5, TRUE); },
         [](IDirect3DDevice9* d) { EXPECT_TRUE(d->Lights().at(5).enabled); }},
    };
    // SCOPED_TRACE labels any failure with the row's call; ASSERT_EQ stops the loop at the first
    // refused call.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        ASSERT_EQ(row.run(), D3D_OK);
        row.check(Inner());
    }

    // A null colour surface is refused and leaves both surfaces as they were.
    ASSERT_EQ(device->SetRenderTarget(colour, depth), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(Inner()->RenderTarget(), colour);
    EXPECT_EQ(Inner()->DepthStencil(), depth);
    IDirect3DSurface8* current = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&current), D3D_OK);
    EXPECT_EQ(current, colour);
    // GetRenderTarget and GetDepthStencilSurface each hand out a reference, which is released
    // here.
    current->Release();
    ASSERT_EQ(device->GetDepthStencilSurface(&current), D3D_OK);
    EXPECT_EQ(current, depth);
    current->Release();

    // The bindings are put back to the back buffer and no texture before the test's own references
    // are dropped.
    device->SetTexture(3, nullptr);
    device->SetRenderTarget(back, nullptr);
    // GetBackBuffer gave a reference of its own, released like the others.
    back->Release();
    colour->Release();
    depth->Release();
    target->Release();
    vb->Release();
}

TEST_F(D3D8DeviceTest, IndexedDrawsAddTheBaseGivenWithTheIndices) {
    Open();
    IDirect3DVertexBuffer8* vb = nullptr;
    // Room for 16 vertices at the stride of 24 used below.
    ASSERT_EQ(device->CreateVertexBuffer(24 * 16, 0, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    // Twelve bytes of INDEX16 hold six indices, enough for the two-triangle draw.
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetVertexShader(0x142);
    device->SetStreamSource(0, vb, 24);
    // Base 5 is stored with the indices and appears in the first draw's log line as base=5.
    ASSERT_EQ(device->SetIndices(ib, 5), D3D_OK);
    EXPECT_EQ(Inner()->BoundIndices(), ib);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // Setting the indices again with base 0 replaces the base for the draw that follows.
    ASSERT_EQ(device->SetIndices(ib, 0), D3D_OK);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 3, 3, 1), D3D_OK);
    // A non-indexed draw logs no base at all.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Two pre-transformed vertices of five floats each, 20 bytes, which matches the stride passed
    // to DrawPrimitiveUP.
    const float line[2][5] = {{0, 0, 0.5f, 1, 0}, {10, 10, 0.5f, 1, 0}};
    // The log shows this combined code as fvf=0x44.
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, 20), D3D_OK);
    EXPECT_EQ(backend.log, (std::vector<std::string>{
                               "Draw TRIANGLELIST 2 indexed base=5 min=0 vertices=4 start=0 fvf=0x142",
                               "Draw TRIANGLELIST 1 indexed base=0 min=1 vertices=3 start=3 fvf=0x142",
                               "Draw TRIANGLELIST 1 start=0 fvf=0x142",
                               "Draw LINELIST 1 up stride=20 fvf=0x44",
                           }));
    EXPECT_EQ(device->EndScene(), D3D_OK);
    ib->Release();
    vb->Release();
}

// Three registers read from stream 0 and the two tween targets from stream 1; the tests reuse this
// well-formed declaration.
const DWORD kTweenTokens[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
    D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
    D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
    D3DVSD_STREAM(1),
    D3DVSD_REG(D3DVSDE_POSITION2, D3DVSDT_FLOAT3),
    D3DVSD_REG(D3DVSDE_NORMAL2, D3DVSDT_FLOAT3),
    D3DVSD_END(),
};

TEST_F(D3D8DeviceTest, TweenDeclarationBecomesTwoStreamElements) {
    Open();
    DWORD handle = 0;
    ASSERT_EQ(device->CreateVertexShader(kTweenTokens, nullptr, &handle, 0), D3D_OK);
    EXPECT_EQ(handle & 1, 1u);
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    IDirect3DVertexDeclaration9* declaration = Inner()->BoundDeclaration();
    ASSERT_NE(declaration, nullptr);
    struct Expected {
        WORD stream, offset;
        BYTE type, usage, usageIndex;
    };
    // Offsets accumulate per stream by element size, 12 for FLOAT3 and 8 for FLOAT2: 0, 12 and 24
    // in stream 0, then 0 and 12 again in stream 1. POSITION2 and NORMAL2 become usage index 1 of
    // their usages.
    const Expected expected[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 1},
        {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 1},
    };
    const auto elements = declaration->Elements();
    ASSERT_EQ(elements.size(), std::size(expected));
    for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].Stream, expected[i].stream);
        EXPECT_EQ(elements[i].Offset, expected[i].offset);
        EXPECT_EQ(elements[i].Type, expected[i].type);
        EXPECT_EQ(elements[i].Method, D3DDECLMETHOD_DEFAULT);
        EXPECT_EQ(elements[i].Usage, expected[i].usage);
        EXPECT_EQ(elements[i].UsageIndex, expected[i].usageIndex);
    }

    // An FVF code puts the fixed layout back.
    ASSERT_EQ(device->SetVertexShader(0x112), D3D_OK);
    EXPECT_EQ(Inner()->BoundDeclaration(), nullptr);
    EXPECT_EQ(Inner()->Fvf(), 0x112u);

    // The handle outlives a reset; deleted, it is unknown.
    D3DPRESENT_PARAMETERS pp = PresentParameters8();
    // Reset keeps the declaration object itself: binding the handle afterwards gives back the same
    // pointer.
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    EXPECT_EQ(Inner()->BoundDeclaration(), declaration);
    ASSERT_EQ(device->DeleteVertexShader(handle), D3D_OK);
    // A second delete of the same handle is refused.
    EXPECT_EQ(device->DeleteVertexShader(handle), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShader(handle), D3DERR_INVALIDCALL);
    // A value with bit 0 set that was never handed out is refused just like a deleted handle.
    EXPECT_EQ(device->SetVertexShader(handle + 2), D3DERR_INVALIDCALL);
    DWORD second = 0;
    ASSERT_EQ(device->CreateVertexShader(kTweenTokens, nullptr, &second, 0), D3D_OK);
    // A new declaration gets a fresh handle rather than reusing the deleted one.
    EXPECT_NE(second, handle);
}

TEST_F(D3D8DeviceTest, MalformedDeclarationsAreRefused) {
    Open();
    // Stream 0 followed by 31 position registers, with the end as the 33rd token, past the first
    // kD3D8MaxDeclarationTokens.
    std::vector<DWORD> unterminated(kD3D8MaxDeclarationTokens, D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3));
    unterminated.front() = D3DVSD_STREAM(0);
    unterminated.push_back(D3DVSD_END());
    const std::vector<DWORD> cases[] = {
        {D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3), D3DVSD_END()},                    // before any stream
        {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, 9), D3DVSD_END()},               // unknown type
        {D3DVSD_STREAM(0), D3DVSD_REG(4, D3DVSDT_FLOAT3), D3DVSD_END()},                 // no such input
        {D3DVSD_STREAM(0), D3DVSD_REG(17, D3DVSDT_FLOAT3), D3DVSD_END()},                // past the last
        {D3DVSD_STREAM(2), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3), D3DVSD_END()},  // one stream too far
        {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3), D3DVSD_STREAM(1),
         D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3), D3DVSD_END()},  // bound twice
        {D3DVSD_STREAM(0), 0x12345678, D3DVSD_END()},                  // unknown token
        {D3DVSD_STREAM(0), D3DVSD_END()},                              // nothing bound
        unterminated,                                                  // no end within the bound
    };
    for (const auto& tokens : cases) {
        // The handle starts non-zero, which shows that a refused creation writes 0 to it.
        DWORD handle = 7;
        EXPECT_EQ(device->CreateVertexShader(tokens.data(), nullptr, &handle, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(handle, 0u);
    }
    DWORD handle = 0;
    // A non-null function is refused, and so are a null declaration and a null handle pointer.
    const DWORD function[] = {0xFFFE0101, 0x0000FFFF};
    EXPECT_EQ(device->CreateVertexShader(kTweenTokens, function, &handle, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexShader(nullptr, nullptr, &handle, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexShader(kTweenTokens, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
}

TEST_F(D3D8DeviceTest, LostDeviceCycle) {
    Open(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
    IDirect3DVertexBuffer8* vb = nullptr;
    // A DEFAULT-pool buffer, which blocks Reset until it is released below.
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_DEFAULT, &vb), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    // Base 9 lets the test see whether Reset clears the stored base.
    device->SetIndices(ib, 9);

    // GetTexture hands out a reference of its own.
    device->SetTexture(0, texture);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    // One reference is the caller's from CreateTexture and the other comes from GetTexture.
    EXPECT_EQ(texture->RefCount(), 2u);
    EXPECT_EQ(bound->Release(), 1u);

    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Asks for the lost state. TestCooperativeLevel and Present then answer DEVICELOST, and after
    // that TestCooperativeLevel moves to DEVICENOTRESET, the point at which Reset is tried.
    device->LoseDevice(2);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    D3DPRESENT_PARAMETERS pp = PresentParameters8(800, 600);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);  // the DEFAULT-pool buffer still lives
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A refused Reset keeps the base vertex index.
    EXPECT_EQ(device->BaseVertexIndex(), 9u);
    // This drops the buffer's last reference, which lets the second Reset through.
    EXPECT_EQ(vb->Release(), 0u);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // A successful Reset sets the base back to 0 and takes on the new 800 by 600 size.
    EXPECT_EQ(device->BaseVertexIndex(), 0u);
    EXPECT_EQ(Inner()->PresentParameters().BackBufferWidth, 800u);
    // The managed texture survives, unbound, with only the caller's reference.
    EXPECT_EQ(Inner()->BoundTexture(0), nullptr);
    EXPECT_EQ(texture->RefCount(), 1u);
    // The viewport follows the new back buffer size.
    D3DVIEWPORT8 viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 800u);
    EXPECT_EQ(viewport.Height, 600u);
    texture->Release();
    ib->Release();
}

}  // namespace
