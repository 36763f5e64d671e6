// Environment mapping lit from the object's direction: the environment map looked up by the
// turned normal and modulated by the light, plus the object's own texture.

TEXTURE texMap;
TEXTURE texEnvMap;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matLight;
VECTOR vecLight;
VECTOR posCamera;

technique T0
{
    pass P00
    {
        Texture[0] = <texEnvMap>;
        TexCoordIndex[0] = 0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        Texture[1] = <texMap>;
        TexCoordIndex[1] = 1;
        ColorOp[1] = Add;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = SelectArg1;
        AlphaArg1[1] = Current;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[12] = { 0.1, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[13] = { 0.5, 0.75, 0.0, 0.5 };
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[16] = <vecLight>;
        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            float v7[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0             ; world position p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0         ; world normal n
            mov r1.w, c12.y
            m3x3 r2.xyz, -r1, c8
            mad oT0.xy, -r2.xy, c13.x, c13.x
            mov oT1.xy, v7
            dp3 oD0, -r1, c16           ; lit by the light's direction
        };
    }
}

technique T1
{
    pass P10
    {
        Texture[0] = <texEnvMap>;
        TexCoordIndex[0] = 0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[12] = { 0.1, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[13] = { 0.5, 0.75, 0.0, 0.5 };
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[16] = <vecLight>;
        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            float v7[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0             ; world position p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0         ; world normal n
            mov r1.w, c12.y
            m3x3 r2.xyz, -r1, c8
            mad oT0.xy, -r2.xy, c13.x, c13.x
            dp3 oD0, -r1, c16
        };
    }

    pass P11
    {
        Texture[0] = <texMap>;
        TexCoordIndex[0] = 0;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = Disable;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[12] = { 0.1, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[13] = { 0.5, 0.75, 0.0, 0.5 };
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[15] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[16] = <vecLight>;
        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            float v7[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            mov oT0.xy, v7
            mov oD0, c15
        };
    }
}
