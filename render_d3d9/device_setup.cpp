#include <algorithm>
#include <array>
#include <cstring>

#include "engine/services.h"
#include "render_d3d9/release.h"
#include "render_d3d9/renderer.h"
#include "render_d3d9/shared/resource_registry.h"
#include "render_d3d9/shared/texture_manager.h"

namespace {

bool AcceptsFullScreen(IDirect3D9* d3d, UINT adapter, D3DFORMAT format) {
    return SUCCEEDED(d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, format, format, FALSE));
}

UINT PresentationInterval(int synchro) {
    switch (synchro) {
        case 1:
            return D3DPRESENT_INTERVAL_ONE;
        case 2:
            return D3DPRESENT_INTERVAL_TWO;
        case 3:
            return D3DPRESENT_INTERVAL_THREE;
        default:
            return D3DPRESENT_INTERVAL_IMMEDIATE;
    }
}

}  // namespace

int Renderer::InitDevice(int width, int height, int mode) {
    if (!g_activeRenderer) g_activeRenderer = this;
    for (LightSlot& light : lights) light.enabled = 0;

    const bool first = adapter == -1;
    UINT adapterCount = 1;
    if (first) {
        ReleaseAndClear(d3d);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return 0;
        adapterCount = d3d->GetAdapterCount();
    }

    // Mode search: an exact match, else the last mode that grew in either dimension without being
    // wider than asked.
    const UINT askedWidth = static_cast<UINT>(width);
    const UINT askedHeight = static_cast<UINT>(height);
    bool exact = false;
    UINT bestWidth = 0, bestHeight = 0;
    const UINT modeCount = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < modeCount; i++) {
        D3DDISPLAYMODE displayMode{};
        if (FAILED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &displayMode))) continue;
        if (displayMode.Width == askedWidth && displayMode.Height == askedHeight) exact = true;
        if ((displayMode.Width > bestWidth || displayMode.Height > bestHeight) &&
            displayMode.Width <= askedWidth) {
            bestWidth = displayMode.Width;
            bestHeight = displayMode.Height;
        }
    }
    // A request narrower than every mode finds none; a 0 x 0 back buffer could never be made, so the
    // request itself is tried.
    if (exact || bestWidth == 0 || bestHeight == 0) {
        screenWidth = width;
        screenHeight = height;
    } else {
        screenWidth = static_cast<int>(bestWidth);
        screenHeight = static_cast<int>(bestHeight);
    }

    if (first) {
        adapter = 0;
        if (adapterCount > 1) {
            for (UINT a = 0; a < adapterCount; a++) {
                const bool usable = mode == 1 ? AcceptsFullScreen(d3d, a, D3DFMT_R5G6B5) ||
                                                    AcceptsFullScreen(d3d, a, D3DFMT_X1R5G5B5)
                                              : AcceptsFullScreen(d3d, a, D3DFMT_X8R8G8B8);
                if (usable) {
                    adapter = static_cast<int>(a);
                    break;
                }
            }
        }
    }
    const UINT adapterIndex = static_cast<UINT>(adapter);

    if (mode != 1 && !AcceptsFullScreen(d3d, adapterIndex, D3DFMT_X8R8G8B8)) mode = 1;
    format16 = AcceptsFullScreen(d3d, adapterIndex, D3DFMT_R5G6B5) ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    format32 = formatOther = D3DFMT_X8R8G8B8;

    D3DFORMAT format = formatOther;
    D3DFORMAT* depthFormat = &depthFormatOther;
    if (mode == 1) {
        format = format16;
        depthFormat = &depthFormat16;
    } else if (mode == 2) {
        format = format32;
        depthFormat = &depthFormat32;
    }
    auto depthMatches = [&](D3DFORMAT depth) {
        return SUCCEEDED(d3d->CheckDepthStencilMatch(adapterIndex, D3DDEVTYPE_HAL, format, format, depth));
    };
    const D3DFORMAT withStencil = mode == 1 ? D3DFMT_D15S1 : D3DFMT_D24S8;
    if (stencil && depthMatches(withStencil)) {
        *depthFormat = withStencil;
    } else {
        stencil = 0;
        static constexpr std::array<D3DFORMAT, 3> kOrder16 = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
        static constexpr std::array<D3DFORMAT, 3> kOrder32 = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
        const auto& order = mode == 1 ? kOrder16 : kOrder32;
        for (D3DFORMAT depth : order) {
            if (depthMatches(depth)) {
                *depthFormat = depth;
                break;
            }
        }
    }

    presentParameters = {};
    presentParameters.BackBufferWidth = static_cast<UINT>(screenWidth);
    presentParameters.BackBufferHeight = static_cast<UINT>(screenHeight);
    presentParameters.BackBufferFormat = format;
    backBufferFormat = format;
    presentParameters.BackBufferCount = 1;
    presentParameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    presentParameters.hDeviceWindow = window;
    presentParameters.Windowed = FALSE;
    presentParameters.EnableAutoDepthStencil = TRUE;
    presentParameters.AutoDepthStencilFormat = *depthFormat;
    presentParameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    presentParameters.FullScreen_RefreshRateInHz = 0;
    presentParameters.PresentationInterval = PresentationInterval(options.Get(kOptionSynchroVbl));

    viewport = {0, 0, static_cast<DWORD>(screenWidth), static_cast<DWORD>(screenHeight), 0.0f, 1.0f};

    if (first) {
        textures->DeleteAll();
        D3DCAPS9 caps{};
        d3d->GetDeviceCaps(adapterIndex, D3DDEVTYPE_HAL, &caps);
        *OptionValueRef(kOptionTextureMaxWidth) = static_cast<int>(caps.MaxTextureWidth);
        g_capsMultitexture = caps.MaxSimultaneousTextures > 1;
        g_capsDot3 = (caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0;
        g_capsPixelShader14 = caps.PixelShaderVersion >= D3DPS_VERSION(1, 4);
        const bool hardware =
            options.Get(kOptionHardwareVp) != 0 && D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion) >= 2;
        g_hardwareVertexProcessing = hardware;
        const DWORD behaviour =
            (hardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
            D3DCREATE_FPU_PRESERVE;
        HRESULT created =
            d3d->CreateDevice(adapterIndex, D3DDEVTYPE_HAL, window, behaviour, &presentParameters, &device);
        if (FAILED(created)) {
            created = d3d->CreateDevice(adapterIndex, D3DDEVTYPE_REF, window,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParameters, &device);
            // The reference device processes vertices in software, and buffers must follow it.
            if (SUCCEEDED(created)) g_hardwareVertexProcessing = 0;
        }
        if (FAILED(created)) {
            device = nullptr;
            ReleaseAndClear(d3d);
            adapter = -1;
            return 0;
        }
        SetGlobalDevice(device);
        device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                   D3DPOOL_MANAGED, &triangleVertexBuffer);
        CreateDefaultResources();
        std::fill(std::begin(lightInUse), std::end(lightInUse), 0);
    } else {
        g_resourceRegistry.EffectsLost(device);
        if (g_hardwareVertexProcessing) g_resourceRegistry.ReleaseBuffers(device);
        ReleaseAndClear(backBuffer);
        if (renderTargetState != kBackBufferState) RestoreBackBufferTarget();
        if (renderTargetSupport) ReleaseRenderTargets();
        BuiltInEffectsLost();
        device->Reset(&presentParameters);
        if (g_hardwareVertexProcessing) g_resourceRegistry.RestoreBuffers(device);
        g_resourceRegistry.EffectsReset(device);
        BuiltInEffectsReset();
        ReissueLights();
    }

    if (renderTargetSupport) MakeRenderTargets();
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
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
        made = SUCCEEDED(r.device->CreateDepthStencilSurface(size, size, r.renderTargetDepthFormat,
                                                             D3DMULTISAMPLE_NONE, 0, TRUE,
                                                             &r.renderTargetDepthSurfaces[i]));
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
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}
