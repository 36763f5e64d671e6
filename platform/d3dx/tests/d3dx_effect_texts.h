#pragma once
// Effect texts for the effect tests: the first program's own built-in effects, as it embeds them, and
// texts written the way the shader-script compiler writes them.

#include "render_common/embedded_effect_texts.h"

// Environment mapping: a shader pass over two stages, or two one-stage passes.
inline const char* const kEnvironmentEffect = EmbeddedEffectTextNamed("environment1").data();
// Two textures blended by the stages, or in two passes; no shaders.
inline const char* const kTwoTextureEffect = EmbeddedEffectTextNamed("two_texture_mm").data();
// Lightmapped bump mapping: a ps_1_4 pass, a DOT3 pass pair, and fallbacks down to one stage.
inline const char* const kLightmapBumpEffect = EmbeddedEffectTextNamed("lightmap_bump").data();
// A shadow volume: stencil counting in two culled passes, the vertices pushed away from the light.
inline const char* const kShadowEffect = EmbeddedEffectTextNamed("shadow0").data();

// The compiler's layout: one technique, constants bound by parameter and by value, dcl_ inputs.
inline const char kCompiledEffect[] =
    "TEXTURE tex;\n"
    "MATRIX WORLD;\n"
    "MATRIX VIEWPROJ;\n"
    "VECTOR alpha;\n"
    "VECTOR color;\n"
    "\n"
    "TECHNIQUE T0\n"
    "{\n"
    "\n"
    "  PASS P0\n"
    "  {\n"
    "    Texture[0] = <tex>;\n"
    "    AlphaOp[0] = Disable;\n"
    "    AlphaOp[1] = Disable;\n"
    "    ColorOp[0] = Modulate;\n"
    "    ColorOp[1] = Disable;\n"
    "    ColorArg1[0] = Diffuse;\n"
    "    ColorArg2[0] = Texture;\n"
    "    TexCoordIndex[0] = 0;\n"
    "    AlphaBlendEnable = True;\n"
    "    SrcBlend = DestColor;\n"
    "    DestBlend = Zero;\n"
    "    ZEnable = True;\n"
    "    ZWriteEnable = True;\n"
    "    ShadeMode = Gouraud;\n"
    "    AlphaRef = 0x80;\n"
    "    Zbias = 3;\n"
    "    DestBlend = invDestColor;\n"
    "\n"
    "\n"
    "    VertexShaderConstant4[0] = <WORLD>;\n"
    "    VertexShaderConstant4[4] = <VIEWPROJ>;\n"
    "    VertexShaderConstant1[8] = { 0.0000f,0.0000f,0.0000f,0.0000f };\n"
    "    VertexShaderConstant1[9] = { 1.0000f,1.0000f,1.0000f,1.0000f };\n"
    "    VertexShaderConstant1[10] = { 0.5000f,0.0000f,0.0000f,0.0000f };\n"
    "    VertexShaderConstant1[11] = <alpha>;\n"
    "    VertexShaderConstant1[12] = <color>;\n"
    "    VertexShaderConstant1[14] = { 0.0000f,1.5708f,1.0000f,3.1416f };\n"
    "\n"
    "    VertexShader =\n"
    "    decl\n"
    "    {\n"
    "    }\n"
    "    asm\n"
    "    {\n"
    "      vs.1.1\n"
    "      dcl_position v0\n"
    "      dcl_normal v3\n"
    "      dcl_texcoord0 v7\n"
    "      m4x4 r0,v0,c0\n"
    "      m3x3 r1,v3,c0\n"
    "      mov r1.w,c14.x\n"
    "      m4x4 oPos,r0,c4\n"
    "      mov r2,c12\n"
    "      mul oD0,c11,r2\n"
    "      mov oD0.w,c9.x\n"
    "      mov r4.x,c10.x\n"
    "      mul r3.x,c10.x,r1.x\n"
    "      add r4.x,r4.x,r3.x\n"
    "      mov oT0.x,r4.x\n"
    "      mov r4.x,c10.x\n"
    "      mul r3.x,c10.x,r1.y\n"
    "      add r4.x,r4.x,r3.x\n"
    "      mov oT0.y,r4.x\n"
    "    };\n"
    "\n"
    "    PixelShader =\n"
    "    asm\n"
    "    {\n"
    "      ps.1.4\n"
    "\n"
    "      def  c0, 0.5000,0.2500,1.0000,1.0000\n"
    "      texld r0,t0\n"
    "      mul r0,r0,c0\n"
    "    };\n"
    "\n"
    "  }\n"
    "}\n"
    "\n";





// Parallax bump: a two-phase pixel shader whose second phase reads at coordinates it computed.
inline const char kParallaxEffect[] = R"(
TEXTURE tex;
TEXTURE lightmap;
TEXTURE vectors;
TEXTURE bump;
TEXTURE displace;
VECTOR Eye;

technique T0
{
    pass P0
    {
        Texture[0] = <lightmap>;
        Texture[1] = <tex>;
        Texture[2] = <vectors>;
        Texture[3] = <displace>;
        Texture[4] = <bump>;
        MipFilter[4] = Linear;

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.04, 0.04, 0.04, 0
            texld r3, t0
            texcrd r1.rgb, t3
            texcrd r2.rgb, t0
            mul r4.rgb, c0, r3.a_bx2
            mad r2.rgb, r4, r1, r2
            phase
            texld r0, r2
            texld r4, r2
            texld r1, t1
            texld r2, t2
            mul r0, r0, r1
            mul r0, r0, v0
            dp3 r3, r4_bx2, r2_bx2
            mul_x2 r0.rgb, r0, r3
            mul r0.a, 1-r0.a, r3.r
        };
    }
}
technique T1
{
    pass P0
    {
        Texture[0] = <lightmap>;
        ColorOp[0] = Modulate;
        ColorOp[1] = Disable;
    }
}
)";

// The compiler's output for a script without dcl_ lines: the older decl block names the inputs.
inline const char kCompiledDeclEffect[] =
    "TEXTURE tex;\n"
    "MATRIX WORLD;\n"
    "MATRIX VIEWPROJ;\n"
    "VECTOR alpha;\n"
    "VECTOR color;\n"
    "\n"
    "TECHNIQUE T0\n"
    "{\n"
    "  \n"
    "  PASS P0\n"
    "  {\n"
    "    Texture[0] = <tex>;\n"
    "    AlphaOp[0] = SelectArg2;\n"
    "    AlphaOp[1] = Disable;\n"
    "    AlphaArg2[0] = Diffuse;\n"
    "    ColorOp[0] = Modulate;\n"
    "    ColorOp[1] = Disable;\n"
    "    ColorArg1[0] = Texture;\n"
    "    ColorArg2[0] = Diffuse;\n"
    "    TexCoordIndex[0] = 0;\n"
    "    ZEnable = True;\n"
    "    ZWriteEnable = True;\n"
    "    ShadeMode = Gouraud;\n"
    "    CullMode = Ccw;\n"
    "    \n"
    "    \n"
    "    VertexShaderConstant4[0] = <WORLD>;\n"
    "    VertexShaderConstant4[4] = <VIEWPROJ>;\n"
    "    VertexShaderConstant1[8] = { 0.0000f,0.0000f,0.0000f,0.0000f };\n"
    "    VertexShaderConstant1[9] = { 1.0000f,1.0000f,1.0000f,1.0000f };\n"
    "    VertexShaderConstant1[10] = { 0.5000f,0.0000f,0.0000f,0.0000f };\n"
    "    VertexShaderConstant1[11] = <alpha>;\n"
    "    VertexShaderConstant1[12] = <color>;\n"
    "    VertexShaderConstant1[13] = { 3.1416f,0.1592f,6.2832f,4.7124f };\n"
    "    VertexShaderConstant1[14] = { 0.0000f,1.5708f,1.0000f,3.1416f };\n"
    "    VertexShaderConstant1[15] = { 0.1667f,0.0083f,0.0002f,0.0000f };\n"
    "    VertexShaderConstant1[16] = { 0.3333f,0.1333f,0.0540f,0.0000f };\n"
    "    VertexShaderConstant1[17] = { -0.3333f,0.2000f,-0.1429f,0.0000f };\n"
    "    VertexShaderConstant1[18] = { 2.0000f,3.0000f,4.0000f,5.0000f };\n"
    "    VertexShaderConstant1[19] = { 6.0000f,7.0000f,8.0000f,9.0000f };\n"
    "    \n"
    "    VertexShader =\n"
    "    decl\n"
    "    {\n"
    "      float v0[3];\n"
    "      float v3[3];\n"
    "      float v7[2];\n"
    "    }\n"
    "    asm\n"
    "    {\n"
    "      vs.1.1\n"
    "      m4x4 r0,v0,c0\n"
    "      m3x3 r1,v3,c0\n"
    "      mov r1.w,c14.x\n"
    "      m4x4 oPos,r0,c4\n"
    "      mov r2,c12\n"
    "      mul oD0,c11,r2\n"
    "      mov oD0.w,c9.x\n"
    "      mov r4.x,c10.x\n"
    "      mul r3.x,c10.x,r1.x\n"
    "      add r4.x,r4.x,r3.x\n"
    "      mov oT0.x,r4.x\n"
    "      mov r4.x,c10.x\n"
    "      mul r3.x,c10.x,r1.y\n"
    "      add r4.x,r4.x,r3.x\n"
    "      mov oT0.y,r4.x\n"
    "    };\n"
    "    \n"
    "    \n"
    "  }\n"
    "}\n"
    "\n";
