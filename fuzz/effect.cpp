// Effect texts through D3DXCreateEffect on a device of the null backend; an effect that compiles has
// every valid technique's passes applied and undone.
#include <cstdint>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"

namespace {

// Opens one 64 by 64 device with a depth-stencil buffer on the null backend, trapping if it cannot
// be made, since no run could proceed without it.
IDirect3DDevice9* OpenDevice() {
    static NullBackend backend;
    backend.recording = false;
    SetD3D9Backend(&backend);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &device) != D3D_OK)
        __builtin_trap();
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made on the first run, shared by every later one and never released.
    static IDirect3DDevice9* const device = OpenDevice();
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(device, data, static_cast<UINT>(size), nullptr, nullptr, 0, nullptr,
                                        &effect, &errors);
    if (errors) errors->Release();
    if (hr != D3D_OK) return 0;
    D3DXHANDLE technique = nullptr;
    // A null handle yields the first valid technique; each call passes the last one found, and the
    // loop stops when the search fails or returns null.
    while (effect->FindNextValidTechnique(technique, &technique) == D3D_OK && technique) {
        effect->SetTechnique(technique);
        UINT passes = 0;
        // A technique whose Begin fails is skipped without End, which pairs only with a successful
        // Begin.
        if (effect->Begin(&passes, 0) != D3D_OK) continue;
        for (UINT pass = 0; pass < passes; ++pass) effect->Pass(pass);
        effect->End();
    }
    effect->Release();
    return 0;
}
