#pragma once
// Scenes drawn on the GL backend once through the Direct3D 8 facade and once, by the same calls in the
// newer form, through the Direct3D 9 facade. The two facades' headers give D3D_SDK_VERSION different
// values, so each side lives in its own file; this header holds only what both share.

#include <string>
#include <vector>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/types.h"

constexpr UINT kSceneSize = 32;
constexpr D3DCOLOR kSceneClear = 0xFF202020;

// Position, normal and one texture-coordinate set: FVF 0x112.
struct SceneVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(SceneVertex) == 32);
constexpr DWORD kSceneFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// The lit triangle sits after three vertices that the base vertex index skips.
constexpr SceneVertex kLitTriangle[6] = {
    {5, 5, 5, 0, 0, 1, 0, 0},
    {5, 5, 5, 0, 0, 1, 0, 0},
    {5, 5, 5, 0, 0, 1, 0, 0},
    {-0.9f, -0.9f, 0.5f, 0, 0, -1, 0, 1},
    {-0.9f, 0.9f, 0.5f, 0, 0, -1, 0, 0},
    {0.9f, 0.9f, 0.5f, 0, 0, -1, 1, 0},
};
constexpr UINT kLitTriangleBase = 3;
constexpr WORD kLitTriangleIndices[3] = {0, 1, 2};
// A 2×2 texture: red, green / blue, white.
constexpr D3DCOLOR kLitTexels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
constexpr D3DCOLORVALUE kLightColour = {1.0f, 0.8f, 0.6f, 1.0f};

// The effect scene: a quad in stream 0 and the positions it tweens towards in stream 1.
constexpr SceneVertex kTweenQuad[6] = {
    {-0.5f, 0.5f, 0.5f, 0, 0, -1, 0, 0}, {0.5f, 0.5f, 0.5f, 0, 0, -1, 1, 0},
    {0.5f, -0.5f, 0.5f, 0, 0, -1, 1, 1}, {-0.5f, 0.5f, 0.5f, 0, 0, -1, 0, 0},
    {0.5f, -0.5f, 0.5f, 0, 0, -1, 1, 1}, {-0.5f, -0.5f, 0.5f, 0, 0, -1, 0, 1},
};
struct TweenTarget {
    float x, y, z;
};
constexpr float kTweenShift = 0.4f;
constexpr float kTweenFactor = 0.25f;
constexpr D3DCOLOR kTweenTexel = 0xFFFFC864;

// Pass 0: the vertex shader tweens, transforms, and colours by the normal; the stages modulate the
// texture. Pass 1: the fixed transform on the caller's layout, and a pixel shader whose colour and alpha
// halves are co-issued, blended over pass 0. The two texts differ only in how the inputs are declared.
#define ORBIT_TWEEN_EFFECT(VERTEX_INPUTS, DCL_LINES)                               \
    "MATRIX matWorldViewProj;\n"                                                   \
    "VECTOR tween;\n"                                                              \
    "TEXTURE tex;\n"                                                               \
    "technique T0 {\n"                                                             \
    "  pass P0 {\n"                                                                \
    "    Texture[0] = <tex>;\n"                                                    \
    "    ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;\n" \
    "    AlphaOp[0] = SelectArg1; AlphaArg1[0] = Diffuse;\n"                       \
    "    MinFilter[0] = Point; MagFilter[0] = Point; MipFilter[0] = None;\n"       \
    "    CullMode = None; Lighting = False;\n"                                     \
    "    VertexShaderConstant4[0] = <matWorldViewProj>;\n"                         \
    "    VertexShaderConstant1[4] = <tween>;\n"                                    \
    "    VertexShaderConstant1[5] = { 0.5, 0.5, 0.5, 0.0 };\n"                     \
    "    VertexShader = " VERTEX_INPUTS                                            \
    " asm {\n"                                                                     \
    "      vs.1.1\n" DCL_LINES                                                     \
    "      sub r0, v1, v0\n"                                                       \
    "      mad r0, r0, c4.x, v0\n"                                                 \
    "      m4x4 oPos, r0, c0\n"                                                    \
    "      mad oD0, v3, c5, c5\n"                                                  \
    "      mov oT0, v7\n"                                                          \
    "    };\n"                                                                     \
    "  }\n"                                                                        \
    "  pass P1 {\n"                                                                \
    "    AlphaBlendEnable = True; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;\n" \
    "    ZFunc = Always;\n"                                                        \
    "    PixelShader = asm {\n"                                                    \
    "      ps.1.4\n"                                                               \
    "      def c0, 1.0, 0.5, 0.25, 0.5\n"                                          \
    "      texld r0, t0\n"                                                         \
    "      mul r0.rgb, r0, c0\n"                                                   \
    "      + mov r0.a, c0.a\n"                                                     \
    "    };\n"                                                                     \
    "  }\n"                                                                        \
    "}\n"

struct Picture {
    std::vector<DWORD> texels;  // X8R8G8B8, row by row
    std::string error;          // the first thing that went wrong, empty when none did
};

// The GL backend (its header names the newer facade), made and dropped around each scene.
D3D9Backend* OpenGlBackend();
void CloseGlBackend();
std::string GlBackendError();
// Reads the back buffer of the device underneath.
Picture ReadBackBuffer(IDirect3DDevice9* device);

Picture LitTriangleThroughD3D9();
Picture TweenEffectThroughD3D9();
