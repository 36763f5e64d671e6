/*
 * Direct3DCreate9 builds an IDirect3D9 from a list of adapter profiles. The list is either the one
 * given to SetAdapterProfiles or a single default profile that the backend may fill in. Every
 * query method answers from the chosen adapter's profile, after Accepts has checked the adapter
 * index and device type. CreateDevice checks the behaviour flags and the presentation parameters
 * with CheckPresentParameters before it builds a device and opens it.
 */
#include "platform/d3d9/direct3d.h"

#include <algorithm>
#include <bit>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/device.h"
#include "platform/d3d9/formats.h"

namespace {

// A function-local static, so the list exists on first use. Direct3DCreate9 copies it, so a later
// SetAdapterProfiles leaves objects that already exist unchanged.
std::vector<AdapterProfile>& ReplacedAdapters() {
    static std::vector<AdapterProfile> adapters;
    return adapters;
}

bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Texture ops are numbered from 1 and their cap bits from bit 0. D3DTOP_DISABLE, which is 1, maps
// to bit 0.
constexpr DWORD OpCap(D3DTEXTUREOP op) {
    return 1u << (op - 1);
}

}  // namespace

AdapterProfile DefaultAdapterProfile() {
    AdapterProfile p;
    static constexpr UINT kSizes[][2] = {{640, 480},  {800, 600},   {1024, 768},  {1152, 864},
                                         {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080}};
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        // Eight sizes times two formats gives 16 modes, all at 60 Hz, with every X8R8G8B8 mode
        // stored before the R5G6B5 ones.
        for (const auto& size : kSizes) p.modes.push_back({size[0], size[1], 60, format});
    }
    // X1R5G5B5 is a display format with no modes, so GetAdapterModeCount reports 0 for it.
    p.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    p.depthFormats = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
    p.renderTargetFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8};
    p.textureFormats = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    // GetDeviceCaps overwrites this with the type actually queried.
    p.caps.DeviceType = D3DDEVTYPE_HAL;
    p.caps.TextureOpCaps = OpCap(D3DTOP_DISABLE) | OpCap(D3DTOP_SELECTARG1) | OpCap(D3DTOP_SELECTARG2) |
                           OpCap(D3DTOP_MODULATE) | OpCap(D3DTOP_MODULATE2X) | OpCap(D3DTOP_ADD) |
                           OpCap(D3DTOP_ADDSIGNED) | OpCap(D3DTOP_SUBTRACT) | OpCap(D3DTOP_DOTPRODUCT3);
    p.caps.MaxTextureWidth = 2048;
    p.caps.MaxTextureHeight = 2048;
    p.caps.MaxSimultaneousTextures = 8;
    p.caps.MaxActiveLights = 8;
    p.caps.MaxStreams = 2;
    p.caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    p.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    return p;
}

void SetAdapterProfiles(std::vector<AdapterProfile> adapters) {
    ReplacedAdapters() = std::move(adapters);
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // A mismatched version creates no object.
    if (sdkVersion != kD3D9SdkVersion) return nullptr;
    // A copy, so the stored list survives the move into the new object.
    std::vector<AdapterProfile> adapters = ReplacedAdapters();
    // The backend describes only the default profile; profiles set by SetAdapterProfiles are used
    // exactly as given.
    if (adapters.empty()) {
        adapters.push_back(DefaultAdapterProfile());
        if (D3D9Backend* backend = GetD3D9Backend()) backend->DescribeAdapter(adapters[0]);
    }
    return new IDirect3D9(std::move(adapters));
}

// Only HAL and REF are accepted, and only for an adapter index that is in range. Anything else
// makes the callers return D3DERR_INVALIDCALL.
bool IDirect3D9::Accepts(UINT adapter, D3DDEVTYPE type) const {
    return adapter < adapters_.size() && (type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF);
}

UINT IDirect3D9::GetAdapterCount() {
    return static_cast<UINT>(adapters_.size());
}

UINT IDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    // An unknown adapter counts as having no modes rather than being an error.
    if (adapter >= adapters_.size()) return 0;
    const auto& modes = adapters_[adapter].modes;
    return static_cast<UINT>(std::count_if(modes.begin(), modes.end(),
                                           [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

// The mode number indexes only the modes of the requested format. With the default profile, R5G6B5
// mode 0 is 640x480, which is the ninth stored entry. A mode number at or past the count for that
// format returns D3DERR_INVALIDCALL.
HRESULT IDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (!displayMode || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    UINT index = 0;
    for (const D3DDISPLAYMODE& m : adapters_[adapter].modes) {
        if (m.Format != format) continue;
        if (index++ == mode) {
            *displayMode = m;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT IDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL) {
    if (!Accepts(adapter, type)) return D3DERR_INVALIDCALL;
    // The windowed flag is ignored, and no format conversion is offered. An X8R8G8B8 back buffer
    // on an X8R8G8B8 display passes, while an A8R8G8B8 back buffer on that display returns
    // D3DERR_NOTAVAILABLE.
    if (backBufferFormat != displayFormat || !Contains(adapters_[adapter].displayFormats, displayFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) {
    if (!Accepts(adapter, type)) return D3DERR_INVALIDCALL;
    // The adapter format is ignored. Any listed depth format matches any colour render-target
    // format.
    if (!IsColorFormat(renderTargetFormat) || !IsDepthFormat(depthFormat) ||
        !Contains(adapters_[adapter].depthFormats, depthFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT format) {
    if (!Accepts(adapter, type)) return D3DERR_INVALIDCALL;
    const AdapterProfile& a = adapters_[adapter];
    bool ok = false;
    // Only textures and depth-stencil surfaces can succeed. With the default profile, an A8R8G8B8
    // render-target texture passes, but an R5G6B5 one does not, because the render-target list is
    // used instead of the texture list.
    if (resourceType == D3DRTYPE_TEXTURE) {
        ok = Contains((usage & D3DUSAGE_RENDERTARGET) ? a.renderTargetFormats : a.textureFormats, format);
    } else if (resourceType == D3DRTYPE_SURFACE && (usage & D3DUSAGE_DEPTHSTENCIL)) {
        ok = Contains(a.depthFormats, format);
    }
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (!caps || !Accepts(adapter, type)) return D3DERR_INVALIDCALL;
    *caps = adapters_[adapter].caps;
    // The caps are the profile's, stamped per query, so a REF query reports REF.
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckPresentParameters(UINT adapter, const D3DPRESENT_PARAMETERS& pp) const {
    constexpr UINT kMaxSide = 16384;
    // The adapter is indexed without a check, so callers must have accepted it already.
    const AdapterProfile& a = adapters_[adapter];
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > kMaxSide ||
        pp.BackBufferHeight > kMaxSide)
        return D3DERR_INVALIDCALL;
    // At most one back buffer (0 or 1) and no multisampling are allowed.
    if (pp.BackBufferCount > 1 || pp.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    // This range covers DISCARD, FLIP and COPY, whose values are consecutive.
    if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (!Contains(a.displayFormats, pp.BackBufferFormat)) return D3DERR_INVALIDCALL;
    // The depth format is checked only when an automatic depth buffer is requested.
    if (pp.EnableAutoDepthStencil &&
        (!IsDepthFormat(pp.AutoDepthStencilFormat) || !Contains(a.depthFormats, pp.AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    // Only the listed intervals pass; any other value, such as D3DPRESENT_INTERVAL_FOUR, is
    // rejected.
    switch (pp.PresentationInterval) {
        case D3DPRESENT_INTERVAL_DEFAULT:
        case D3DPRESENT_INTERVAL_ONE:
        case D3DPRESENT_INTERVAL_TWO:
        case D3DPRESENT_INTERVAL_THREE:
        case D3DPRESENT_INTERVAL_IMMEDIATE:
            break;
        default:
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!presentParameters || !Accepts(adapter, type)) return D3DERR_INVALIDCALL;
    const DWORD processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // Exactly one of software or hardware vertex processing must be set. Both gives a popcount of
    // 2 and neither gives 0, and each returns D3DERR_INVALIDCALL.
    if (std::popcount(processing) != 1) return D3DERR_INVALIDCALL;
    const AdapterProfile& a = adapters_[adapter];
    // These profile flags make creation of that device type fail with D3DERR_NOTAVAILABLE.
    if ((type == D3DDEVTYPE_HAL && a.halCreationFails) || (type == D3DDEVTYPE_REF && a.refCreationFails))
        return D3DERR_NOTAVAILABLE;
    const HRESULT hr = CheckPresentParameters(adapter, *presentParameters);
    if (FAILED(hr)) return hr;
    // A local copy, so filling in the window does not alter the caller's structure.
    D3DPRESENT_PARAMETERS pp = *presentParameters;
    if (!pp.hDeviceWindow) pp.hDeviceWindow = focusWindow;
    auto* created = new IDirect3DDevice9(this, adapter, type, behaviorFlags, GetD3D9Backend());
    // A device that fails to open is given up through Release, so the normal reference counting
    // tears it down.
    if (!created->Open(pp)) {
        created->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *device = created;
    return D3D_OK;
}
