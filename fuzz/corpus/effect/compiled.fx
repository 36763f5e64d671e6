TEXTURE tex;
MATRIX WORLD;
MATRIX VIEWPROJ;
VECTOR alpha;
VECTOR color;

TECHNIQUE T0
{

  PASS P0
  {
    Texture[0] = <tex>;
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
    AlphaRef = 0x80;
    Zbias = 3;
    DestBlend = invDestColor;


    VertexShaderConstant4[0] = <WORLD>;
    VertexShaderConstant4[4] = <VIEWPROJ>;
    VertexShaderConstant1[8] = { 0.0000f,0.0000f,0.0000f,0.0000f };
    VertexShaderConstant1[9] = { 1.0000f,1.0000f,1.0000f,1.0000f };
    VertexShaderConstant1[10] = { 0.5000f,0.0000f,0.0000f,0.0000f };
    VertexShaderConstant1[11] = <alpha>;
    VertexShaderConstant1[12] = <color>;
    VertexShaderConstant1[14] = { 0.0000f,1.5708f,1.0000f,3.1416f };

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

    PixelShader =
    asm
    {
      ps.1.4

      def  c0, 0.5000,0.2500,1.0000,1.0000
      texld r0,t0
      mul r0,r0,c0
    };

  }
}

