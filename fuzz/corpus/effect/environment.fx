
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
        Texture[1] = <texMap>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Add;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = SelectArg1;
        AlphaArg1[1] = Current;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[16] = <vecLight>;
        VertexShaderConstant1[20] = { 0.5, 0.5, 0.0, 1.0 };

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
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0
            mov r1.w, c20.z
            m3x3 r2.xyz, -r1, c8
            mad oT0.xy, -r2.xy, c20.xy, c20.xy
            mov oT1.xy, v7
            dp3 oD0, -r1, c16
        };
    }
}

technique T1
{
    pass P10
    {
        Texture[0] = <texEnvMap>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[16] = <vecLight>;
        VertexShaderConstant1[20] = { 0.5, 0.5, 0.0, 1.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0
            mov r1.w, c20.z
            m3x3 r2.xyz, -r1, c8
            mad oT0.xy, -r2.xy, c20.xy, c20.xy
            dp3 oD0, -r1, c16
        };
    }
    pass P11
    {
        Texture[0] = <texMap>;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = Disable;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_texcoord0 v7
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            mov oT0.xy, v7
        };
    }
}
