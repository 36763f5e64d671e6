#pragma once
// Pixel formats and vertex layouts as the device and its backends need to read them.

#include <vector>

#include "platform/d3d9/types.h"

// Bytes per texel of a colour format, 0 for any other format.
UINT FormatBytesPerPixel(D3DFORMAT format);
bool IsColorFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
UINT FormatStencilBits(D3DFORMAT format);

// An ARGB colour in the bit layout of a colour format (components truncated to its widths).
DWORD PackColor(D3DFORMAT format, D3DCOLOR argb);
// A texel of a colour format back to ARGB, the missing low bits zero; alpha 255 where the format has none.
D3DCOLOR UnpackColor(D3DFORMAT format, DWORD texel);

UINT DeclTypeSize(BYTE type);

// The layout of a flexible vertex format as declaration elements of stream 0, without the end marker;
// empty when the format has no position or uses bits this device does not support.
std::vector<D3DVERTEXELEMENT9> FvfElements(DWORD fvf);
// Size in bytes of one vertex of the format, 0 when the format is not supported.
UINT FvfVertexSize(DWORD fvf);
