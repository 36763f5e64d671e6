#pragma once
// The Direct3D 9 object: the adapters, their modes, formats and capabilities, and device creation. What
// each adapter offers comes from a profile that tests can replace.

#include <vector>

#include "platform/d3d9/resources.h"
#include "platform/d3d9/types.h"

class IDirect3DDevice9;

struct AdapterProfile {
    std::vector<D3DDISPLAYMODE> modes;           // in the order the adapter lists them
    std::vector<D3DFORMAT> displayFormats;       // full-screen display and back-buffer formats
    std::vector<D3DFORMAT> depthFormats;         // depth-stencil formats that match any colour format
    std::vector<D3DFORMAT> renderTargetFormats;  // formats of render-target textures
    std::vector<D3DFORMAT> textureFormats;       // formats of ordinary textures
    D3DCAPS9 caps{};
    bool halCreationFails = false;
    bool refCreationFails = false;
};

// The machine as the program expects it: common modes, every format the renderer asks for, 2048-texel
// textures, 8 stages, DOTPRODUCT3, pixel shader 1.4 and vertex shader 2.0. The backend may then describe
// the real desktop (its modes).
AdapterProfile DefaultAdapterProfile();
// Adapters for the Direct3D objects created from now on; an empty list restores the default adapter.
void SetAdapterProfiles(std::vector<AdapterProfile> adapters);

class IDirect3D9 : public D3D9Object {
public:
    UINT GetAdapterCount();
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode);
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed);
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice9** device);

    const AdapterProfile& Adapter(UINT adapter) const { return adapters_[adapter]; }
    // Whether a device of the adapter can take these presentation parameters (creation and Reset).
    HRESULT CheckPresentParameters(UINT adapter, const D3DPRESENT_PARAMETERS& presentParameters) const;

private:
    friend IDirect3D9* Direct3DCreate9(UINT sdkVersion);
    explicit IDirect3D9(std::vector<AdapterProfile> adapters) : adapters_(std::move(adapters)) {}
    bool Accepts(UINT adapter, D3DDEVTYPE type) const;

    std::vector<AdapterProfile> adapters_;
};

// The version this interface answers to; the umbrella header names it D3D_SDK_VERSION (the older
// interface's facade gives that name another value).
constexpr UINT kD3D9SdkVersion = 31;

// Null unless sdkVersion is kD3D9SdkVersion.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
