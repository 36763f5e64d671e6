/*
 * Checks what the Direct3D object and device creation answer: which version creates the object,
 * what the default and edited adapter profiles report, how a caller picks mode, format, depth and
 * device type from those answers, which present parameters CreateDevice refuses, and how a device
 * holds its Direct3D object. Each fixture test installs a NullBackend whose log records the calls
 * the backend receives. TearDown removes that backend and clears the adapter profiles, so a
 * profile edited by one test never reaches the next. The last test runs with no backend installed
 * at all.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/tests/d3d9_test_device.h"

namespace {

// What a caller that opens a 16-bit full-screen device learns from the adapter, step by step: the mode
// nearest the request, the 16-bit format, the depth format, then HAL with REF as the fallback.
struct Opened {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    // type starts at HAL and becomes REF only once the HAL creation has failed; result starts as
    // INVALIDCALL and is overwritten by each CreateDevice.
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    HRESULT result = D3DERR_INVALIDCALL;
};

// Makes each choice from the adapter's X8R8G8B8 mode list and its format checks, opens a device
// with those choices, checks the device and releases it at once, so callers only compare the
// returned fields.
Opened OpenSixteenBit(IDirect3D9* d3d, UINT width, UINT height, bool stencil) {
    Opened o;
    UINT bestW = 0, bestH = 0;
    // An exact match anywhere in the list wins over the best fit.
    bool exact = false;
    for (UINT i = 0; i < d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8); ++i) {
        D3DDISPLAYMODE mode{};
        EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        if (mode.Width == width && mode.Height == height) exact = true;
        // Among modes no wider than the request, a later mode replaces the best one when either
        // side is larger. Asking 1280x1024 of 640x480, 800x600, 1024x768 and 1280x960 finds no
        // exact match; each mode in turn passes, and 1280x960 is kept.
        if ((mode.Width > bestW || mode.Height > bestH) && mode.Width <= width)
            bestW = mode.Width, bestH = mode.Height;
    }
    o.width = exact ? width : bestW;
    o.height = exact ? height : bestH;
    // R5G6B5 is used when the adapter accepts it as both display and back-buffer format; otherwise
    // X1R5G5B5 is taken without a further check.
    o.format = SUCCEEDED(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE))
                   ? D3DFMT_R5G6B5
                   : D3DFMT_X1R5G5B5;
    std::vector<D3DFORMAT> depths;
    // A stencil request tries D15S1 first, then the plain depth formats follow in a fixed order.
    // The first one that matches the chosen format wins, so with only D24X8 offered both D15S1 and
    // D16 are skipped. If none matches, depth stays UNKNOWN.
    if (stencil) depths.push_back(D3DFMT_D15S1);
    for (D3DFORMAT f : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32}) depths.push_back(f);
    for (D3DFORMAT f : depths) {
        if (SUCCEEDED(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, o.format, o.format, f))) {
            o.depth = f;
            break;
        }
    }
    D3DPRESENT_PARAMETERS pp = TestPresentParameters(o.width, o.height, o.format, o.depth);
    IDirect3DDevice9* device = nullptr;
    // HAL is tried with hardware vertex processing; on failure REF is tried with software vertex
    // processing and the same present parameters.
    o.result = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp, &device);
    if (FAILED(o.result)) {
        o.type = D3DDEVTYPE_REF;
        o.result =
            d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    }
    // Only a created device is checked: its type must be the one that succeeded, and its back
    // buffer must carry the chosen width and format. When both creations fail, device stays null
    // and only the result is reported.
    if (device) {
        EXPECT_EQ(device->DeviceType(), o.type);
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        EXPECT_EQ(back->Width(), o.width);
        EXPECT_EQ(back->Format(), o.format);
        back->Release();
        device->Release();
    }
    return o;
}

class D3D9CreationTest : public ::testing::Test {
protected:
    void SetUp() override { SetD3D9Backend(&backend); }
    // Removing the backend and the profiles here keeps one test's edits out of the next.
    void TearDown() override {
        SetD3D9Backend(nullptr);
        SetAdapterProfiles({});
    }
    NullBackend backend;
};

}  // namespace

// Only 31 creates the object; the values on both sides return null. The caller holds the single
// reference, so Release reports 0.
TEST_F(D3D9CreationTest, OnlyVersion31CreatesTheObject) {
    EXPECT_EQ(Direct3DCreate9(30), nullptr);
    EXPECT_EQ(Direct3DCreate9(32), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(31);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
}

// The default profile: one adapter, a 2048 texture limit, eight stages, dot-product texture ops,
// pixel shaders of at least 1.4 and vertex shaders of major version 2. It offers all three display
// formats, every listed depth format against R5G6B5 and a 1024x768 mode.
TEST_F(D3D9CreationTest, DefaultAdapterDescribesTheMachine) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
    EXPECT_NE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3, 0u);
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion), 2u);
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5})
        EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, f, f, FALSE), D3D_OK) << f;
    for (D3DFORMAT f : {D3DFMT_D15S1, D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D24S8})
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, f), D3D_OK)
            << f;
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8})
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_RENDERTARGET,
                                         D3DRTYPE_TEXTURE, f),
                  D3D_OK)
            << f;
    // A4R4G4B4 is refused as a render-target texture, so CheckDeviceFormat does not accept every
    // format.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    D3DDISPLAYMODE mode{};
    bool has1024 = false;
    // Enumeration runs until EnumAdapterModes fails, without asking for the count first.
    for (UINT i = 0; SUCCEEDED(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode)); ++i)
        has1024 |= mode.Width == 1024 && mode.Height == 768 && mode.Format == D3DFMT_X8R8G8B8;
    EXPECT_TRUE(has1024);
    d3d->Release();
}

// Each case edits a fresh default profile so that OpenSixteenBit takes one particular branch. The
// expected Opened lists every field, including the REF type and the chosen mode when both
// creations fail.
TEST_F(D3D9CreationTest, EachProfileBranch) {
    auto modes = [](std::initializer_list<std::pair<UINT, UINT>> sizes) {
        std::vector<D3DDISPLAYMODE> list;
        for (auto [w, h] : sizes) list.push_back({w, h, 60, D3DFMT_X8R8G8B8});
        return list;
    };
    struct Case {
        const char* name;
        void (*edit)(AdapterProfile&);
        UINT askW, askH;
        bool stencil;
        Opened expected;
    };
    // Static so that the edit lambdas, which capture nothing and must convert to plain function
    // pointers, can still read it.
    static std::vector<D3DDISPLAYMODE> fourModes = modes({{640, 480}, {800, 600}, {1024, 768}, {1280, 960}});
    const Case cases[] = {
        {"exact mode",
         [](AdapterProfile&) {},
         1024,
         768,
         false,
         {1024, 768, D3DFMT_R5G6B5, D3DFMT_D16, D3DDEVTYPE_HAL, D3D_OK}},
        {"mode missing: largest that fits the width",
         [](AdapterProfile& p) { p.modes = fourModes; },
         1280,
         1024,
         false,
         {1280, 960, D3DFMT_R5G6B5, D3DFMT_D16, D3DDEVTYPE_HAL, D3D_OK}},
        {"R5G6B5 refused",
         [](AdapterProfile& p) {
             p.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5};
         },
         800,
         600,
         false,
         {800, 600, D3DFMT_X1R5G5B5, D3DFMT_D16, D3DDEVTYPE_HAL, D3D_OK}},
        {"only D24X8",
         [](AdapterProfile& p) { p.depthFormats = {D3DFMT_D24X8}; },
         800,
         600,
         true,
         {800, 600, D3DFMT_R5G6B5, D3DFMT_D24X8, D3DDEVTYPE_HAL, D3D_OK}},
        {"stencil wanted and offered",
         [](AdapterProfile&) {},
         800,
         600,
         true,
         {800, 600, D3DFMT_R5G6B5, D3DFMT_D15S1, D3DDEVTYPE_HAL, D3D_OK}},
        {"HAL fails, REF used",
         [](AdapterProfile& p) { p.halCreationFails = true; },
         800,
         600,
         false,
         {800, 600, D3DFMT_R5G6B5, D3DFMT_D16, D3DDEVTYPE_REF, D3D_OK}},
        {"both fail",
         [](AdapterProfile& p) {
             // With both creations failing, the case expects REF, the last type tried, and
             // D3DERR_NOTAVAILABLE.
             p.halCreationFails = true;
             p.refCreationFails = true;
         },
         800,
         600,
         false,
         {800, 600, D3DFMT_R5G6B5, D3DFMT_D16, D3DDEVTYPE_REF, D3DERR_NOTAVAILABLE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from the default profile, so the edits of earlier cases never
        // add up.
        AdapterProfile profile = DefaultAdapterProfile();
        c.edit(profile);
        SetAdapterProfiles({profile});
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        const Opened o = OpenSixteenBit(d3d, c.askW, c.askH, c.stencil);
        EXPECT_EQ(o.width, c.expected.width);
        EXPECT_EQ(o.height, c.expected.height);
        EXPECT_EQ(o.format, c.expected.format);
        EXPECT_EQ(o.depth, c.expected.depth);
        EXPECT_EQ(o.type, c.expected.type);
        EXPECT_EQ(o.result, c.expected.result);
        // Release returning 0 shows that no device still holds the object after OpenSixteenBit
        // released its own.
        EXPECT_EQ(d3d->Release(), 0u);
    }
}

// Two adapters with different profiles; adapter 0 offers only X8R8G8B8 displays and a 128 texture
// limit.
TEST_F(D3D9CreationTest, AdaptersAnswerForThemselves) {
    AdapterProfile first = DefaultAdapterProfile();
    first.displayFormats = {D3DFMT_X8R8G8B8};
    first.caps.MaxTextureWidth = 128;
    SetAdapterProfiles({first, DefaultAdapterProfile()});
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    // An ordinal past the last adapter is an invalid call, while a format a valid adapter lacks is
    // only not available.
    EXPECT_EQ(d3d->CheckDeviceType(2, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE),
              D3DERR_INVALIDCALL);
    // A back-buffer format that differs from the display format is refused, even though both are
    // 16-bit.
    EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, FALSE),
              D3DERR_NOTAVAILABLE);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 128u);
    // REF caps come from the same adapter profile but report REF as their type and the adapter's
    // own ordinal.
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    d3d->Release();
}

// The backend is installed before Direct3DCreate9, and its DescribeAdapter replaces the mode list.
// The adapter therefore offers exactly one 1366x768 mode, and index 1 is past the end.
TEST_F(D3D9CreationTest, BackendDescribesTheDesktop) {
    struct DesktopBackend : NullBackend {
        void DescribeAdapter(AdapterProfile& adapter) override {
            adapter.modes = {{1366, 768, 60, D3DFMT_X8R8G8B8}};
        }
    } desktop;
    SetD3D9Backend(&desktop);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 1u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1366u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3DERR_INVALIDCALL);
    d3d->Release();
}

// Each malformed request fails with INVALIDCALL before anything reaches the backend.
TEST_F(D3D9CreationTest, CreateDeviceRefusesBadRequests) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    struct Case {
        const char* name;
        DWORD flags;
        D3DPRESENT_PARAMETERS pp;
    };
    auto pp = [](auto edit) {
        D3DPRESENT_PARAMETERS p = TestPresentParameters();
        edit(p);
        return p;
    };
    Case cases[] = {
        {"no vertex processing", D3DCREATE_FPU_PRESERVE, TestPresentParameters()},
        {"both vertex processings", hw | D3DCREATE_SOFTWARE_VERTEXPROCESSING, TestPresentParameters()},
        {"zero width", hw, pp([](D3DPRESENT_PARAMETERS& p) { p.BackBufferWidth = 0; })},
        {"texture format as back buffer", hw,
         pp([](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_A4R4G4B4; })},
        {"colour format as depth", hw,
         pp([](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_R5G6B5; })},
        {"two back buffers", hw, pp([](D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 2; })},
        {"odd interval", hw, pp([](D3DPRESENT_PARAMETERS& p) { p.PresentationInterval = 3; })},
    };
    for (Case& c : cases) {
        // device starts at a non-null value, so the check after each call proves that CreateDevice
        // clears the out pointer on failure.
        IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, c.flags, &c.pp, &device), D3DERR_INVALIDCALL)
            << c.name;
        EXPECT_EQ(device, nullptr) << c.name;
    }
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, hw, nullptr, &device), D3DERR_INVALIDCALL);
    // None of the refused requests reached the backend; its log is still empty.
    EXPECT_EQ(backend.log.size(), 0u);

    // A valid request whose backend fails to open returns NOTAVAILABLE and leaves device null, and
    // the backend's last call is still Close.
    backend.failOpen = true;
    D3DPRESENT_PARAMETERS good = TestPresentParameters();
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, hw, &good, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(backend.log.back(), "Close");
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(D3D9CreationTest, DeviceKeepsTheDirect3DObjectAndItsWindow) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = TestPresentParameters(640, 480, D3DFMT_X8R8G8B8, D3DFMT_D24S8);
    // Any handle value serves here; the test only checks that it comes back unchanged in the
    // present parameters.
    HWND window = reinterpret_cast<HWND>(0x1234);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    // The backend's Open line carries the back-buffer size and the formats taken from pp.
    EXPECT_EQ(backend.log.front(), "Open 640x480 format=22 depth=75");
    EXPECT_EQ(device->PresentParameters().hDeviceWindow, window);
    // The caller's count reaches 0 while the device's internal reference keeps the object usable,
    // so Direct3D() and its caps still answer.
    EXPECT_EQ(d3d->Release(), 0u);  // the device still holds it
    EXPECT_EQ(device->Direct3D(), d3d);
    D3DCAPS9 caps{};
    EXPECT_EQ(device->Direct3D()->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Releasing the device's only caller reference closes the backend.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(backend.log.back(), "Close");
}

// With no backend installed, the device must still create and run on a null backend of its own.
TEST(D3D9NoBackend, DeviceRunsOnAQuietNullBackendOfItsOwn) {
    SetD3D9Backend(nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = TestPresentParameters();
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    // Three full frames, none of whose calls may fail.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // The device's own backend is a NullBackend that records nothing.
    EXPECT_TRUE(static_cast<NullBackend&>(device->Backend()).log.empty());
    // Its clears still reach the back buffer's memory.
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(back->Bits()[0], 0xFF);
    back->Release();
    device->Release();
    d3d->Release();
}
