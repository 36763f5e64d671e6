
// The lightmapped bump effect shaded by three lights: in the techniques with a vertex shader the
// vertex colour falls with the distance to each light (1 - the sum of vecVar.x / d).
VECTOR vecLight1;
VECTOR vecLight2;
VECTOR vecLight3;
VECTOR vecVar1;
VECTOR vecVar2;
VECTOR vecVar3;
TEXTURE tex;
TEXTURE lightmap;
TEXTURE vectors;
TEXTURE bump;
DWORD transparent;
MATRIX matWorld;
MATRIX matViewProj;

technique T0
{
    pass P0
    {
        Texture[0] = <lightmap>;
        Texture[1] = <tex>;
        Texture[2] = <vectors>;
        Texture[3] = <bump>;
        TexCoordIndex[0] = 0;
        TexCoordIndex[1] = 1;
        TexCoordIndex[2] = 2;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        AddressU[2] = Wrap;
        AddressV[2] = Wrap;
        MinFilter[2] = Linear;
        MagFilter[2] = Linear;
        MipFilter[2] = None;
        AddressU[3] = Wrap;
        AddressV[3] = Wrap;
        MinFilter[3] = Linear;
        MagFilter[3] = Linear;
        MipFilter[3] = Linear;
        AlphaBlendEnable = <transparent>;
        SrcBlend = InvSrcAlpha;
        DestBlend = SrcAlpha;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <vecLight1>;
        VertexShaderConstant1[9] = <vecLight2>;
        VertexShaderConstant1[10] = <vecLight3>;
        VertexShaderConstant1[11] = <vecVar1>;
        VertexShaderConstant1[12] = <vecVar2>;
        VertexShaderConstant1[13] = <vecVar3>;
        VertexShaderConstant1[14] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            sub r1.xyz, r0, c8          ; 1 / the distance to each light, never a division by 0
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.z, r1.w
            mul r3.x, r2.x, c11.x
            mad r3.x, r2.y, c12.x, r3.x
            mad r3.x, r2.z, c13.x, r3.x
            sub oD0.xyz, c14, r3.x      ; 1 - the sum of vecVar.x / d
            mov oD0.w, c14.w
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };

        PixelShader =
        asm
        {
            ps.1.4
            texld r0, t0
            texld r1, t1
            texld r2, t2
            texld r3, t0
            dp3 r2, r3_bx2, r2_bx2
            mul r0.rgb, r0, r1
            mul r0.rgb, r0, v0
            mul_x2 r0.rgb, r0, r2
            mul r0.a, 1-r0.a, r2.r
        };
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <lightmap>;
        TexCoordIndex[0] = 0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        Texture[1] = <tex>;
        TexCoordIndex[1] = 1;
        ColorOp[1] = Modulate;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        ColorOp[2] = Disable;
        AlphaOp[2] = Disable;
        AlphaBlendEnable = <transparent>;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <vecLight1>;
        VertexShaderConstant1[9] = <vecLight2>;
        VertexShaderConstant1[10] = <vecLight3>;
        VertexShaderConstant1[11] = <vecVar1>;
        VertexShaderConstant1[12] = <vecVar2>;
        VertexShaderConstant1[13] = <vecVar3>;
        VertexShaderConstant1[14] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            sub r1.xyz, r0, c8          ; 1 / the distance to each light, never a division by 0
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.z, r1.w
            mul r3.x, r2.x, c11.x
            mad r3.x, r2.y, c12.x, r3.x
            mad r3.x, r2.z, c13.x, r3.x
            sub oD0.xyz, c14, r3.x      ; 1 - the sum of vecVar.x / d
            mov oD0.w, c14.w
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };
    }

    pass P1
    {
        Texture[0] = <vectors>;
        TexCoordIndex[0] = 2;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = None;
        Texture[1] = <bump>;
        TexCoordIndex[1] = 0;
        ColorOp[1] = DotProduct3;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = Linear;
        ColorOp[2] = Disable;
        AlphaOp[2] = Disable;
        ZFunc = Equal;
        AlphaBlendEnable = True;
        SrcBlend = DestColor;
        DestBlend = SrcColor;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <vecLight1>;
        VertexShaderConstant1[9] = <vecLight2>;
        VertexShaderConstant1[10] = <vecLight3>;
        VertexShaderConstant1[11] = <vecVar1>;
        VertexShaderConstant1[12] = <vecVar2>;
        VertexShaderConstant1[13] = <vecVar3>;
        VertexShaderConstant1[14] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            mov oD0, c14
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };
    }
}

technique T2
{
    pass P0
    {
        Texture[0] = <lightmap>;
        TexCoordIndex[0] = 0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        Texture[1] = <tex>;
        TexCoordIndex[1] = 1;
        ColorOp[1] = Modulate2x;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        ColorOp[2] = Disable;
        AlphaOp[2] = Disable;
        AlphaBlendEnable = <transparent>;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <vecLight1>;
        VertexShaderConstant1[9] = <vecLight2>;
        VertexShaderConstant1[10] = <vecLight3>;
        VertexShaderConstant1[11] = <vecVar1>;
        VertexShaderConstant1[12] = <vecVar2>;
        VertexShaderConstant1[13] = <vecVar3>;
        VertexShaderConstant1[14] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            sub r1.xyz, r0, c8          ; 1 / the distance to each light, never a division by 0
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r2.z, r1.w
            mul r3.x, r2.x, c11.x
            mad r3.x, r2.y, c12.x, r3.x
            mad r3.x, r2.z, c13.x, r3.x
            sub oD0.xyz, c14, r3.x      ; 1 - the sum of vecVar.x / d
            mov oD0.w, c14.w
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };
    }
}

technique T3
{
    pass P0
    {
        Texture[0] = <lightmap>;
        TexCoordIndex[0] = 0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        AlphaBlendEnable = <transparent>;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }

    pass P1
    {
        Texture[0] = <tex>;
        TexCoordIndex[0] = 1;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = None;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        ZFunc = Equal;
        AlphaBlendEnable = True;
        SrcBlend = DestColor;
        DestBlend = SrcColor;
    }
}

technique T4
{
    pass P0
    {
        Texture[0] = <lightmap>;
        TexCoordIndex[0] = 0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        AlphaBlendEnable = <transparent>;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
