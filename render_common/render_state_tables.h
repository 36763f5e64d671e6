#pragma once
// The data of the renderers' SetState command, the same in both programs: the stencil presets, the
// comparison (depth and alpha test) table, the blend presets and the commands that only set an option.

#include "platform/d3d9/types.h"
#include "render_common/render_state_names.h"

constexpr DWORD kStencilNone = 0;  // a stencil state that a preset leaves as it is

struct StencilPreset {
    int value;
    DWORD reference;
    DWORD function;  // kStencilNone: unchanged
    bool masks;      // both masks to all ones
    DWORD pass;
    DWORD fail;
    DWORD zfail;  // kStencilNone: unchanged
};

// The stencil presets below kStencilWriteReference; the increment and decrement set their z-fail
// operation only when "ZBuffer : fail" is 1.
inline constexpr StencilPreset kStencilPresets[] = {
    {kStencilIncrement, 1, kStencilNone, true, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR},
    {kStencilDecrement, 1, kStencilNone, true, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR},
    {kStencilReplaceOne, 1, kStencilNone, true, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilReplaceZero, 0, kStencilNone, true, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilIncrementSaturate, 1, kStencilNone, true, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilDecrementSaturate, 1, kStencilNone, true, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilEqualZero, 0, D3DCMP_EQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilEqualOne, 1, D3DCMP_EQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilNotEqualOne, 1, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilNotEqualZero, 0, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilLessEqualOne, 1, D3DCMP_LESSEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilGreaterEqualOne, 1, D3DCMP_GREATEREQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
     kStencilNone},
    {kStencilAlwaysOne, 1, D3DCMP_ALWAYS, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {kStencilCountOutside, 0, D3DCMP_NOTEQUAL, true, D3DSTENCILOP_ZERO, D3DSTENCILOP_INCR, D3DSTENCILOP_INCR},
    {kStencilReplaceWhereNotZero, 0, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP,
     kStencilNone},
    {kStencilReplaceWhereZero, 0, D3DCMP_EQUAL, false, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone},
};

// The comparison presets in their value order, from kCompareLess to kCompareNever.
inline constexpr D3DCMPFUNC kComparisons[] = {D3DCMP_LESS,      D3DCMP_GREATER,      D3DCMP_ALWAYS,
                                              D3DCMP_LESSEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_EQUAL,
                                              D3DCMP_NOTEQUAL,  D3DCMP_NEVER};

// The blending presets besides kStateOff: source and destination factors.
struct BlendPreset {
    int value;
    DWORD source;
    DWORD destination;
};

inline constexpr BlendPreset kBlendPresets[] = {
    {kBlendAlpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {kBlendAdditive, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
    {kBlendMultiply, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
    {kBlendInverseAlpha, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
};

// The commands that only record an option: each listed value sets the option to its setting.
struct OptionPreset {
    int command;
    int value;
    const char* option;
    int setting;
};

inline constexpr OptionPreset kOptionPresets[] = {
    {kStateTextureCreation, kClampOn, kOptionTextureClamp, 1},
    {kStateTextureCreation, kClampOff, kOptionTextureClamp, 0},
    {kStateTextureCreation, kMipmapOn, kOptionTextureMipmap, 1},
    {kStateTextureCreation, kMipmapOff, kOptionTextureMipmap, 0},
    {kStateTextureCreation, kTexture32BitsOn, kOptionTexture32Bits, 1},
    {kStateTextureCreation, kTexture32BitsOff, kOptionTexture32Bits, 0},
    {kStateRenderTargets, kTargetsKeepAspect, kOptionScreen, 1},
    {kStateRenderTargets, kTargetsSquare, kOptionScreen, 0},
    {kStateEnvMapping, kEnvMappingOn, kOptionEnvMapping, 1},
    {kStateEnvMapping, kEnvMappingOff, kOptionEnvMapping, 0},
    {kStateShadowDrawing, kShadowsDrawOn, kOptionShadowsDraw, 1},
    {kStateShadowDrawing, kShadowsDrawOff, kOptionShadowsDraw, 0},
    {kStateBatchBlend, kBatchBlendBoth, kOptionBatchBlend, 1},
    {kStateBatchBlend, kBatchBlendOpaque, kOptionBatchBlend, 0},
    {kStateBatchBlend, kBatchBlendBlended, kOptionBatchBlend, 2},
    {kStateVertexProcessing, kStateOn, kOptionHardwareVp, 1},
    {kStateVertexProcessing, kStateOff, kOptionHardwareVp, 0},
    {kStateStencilShadows, kStencilShadowsOne, kOptionShadowsStencil, 1},
    {kStateStencilShadows, kStencilShadowsTwo, kOptionShadowsStencil, 2},
    {kStateStencilShadows, kStencilShadowsOff, kOptionShadowsStencil, 0},
    {kStatePresentInterval, kIntervalOne, kOptionSynchroVbl, 1},
    {kStatePresentInterval, kIntervalImmediate, kOptionSynchroVbl, 0},
    {kStatePresentInterval, kIntervalTwo, kOptionSynchroVbl, 2},
    {kStatePresentInterval, kIntervalThree, kOptionSynchroVbl, 3},
    {kStateLightmapBackup, kLightmapBackupOn, kOptionLightmapBackup, 1},
    {kStateLightmapBackup, kLightmapBackupOff, kOptionLightmapBackup, 0},
    {kStateStencilAtEnd, kStateOn, kOptionStencilAtEnd, 1},
    {kStateStencilAtEnd, kStateOff, kOptionStencilAtEnd, 0},
};
