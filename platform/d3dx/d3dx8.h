#pragma once
// Everything a caller of the D3DX 8 facade needs. Its effect class takes the plain name here; the D3DX 9
// one keeps it in the other program.

#include "platform/d3dx/effect8.h"
#include "platform/d3dx/math.h"

using d3dx8::ID3DXEffect;
