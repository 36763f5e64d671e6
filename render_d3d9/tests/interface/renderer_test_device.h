#pragma once
// What the tests written once for both renderers (render_d3d9/shared/tests/) need of this program's
// device. Each renderer's test executable puts its own tests/interface/ folder on the include path.

#include "platform/d3d9/d3d9.h"

using TestDirect3D = IDirect3D9;
using TestDevice = IDirect3DDevice9;
using TestBaseTexture = IDirect3DBaseTexture9;
using TestTexture = IDirect3DTexture9;
using TestSurface = IDirect3DSurface9;
using TestLight = D3DLIGHT9;

inline TestDirect3D* CreateTestDirect3D() {
    return Direct3DCreate9(D3D_SDK_VERSION);
}

// The facade device whose state the tests read.
inline IDirect3DDevice9* InnerDevice(TestDevice* device) {
    return device;
}

inline HRESULT GetTestBackBuffer(TestDevice* device, TestSurface** out) {
    return device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, out);
}
