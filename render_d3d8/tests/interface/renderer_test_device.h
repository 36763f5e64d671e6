#pragma once
// What the tests written once for both renderers (render_d3d9/shared/tests/) need of this program's
// device. Each renderer's test executable puts its own tests/interface/ folder on the include path.

#include "platform/d3d8/d3d8.h"

using TestDirect3D = IDirect3D8;
using TestDevice = IDirect3DDevice8;
using TestBaseTexture = IDirect3DBaseTexture8;
using TestTexture = IDirect3DTexture8;
using TestSurface = IDirect3DSurface8;
using TestLight = D3DLIGHT8;

inline TestDirect3D* CreateTestDirect3D() {
    return Direct3DCreate8(D3D_SDK_VERSION);
}

// The facade device underneath, whose state the tests read.
inline auto* InnerDevice(TestDevice* device) {
    return device->Inner();
}

inline HRESULT GetTestBackBuffer(TestDevice* device, TestSurface** out) {
    return device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, out);
}
