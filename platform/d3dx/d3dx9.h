#pragma once
// Everything a caller of the D3DX facade needs.

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/effect.h"
#include "platform/d3dx/math.h"
