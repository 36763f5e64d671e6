// The texts of the built-in environment, two-texture and shadow-volume effects, in the D3DX 8.1 effect
// syntax. Repeated pieces (stage set-ups, the vertex declarations, the shadow shader's steps) are
// spelled once below and joined by the compiler, so each text stays one constant.

#include "render_d3d8/builtin_effects.h"

namespace {

// ---- pieces shared by several texts --------------------------------------------------------------

#define STAGE_SAMPLING(n)               \
    "        AddressU[" #n "] = Wrap;\n"  \
    "        AddressV[" #n "] = Wrap;\n"  \
    "        MinFilter[" #n "] = Linear;\n" \
    "        MagFilter[" #n "] = Linear;\n"

// Position, normal and one coordinate set from stream 0: the 32-byte vertex.
#define DECL_NORMAL_VERTEX        \
    "        VertexShader =\n"    \
    "        decl\n"              \
    "        {\n"                 \
    "            stream 0;\n"     \
    "            float v0[3];\n"  \
    "            float v3[3];\n"  \
    "            float v7[2];\n"  \
    "        }\n"

// The same, and the second frame of a tweened object from stream 1.
#define DECL_TWEENED_VERTEX       \
    "        VertexShader =\n"    \
    "        decl\n"              \
    "        {\n"                 \
    "            stream 0;\n"     \
    "            float v0[3];\n"  \
    "            float v3[3];\n"  \
    "            float v7[2];\n"  \
    "            stream 1;\n"     \
    "            float v1[3];\n"  \
    "            float v4[3];\n"  \
    "            float v8[2];\n"  \
    "        }\n"

// Every text with a vertex shader loads matWorld into c0 to c3 and matViewProj into c4 to c7. Its
// shader transforms v0 by c0, then the result by c4 for oPos, so these two register groups must
// stay where they are. Registers from c8 on differ between the environment and shadow families.
#define TRANSFORM_CONSTANTS                                 \
    "        VertexShaderConstant4[0] = <matWorld>;\n"      \
    "        VertexShaderConstant4[4] = <matViewProj>;\n"

// ---- environment mapping -------------------------------------------------------------------------

#define ENV_CONSTANTS                                        \
    TRANSFORM_CONSTANTS                                      \
    "        VertexShaderConstant4[8] = <matLight>;\n"       \
    "        VertexShaderConstant1[12] = { 0.1, 0.0, 0.0, 0.0 };\n" \
    "        VertexShaderConstant1[13] = { 0.5, 0.75, 0.0, 0.5 };\n" \
    "        VertexShaderConstant1[14] = <posCamera>;\n"     \
    "        VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };\n" \
    "        VertexShaderConstant1[16] = <vecLight>;\n"

// p, its screen position and n; r1.w is cleared so that no later read meets an unset component.
#define VS_POSITION_AND_NORMAL                               \
    "            m4x4 r0, v0, c0             ; world position p\n" \
    "            m4x4 oPos, r0, c4\n"                         \
    "            m3x3 r1.xyz, v3, c0         ; world normal n\n"  \
    "            mov r1.w, c12.y\n"

// For a pass that only copies coordinates and a fixed colour, such as the environment effect's
// additive texture pass, so the normal is not transformed.
#define VS_POSITION_ONLY                  \
    "            m4x4 r0, v0, c0\n"        \
    "            m4x4 oPos, r0, c4\n"

// The normal turned into the light's frame, as environment-map coordinates 0.5 - 0.5 r.
#define VS_ENV_NORMAL_LOOKUP(out)                            \
    "            m3x3 r2.xyz, -r1, c8\n"                       \
    "            mad " out ".xy, -r2.xy, c13.x, c13.x\n"

const char kEnvMapEffectText[] =
    "// Environment mapping lit from the object's direction: the environment map looked up by the\n"
    "// turned normal and modulated by the light, plus the object's own texture.\n"
    "\n"
    "TEXTURE texMap;\n"
    "TEXTURE texEnvMap;\n"
    "MATRIX matWorld;\n"
    "MATRIX matViewProj;\n"
    "MATRIX matLight;\n"
    "VECTOR vecLight;\n"
    "VECTOR posCamera;\n"
    "\n"
    "technique T0\n"
    "{\n"
    "    pass P00\n"
    "    {\n"
    "        Texture[0] = <texEnvMap>;\n"
    "        TexCoordIndex[0] = 0;\n"
    "        ColorOp[0] = Modulate;\n"
    "        ColorArg1[0] = Texture;\n"
    "        ColorArg2[0] = Diffuse;\n"
    "        AlphaOp[0] = SelectArg1;\n"
    "        AlphaArg1[0] = Diffuse;\n"
    STAGE_SAMPLING(0)
    "        Texture[1] = <texMap>;\n"
    "        TexCoordIndex[1] = 1;\n"
    "        ColorOp[1] = Add;\n"
    "        ColorArg1[1] = Texture;\n"
    "        ColorArg2[1] = Current;\n"
    "        AlphaOp[1] = SelectArg1;\n"
    "        AlphaArg1[1] = Current;\n"
    STAGE_SAMPLING(1)
    ENV_CONSTANTS
    DECL_NORMAL_VERTEX
    "        asm\n"
    "        {\n"
    "            vs.1.1\n"
    VS_POSITION_AND_NORMAL
    VS_ENV_NORMAL_LOOKUP("oT0")
    "            mov oT1.xy, v7\n"
    "            dp3 oD0, -r1, c16           ; lit by the light's direction\n"
    "        };\n"
    "    }\n"
    "}\n"
    "\n"
    "technique T1\n"
    "{\n"
    "    pass P10\n"
    "    {\n"
    "        Texture[0] = <texEnvMap>;\n"
    "        TexCoordIndex[0] = 0;\n"
    "        ColorOp[0] = Modulate;\n"
    "        ColorArg1[0] = Texture;\n"
    "        ColorArg2[0] = Diffuse;\n"
    "        AlphaOp[0] = SelectArg1;\n"
    "        AlphaArg1[0] = Diffuse;\n"
    "        ColorOp[1] = Disable;\n"
    "        AlphaOp[1] = Disable;\n"
    STAGE_SAMPLING(0)
    ENV_CONSTANTS
    DECL_NORMAL_VERTEX
    "        asm\n"
    "        {\n"
    "            vs.1.1\n"
    VS_POSITION_AND_NORMAL
    VS_ENV_NORMAL_LOOKUP("oT0")
    "            dp3 oD0, -r1, c16\n"
    "        };\n"
    "    }\n"
    "\n"
    "    pass P11\n"
    "    {\n"
    "        Texture[0] = <texMap>;\n"
    "        TexCoordIndex[0] = 0;\n"
    "        ColorOp[0] = SelectArg1;\n"
    "        ColorArg1[0] = Texture;\n"
    "        AlphaOp[0] = Disable;\n"
    "        ColorOp[1] = Disable;\n"
    "        AlphaOp[1] = Disable;\n"
    STAGE_SAMPLING(0)
    "        AlphaBlendEnable = True;\n"
    "        SrcBlend = One;\n"
    "        DestBlend = One;\n"
    ENV_CONSTANTS
    DECL_NORMAL_VERTEX
    "        asm\n"
    "        {\n"
    "            vs.1.1\n"
    VS_POSITION_ONLY
    "            mov oT0.xy, v7\n"
    "            mov oD0, c15\n"
    "        };\n"
    "    }\n"
    "}\n";

// Two lights over the ambient floor, at most white: the light colour of the lit environment effect.
#define VS_TWO_LIGHT_DIFFUSE(second)                          \
    "            dp3 r2, -r1, c16            ; each light, never below the ambient floor\n" \
    "            max r2, r2, c17\n"                             \
    "            dp3 r3, -r1, " second "\n"                     \
    "            max r3, r3, c17\n"                             \
    "            add r2, r2, r3\n"                              \
    "            min oD0, r2, c15\n"

// s = (-R) in the light's frame, R = normalize(e - 2n), e = normalize(p - camera).
#define VS_REFLECTION                                         \
    "            sub r4.xyz, r0, c14         ; e = normalize(p - camera)\n" \
    "            dp3 r4.w, r4, r4\n"                            \
    "            rsq r4.w, r4.w\n"                              \
    "            mul r4.xyz, r4, r4.w\n"                        \
    "            mad r5.xyz, r1, c18.z, r4   ; R = normalize(e - 2n)\n" \
    "            mad r5.xyz, r1, c18.z, r5\n"                   \
    "            dp3 r5.w, r5, r5\n"                            \
    "            rsq r5.w, r5.w\n"                              \
    "            mul r5.xyz, r5, r5.w\n"                        \
    "            m3x3 r6.xyz, -r5, c8\n"

const char kLitEnvMapEffectText[] =
    "// Environment mapping lit by the two nearest lights over an ambient floor: the object's texture\n"
    "// modulated by the light, plus the environment map looked up by the turned eye ray.\n"
    "\n"
    "TEXTURE texMap;\n"
    "TEXTURE texEnvMap;\n"
    "MATRIX matWorld;\n"
    "MATRIX matViewProj;\n"
    "MATRIX matLight;\n"
    "VECTOR vecLight;\n"
    "VECTOR posCamera;\n"
    "VECTOR vecLight2;\n"
    "VECTOR ambient;\n"
    "\n"
    "technique T0\n"
    "{\n"
    "    pass P0\n"
    "    {\n"
    "        Texture[0] = <texMap>;\n"
    "        TexCoordIndex[0] = 0;\n"
    "        ColorOp[0] = Modulate;\n"
    "        ColorArg1[0] = Texture;\n"
    "        ColorArg2[0] = Diffuse;\n"
    "        AlphaOp[0] = SelectArg1;\n"
    "        AlphaArg1[0] = Diffuse;\n"
    STAGE_SAMPLING(0)
    "        Texture[1] = <texEnvMap>;\n"
    "        TexCoordIndex[1] = 1;\n"
    "        ColorOp[1] = Add;\n"
    "        ColorArg1[1] = Texture;\n"
    "        ColorArg2[1] = Current;\n"
    "        AlphaOp[1] = SelectArg1;\n"
    "        AlphaArg1[1] = Current;\n"
    STAGE_SAMPLING(1)
    ENV_CONSTANTS
    "        VertexShaderConstant1[17] = <ambient>;\n"
    "        VertexShaderConstant1[18] = { 48.1, 1.0, -1.0, 0.0 };\n"
    "        VertexShaderConstant1[19] = <vecLight2>;\n"
    DECL_NORMAL_VERTEX
    "        asm\n"
    "        {\n"
    "            vs.1.1\n"
    VS_POSITION_AND_NORMAL
    VS_TWO_LIGHT_DIFFUSE("c19")
    "            mov oT0.xy, v7\n"
    VS_REFLECTION
    "            max r6.xy, r6, c18.z        ; clamped to [-1, 1]\n"
    "            min r6.xy, r6, c18.y\n"
    "            mad oT1.xy, r6, c13.x, c13.x\n"
    "        };\n"
    "    }\n"
    "}\n"
    "\n"
    "technique T1\n"
    "{\n"
    "    pass P0\n"
    "    {\n"
    "        Texture[0] = <texMap>;\n"
    "        TexCoordIndex[0] = 0;\n"
    "        ColorOp[0] = SelectArg1;\n"
    "        ColorArg1[0] = Texture;\n"
    "        AlphaOp[0] = Disable;\n"
    "        ColorOp[1] = Disable;\n"
    "        AlphaOp[1] = Disable;\n"
    STAGE_SAMPLING(0)
    "        AlphaBlendEnable = False;\n"
    "        SrcBlend = One;\n"
    "        DestBlend = One;\n"
    ENV_CONSTANTS
    "        VertexShaderConstant1[17] = <ambient>;\n"
    "        VertexShaderConstant1[18] = <vecLight2>;\n"
    DECL_NORMAL_VERTEX
    "        asm\n"
    "        {\n"
    "            vs.1.1\n"
    VS_POSITION_AND_NORMAL
    VS_TWO_LIGHT_DIFFUSE("c18")
    "            mov oT0.xy, v7              ; the stage samples the object's texture\n"
    "        };\n"
    "    }\n"
    "\n"
    "    pass P1\n"
    "    {\n"
    "        Texture[0] = <texEnvMap>;\n"
    "        TexCoordIndex[0] = 0;\n"
    "        ColorOp[0] = Modulate;\n"
    "        ColorArg1[0] = Texture;\n"
    "        ColorArg2[0] = Diffuse;\n"
    "        AlphaOp[0] = SelectArg1;\n"
    "        AlphaArg1[0] = Diffuse;\n"
    "        ColorOp[1] = Disable;\n"
    "        AlphaOp[1] = Disable;\n"
    STAGE_SAMPLING(0)
    "        AlphaBlendEnable = True;\n"
    "        SrcBlend = One;\n"
    "        DestBlend = One;\n"
    ENV_CONSTANTS
    "        VertexShaderConstant1[18] = { 48.1, 1.0, -1.0, 0.0 };\n"
    DECL_NORMAL_VERTEX
    "        asm\n"
    "        {\n"
    "            vs.1.1\n"
    VS_POSITION_AND_NORMAL
    VS_REFLECTION
    "            mad oT0.xy, r6, c13.x, c13.x\n"
    "            mov oD0, c15                ; the environment is added unlit\n"
    "        };\n"
    "    }\n"
    "}\n";

// ---- two textures --------------------------------------------------------------------------------

#define TWO_TEXTURE_EFFECT(title, colour0, colour1, alpha0, alpha1, firstPass, srcBlend, destBlend) \
    "// Two textures over the vertex colour, " title ": tex1 on stage 0 and tex2 on stage 1 in one\n" \
    "// pass, or tex2 blended over the first pass in T1.\n"                                       \
    "\n"                                                                                            \
    "TEXTURE tex1;\n"                                                                               \
    "TEXTURE tex2;\n"                                                                               \
    "DWORD coord0;\n"                                                                               \
    "DWORD coord1;\n"                                                                               \
    "\n"                                                                                            \
    "technique T0\n"                                                                                \
    "{\n"                                                                                           \
    "    pass P0\n"                                                                                 \
    "    {\n"                                                                                       \
    "        Texture[0] = <tex1>;\n"                                                                \
    "        TexCoordIndex[0] = <coord0>;\n"                                                        \
    "        ColorOp[0] = " colour0 ";\n"                                                           \
    "        ColorArg1[0] = Texture;\n"                                                             \
    "        ColorArg2[0] = Diffuse;\n"                                                             \
    "        AlphaOp[0] = " alpha0 ";\n"                                                            \
    "        AlphaArg1[0] = Texture;\n"                                                             \
    "        AlphaArg2[0] = Diffuse;\n"                                                             \
    STAGE_SAMPLING(0)                                                                               \
    "        Texture[1] = <tex2>;\n"                                                                \
    "        TexCoordIndex[1] = <coord1>;\n"                                                        \
    "        ColorOp[1] = " colour1 ";\n"                                                           \
    "        ColorArg1[1] = Texture;\n"                                                             \
    "        ColorArg2[1] = Current;\n"                                                             \
    "        AlphaOp[1] = " alpha1 ";\n"                                                            \
    "        AlphaArg1[1] = Texture;\n"                                                             \
    "        AlphaArg2[1] = Current;\n"                                                             \
    STAGE_SAMPLING(1)                                                                               \
    "    }\n"                                                                                       \
    "}\n"                                                                                           \
    "\n"                                                                                            \
    "technique T1\n"                                                                                \
    "{\n"                                                                                           \
    "    pass P0\n"                                                                                 \
    "    {\n"                                                                                       \
    "        Texture[0] = <tex1>;\n"                                                                \
    "        TexCoordIndex[0] = <coord0>;\n"                                                        \
    "        ColorOp[0] = " firstPass ";\n"                                                         \
    "        ColorArg1[0] = Texture;\n"                                                             \
    "        ColorArg2[0] = Diffuse;\n"                                                             \
    "        AlphaOp[0] = " firstPass ";\n"                                                         \
    "        AlphaArg1[0] = Texture;\n"                                                             \
    "        AlphaArg2[0] = Diffuse;\n"                                                             \
    "        ColorOp[1] = Disable;\n"                                                               \
    "        AlphaOp[1] = Disable;\n"                                                               \
    STAGE_SAMPLING(0)                                                                               \
    "    }\n"                                                                                       \
    "\n"                                                                                            \
    "    pass P1\n"                                                                                 \
    "    {\n"                                                                                       \
    "        Texture[0] = <tex2>;\n"                                                                \
    "        TexCoordIndex[0] = <coord1>;\n"                                                        \
    "        ColorOp[0] = SelectArg1;\n"                                                            \
    "        ColorArg1[0] = Texture;\n"                                                             \
    "        AlphaOp[0] = SelectArg1;\n"                                                            \
    "        AlphaArg1[0] = Diffuse;\n"                                                             \
    "        ColorOp[1] = Disable;\n"                                                               \
    "        AlphaOp[1] = Disable;\n"                                                               \
    STAGE_SAMPLING(0)                                                                               \
    "        AlphaBlendEnable = True;\n"                                                            \
    "        SrcBlend = " srcBlend ";\n"                                                            \
    "        DestBlend = " destBlend ";\n"                                                          \
    "    }\n"                                                                                       \
    "}\n"

// Multiplies throughout. Stage 1 modulates tex2 by stage 0's result, and T1's second pass blends
// with DestColor and Zero, giving tex2 times the first pass. In every two-texture text, coord0 and
// coord1 are set by the caller to choose which vertex coordinate set each texture reads.
const char kModulateModulateEffectText[] = TWO_TEXTURE_EFFECT("modulate then modulate", "Modulate", "Modulate",
                                                          "Modulate", "Modulate", "Modulate", "DestColor", "Zero");
// Stage 1 uses AddSigned (texture plus current minus 0.5) for colour and alpha; T1 adds its second
// pass with One and One.
const char kModulateAddEffectText[] = TWO_TEXTURE_EFFECT("modulate then add", "Modulate", "AddSigned", "Modulate",
                                                     "AddSigned", "Modulate", "One", "One");
// Stage 0 adds tex1 to the vertex colour and stage 1 multiplies by tex2. T1's first pass modulates
// tex1 by the vertex colour, and its second multiplies the frame buffer by tex2 through DestColor
// and Zero.
const char kAddModulateEffectText[] = TWO_TEXTURE_EFFECT("add then modulate", "Add", "Modulate", "Add", "Modulate",
                                                     "Modulate", "DestColor", "Zero");
// Colour adds on both stages while stage 1's alpha modulates. T1 adds tex1 to the vertex colour in
// its first pass, then adds tex2 over it with One and One.
const char kAddAddEffectText[] =
    TWO_TEXTURE_EFFECT("add then add", "Add", "Add", "Add", "Modulate", "Add", "One", "One");

// ---- shadow volumes ------------------------------------------------------------------------------
// Both passes of every shadow effect write no colour and only count in the stencil buffer.

#define SHADOW_PASS_STATES(cull)                     \
    "        ColorOp[0] = Disable;\n"                \
    "        AlphaOp[0] = Disable;\n"                \
    "        AlphaBlendEnable = True;\n"             \
    "        SrcBlend = Zero;\n"                     \
    "        DestBlend = One;\n"                     \
    "        StencilEnable = True;\n"                \
    "        StencilFunc = Always;\n"                \
    "        StencilFail = Keep;\n"                  \
    "        ZWriteEnable = False;\n"                \
    "        ShadeMode = Flat;\n"                    \
    "        StencilRef = 0x1;\n"                    \
    "        StencilMask = 0xffffffff;\n"            \
    "        StencilWriteMask = 0xffffffff;\n"       \
    "        CullMode = " cull ";\n"

// The stencil changes only where a triangle passes the depth test (StencilZFail Keep). CullMode Cw
// hides clockwise triangles and Ccw counter-clockwise ones, so each pass counts one winding, one
// up and the other down. zfunc is ZFUNC_LESS or NO_ZFUNC.
#define ZPASS_STATES(cull, pass, zfunc)              \
    SHADOW_PASS_STATES(cull)                         \
    "        StencilZFail = Keep;\n"                 \
    "        StencilPass = " pass ";\n"              \
    zfunc

// A face at exactly the stored depth fails the test and changes no count.
#define ZFUNC_LESS "        ZFunc = Less;\n"
// Leaves the device's current depth function in place.
#define NO_ZFUNC ""

// The mirror of ZPASS_STATES: counts change only where the depth test fails, on the hidden parts
// of the volume, and depth testing is switched on explicitly.
#define ZFAIL_STATES(cull, zfail)                    \
    SHADOW_PASS_STATES(cull)                         \
    "        ZEnable = True;\n"                      \
    "        StencilPass = Keep;\n"                  \
    "        StencilZFail = " zfail ";\n"

// c14.x floors the squared length before rsq, so a vertex at the light's position still gets a
// finite direction. c14.y keeps the near-plane divisor above zero. c14.z = 0 is the colour
// VS_SHADOW_OUT writes. Each shadow constant set includes this line.
#define SHADOW_GUARD_CONSTANT "        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };\n"

// z-pass family: c9 zero, c10 Len, c11 one; c12 Interpolant, c13 ZNear and c16..c19 matView where the
// effect declares them.
#define ZPASS_BASE_CONSTANTS                                     \
    TRANSFORM_CONSTANTS                                          \
    "        VertexShaderConstant1[8] = <Light>;\n"              \
    "        VertexShaderConstant1[9] = { 0.0, 0.0, 0.0, 0.0 };\n" \
    "        VertexShaderConstant1[10] = <Len>;\n"               \
    "        VertexShaderConstant1[11] = { 1.0, 1.0, 1.0, 1.0 };\n" \
    SHADOW_GUARD_CONSTANT

// Adds what the tween blend and the near-plane step read. c12.x is the factor t for
// VS_SHADOW_BLEND_BEFORE_WORLD. ZNear sits in c13: x is subtracted as the near depth, z is what
// sge compares against. matView fills c16 to c19, of which the step reads c18 as the view-depth
// row (dp4 for p, dp3 for the extrusion). c11 = 1 from the base set supplies 1 - [b >= near].
#define ZPASS_NEAR_CONSTANTS                                     \
    ZPASS_BASE_CONSTANTS                                         \
    "        VertexShaderConstant1[12] = <Interpolant>;\n"       \
    "        VertexShaderConstant1[13] = <ZNear>;\n"             \
    "        VertexShaderConstant4[16] = <matView>;\n"

// z-fail shaders move vertices fully and have no near-plane step, so c11 is not loaded; c9 is zero
// and c10 is Len.
#define ZFAIL_CONSTANTS                                          \
    TRANSFORM_CONSTANTS                                          \
    "        VertexShaderConstant1[8] = <Light>;\n"              \
    "        VertexShaderConstant1[9] = { 0.0, 0.0, 0.0, 0.0 };\n" \
    "        VertexShaderConstant1[10] = <Len>;\n"               \
    SHADOW_GUARD_CONSTANT

#define ZFAIL_CHAINED_CONSTANTS                                  \
    TRANSFORM_CONSTANTS                                          \
    "        VertexShaderConstant1[8] = <Light>;\n"              \
    "        VertexShaderConstant1[9] = <Len>;\n"                \
    "        VertexShaderConstant1[10] = { 0.0, 0.0, 0.0, 0.0 };\n" \
    "        VertexShaderConstant1[11] = { 1.0, 1.0, 1.0, 1.0 };\n" \
    SHADOW_GUARD_CONSTANT

// Appended after a z-fail set, so VS_SHADOW_BLEND_AFTER_WORLD reads t from c20.x.
#define ZFAIL_TWEEN_CONSTANTS                                    \
    "        VertexShaderConstant1[19] = { 1.0, 1.0, 1.0, 1.0 };\n" \
    "        VertexShaderConstant1[20] = <Interpolant>;\n"       \
    "        VertexShaderConstant1[21] = { 0.0, 0.0, 0.0, 0.0 };\n"

// p into r1 and n into r2, from one frame or from both blended by t = Interpolant.
#define VS_SHADOW_ONE_FRAME                                      \
    "            m4x4 r1, v0, c0             ; world position p\n" \
    "            m3x3 r2.xyz, v3, c0         ; world normal n\n"

// Blends the two object-space frames by t = c12.x before one world transform; t = 0.25 gives v0 +
// 0.25 (v1 - v0). The blended normal is not rescaled. Its length cannot change the mask, which
// reads only the sign of f = dot(D, n).
#define VS_SHADOW_BLEND_BEFORE_WORLD                             \
    "            mov r0, v1                  ; (1 - t) first + t second\n" \
    "            sub r0, r0, v0\n"                                 \
    "            mad r0, r0, c12.x, v0\n"                          \
    "            mov r9, v4\n"                                     \
    "            sub r9, r9, v3\n"                                 \
    "            mad r9, r9, c12.x, v3\n"                          \
    "            m4x4 r1, r0, c0             ; world position p\n" \
    "            m3x3 r2.xyz, r9, c0         ; world normal n\n"

// Moves both frames into the world first, positions by m4x4 and normals by m3x3, then blends there
// with t = c20.x: t = 0 keeps the first frame and t = 1 gives the second.
#define VS_SHADOW_BLEND_AFTER_WORLD                              \
    "            m4x4 r1, v0, c0             ; both frames in the world\n" \
    "            m4x4 r0, v1, c0\n"                                \
    "            sub r0, r0, r1              ; p = (1 - t) first + t second\n" \
    "            mad r1, r0, c20.x, r1\n"                          \
    "            m3x3 r2.xyz, v3, c0\n"                            \
    "            m3x3 r9.xyz, v4, c0\n"                            \
    "            sub r9.xyz, r9, r2          ; n likewise\n"       \
    "            mad r2.xyz, r9, c20.x, r2\n"

// D = normalize(p - light), f = dot(D, n); r5 = m Len D, m the mask (compare), weighted by u when
// asked. Only the rsq reads the guard, so a vertex on the light stays finite.
#define VS_SHADOW_EXTRUSION(compare, zero, length, weight)      \
    "            sub r3.xyz, r1, c8          ; D = normalize(p - light)\n" \
    "            dp3 r3.w, r3, r3\n"                               \
    "            max r3.w, r3.w, c14.x\n"                          \
    "            rsq r3.w, r3.w\n"                                 \
    "            mul r3.xyz, r3, r3.w\n"                           \
    "            dp3 r4.x, r3, r2            ; f\n"                \
    "            " compare " r4.x, r4.x, " zero "\n"               \
    weight                                                         \
    "            mul r5.xyz, r3, " length "\n"                     \
    "            mul r5.xyz, r5, r4.x        ; the extrusion\n"    \
    "            mov r5.w, " zero "\n"

// Scales the mask by the first texture coordinate u: u = 0 keeps the vertex in place, u = 1 lets
// it move the full Len, and 0.5 moves it halfway.
#define WEIGHTED_BY_U "            mul r4.x, r4.x, v7.x        ; the vertex's own weight\n"
// Chained volumes move by the mask alone.
#define NOT_WEIGHTED ""

// The vertex moves the whole extrusion r5 = mask * D * Len, with Len scaling each component of D.
// With Len = (100, 100, 100), a masked vertex ends 100 units farther from the light.
#define VS_SHADOW_MOVE_FULLY "            add r1.xyz, r1, r5\n"

// a, b = view depths of p and of the moved vertex; the share moved is [a >= near] ([b >= near] +
// [b < near] (a - near) / (a - b)), the divisor kept above zero.
#define VS_SHADOW_MOVE_TO_NEAR_PLANE                             \
    "            dp4 r6.x, r1, c18           ; a\n"                \
    "            dp3 r6.y, r5, c18\n"                              \
    "            add r6.y, r6.y, r6.x        ; b\n"                \
    "            sge r7.x, r6.x, c13.z\n"                          \
    "            sge r7.y, r6.y, c13.z\n"                          \
    "            sub r7.z, c11.x, r7.y\n"                          \
    "            sub r8.x, r6.x, c13.x\n"                          \
    "            sub r8.y, r6.x, r6.y\n"                           \
    "            max r8.y, r8.y, c14.y\n"                          \
    "            rcp r8.y, r8.y\n"                                 \
    "            mul r8.x, r8.x, r8.y\n"                           \
    "            mad r8.x, r7.z, r8.x, r7.y\n"                     \
    "            mul r8.x, r8.x, r7.x\n"                           \
    "            mad r1.xyz, r5, r8.x, r1\n"

// r1 must hold the final world position here. The colour c14.z = 0 never shows, as SrcBlend Zero
// and DestBlend One keep the frame buffer's colour.
#define VS_SHADOW_OUT                                            \
    "            m4x4 oPos, r1, c4\n"                              \
    "            mov oD0, c14.z\n"

// One pass: states, constants and declaration, then the shader, whose body ends in VS_SHADOW_OUT.
#define SHADOW_PASS(name, states, constants, decl, body)        \
    "    pass " name "\n"                                          \
    "    {\n"                                                      \
    states                                                         \
    constants                                                      \
    decl                                                           \
    "        asm\n"                                                \
    "        {\n"                                                  \
    "            vs.1.1\n"                                         \
    body                                                           \
    VS_SHADOW_OUT                                                  \
    "        };\n"                                                 \
    "    }\n"

// The caller names the technique, so the shadow texts do not all use T0:
// kShadowZPassTweenEffectText uses T1.
#define SHADOW_EFFECT(title, params, technique, pass0, pass1)   \
    "// Shadow volume: " title ".\n"                               \
    "\n"                                                           \
    params                                                         \
    "\n"                                                           \
    "technique " technique "\n"                                    \
    "{\n"                                                          \
    pass0                                                          \
    "\n"                                                           \
    pass1                                                          \
    "}\n"

// Declares every name ZPASS_NEAR_CONSTANTS binds, Interpolant and ZNear included; the one-frame
// z-pass texts declare them too.
#define ZPASS_PARAMS                                             \
    "MATRIX matView;\n"                                            \
    "MATRIX matWorld;\n"                                           \
    "MATRIX matViewProj;\n"                                        \
    "VECTOR Light;\n"                                              \
    "VECTOR Len;\n"                                                \
    "VECTOR Interpolant;\n"                                        \
    "VECTOR ZNear;\n"

// Names for ZPASS_BASE_CONSTANTS; the extrude texts bind no Interpolant or ZNear.
#define EXTRUDE_PARAMS                                           \
    "MATRIX matView;\n"                                            \
    "MATRIX matWorld;\n"                                           \
    "MATRIX matViewProj;\n"                                        \
    "VECTOR Light;\n"                                              \
    "VECTOR Len;\n"

// Names for the z-fail constant sets, which bind no matView since the z-fail shaders have no
// near-plane step.
#define ZFAIL_PARAMS                                             \
    "MATRIX matWorld;\n"                                           \
    "MATRIX matViewProj;\n"                                        \
    "VECTOR Light;\n"                                              \
    "VECTOR Len;\n"

// Adds the Interpolant that ZFAIL_TWEEN_CONSTANTS binds into c20.
#define ZFAIL_TWEEN_PARAMS ZFAIL_PARAMS "VECTOR Interpolant;\n"

// The z-pass shaders: faces turned away from the light move.
#define ZPASS_NEAR_BODY(frames, weight) \
    frames VS_SHADOW_EXTRUSION("sge", "c9.x", "c10", weight) VS_SHADOW_MOVE_TO_NEAR_PLANE
// sge against zero sets the mask where f = dot(D, n) >= 0, on faces whose normal points away from
// the light, and moves them fully with no near-plane stop. For example, D = (0, 0, 1) and n = (0,
// 0, 1) give f = 1, so the vertex moves.
#define EXTRUDE_BODY(weight) \
    VS_SHADOW_ONE_FRAME VS_SHADOW_EXTRUSION("sge", "c9.x", "c10", weight) VS_SHADOW_MOVE_FULLY
// The z-fail shaders: faces turned towards the light move.
#define ZFAIL_BODY(frames, zero, length, weight) \
    frames VS_SHADOW_EXTRUSION("slt", zero, length, weight) VS_SHADOW_MOVE_FULLY

// Both passes test depth with Less; P0 decrements and P1 increments. The near-plane step moves a
// vertex only part way, so the volume stops at the near plane. With ZNear x and z both 1, a = 10
// and moved depth b = -5, the share is (10 - 1) / (10 + 5) = 0.6, leaving the vertex at depth 10 -
// 0.6 * 15 = 1. A vertex with a < 1 does not move, and one whose b stays at or beyond 1 moves
// fully.
#define ZPASS_NEAR_EFFECT(title, technique, cull0, cull1, decl, frames, weight)                        \
    SHADOW_EFFECT(title, ZPASS_PARAMS, technique,                                                        \
                  SHADOW_PASS("P0", ZPASS_STATES(cull0, "Decr", ZFUNC_LESS), ZPASS_NEAR_CONSTANTS, decl, \
                              ZPASS_NEAR_BODY(frames, weight)),                                          \
                  SHADOW_PASS("P1", ZPASS_STATES(cull1, "Incr", ZFUNC_LESS), ZPASS_NEAR_CONSTANTS, decl, \
                              ZPASS_NEAR_BODY(frames, weight)))

// P0 (Cw culled) decrements for counter-clockwise triangles, and P1 (Ccw culled) increments for
// clockwise ones. Each vertex's move is weighted by its u.
const char kShadowZPassEffectText[] =
    ZPASS_NEAR_EFFECT("the object's own volume counted where it passes the depth test, stopped at the near plane",
                      "T0", "Cw", "Ccw", DECL_NORMAL_VERTEX, VS_SHADOW_ONE_FRAME, WEIGHTED_BY_U);
// Cull modes are swapped against the object's own volume, so the windings count the other way;
// vertices move by the mask alone.
const char kShadowZPassChainedEffectText[] =
    ZPASS_NEAR_EFFECT("a chained volume counted where it passes the depth test, stopped at the near plane",
                      "T0", "Ccw", "Cw", DECL_NORMAL_VERTEX, VS_SHADOW_ONE_FRAME, NOT_WEIGHTED);
// Reads the tweened declaration (second frame in stream 1) and blends before the world transform.
// It is the only text here with technique T1.
const char kShadowZPassTweenEffectText[] =
    ZPASS_NEAR_EFFECT("a tweened object's volume counted where it passes the depth test, stopped at the near plane",
                      "T1", "Cw", "Ccw", DECL_TWEENED_VERTEX, VS_SHADOW_BLEND_BEFORE_WORLD, WEIGHTED_BY_U);
// The chained z-pass text with both frames blended by c12.x; its technique is T0.
const char kShadowZPassTweenChainedEffectText[] =
    ZPASS_NEAR_EFFECT("a tweened chained volume counted where it passes the depth test, stopped at the near plane",
                      "T0", "Ccw", "Cw", DECL_TWEENED_VERTEX, VS_SHADOW_BLEND_BEFORE_WORLD, NOT_WEIGHTED);

// Faces move the full Len with no near-plane stop. P0 sets no depth function and P1 sets Less;
// otherwise the cull and stencil order match kShadowZPassEffectText.
const char kShadowExtrudeEffectText[] = SHADOW_EFFECT(
    "the object's own volume counted where it passes the depth test", EXTRUDE_PARAMS, "T0",
    SHADOW_PASS("P0", ZPASS_STATES("Cw", "Decr", NO_ZFUNC), ZPASS_BASE_CONSTANTS, DECL_NORMAL_VERTEX,
                EXTRUDE_BODY(WEIGHTED_BY_U)),
    SHADOW_PASS("P1", ZPASS_STATES("Ccw", "Incr", ZFUNC_LESS), ZPASS_BASE_CONSTANTS, DECL_NORMAL_VERTEX,
                EXTRUDE_BODY(WEIGHTED_BY_U)));
// Windings are swapped against kShadowExtrudeEffectText, there is no u weighting, and neither pass
// sets a depth function.
const char kShadowExtrudeChainedEffectText[] = SHADOW_EFFECT(
    "a chained volume counted where it passes the depth test", EXTRUDE_PARAMS, "T0",
    SHADOW_PASS("P0", ZPASS_STATES("Ccw", "Decr", NO_ZFUNC), ZPASS_BASE_CONSTANTS, DECL_NORMAL_VERTEX,
                EXTRUDE_BODY(NOT_WEIGHTED)),
    SHADOW_PASS("P1", ZPASS_STATES("Cw", "Incr", NO_ZFUNC), ZPASS_BASE_CONSTANTS, DECL_NORMAL_VERTEX,
                EXTRUDE_BODY(NOT_WEIGHTED)));

// P0 increments and P1 decrements, each only where the depth test fails.
#define ZFAIL_EFFECT(title, params, cull0, cull1, constants, decl, body)                               \
    SHADOW_EFFECT(title, params, "T0",                                                                 \
                  SHADOW_PASS("P0", ZFAIL_STATES(cull0, "Incr"), constants, decl, body),               \
                  SHADOW_PASS("P1", ZFAIL_STATES(cull1, "Decr"), constants, decl, body))

// slt against c9.x = 0 sets the mask where f < 0, so faces turned towards the light move. P0 (Ccw
// culled) counts clockwise triangles up and P1 (Cw culled) counts counter-clockwise ones down.
// Moves are weighted by u.
const char kShadowZFailEffectText[] =
    ZFAIL_EFFECT("the object's own volume counted where it fails the depth test", ZFAIL_PARAMS, "Ccw", "Cw",
                 ZFAIL_CONSTANTS, DECL_NORMAL_VERTEX,
                 ZFAIL_BODY(VS_SHADOW_ONE_FRAME, "c9.x", "c10", WEIGHTED_BY_U));
// Uses ZFAIL_CHAINED_CONSTANTS, so the body reads zero from c10.x and Len from c9. Windings are
// swapped and there is no u weighting.
const char kShadowZFailChainedEffectText[] =
    ZFAIL_EFFECT("a chained volume counted where it fails the depth test", ZFAIL_PARAMS, "Cw", "Ccw",
                 ZFAIL_CHAINED_CONSTANTS, DECL_NORMAL_VERTEX,
                 ZFAIL_BODY(VS_SHADOW_ONE_FRAME, "c10.x", "c9", NOT_WEIGHTED));
// ZFAIL_CONSTANTS with the tween set appended; both frames are blended in the world by c20.x.
const char kShadowZFailTweenEffectText[] =
    ZFAIL_EFFECT("a tweened object's volume counted where it fails the depth test", ZFAIL_TWEEN_PARAMS, "Ccw",
                 "Cw", ZFAIL_CONSTANTS ZFAIL_TWEEN_CONSTANTS, DECL_TWEENED_VERTEX,
                 ZFAIL_BODY(VS_SHADOW_BLEND_AFTER_WORLD, "c9.x", "c10", WEIGHTED_BY_U));
// The chained form of the tweened z-fail text: chained constants with c20 for t, swapped windings
// and no u weighting.
const char kShadowZFailTweenChainedEffectText[] =
    ZFAIL_EFFECT("a tweened chained volume counted where it fails the depth test", ZFAIL_TWEEN_PARAMS, "Cw",
                 "Ccw", ZFAIL_CHAINED_CONSTANTS ZFAIL_TWEEN_CONSTANTS, DECL_TWEENED_VERTEX,
                 ZFAIL_BODY(VS_SHADOW_BLEND_AFTER_WORLD, "c10.x", "c9", NOT_WEIGHTED));

// N counts the single terminating null of the joined literal, and the view drops it: a
// two-character text gives N = 3 and a length of 2.
template <size_t N>
constexpr std::string_view Text(const char (&text)[N]) {
    return {text, N - 1};
}

}  // namespace

// Each view points into a static array, so it stays valid for the whole run and needs no freeing.
std::string_view BuiltInEffectText(int slot) {
    switch (slot) {
        case kEnvMapEffect: return Text(kEnvMapEffectText);
        case kLitEnvMapEffect: return Text(kLitEnvMapEffectText);
        case kModulateModulateEffect: return Text(kModulateModulateEffectText);
        case kModulateAddEffect: return Text(kModulateAddEffectText);
        case kAddModulateEffect: return Text(kAddModulateEffectText);
        case kAddAddEffect: return Text(kAddAddEffectText);
        case kShadowZPassEffect: return Text(kShadowZPassEffectText);
        case kShadowZPassChainedEffect: return Text(kShadowZPassChainedEffectText);
        case kShadowExtrudeEffect: return Text(kShadowExtrudeEffectText);
        case kShadowExtrudeChainedEffect: return Text(kShadowExtrudeChainedEffectText);
        case kShadowZPassTweenEffect: return Text(kShadowZPassTweenEffectText);
        case kShadowZPassTweenChainedEffect: return Text(kShadowZPassTweenChainedEffectText);
        case kShadowZFailEffect: return Text(kShadowZFailEffectText);
        case kShadowZFailChainedEffect: return Text(kShadowZFailChainedEffectText);
        case kShadowZFailTweenEffect: return Text(kShadowZFailTweenEffectText);
        case kShadowZFailTweenChainedEffect: return Text(kShadowZFailTweenChainedEffectText);
        // An unknown slot gives an empty view, with null data and size 0.
        default: return {};
    }
}
