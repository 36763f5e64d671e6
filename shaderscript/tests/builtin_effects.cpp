/*
 * Holds, as raw string literals, the exact texts the compiler is expected to emit, and
 * builtin_scripts_test.cpp compares its output against them byte for byte, so every blank
 * two-space line, trailing space and final newline matters. Each effect text declares its
 * parameters, then one technique T0 whose passes set texture stage and blend states, load vertex
 * shader constants either as literal four-float rows or bound to a declared parameter through
 * <name>, and give a vs.1.1 program with an empty decl block. A Constant4 entry fills four
 * consecutive registers, which is why WORLD at c11 is followed by VIEWPROJ at c15.
 */
#include "shaderscript/tests/builtin_effects.h"

// Effect texts of the three built-in scripts compiled with flag 0x10002, and the third one's ARB text.

const char* const kPieceEffectText = R"FX(TEXTURE Tex;
TEXTURE Phong;
MATRIX LIGHT;
MATRIX WORLD;
MATRIX VIEWPROJ;
VECTOR Camera;
VECTOR Color;

TECHNIQUE T0
{
  
  PASS P0
  {
    Texture[0] = <Tex>;
    AlphaOp[0] = Disable;
    AlphaOp[1] = Disable;
    ColorOp[0] = Modulate;
    ColorOp[1] = Disable;
    ColorArg1[0] = Diffuse;
    ColorArg2[0] = Texture;
    TexCoordIndex[0] = 0;
    AlphaBlendEnable = True;
    SrcBlend = DestColor;
    DestBlend = Zero;
    ZEnable = True;
    ZWriteEnable = True;
    ShadeMode = Gouraud;
    
    
    VertexShaderConstant1[0] = { 0.0000f,0.0000f,0.0000f,0.0000f };
    VertexShaderConstant1[1] = { 1.0000f,1.0000f,1.0000f,1.0000f };
    VertexShaderConstant1[2] = { 2.0000f,2.0000f,2.0000f,20.0000f };
    VertexShaderConstant1[3] = { 0.5000f,0.5000f,0.5000f,0.0000f };
    VertexShaderConstant1[4] = { 0.1500f,0.1500f,0.1500f,0.0000f };
    VertexShaderConstant1[5] = { 0.3500f,0.5000f,0.5000f,0.0000f };
    VertexShaderConstant1[6] = { 0.0000f,-1.0000f,0.0000f,0.0000f };
    VertexShaderConstant4[7] = <LIGHT>;
    VertexShaderConstant4[11] = <WORLD>;
    VertexShaderConstant4[15] = <VIEWPROJ>;
    VertexShaderConstant1[19] = <Camera>;
    VertexShaderConstant1[20] = <Color>;
    VertexShaderConstant1[21] = { 3.1416f,0.1592f,6.2832f,4.7124f };
    VertexShaderConstant1[22] = { 0.0000f,1.5708f,1.0000f,3.1416f };
    VertexShaderConstant1[23] = { 0.1667f,0.0083f,0.0002f,0.0000f };
    VertexShaderConstant1[24] = { 0.3333f,0.1333f,0.0540f,0.0000f };
    VertexShaderConstant1[25] = { -0.3333f,0.2000f,-0.1429f,0.0000f };
    VertexShaderConstant1[26] = { 2.0000f,3.0000f,4.0000f,5.0000f };
    VertexShaderConstant1[27] = { 6.0000f,7.0000f,8.0000f,9.0000f };
    
    VertexShader =
    decl
    {
    }
    asm
    {
      vs.1.1
      dcl_position v0
      dcl_normal v3
      dcl_texcoord0 v7
      m4x4 r0,v0,c11
      m3x3 r1,v3,c11
      mov r1.w,c22.x
      m3x3 r2,r1,c15
      mov r2.w,c22.x
      m4x4 oPos,r0,c15
      mov r6,c1
      max r5,c0,r2.z
      sub r6,r6,r5
      mul r3,c20,r6
      sub oD0,r3,c4
      mov oD0.w,c5.x
      mov oT0,v7
    };
    
    
  }
  
  PASS P1
  {
    Texture[0] = <Phong>;
    AlphaOp[0] = Disable;
    AlphaOp[1] = Disable;
    ColorOp[0] = Modulate;
    ColorOp[1] = Disable;
    ColorArg1[0] = Texture;
    ColorArg2[0] = Diffuse;
    TexCoordIndex[0] = 0;
    AlphaBlendEnable = True;
    SrcBlend = One;
    DestBlend = One;
    ZEnable = True;
    ZWriteEnable = True;
    ShadeMode = Gouraud;
    
    
    VertexShaderConstant1[0] = { 0.0000f,0.0000f,0.0000f,0.0000f };
    VertexShaderConstant1[1] = { 1.0000f,1.0000f,1.0000f,1.0000f };
    VertexShaderConstant1[2] = { 2.0000f,2.0000f,2.0000f,20.0000f };
    VertexShaderConstant1[3] = { 0.5000f,0.5000f,0.5000f,0.0000f };
    VertexShaderConstant1[4] = { 0.1500f,0.1500f,0.1500f,0.0000f };
    VertexShaderConstant1[5] = { 0.3500f,0.5000f,0.5000f,0.0000f };
    VertexShaderConstant1[6] = { 0.0000f,-1.0000f,0.0000f,0.0000f };
    VertexShaderConstant4[7] = <LIGHT>;
    VertexShaderConstant4[11] = <WORLD>;
    VertexShaderConstant4[15] = <VIEWPROJ>;
    VertexShaderConstant1[19] = <Camera>;
    VertexShaderConstant1[20] = <Color>;
    VertexShaderConstant1[21] = { 3.1416f,0.1592f,6.2832f,4.7124f };
    VertexShaderConstant1[22] = { 0.0000f,1.5708f,1.0000f,3.1416f };
    VertexShaderConstant1[23] = { 0.1667f,0.0083f,0.0002f,0.0000f };
    VertexShaderConstant1[24] = { 0.3333f,0.1333f,0.0540f,0.0000f };
    VertexShaderConstant1[25] = { -0.3333f,0.2000f,-0.1429f,0.0000f };
    VertexShaderConstant1[26] = { 2.0000f,3.0000f,4.0000f,5.0000f };
    VertexShaderConstant1[27] = { 6.0000f,7.0000f,8.0000f,9.0000f };
    
    VertexShader =
    decl
    {
    }
    asm
    {
      vs.1.1
      dcl_position v0
      dcl_normal v3
      dcl_texcoord0 v7
      m4x4 r0,v0,c11
      m3x3 r1,v3,c11
      mov r1.w,c22.x
      m4x4 oPos,r0,c15
      mov oD0,c1
      sub r4,r0,c19
      dp3 r5,r4,r4
      rsq r5,r5.w
      mul r2,r4,r5
      mov r6,r1
      add r6,r6,r1
      sub r6,r6,r2
      dp3 r7,r6,r6
      rsq r7,r7.w
      mul r3,r6,r7
      m3x3 r4,r3,c7
      mov r4.w,c22.x
      mov r3,r4
      mov r5,c3
      mul r4,c3,r3
      add r5,r5,r4
      mov r3,r5
      mov oT0.x,r3.x
      mov oT0.y,r3.y
    };
    
    
  }
}

)FX";

// The glow moves the vertex to world space in r0 and the normal in r1, takes r2 = position −
// Light, and sets r3 to 1 per component where dot(r2, normal) ≥ 0 (facing away from the light),
// else 0. Only those vertices are pushed along normalised r2 by longueur before VIEWPROJ. Diffuse
// is 0.5 − r3, so facing vertices give 0.5 and facing-away ones −0.5, which clamps to nothing.
// Alpha selects that diffuse, and SrcAlpha/One blending adds texture × 0.5 × 0.5 for a lit pixel.
// Z is off, and the two passes differ only in CullMode, so each winding is drawn by exactly one
// pass.
const char* const kIntroGlowEffectText = R"FX(TEXTURE tex;
MATRIX WORLD;
MATRIX VIEWPROJ;
VECTOR longueur;
VECTOR Light;
VECTOR Decal;

TECHNIQUE T0
{
  
  PASS P0
  {
    Texture[0] = <tex>;
    AlphaOp[0] = SelectArg2;
    AlphaOp[1] = Disable;
    AlphaArg2[0] = Diffuse;
    ColorOp[0] = Modulate;
    ColorOp[1] = Disable;
    ColorArg1[0] = Texture;
    ColorArg2[0] = Diffuse;
    TexCoordIndex[0] = 0;
    AlphaBlendEnable = True;
    SrcBlend = SrcAlpha;
    DestBlend = One;
    ZEnable = False;
    ZWriteEnable = False;
    ShadeMode = Gouraud;
    CullMode = Ccw;
    
    
    VertexShaderConstant4[0] = <WORLD>;
    VertexShaderConstant4[4] = <VIEWPROJ>;
    VertexShaderConstant1[8] = <longueur>;
    VertexShaderConstant1[9] = <Light>;
    VertexShaderConstant1[10] = <Decal>;
    VertexShaderConstant1[11] = { 0.0000f,0.0000f,0.0000f,0.0000f };
    VertexShaderConstant1[12] = { 1.0000f,1.0000f,1.0000f,1.0000f };
    VertexShaderConstant1[13] = { 0.5000f,0.5000f,0.5000f,0.5000f };
    VertexShaderConstant1[14] = { 3.1416f,0.1592f,6.2832f,4.7124f };
    VertexShaderConstant1[15] = { 0.0000f,1.5708f,1.0000f,3.1416f };
    VertexShaderConstant1[16] = { 0.1667f,0.0083f,0.0002f,0.0000f };
    VertexShaderConstant1[17] = { 0.3333f,0.1333f,0.0540f,0.0000f };
    VertexShaderConstant1[18] = { -0.3333f,0.2000f,-0.1429f,0.0000f };
    VertexShaderConstant1[19] = { 2.0000f,3.0000f,4.0000f,5.0000f };
    VertexShaderConstant1[20] = { 6.0000f,7.0000f,8.0000f,9.0000f };
    
    VertexShader =
    decl
    {
    }
    asm
    {
      vs.1.1
      dcl_position v0
      dcl_normal v3
      dcl_texcoord0 v7
      m4x4 r0,v0,c0
      m3x3 r1,v3,c0
      mov r1.w,c15.x
      sub r2,r0,c9
      dp3 r5,r2,r1
      sge r3,r5,c11
      mov r6,r0
      dp3 r9,r2,r2
      rsq r10,r9.w
      mul r8,r2,r10
      mul r7,r3,r8
      mul r5,c8,r7
      add r6,r6,r5
      mov r4,r6
      m4x4 oPos,r4,c4
      sub oD0,c13,r3
      mov oT0,v7
    };
    
    
  }
  
  PASS P1
  {
    Texture[0] = <tex>;
    AlphaOp[0] = SelectArg2;
    AlphaOp[1] = Disable;
    AlphaArg2[0] = Diffuse;
    ColorOp[0] = Modulate;
    ColorOp[1] = Disable;
    ColorArg1[0] = Texture;
    ColorArg2[0] = Diffuse;
    TexCoordIndex[0] = 0;
    AlphaBlendEnable = True;
    SrcBlend = SrcAlpha;
    DestBlend = One;
    ZEnable = False;
    ZWriteEnable = False;
    ShadeMode = Gouraud;
    CullMode = Cw;
    
    
    VertexShaderConstant4[0] = <WORLD>;
    VertexShaderConstant4[4] = <VIEWPROJ>;
    VertexShaderConstant1[8] = <longueur>;
    VertexShaderConstant1[9] = <Light>;
    VertexShaderConstant1[10] = <Decal>;
    VertexShaderConstant1[11] = { 0.0000f,0.0000f,0.0000f,0.0000f };
    VertexShaderConstant1[12] = { 1.0000f,1.0000f,1.0000f,1.0000f };
    VertexShaderConstant1[13] = { 0.5000f,0.5000f,0.5000f,0.5000f };
    VertexShaderConstant1[14] = { 3.1416f,0.1592f,6.2832f,4.7124f };
    VertexShaderConstant1[15] = { 0.0000f,1.5708f,1.0000f,3.1416f };
    VertexShaderConstant1[16] = { 0.1667f,0.0083f,0.0002f,0.0000f };
    VertexShaderConstant1[17] = { 0.3333f,0.1333f,0.0540f,0.0000f };
    VertexShaderConstant1[18] = { -0.3333f,0.2000f,-0.1429f,0.0000f };
    VertexShaderConstant1[19] = { 2.0000f,3.0000f,4.0000f,5.0000f };
    VertexShaderConstant1[20] = { 6.0000f,7.0000f,8.0000f,9.0000f };
    
    VertexShader =
    decl
    {
    }
    asm
    {
      vs.1.1
      dcl_position v0
      dcl_normal v3
      dcl_texcoord0 v7
      m4x4 r0,v0,c0
      m3x3 r1,v3,c0
      mov r1.w,c15.x
      sub r2,r0,c9
      dp3 r5,r2,r1
      sge r3,r5,c11
      mov r6,r0
      dp3 r9,r2,r2
      rsq r10,r9.w
      mul r8,r2,r10
      mul r7,r3,r8
      mul r5,c8,r7
      add r6,r6,r5
      mov r4,r6
      m4x4 oPos,r4,c4
      sub oD0,c13,r3
      mov oT0,v7
    };
    
    
  }
}

)FX";

// The logo writes diffuse = alpha × color, with w forced to 1 from c9.x, and texture coordinates
// 0.5 + 0.5 × the world normal's x and y, using c10.x = 0.5; for example, a world normal (0.5,
// 0.6) gives texcoord (0.75, 0.8). The pass sets no blend state and keeps Z testing and writing
// on, with counter-clockwise culling.
const char* const kIntroLogoEffectText = R"FX(TEXTURE tex;
MATRIX WORLD;
MATRIX VIEWPROJ;
VECTOR alpha;
VECTOR color;

TECHNIQUE T0
{
  
  PASS P0
  {
    Texture[0] = <tex>;
    AlphaOp[0] = SelectArg2;
    AlphaOp[1] = Disable;
    AlphaArg2[0] = Diffuse;
    ColorOp[0] = Modulate;
    ColorOp[1] = Disable;
    ColorArg1[0] = Texture;
    ColorArg2[0] = Diffuse;
    TexCoordIndex[0] = 0;
    ZEnable = True;
    ZWriteEnable = True;
    ShadeMode = Gouraud;
    CullMode = Ccw;
    
    
    VertexShaderConstant4[0] = <WORLD>;
    VertexShaderConstant4[4] = <VIEWPROJ>;
    VertexShaderConstant1[8] = { 0.0000f,0.0000f,0.0000f,0.0000f };
    VertexShaderConstant1[9] = { 1.0000f,1.0000f,1.0000f,1.0000f };
    VertexShaderConstant1[10] = { 0.5000f,0.0000f,0.0000f,0.0000f };
    VertexShaderConstant1[11] = <alpha>;
    VertexShaderConstant1[12] = <color>;
    VertexShaderConstant1[13] = { 3.1416f,0.1592f,6.2832f,4.7124f };
    VertexShaderConstant1[14] = { 0.0000f,1.5708f,1.0000f,3.1416f };
    VertexShaderConstant1[15] = { 0.1667f,0.0083f,0.0002f,0.0000f };
    VertexShaderConstant1[16] = { 0.3333f,0.1333f,0.0540f,0.0000f };
    VertexShaderConstant1[17] = { -0.3333f,0.2000f,-0.1429f,0.0000f };
    VertexShaderConstant1[18] = { 2.0000f,3.0000f,4.0000f,5.0000f };
    VertexShaderConstant1[19] = { 6.0000f,7.0000f,8.0000f,9.0000f };
    
    VertexShader =
    decl
    {
    }
    asm
    {
      vs.1.1
      dcl_position v0
      dcl_normal v3
      dcl_texcoord0 v7
      m4x4 r0,v0,c0
      m3x3 r1,v3,c0
      mov r1.w,c14.x
      m4x4 oPos,r0,c4
      mov r2,c12
      mul oD0,c11,r2
      mov oD0.w,c9.x
      mov r4.x,c10.x
      mul r3.x,c10.x,r1.x
      add r4.x,r4.x,r3.x
      mov oT0.x,r4.x
      mov r4.x,c10.x
      mul r3.x,c10.x,r1.y
      add r4.x,r4.x,r3.x
      mov oT0.y,r4.x
    };
    
    
  }
}

)FX";

// The same logo program written as an ARB vertex program: WORLD and VIEWPROJ come from program
// matrices 0 and 1, alpha and color from env parameters 0 and 1, and position, normal and texcoord
// from attributes 0, 2 and 8. Each m4x4 becomes four DP4 against the matrix rows and each m3x3
// three DP3, while the literal constant rows keep their values under names instead of c registers.
const char* const kIntroLogoArbText = R"FX(!!ARBvp1.0
PARAM WORLD[4] = { state.matrix.program[0] };
PARAM VIEWPROJ[4] = { state.matrix.program[1] };
PARAM zero = { 0.0000,0.0000,0.0000,0.0000 };
PARAM one = { 1.0000,1.0000,1.0000,1.0000 };
PARAM half = { 0.5000,0.0000,0.0000,0.0000 };
PARAM alpha = program.env[0];
PARAM color = program.env[1];
PARAM trigo_mod = { 3.1416,0.1592,6.2832,4.7124 };
PARAM trigo_cst = { 0.0000,1.5708,1.0000,3.1416 };
PARAM trigo_cst2 = { 0.1667,0.0083,0.0002,0.0000 };
PARAM trigo_cst3 = { 0.3333,0.1333,0.0540,0.0000 };
PARAM trigo_cst4 = { -0.3333,0.2000,-0.1429,0.0000 };
PARAM multipliers1 = { 2.0000,3.0000,4.0000,5.0000 };
PARAM multipliers2 = { 6.0000,7.0000,8.0000,9.0000 };

TEMP r0;
TEMP r1;
TEMP r2;
TEMP r3;
TEMP r4;

ATTRIB iPos = vertex.attrib[0];
ATTRIB iNorm = vertex.attrib[2];
ATTRIB iTexture0 = vertex.attrib[8];

OUTPUT oPos = result.position;
OUTPUT oDiffuse = result.color;
OUTPUT oTexture0 = result.texcoord[0];

ADDRESS A0;

DP4 r0.x,iPos,WORLD[0];
DP4 r0.y,iPos,WORLD[1];
DP4 r0.z,iPos,WORLD[2];
DP4 r0.w,iPos,WORLD[3];
DP3 r1.x,iNorm,WORLD[0];
DP3 r1.y,iNorm,WORLD[1];
DP3 r1.z,iNorm,WORLD[2];
MOV r1.w,trigo_cst.x;
DP4 oPos.x,r0,VIEWPROJ[0];
DP4 oPos.y,r0,VIEWPROJ[1];
DP4 oPos.z,r0,VIEWPROJ[2];
DP4 oPos.w,r0,VIEWPROJ[3];
MOV r2,color;
MUL oDiffuse,alpha,r2;
MOV oDiffuse.w,one.x;
MOV r4.x,half.x;
MUL r3.x,half.x,r1.x;
ADD r4.x,r4.x,r3.x;
MOV oTexture0.x,r4.x;
MOV r4.x,half.x;
MUL r3.x,half.x,r1.y;
ADD r4.x,r4.x,r3.x;
MOV oTexture0.y,r4.x;
END
)FX";
