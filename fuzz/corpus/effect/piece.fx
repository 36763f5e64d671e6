TEXTURE Tex;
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

