/*
 * Translates Direct3D format codes into what the device and its backends need: texel sizes, format
 * kinds, stencil depth, packing ARGB into a texel layout and unpacking it again, and turning a
 * flexible vertex format into stream-0 declaration elements and a vertex size. All functions are
 * free of state. FvfVertexSize is derived from FvfElements, so the two always agree on which
 * vertex formats are supported.
 */
#include "platform/d3d9/formats.h"

UINT FormatBytesPerPixel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A4R4G4B4:
            return 2;
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8R8G8B8:
            return 4;
        default:
            // Depth formats and unknown formats report 0, which IsColorFormat relies on.
            return 0;
    }
}

bool IsColorFormat(D3DFORMAT format) {
    return FormatBytesPerPixel(format) != 0;
}

bool IsDepthFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_D15S1:
        case D3DFMT_D16:
        case D3DFMT_D24X8:
        case D3DFMT_D24S8:
        case D3DFMT_D32:
            return true;
        default:
            return false;
    }
}

UINT FormatStencilBits(D3DFORMAT format) {
    // Only D15S1 and D24S8 carry stencil bits; every other depth format has none.
    if (format == D3DFMT_D15S1) return 1;
    if (format == D3DFMT_D24S8) return 8;
    return 0;
}

// Each component is cut down to its top bits. For example, 0xFF8040C0 packed as R5G6B5 gives r 16,
// g 16 and b 24, which is 0x8218.
DWORD PackColor(D3DFORMAT format, D3DCOLOR argb) {
    const DWORD a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (format) {
        case D3DFMT_R5G6B5:
            return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        case D3DFMT_X1R5G5B5:
            return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        case D3DFMT_A4R4G4B4:
            return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
        case D3DFMT_R8G8B8:
            return argb & 0xFFFFFF;
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8R8G8B8:
            return argb;
        default:
            return 0;
    }
}

// Each field is shifted back to the top of its byte, with the low bits left at zero. For example,
// 0x8218 as R5G6B5 unpacks to 0xFF8040C0 again. Unknown formats give 0.
D3DCOLOR UnpackColor(D3DFORMAT format, DWORD t) {
    DWORD a = 255, r = 0, g = 0, b = 0;
    switch (format) {
        case D3DFMT_R5G6B5:
            r = (t >> 8) & 0xF8, g = (t >> 3) & 0xFC, b = (t << 3) & 0xF8;
            break;
        case D3DFMT_X1R5G5B5:
            r = (t >> 7) & 0xF8, g = (t >> 2) & 0xF8, b = (t << 3) & 0xF8;
            break;
        case D3DFMT_A4R4G4B4:
            a = (t >> 8) & 0xF0, r = (t >> 4) & 0xF0, g = t & 0xF0, b = (t << 4) & 0xF0;
            break;
        case D3DFMT_R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 0xFF000000u | (t & 0xFFFFFF);
        case D3DFMT_A8R8G8B8:
            return t;
        default:
            return 0;
    }
    return a << 24 | r << 16 | g << 8 | b;
}

UINT DeclTypeSize(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1:
            return 4;
        case D3DDECLTYPE_FLOAT2:
            return 8;
        case D3DDECLTYPE_FLOAT3:
            return 12;
        case D3DDECLTYPE_FLOAT4:
            return 16;
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
            return 4;
        default:
            // Unknown declaration types count as 0 bytes.
            return 0;
    }
}

std::vector<D3DVERTEXELEMENT9> FvfElements(DWORD fvf) {
    std::vector<D3DVERTEXELEMENT9> elements;
    constexpr DWORD kKnown = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                             D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | 0xFFFF0000u;
    // Any bit outside the handled set makes the whole format unsupported.
    if (fvf & ~kKnown) return {};
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE index) {
        elements.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        // Elements are laid out back to back, each starting where the previous one ended.
        offset = static_cast<WORD>(offset + DeclTypeSize(type));
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZ) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    } else if (position == D3DFVF_XYZRHW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    } else if (position >= 0x006 && position <= D3DFVF_XYZB5) {
        // XYZB1..XYZB5: betas after the position; with LASTBETA_UBYTE4 the last one holds four indices.
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // XYZB1 is 0x006 and each further beta adds 2, so XYZB3 (0x00A) gives 3 betas. With
        // LASTBETA_UBYTE4 set, that becomes 2 weights as FLOAT2 followed by one UBYTE4 of indices.
        int betas = static_cast<int>((position - 0x004) / 2);
        const bool indices = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
        const int weights = indices ? betas - 1 : betas;
        // Five betas without indices cannot be expressed as FLOAT1 to FLOAT4, so the format is
        // rejected.
        if (weights > 4) return {};
        if (weights > 0)
            add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (indices) add(D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0);
    } else {
        return {};
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold up to 15 sets, but only 8 are accepted.
    if (sets > 8) return {};
    for (DWORD i = 0; i < sets; ++i) {
        // Two bits per set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
        static constexpr BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                           D3DDECLTYPE_FLOAT1};
        add(kTypes[(fvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i));
    }
    return elements;
}

UINT FvfVertexSize(DWORD fvf) {
    UINT size = 0;
    // Elements come in increasing offset order, so the last one's end is the vertex size. For
    // example, XYZ plus DIFFUSE plus TEX1 gives 12 + 4 + 8 = 24. An unsupported format has no
    // elements and gives 0.
    for (const D3DVERTEXELEMENT9& e : FvfElements(fvf)) size = e.Offset + DeclTypeSize(e.Type);
    return size;
}
