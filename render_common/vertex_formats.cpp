/*
 * Derives each vertex format id's layout: stride, FVF flags, and the byte offsets of the normal,
 * the colour and up to four coordinate sets. BaseLayout fills ids 0 to 9 from the vertex structs.
 * FormatLayout maps ids 32 to 41 to the base id 32 lower and moves everything behind the position
 * by kBlendShift. Every query builds the layout afresh. An unknown id gives -1 offsets, FVF 0, and
 * its own value as stride.
 */
#include "render_common/vertex_formats.h"

#include <cstddef>

namespace {

// Each offset is kNone where the format lacks that part; uv holds one entry per coordinate set.
struct Layout {
    int stride;
    DWORD fvf;
    int normal;
    int colour;
    int uv[4];
};

constexpr int kNone = -1;

// Ids 0, 1 and 3 (and 4 and 6) share a layout; the drawing tells them apart.
bool BaseLayout(int base, Layout* out) {
    switch (base) {
        case 0:
        case 1:
        case 3:
            *out = {sizeof(VertexColourTex1),
                    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                    kNone,
                    offsetof(VertexColourTex1, colour),
                    {offsetof(VertexColourTex1, u), kNone, kNone, kNone}};
            return true;
        case 2:
            *out = {sizeof(VertexColour),
                    D3DFVF_XYZ | D3DFVF_DIFFUSE,
                    kNone,
                    offsetof(VertexColour, colour),
                    {kNone, kNone, kNone, kNone}};
            return true;
        case 4:
        case 6:
            *out = {sizeof(VertexColourTex2),
                    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                    kNone,
                    offsetof(VertexColourTex2, colour),
                    {offsetof(VertexColourTex2, uv), offsetof(VertexColourTex2, uv) + 8, kNone, kNone}};
            return true;
        case 5:
            *out = {sizeof(VertexNormalTex1),
                    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                    offsetof(VertexNormalTex1, nx),
                    kNone,
                    {offsetof(VertexNormalTex1, u), kNone, kNone, kNone}};
            return true;
        case 7:
            *out = {sizeof(VertexColourTex3),
                    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3,
                    kNone,
                    offsetof(VertexColourTex3, colour),
                    {offsetof(VertexColourTex3, uv), offsetof(VertexColourTex3, uv) + 8,
                     offsetof(VertexColourTex3, uv) + 16, kNone}};
            return true;
        case 8:
            *out = {sizeof(VertexNormalColourTex2),
                    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                    offsetof(VertexNormalColourTex2, nx),
                    offsetof(VertexNormalColourTex2, colour),
                    {offsetof(VertexNormalColourTex2, uv), offsetof(VertexNormalColourTex2, uv) + 8, kNone,
                     kNone}};
            return true;
        case 9:
            *out = {sizeof(VertexNormalColourTex4),
                    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX4,
                    offsetof(VertexNormalColourTex4, nx),
                    offsetof(VertexNormalColourTex4, colour),
                    {offsetof(VertexNormalColourTex4, uv), offsetof(VertexNormalColourTex4, uv) + 8,
                     offsetof(VertexNormalColourTex4, uv) + 16, offsetof(VertexNormalColourTex4, uv) + 24}};
            return true;
        default:
            return false;
    }
}

bool FormatLayout(int format, Layout* out) {
    const bool blended = format >= kBlendedFormat && format <= kBlendedFormat + 9;
    if (!BaseLayout(blended ? format - kBlendedFormat : format, out)) return false;
    if (!blended) return true;
    // The 20 bytes are four weight floats at kBlendWeightOffset 12 and four index bytes at
    // kBlendIndexOffset 28. For example, id 37 (base 5) has stride 52, the normal at 32 and the
    // coordinates at 44.
    out->stride += kBlendShift;
    // The XYZ bit is cleared before XYZB5 is set, since both sit in the FVF position field. UBYTE4
    // makes the fifth beta the four index bytes.
    out->fvf = (out->fvf & ~static_cast<DWORD>(D3DFVF_XYZ)) | D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4;
    if (out->normal != kNone) out->normal += kBlendShift;
    if (out->colour != kNone) out->colour += kBlendShift;
    for (int& uv : out->uv) {
        if (uv != kNone) uv += kBlendShift;
    }
    return true;
}

}  // namespace

int VertexStride(int format) {
    Layout layout;
    return FormatLayout(format, &layout) ? layout.stride : format;
}

DWORD VertexFvf(int format) {
    Layout layout;
    return FormatLayout(format, &layout) ? layout.fvf : 0;
}

bool IsBlendedFormat(int format) {
    // This is the same range FormatLayout treats as blended, and BaseLayout covers every base from
    // 0 to 9, so each id here has a layout.
    return format >= kBlendedFormat && format <= kBlendedFormat + 9;
}

int NormalOffset(int format) {
    Layout layout;
    return FormatLayout(format, &layout) ? layout.normal : kNone;
}

int ColourOffset(int format) {
    Layout layout;
    return FormatLayout(format, &layout) ? layout.colour : kNone;
}

int UvOffset(int format, int set) {
    Layout layout;
    // A set outside 0 to 3, or one the format lacks, gives kNone.
    if (set < 0 || set > 3 || !FormatLayout(format, &layout)) return kNone;
    return layout.uv[set];
}
