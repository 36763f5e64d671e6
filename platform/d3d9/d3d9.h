#pragma once
// Everything a caller of the Direct3D 9 facade needs.

#include "platform/d3d9/device.h"
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/resources.h"
#include "platform/d3d9/types.h"

constexpr UINT D3D_SDK_VERSION = kD3D9SdkVersion;
