/*
 * Tests how InitDevice picks the display mode, back buffer and depth formats, presentation
 * interval, device type and vertex processing on adapter profiles given to the null backend. It
 * also tests the state, default resources and render targets InitDevice leaves behind. Further
 * tests cover a second InitDevice call, which resets the existing device to the new size instead
 * of making another. The named option table with its defaults, and Shutdown with and without a
 * device, are tested too. Most table cases build a fresh Renderer after UseAdapter and shut it
 * down at the end, so no device carries into the next case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"

namespace {

using DeviceSetupTest = RendererTest;

// Replaces the profile's mode list with the given sizes, all at 60 Hz in X8R8G8B8, so only the
// sizes differ between cases.
AdapterProfile WithModes(std::vector<std::pair<UINT, UINT>> sizes) {
    AdapterProfile profile = DefaultAdapterProfile();
    profile.modes.clear();
    for (auto [w, h] : sizes) profile.modes.push_back({w, h, 60, D3DFMT_X8R8G8B8});
    return profile;
}

// A linear search, used on the backend log to find one line anywhere in it.
template <class T>
bool Has(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

TEST_F(DeviceSetupTest, ModeSearch) {
    struct Case {
        std::vector<std::pair<UINT, UINT>> modes;
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // Worked through the rule: asking 1280 x 1024 of 640x480, 800x600, 1024x768 and 1280x960, each
    // mode grows on the last, so 1280 x 960 is kept; with 1024 x 768 asked, 1600 x 1200 is too
    // wide and 640 x 1200 is the last that grew.
    const Case cases[] = {
        {{{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}}, 1024, 768, 1024, 768},
        {{{640, 480}, {800, 600}, {1024, 768}, {1280, 960}}, 1280, 1024, 1280, 960},
        // The last mode that grew in either dimension within the width, whatever its height.
        {{{800, 600}, {640, 1200}, {1600, 1200}}, 1024, 768, 640, 1200},
        // Narrower than every mode: the request itself rather than a 0 x 0 back buffer.
        {{{1024, 768}, {1280, 1024}}, 640, 480, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        UseAdapter(WithModes(c.modes));
        // A new Renderer for each case, since the previous one was shut down at the end of its
        // case.
        renderer = std::make_unique<Renderer>();
        ASSERT_EQ(renderer->InitDevice(c.width, c.height, 1), 1);
        EXPECT_EQ(renderer->screenWidth, c.expectedWidth);
        EXPECT_EQ(renderer->screenHeight, c.expectedHeight);
        // The back buffer takes the chosen mode's size, not the requested one.
        EXPECT_EQ(InnerDevice(Device())->PresentParameters().BackBufferWidth,
                  static_cast<UINT>(c.expectedWidth));
        EXPECT_EQ(InnerDevice(Device())->PresentParameters().BackBufferHeight,
                  static_cast<UINT>(c.expectedHeight));
        renderer->Shutdown();
    }
}

TEST_F(DeviceSetupTest, BackBufferAndDepthFormats) {
    struct Case {
        const char* name;
        int mode;
        bool stencil;
        std::vector<D3DFORMAT> displayFormats;
        std::vector<D3DFORMAT> depthFormats;
        D3DFORMAT expectedFormat;
        D3DFORMAT expectedDepth;
        int expectedStencil;
    };
    const std::vector<D3DFORMAT> allDisplay = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    const std::vector<D3DFORMAT> allDepth = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8,
                                             D3DFMT_D32};
    // A wished stencil makes 16-bit take D15S1 and 32-bit take D24S8; without stencil they take
    // D16 and D32. When the first choice is missing both fall to D24X8. A stencil wish with no
    // stencil format leaves stencil at 0.
    const Case cases[] = {
        {"16-bit with stencil", 1, true, allDisplay, allDepth, D3DFMT_R5G6B5, D3DFMT_D15S1, 1},
        {"16-bit stencil wish without D15S1",
         1,
         true,
         allDisplay,
         {D3DFMT_D16},
         D3DFMT_R5G6B5,
         D3DFMT_D16,
         0},
        {"16-bit without stencil", 1, false, allDisplay, allDepth, D3DFMT_R5G6B5, D3DFMT_D16, 0},
        {"16-bit without D16",
         1,
         false,
         allDisplay,
         {D3DFMT_D32, D3DFMT_D24X8},
         D3DFMT_R5G6B5,
         D3DFMT_D24X8,
         0},
        {"no R5G6B5", 1, false, {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5}, allDepth, D3DFMT_X1R5G5B5, D3DFMT_D16, 0},
        {"32-bit with stencil", 2, true, allDisplay, allDepth, D3DFMT_X8R8G8B8, D3DFMT_D24S8, 1},
        {"32-bit without stencil", 2, false, allDisplay, allDepth, D3DFMT_X8R8G8B8, D3DFMT_D32, 0},
        {"32-bit without D32",
         2,
         false,
         allDisplay,
         {D3DFMT_D16, D3DFMT_D24X8},
         D3DFMT_X8R8G8B8,
         D3DFMT_D24X8,
         0},
        {"other mode", 5, false, allDisplay, allDepth, D3DFMT_X8R8G8B8, D3DFMT_D32, 0},
        // Mode 2 without a 32-bit full-screen format is mode 1, depth order included.
        {"32-bit refused", 2, true, {D3DFMT_R5G6B5}, allDepth, D3DFMT_R5G6B5, D3DFMT_D15S1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterProfile profile = DefaultAdapterProfile();
        profile.displayFormats = c.displayFormats;
        profile.depthFormats = c.depthFormats;
        UseAdapter(profile);
        renderer = std::make_unique<Renderer>();
        // Only a wish: InitDevice clears it to 0 when no stencil depth format is offered, and
        // expectedStencil checks what remains.
        renderer->stencil = c.stencil;
        ASSERT_EQ(renderer->InitDevice(800, 600, c.mode), 1);
        EXPECT_EQ(renderer->backBufferFormat, c.expectedFormat);
        EXPECT_EQ(renderer->stencil, c.expectedStencil);
        const D3DPRESENT_PARAMETERS& pp = InnerDevice(Device())->PresentParameters();
        EXPECT_EQ(pp.BackBufferFormat, c.expectedFormat);
        EXPECT_EQ(pp.AutoDepthStencilFormat, c.expectedDepth);
        EXPECT_EQ(pp.BackBufferCount, 1u);
        EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_FLIP);
        EXPECT_EQ(pp.Windowed, FALSE);
        EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
        EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
        // The renderer keeps one depth format per kind of back buffer: depthFormat32 for mode 2,
        // depthFormatOther for other 32-bit modes and depthFormat16 for the 16-bit formats. The
        // one in use must match the present parameters.
        const D3DFORMAT depthField =
            c.expectedFormat == D3DFMT_X8R8G8B8
                ? (c.mode == 2 ? renderer->depthFormat32 : renderer->depthFormatOther)
                : renderer->depthFormat16;
        EXPECT_EQ(depthField, c.expectedDepth);
        renderer->Shutdown();
    }
}

TEST_F(DeviceSetupTest, PresentationIntervalFollowsSynchroOption) {
    // Values 1 to 3 map to the same number of intervals; 0, and any value above 3, present
    // immediately.
    const std::pair<int, UINT> cases[] = {{1, D3DPRESENT_INTERVAL_ONE},
                                          {2, D3DPRESENT_INTERVAL_TWO},
                                          {3, D3DPRESENT_INTERVAL_THREE},
                                          {0, D3DPRESENT_INTERVAL_IMMEDIATE},
                                          {7, D3DPRESENT_INTERVAL_IMMEDIATE}};
    for (auto [synchro, interval] : cases) {
        SCOPED_TRACE(synchro);
        renderer = std::make_unique<Renderer>();
        *renderer->OptionValueRef(kOptionSynchroVbl) = synchro;
        ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
        EXPECT_EQ(InnerDevice(Device())->PresentParameters().PresentationInterval, interval);
        renderer->Shutdown();
    }
}

TEST_F(DeviceSetupTest, DeviceCreationBranches) {
    struct Case {
        const char* name;
        bool halFails;
        bool refFails;
        DWORD vertexShaderVersion;
        int hardwareOption;
        int expectedResult;
        D3DDEVTYPE expectedType;
        DWORD expectedProcessing;
    };
    // Of these cases, only vertex shader 2.0 with the hardware option on gets hardware processing.
    // Both HAL forms carry FPU_PRESERVE.
    const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
    const DWORD sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
    const Case cases[] = {
        {"hardware", false, false, D3DVS_VERSION(2, 0), 1, 1, D3DDEVTYPE_HAL, hw},
        {"vertex shader 1.1", false, false, D3DVS_VERSION(1, 1), 1, 1, D3DDEVTYPE_HAL, sw},
        {"no vertex shader", false, false, 0, 1, 1, D3DDEVTYPE_HAL, sw},
        {"hardware not wished", false, false, D3DVS_VERSION(3, 0), 0, 1, D3DDEVTYPE_HAL, sw},
        {"REF after HAL", true, false, D3DVS_VERSION(2, 0), 1, 1, D3DDEVTYPE_REF,
         D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"neither", true, true, D3DVS_VERSION(2, 0), 1, 0, D3DDEVTYPE_HAL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterProfile profile = DefaultAdapterProfile();
        profile.halCreationFails = c.halFails;
        profile.refCreationFails = c.refFails;
        profile.caps.VertexShaderVersion = c.vertexShaderVersion;
        UseAdapter(profile);
        renderer = std::make_unique<Renderer>();
        renderer->SetStateNumber(kStateVertexProcessing, c.hardwareOption);
        ASSERT_EQ(renderer->InitDevice(800, 600, 1), c.expectedResult);
        if (c.expectedResult == 0) {
            EXPECT_EQ(renderer->device, nullptr);
            EXPECT_EQ(renderer->d3d, nullptr);
            EXPECT_EQ(renderer->adapter, -1);
            continue;
        }
        EXPECT_EQ(InnerDevice(Device())->DeviceType(), c.expectedType);
        EXPECT_EQ(InnerDevice(Device())->BehaviorFlags(), c.expectedProcessing);
        // Where the reference device does not take its buffers to software, they follow the caps' wish.
        EXPECT_EQ(g_hardwareVertexProcessing,
                  (c.expectedProcessing & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0 ||
                      (c.expectedType == D3DDEVTYPE_REF && !kReferenceDeviceBuffersInSoftware));
        // The global must point at the renderer's device; the test clears it after Shutdown so the
        // next case starts without it.
        EXPECT_EQ(g_device, Device());
        renderer->Shutdown();
        g_device = nullptr;
    }
}

TEST_F(DeviceSetupTest, FailedCreationCanBeRetried) {
    AdapterProfile profile = DefaultAdapterProfile();
    // Both device types fail, so the first call returns 0. The second call, on a working profile,
    // must still succeed on the same Renderer.
    profile.halCreationFails = profile.refCreationFails = true;
    UseAdapter(profile);
    EXPECT_EQ(renderer->InitDevice(800, 600, 1), 0);
    UseAdapter(DefaultAdapterProfile());
    EXPECT_EQ(renderer->InitDevice(800, 600, 1), 1);
    EXPECT_EQ(renderer->adapter, 0);
    EXPECT_NE(renderer->backBuffer, nullptr);
}

TEST_F(DeviceSetupTest, CapabilityBytes) {
    struct Case {
        DWORD maxTextures, opCaps, pixelShader;
        bool multitexture, dot3, ps14;
    };
    // Used for both the capability and its complement: ~dot3 has every other op bit set, but not
    // DOTPRODUCT3.
    const DWORD dot3 = D3DTEXOPCAPS_DOTPRODUCT3;
    // Multitexture needs at least 2 stages and dot3 needs the DOTPRODUCT3 op cap. Pixel shader 1.4
    // counts as ps14, and 2.0 counts only where kLaterPixelShaderCounts says so; 1.3 does not
    // count.
    const Case cases[] = {
        {8, dot3, D3DPS_VERSION(1, 4), true, true, true},
        {2, dot3, D3DPS_VERSION(2, 0), true, true, kLaterPixelShaderCounts},
        {1, 0, D3DPS_VERSION(1, 3), false, false, false},
        {4, ~dot3, 0, true, false, false},
    };
    for (const Case& c : cases) {
        AdapterProfile profile = DefaultAdapterProfile();
        profile.caps.MaxSimultaneousTextures = c.maxTextures;
        profile.caps.TextureOpCaps = c.opCaps;
        profile.caps.PixelShaderVersion = c.pixelShader;
        profile.caps.MaxTextureWidth = 512;
        UseAdapter(profile);
        renderer = std::make_unique<Renderer>();
        ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
        EXPECT_EQ(g_capsMultitexture, c.multitexture);
        EXPECT_EQ(g_capsDot3, c.dot3);
        EXPECT_EQ(g_capsPixelShader14, c.ps14);
        // The max width option is taken from the device caps, here 512, whatever its default of
        // 256.
        EXPECT_EQ(renderer->options.Get(kOptionTextureMaxWidth), 512);
        renderer->Shutdown();
    }
}

TEST_F(DeviceSetupTest, SeveralAdaptersTakeTheFirstWithTheModeFormat) {
    AdapterProfile noSixteen = DefaultAdapterProfile();
    noSixteen.displayFormats = {D3DFMT_X8R8G8B8};
    // The first adapter offers no R5G6B5, so mode 1 moves on to adapter 1, the first adapter that
    // has it.
    SetAdapterProfiles({noSixteen, DefaultAdapterProfile(), DefaultAdapterProfile()});
    ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
    EXPECT_EQ(renderer->adapter, 1);
    EXPECT_EQ(InnerDevice(Device())->Adapter(), 1u);
    renderer->Shutdown();

    // The 32-bit mode finds it on the first adapter.
    renderer = std::make_unique<Renderer>();
    ASSERT_EQ(renderer->InitDevice(800, 600, 2), 1);
    EXPECT_EQ(renderer->adapter, 0);
}

TEST_F(DeviceSetupTest, NamedOptionDefaults) {
    // The option names exactly as the system spells them.
    const std::pair<const char*, int> defaults[] = {
        {"Render Target", 20},
        {"Env Mapping", 1},
        {"Synchro VBL", 1},
        {"Screen", 1},
        {"Hardware VP : enabling", 1},
        {"ZBuffer : fail", 0},
        {"Texture : 32bits", 0},
        {"Texture : mipmap", 0},
        {"Texture : clamp", 0},
        {"Texture : max width", 256},
        {"Bump : fast draw", 0},
        {"Bump : enhanced value", 0},
        {"Bump : animated", 0},
        {"Shadows : draw", 1},
        {"Shadows : stencil", 0},
        {"MGA : draw", 1},
        {"MGA : env extern", 1},
        {"Lightmaps : Backup", 1},
    };
    // Exactly the 18 defaults listed; the stencil-at-end option is not among them and reads as
    // kMissing.
    EXPECT_EQ(renderer->options.options.count, 18);
    for (auto [name, value] : defaults) EXPECT_EQ(renderer->options.Get(name), value) << name;
    EXPECT_EQ(renderer->options.Get(kOptionStencilAtEnd), RendererOptions::kMissing);

    // A second application overwrites changed values and adds nothing.
    *renderer->OptionValueRef(kOptionScreen) = 0;
    // Reapplying the defaults restores the value in place rather than appending a second entry.
    renderer->SetDefaultOptions();
    EXPECT_EQ(renderer->options.Get(kOptionScreen), 1);
    EXPECT_EQ(renderer->options.options.count, 18);

    // An unknown name is added with value 0, and the returned pointer stays valid: a second lookup
    // gives the same pointer and sees the 7 written through it.
    int* added = renderer->OptionValueRef("Not an option");
    EXPECT_EQ(*added, 0);
    EXPECT_EQ(renderer->options.options.count, 19);
    *added = 7;
    EXPECT_EQ(renderer->OptionValueRef("Not an option"), added);
    EXPECT_EQ(renderer->options.Get("Not an option"), 7);
}

// What start-up sets before the device exists is still in force after creation.
TEST_F(DeviceSetupTest, OptionsSetBeforeCreationSurviveIt) {
    // Each state is set while no device exists; InitDevice must keep these options rather than
    // overwrite them with defaults.
    renderer->SetState(kStateVertexProcessing, kStateOff);
    renderer->SetState(kStateTextureCreation, kMipmapOn);
    // A second state of the same kind sets a separate option: mipmap stays on after clamp is
    // turned on.
    renderer->SetState(kStateTextureCreation, kClampOn);
    renderer->SetState(kStatePresentInterval, kIntervalImmediate);
    renderer->SetState(kStateShadowDrawing, kShadowsDrawOff);
    ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
    EXPECT_EQ(renderer->options.Get(kOptionHardwareVp), 0);
    EXPECT_EQ(renderer->options.Get(kOptionTextureMipmap), 1);
    EXPECT_EQ(renderer->options.Get(kOptionTextureClamp), 1);
    EXPECT_EQ(renderer->options.Get(kOptionSynchroVbl), 0);
    EXPECT_EQ(renderer->options.Get(kOptionShadowsDraw), 0);
    EXPECT_EQ(InnerDevice(Device())->BehaviorFlags() & D3DCREATE_HARDWARE_VERTEXPROCESSING, 0u);
    // Texture creation is bounded by what the device allows.
    EXPECT_EQ(renderer->options.Get(kOptionTextureMaxWidth), 2048);
}

TEST_F(DeviceSetupTest, StateAfterCreation) {
    // An arbitrary handle value, only compared with the window in the present parameters.
    renderer->SetWindow(reinterpret_cast<HWND>(0x1234));
    ASSERT_EQ(renderer->InitDevice(1024, 768, 1), 1);
    // Creation registers this renderer as the active one.
    EXPECT_EQ(g_activeRenderer, renderer.get());
    EXPECT_EQ(InnerDevice(Device())->PresentParameters().hDeviceWindow, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    for (DWORD sampler = 0; sampler < 2; sampler++) {
        EXPECT_EQ(InnerDevice(Device())->SamplerState(sampler, D3DSAMP_MAGFILTER),
                  static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(InnerDevice(Device())->SamplerState(sampler, D3DSAMP_MINFILTER),
                  static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(InnerDevice(Device())->SamplerState(sampler, D3DSAMP_MIPFILTER),
                  static_cast<DWORD>(D3DTEXF_NONE));
    }
    EXPECT_EQ(renderer->renderTargetState, 13);
    EXPECT_EQ(renderer->backBuffer, InnerDevice(Device())->BackBuffer());
    EXPECT_EQ(renderer->viewport.Width, 1024u);
    EXPECT_EQ(renderer->viewport.Height, 768u);
    // The screen shows black at once.
    ASSERT_GE(backend.log.size(), 2u);
    EXPECT_EQ(backend.log[backend.log.size() - 2], "Clear 0x3 color=0x00000000 z=1 stencil=0 rects=1");
    EXPECT_EQ(backend.log.back(), "Present");

    ASSERT_NE(renderer->triangleVertexBuffer, nullptr);
    // Each vertex of position, colour and one texture coordinate takes 12 + 4 + 8 = 24 bytes, so
    // 96 bytes hold 4 vertices.
    EXPECT_EQ(renderer->triangleVertexBuffer->Length(), 96u);
    EXPECT_EQ(renderer->triangleVertexBuffer->Pool(), D3DPOOL_MANAGED);
    EXPECT_EQ(renderer->triangleVertexBuffer->Fvf(),
              static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));

    // On the default profile, the default texture is 16 x 16 in R5G6B5 with every byte 0.
    ASSERT_NE(renderer->defaultTexture, nullptr);
    EXPECT_EQ(renderer->defaultTexture->Format(), D3DFMT_R5G6B5);
    EXPECT_EQ(renderer->defaultTexture->Width(0), 16u);
    for (BYTE b : renderer->defaultTexture->Bits(0)) ASSERT_EQ(b, 0);
}

TEST_F(DeviceSetupTest, DefaultTextureFormats) {
    struct Case {
        std::vector<D3DFORMAT> formats;
        D3DFORMAT expected;
    };
    // X1R5G5B5 is taken when offered, and A4R4G4B4 next. An adapter with neither, here one with
    // only A8R8G8B8, gets no default texture.
    const Case cases[] = {
        {{D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}, D3DFMT_X1R5G5B5},
        {{D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8}, D3DFMT_A4R4G4B4},
        {{D3DFMT_A8R8G8B8}, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases) {
        AdapterProfile profile = DefaultAdapterProfile();
        profile.textureFormats = c.formats;
        UseAdapter(profile);
        renderer = std::make_unique<Renderer>();
        ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
        if (c.expected == D3DFMT_UNKNOWN) {
            EXPECT_EQ(renderer->defaultTexture, nullptr);
        } else {
            ASSERT_NE(renderer->defaultTexture, nullptr);
            EXPECT_EQ(renderer->defaultTexture->Format(), c.expected);
            for (BYTE b : renderer->defaultTexture->Bits(0)) ASSERT_EQ(b, 0);
        }
        renderer->Shutdown();
    }
}

TEST_F(DeviceSetupTest, RenderTargetsAtTheirSizes) {
    struct Case {
        int baseSize;
        DWORD maxTextureWidth;
        std::vector<UINT> sizes;
    };
    // The first target is half the base size and the others are the base size, each held to
    // MaxTextureWidth. Base 256 with a cap of 128 gives 128 for all five; base 512 gives 256 and
    // then 512.
    const Case cases[] = {
        {256, 2048, {128, 256, 256, 256, 256}},
        {256, 128, {128, 128, 128, 128, 128}},
        {512, 2048, {256, 512, 512, 512, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseSize);
        AdapterProfile profile = DefaultAdapterProfile();
        profile.caps.MaxTextureWidth = profile.caps.MaxTextureHeight = c.maxTextureWidth;
        UseAdapter(profile);
        renderer = std::make_unique<Renderer>();
        // Five targets are asked for; slots 5 to 7 must stay empty.
        renderer->SetState(kStateRenderTargets, TargetCount(5));
        renderer->renderTargetBaseSize = c.baseSize;
        ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
        EXPECT_EQ(renderer->renderTargetSupport, 1);
        EXPECT_EQ(renderer->renderTargetCount, 5);
        // On the default profile, targets use X8R8G8B8 with D24S8 depth.
        EXPECT_EQ(renderer->renderTargetFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(renderer->renderTargetDepthFormat, D3DFMT_D24S8);
        for (int i = 0; i < 8; i++) {
            SCOPED_TRACE(i);
            if (i >= 5) {
                EXPECT_EQ(renderer->renderTargetTextures[i], nullptr);
                continue;
            }
            RenderTexture* texture = renderer->renderTargetTextures[i];
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->Width(0), c.sizes[i]);
            EXPECT_EQ(texture->GetLevelCount(), 1u);
            EXPECT_EQ(texture->Usage(), D3DUSAGE_RENDERTARGET);
            EXPECT_EQ(texture->Pool(), D3DPOOL_DEFAULT);
            ASSERT_NE(renderer->renderTargetSurfaces[i], nullptr);
            EXPECT_EQ(renderer->renderTargetSurfaces[i]->Container(), texture);
            ASSERT_NE(renderer->renderTargetDepthSurfaces[i], nullptr);
            EXPECT_EQ(renderer->renderTargetDepthSurfaces[i]->Width(), c.sizes[i]);
            EXPECT_EQ(renderer->renderTargetViewports[i].Width, c.sizes[i]);
            EXPECT_EQ(renderer->renderTargetViewports[i].MaxZ, 1.0f);
        }
        renderer->Shutdown();
    }
}

TEST_F(DeviceSetupTest, RenderTargetFailureTurnsSupportOffAndReleasesEverything) {
    struct Case {
        const char* name;
        std::vector<D3DFORMAT> targetFormats;
        std::vector<D3DFORMAT> depthFormats;
        D3DFORMAT expectedFormat;
    };
    // Support stays on only in the R8G8B8 case; with no target format or no target depth format,
    // every slot ends null.
    const Case cases[] = {
        {"no target format", {}, {D3DFMT_D16, D3DFMT_D24S8}, D3DFMT_UNKNOWN},
        {"R8G8B8 only", {D3DFMT_R8G8B8}, {D3DFMT_D16}, D3DFMT_R8G8B8},
        // The back buffer has its depth format, the targets find none: textures made, then dropped.
        {"no target depth format", {D3DFMT_A8R8G8B8}, {D3DFMT_D15S1}, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterProfile profile = DefaultAdapterProfile();
        profile.renderTargetFormats = c.targetFormats;
        profile.depthFormats = c.depthFormats;
        UseAdapter(profile);
        renderer = std::make_unique<Renderer>();
        renderer->SetState(kStateRenderTargets, TargetCount(3));
        // With stencil wished, the back buffer in the third case takes D15S1, the only depth
        // format offered, which leaves none for the targets.
        renderer->stencil = 1;
        ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
        EXPECT_EQ(renderer->renderTargetFormat, c.expectedFormat);
        const bool works = c.expectedFormat == D3DFMT_R8G8B8;
        EXPECT_EQ(renderer->renderTargetSupport, works);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(renderer->renderTargetTextures[i] != nullptr, works);
            EXPECT_EQ(renderer->renderTargetSurfaces[i] != nullptr, works);
            EXPECT_EQ(renderer->renderTargetDepthSurfaces[i] != nullptr, works);
        }
        // Nothing of the failed targets keeps the device from a reset.
        Device()->LoseDevice(0);
        EXPECT_FALSE(renderer->BeginFrame());
        EXPECT_TRUE(renderer->BeginFrame());
        renderer->EndFrame();
        renderer->Shutdown();
    }
}

// A change of resolution resets the device: managed textures and the default resources stay, the
// render targets come back at their first sizes, and every light ends disabled.
TEST_F(DeviceSetupTest, SecondCallResetsToTheNewSize) {
    Open(1024, 768, 3);
    RenderTexture* defaultTexture = renderer->defaultTexture;
    auto* triangles = renderer->triangleVertexBuffer;
    TextureObject* texture = renderer->textures->CreateAt(7);
    // A managed texture is made straight on the device and held by slot 7; the reset must leave
    // both the slot object and its device texture in place.
    ASSERT_EQ(Device()->CreateTexture(32, 32, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture->deviceTexture),
              D3D_OK);
    // Light 0 is a point light and is enabled; light 2 is directional and never enabled. After the
    // reset both are set on the device again, and both are disabled.
    renderer->SetPointLight(0, {1, 2, 3}, 1, 1, 1, 0.5f, 100);
    renderer->EnableLight(0);
    renderer->SetDirectionalLight(2, {0, 0, 2}, 0.5f, 0.5f, 0.5f);
    RenderDevice* device = Device();

    ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
    EXPECT_EQ(Device(), device);
    EXPECT_EQ(renderer->screenWidth, 800);
    EXPECT_EQ(InnerDevice(device)->PresentParameters().BackBufferWidth, 800u);
    EXPECT_EQ(renderer->backBuffer, InnerDevice(device)->BackBuffer());
    EXPECT_EQ(renderer->backBuffer->Width(), 800u);
    // The resize goes through Reset on the same device, which logs the new size and the formats as
    // numbers.
    EXPECT_TRUE(Has(backend.log, std::string("Reset 800x600 format=23 depth=80")));
    EXPECT_EQ(renderer->defaultTexture, defaultTexture);
    EXPECT_EQ(renderer->triangleVertexBuffer, triangles);
    EXPECT_EQ(renderer->textures->Get(7), texture);
    EXPECT_NE(texture->GetDeviceTexture(), nullptr);
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(renderer->renderTargetTextures[i], nullptr);
        // The targets come back at their first sizes: 128 for slot 0 and 256 for the others.
        EXPECT_EQ(renderer->renderTargetTextures[i]->Width(0), i == 0 ? 128u : 256u);
        EXPECT_NE(renderer->renderTargetDepthSurfaces[i], nullptr);
    }
    // Lights are in the device again, all of them off.
    ASSERT_EQ(InnerDevice(device)->Lights().size(), 2u);
    EXPECT_FALSE(InnerDevice(device)->Lights().at(0).enabled);
    EXPECT_FALSE(InnerDevice(device)->Lights().at(2).enabled);
    EXPECT_EQ(InnerDevice(device)->Lights().at(0).light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(InnerDevice(device)->Lights().at(0).light.Range, 100.0f);
    // The direction (0, 0, 2) is stored normalised, so z is 1.
    EXPECT_EQ(InnerDevice(device)->Lights().at(2).light.Direction.z, 1.0f);
    // The renderer's own copy is disabled too, while the slot stays marked as in use.
    EXPECT_EQ(renderer->lights[0].enabled, 0);
    EXPECT_EQ(renderer->lightInUse[0], 1);
    // The creation states again.
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
    EXPECT_EQ(InnerDevice(device)->SamplerState(1, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
}

// Targets asked for after the first call are made by the next one; a count raised in between leaves
// no target behind that could block a reset.
TEST_F(DeviceSetupTest, RenderTargetCountChangedBetweenCalls) {
    Open(800, 600, 4);
    // After the second call only slots 0 and 1 hold targets.
    renderer->SetState(kStateRenderTargets, TargetCount(2));
    ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
    EXPECT_NE(renderer->renderTargetTextures[1], nullptr);
    EXPECT_EQ(renderer->renderTargetTextures[2], nullptr);
    EXPECT_EQ(renderer->renderTargetTextures[3], nullptr);
    Device()->LoseDevice(0);
    EXPECT_FALSE(renderer->BeginFrame());
    // The reset succeeded, so no target outside the count was left in the default pool.
    EXPECT_EQ(Device()->TestCooperativeLevel(), D3D_OK);
}

TEST_F(DeviceSetupTest, ShutdownReleasesTheDevice) {
    Open(800, 600, 2);
    // Shutdown with a draw target selected must still release everything, so the device closes.
    renderer->SetState(kStateDrawTarget, kDrawTarget0);
    renderer->Shutdown();
    EXPECT_EQ(renderer->adapter, -1);
    EXPECT_EQ(renderer->device, nullptr);
    EXPECT_EQ(renderer->d3d, nullptr);
    EXPECT_EQ(renderer->backBuffer, nullptr);
    EXPECT_EQ(renderer->defaultTexture, nullptr);
    EXPECT_EQ(renderer->triangleVertexBuffer, nullptr);
    for (ID3DXEffect* effect : renderer->effects) EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(renderer->effectsCreated, 0);
    // Nothing of the renderer's kept the device alive.
    EXPECT_EQ(backend.log.back(), "Close");
}

TEST_F(DeviceSetupTest, ShutdownWithoutDevice) {
    // Shutdown on a Renderer that never made a device only resets its fields.
    renderer->Shutdown();
    EXPECT_EQ(renderer->adapter, -1);
    EXPECT_EQ(renderer->device, nullptr);
}

// The device refuses the reset of a resolution change while a default-pool texture lives: nothing is
// rebuilt on it and the call says so; the next frame resets it once the texture is gone.
TEST_F(DeviceSetupTest, RefusedResetOfAResolutionChangeReportsFailure) {
    Open(800, 600, 2);
    // Held by the test, outside the renderer, so nothing the renderer releases before the reset
    // frees it.
    RenderTexture* stray = nullptr;
    ASSERT_EQ(
        Device()->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &stray),
        D3D_OK);
    // The failed call has already let its targets and back buffer go, so a later BeginFrame has to
    // rebuild them.
    EXPECT_EQ(renderer->InitDevice(640, 480, 1), 0);
    EXPECT_EQ(renderer->renderTargetTextures[0], nullptr);
    EXPECT_EQ(renderer->backBuffer, nullptr);
    EXPECT_EQ(Device()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    stray->Release();
    // BeginFrame performs the pending reset and rebuilds the targets and back buffer, but reports
    // false for that frame; the next frame draws.
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_NE(renderer->renderTargetTextures[0], nullptr);
    EXPECT_NE(renderer->backBuffer, nullptr);
    EXPECT_TRUE(renderer->BeginFrame());
    renderer->EndFrame();
}
