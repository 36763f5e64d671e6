#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/services.h"
#include "render_common/device_choices.h"
#include "render_common/release.h"
#include "render_shared/device_setup.h"
#include "renderer_interface.h"

namespace {

bool AcceptsFullScreen(RenderDirect3D* d3d, UINT adapter, D3DFORMAT format) {
    return SUCCEEDED(d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, format, format, FALSE));
}

// On the first call only: the first adapter that takes the mode's formats full screen, else adapter 0.
void ChooseAdapter(Renderer& r, int mode) {
    r.adapter = 0;
    const UINT adapterCount = r.d3d->GetAdapterCount();
    if (adapterCount <= 1) return;
    for (UINT a = 0; a < adapterCount; a++) {
        const bool usable = mode == 1 ? AcceptsFullScreen(r.d3d, a, D3DFMT_R5G6B5) ||
                                            AcceptsFullScreen(r.d3d, a, D3DFMT_X1R5G5B5)
                                      : AcceptsFullScreen(r.d3d, a, D3DFMT_X8R8G8B8);
        if (usable) {
            r.adapter = static_cast<int>(a);
            return;
        }
    }
}

// The back-buffer format of the mode (the 16-bit one when the adapter lacks the 32-bit format) and the
// depth format beside it, with a stencil when wanted and offered.
void ChooseFormats(Renderer& r, int mode, D3DFORMAT* format, D3DFORMAT* depth) {
    const UINT adapterIndex = static_cast<UINT>(r.adapter);
    if (mode != 1 && !AcceptsFullScreen(r.d3d, adapterIndex, D3DFMT_X8R8G8B8)) mode = 1;
    r.format16 = AcceptsFullScreen(r.d3d, adapterIndex, D3DFMT_R5G6B5) ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    r.format32 = r.formatOther = D3DFMT_X8R8G8B8;

    *format = r.formatOther;
    D3DFORMAT* depthFormat = &r.depthFormatOther;
    if (mode == 1) {
        *format = r.format16;
        depthFormat = &r.depthFormat16;
    } else if (mode == 2) {
        *format = r.format32;
        depthFormat = &r.depthFormat32;
    }
    auto depthMatches = [&](D3DFORMAT candidate) {
        return SUCCEEDED(
            r.d3d->CheckDepthStencilMatch(adapterIndex, D3DDEVTYPE_HAL, *format, *format, candidate));
    };
    if (r.stencil && depthMatches(StencilDepthFormat(mode))) {
        *depthFormat = StencilDepthFormat(mode);
    } else {
        r.stencil = 0;
        for (D3DFORMAT candidate : DepthFormatOrder(mode)) {
            if (depthMatches(candidate)) {
                *depthFormat = candidate;
                break;
            }
        }
    }
    *depth = *depthFormat;
}

void FillPresentParameters(Renderer& r, D3DFORMAT format, D3DFORMAT depth) {
    r.presentParameters = {};
    r.presentParameters.BackBufferWidth = static_cast<UINT>(r.screenWidth);
    r.presentParameters.BackBufferHeight = static_cast<UINT>(r.screenHeight);
    r.presentParameters.BackBufferFormat = format;
    r.backBufferFormat = format;
    r.presentParameters.BackBufferCount = 1;
    r.presentParameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    r.presentParameters.hDeviceWindow = r.window;
    r.presentParameters.Windowed = FALSE;
    r.presentParameters.EnableAutoDepthStencil = TRUE;
    r.presentParameters.AutoDepthStencilFormat = depth;
    r.presentParameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    r.presentParameters.FullScreen_RefreshRateInHz = 0;
    r.presentParameters.PresentationInterval = PresentationInterval(r.options.Get(kOptionSynchroVbl));
    r.viewport = {0, 0, static_cast<DWORD>(r.screenWidth), static_cast<DWORD>(r.screenHeight), 0.0f, 1.0f};
}

// The caps the renderer keeps, then the device: HAL, else the reference device.
bool CreateDeviceFromCaps(Renderer& r) {
    const UINT adapterIndex = static_cast<UINT>(r.adapter);
    const DeviceCaps caps = ReadDeviceCaps(r.d3d, adapterIndex);
    *r.OptionValueRef(kOptionTextureMaxWidth) = caps.maxTextureWidth;
    g_capsMultitexture = caps.multitexture;
    g_capsDot3 = caps.dot3;
    g_capsPixelShader14 = caps.pixelShader14;
    const bool hardware = r.options.Get(kOptionHardwareVp) != 0 && caps.vertexShaderMajor >= 2;
    g_hardwareVertexProcessing = hardware;
    const DWORD behaviour =
        (hardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
        D3DCREATE_FPU_PRESERVE;
    HRESULT created = r.d3d->CreateDevice(adapterIndex, D3DDEVTYPE_HAL, r.window, behaviour,
                                          &r.presentParameters, &r.device);
    if (FAILED(created)) {
        created = r.d3d->CreateDevice(adapterIndex, D3DDEVTYPE_REF, r.window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &r.presentParameters, &r.device);
        if (SUCCEEDED(created) && kReferenceDeviceBuffersInSoftware) g_hardwareVertexProcessing = 0;
    }
    return SUCCEEDED(created);
}

// The first device: the caps the renderer keeps, the device (HAL, else the reference device) and the
// resources it owns from the start. False, with no Direct3D object left, when no device could be made.
bool CreateFirstDevice(Renderer& r) {
    r.textures->DeleteAll();
    if (!CreateDeviceFromCaps(r)) {
        r.device = nullptr;
        ReleaseAndClear(r.d3d);
        r.adapter = -1;
        return false;
    }
    SetGlobalDevice(r.device);
    r.device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                 D3DPOOL_MANAGED, &r.triangleVertexBuffer);
    r.CreateDefaultResources();
    std::fill(std::begin(r.lightInUse), std::end(r.lightInUse), 0);
    return true;
}

// A later call: the device reset to the new size, with everything that lives in the default pool dropped
// before and made again after.
bool ResetToNewSize(Renderer& r) {
    g_resourceRegistry.EffectsLost(r.device);
    if (g_hardwareVertexProcessing) g_resourceRegistry.ReleaseBuffers(r.device);
    ReleaseAndClear(r.backBuffer);
    if (r.renderTargetState != Renderer::kBackBufferState) r.RestoreBackBufferTarget();
    if (r.renderTargetSupport) r.ReleaseRenderTargets();
    r.BuiltInEffectsLost();
    // A refused reset rebuilds nothing on the unreset device; the next BeginFrame sees it not reset and
    // tries again.
    if (FAILED(r.device->Reset(&r.presentParameters))) return false;
    if (g_hardwareVertexProcessing) g_resourceRegistry.RestoreBuffers(r.device);
    g_resourceRegistry.EffectsReset(r.device);
    r.BuiltInEffectsReset();
    r.ReissueLights();
    return true;
}

}  // namespace

int Renderer::InitDevice(int width, int height, int mode) {
    if (!g_activeRenderer) g_activeRenderer = this;
    for (LightSlot& light : lights) light.enabled = 0;

    const bool first = adapter == -1;
    if (first) {
        ReleaseAndClear(d3d);
        d3d = CreateDirect3D();
        if (!d3d) return 0;
    }
    ChooseScreenSize(AdapterModes(d3d), width, height, &screenWidth, &screenHeight);
    if (first) ChooseAdapter(*this, mode);
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    ChooseFormats(*this, mode, &format, &depth);
    FillPresentParameters(*this, format, depth);

    if (first ? !CreateFirstDevice(*this) : !ResetToNewSize(*this)) return 0;

    if (renderTargetSupport) MakeRenderTargets();
    GetBackBufferSurface(device, &backBuffer);
    ApplyDeviceDefaults();
    renderTargetState = kBackBufferState;
    Clear();
    Present();
    return 1;
}

void Renderer::CreateDefaultResources() {
    if (!renderTargetSizesSet) {
        renderTargetSizes[0] = renderTargetBaseSize / 2;
        for (int i = 1; i < kMaxRenderTargets; i++) renderTargetSizes[i] = renderTargetBaseSize;
        renderTargetSizesSet = 1;
    }
    const int maxWidth = *OptionValueRef(kOptionTextureMaxWidth);
    for (int& size : renderTargetSizes) size = std::min(size, maxWidth);

    dynamicGeometry.flags = 0x87;
    dynamicGeometry.AttachRenderer(this);
    dynamicGeometry.CreateSingle(20000, 20000);
    shadowGeometry = &dynamicGeometry;

    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}) {
        if (SUCCEEDED(device->CreateTexture(16, 16, 1, 0, format, D3DPOOL_MANAGED, &defaultTexture))) break;
    }
    // No 16-bit texture format at all leaves the renderer without a default texture.
    if (!defaultTexture) return;
    D3DLOCKED_RECT locked{};
    if (FAILED(defaultTexture->LockRect(0, &locked, nullptr, 0))) return;
    auto* bits = static_cast<unsigned char*>(locked.pBits);
    for (int row = 0; row < 16; row++) std::memset(bits + row * locked.Pitch, 0, 32);
    defaultTexture->UnlockRect(0);
}

// Render target i at its size, with its level-0 surface, depth surface and viewport; false on any
// failure. A failed texture leaves no surface to ask for.
static bool MakeRenderTarget(Renderer& r, int i, bool searchDepthFormat) {
    const UINT size = static_cast<UINT>(r.renderTargetSizes[i]);
    bool made = SUCCEEDED(r.device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, r.renderTargetFormat,
                                                  D3DPOOL_DEFAULT, &r.renderTargetTextures[i]));
    if (made) made = SUCCEEDED(r.renderTargetTextures[i]->GetSurfaceLevel(0, &r.renderTargetSurfaces[i]));
    if (searchDepthFormat) {
        bool found = false;
        for (D3DFORMAT depth : {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}) {
            if (SUCCEEDED(r.d3d->CheckDepthStencilMatch(static_cast<UINT>(r.adapter), D3DDEVTYPE_HAL,
                                                        r.backBufferFormat, r.renderTargetFormat, depth))) {
                r.renderTargetDepthFormat = depth;
                found = true;
                break;
            }
        }
        made = made && found;
    }
    if (made) {
        made = SUCCEEDED(
            CreateDepthSurface(r.device, size, r.renderTargetDepthFormat, &r.renderTargetDepthSurfaces[i]));
    }
    r.renderTargetViewports[i] = {0, 0, size, size, 0.0f, 1.0f};
    return made;
}

void Renderer::MakeRenderTargets() {
    renderTargetFormat = D3DFMT_UNKNOWN;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8}) {
        if (SUCCEEDED(d3d->CheckDeviceFormat(static_cast<UINT>(adapter), D3DDEVTYPE_HAL, backBufferFormat,
                                             D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format))) {
            renderTargetFormat = format;
            break;
        }
    }
    if (renderTargetFormat == D3DFMT_UNKNOWN) {
        renderTargetSupport = 0;
        return;
    }
    ReleaseRenderTargets();
    const int count = std::clamp(renderTargetCount, 0, kMaxRenderTargets);
    // Once one target fails they all go, so the rest need not be tried.
    for (int i = 0; i < count && renderTargetSupport; i++) {
        if (!MakeRenderTarget(*this, i, true)) renderTargetSupport = 0;
    }
    if (!renderTargetSupport) ReleaseRenderTargets();
}

void Renderer::RemakeRenderTargets() {
    const int count = std::clamp(renderTargetCount, 0, kMaxRenderTargets);
    for (int i = 0; i < count; i++) MakeRenderTarget(*this, i, false);
}

// Every target that exists, not only those below the count: a count raised since they were made must
// not leave default-pool textures behind to block the next reset.
void Renderer::ReleaseRenderTargets() {
    for (int i = 0; i < kMaxRenderTargets; i++) {
        ReleaseAndClear(renderTargetDepthSurfaces[i]);
        ReleaseAndClear(renderTargetSurfaces[i]);
        ReleaseAndClear(renderTargetTextures[i]);
    }
}

// The states that creation leaves; a reset brings back exactly these.
void Renderer::ApplyDeviceDefaults() {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (DWORD sampler = 0; sampler < 2; sampler++) {
        SetStageSampler(device, sampler, StageSampler::MagFilter, D3DTEXF_LINEAR);
        SetStageSampler(device, sampler, StageSampler::MinFilter, D3DTEXF_LINEAR);
        SetStageSampler(device, sampler, StageSampler::MipFilter, D3DTEXF_NONE);
    }
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}
