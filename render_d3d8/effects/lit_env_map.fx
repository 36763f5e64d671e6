// Environment mapping lit by the two nearest lights over an ambient floor: the object's texture
// modulated by the light, plus the environment map looked up by the turned eye ray.

TEXTURE texMap;
TEXTURE texEnvMap;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matLight;
VECTOR vecLight;
VECTOR posCamera;
VECTOR vecLight2;
VECTOR ambient;

technique T0
{
    pass P0
    {
        Texture[0] = <texMap>;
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
        Texture[1] = <texEnvMap>;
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
        VertexShaderConstant1[17] = <ambient>;
        VertexShaderConstant1[18] = { 48.1, 1.0, -1.0, 0.0 };
        VertexShaderConstant1[19] = <vecLight2>;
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
            dp3 r2, -r1, c16            ; each light, never below the ambient floor
            max r2, r2, c17
            dp3 r3, -r1, c19
            max r3, r3, c17
            add r2, r2, r3
            min oD0, r2, c15
            mov oT0.xy, v7
            sub r4.xyz, r0, c14         ; e = normalize(p - camera)
            dp3 r4.w, r4, r4
            rsq r4.w, r4.w
            mul r4.xyz, r4, r4.w
            mad r5.xyz, r1, c18.z, r4   ; R = normalize(e - 2n)
            mad r5.xyz, r1, c18.z, r5
            dp3 r5.w, r5, r5
            rsq r5.w, r5.w
            mul r5.xyz, r5, r5.w
            m3x3 r6.xyz, -r5, c8
            max r6.xy, r6, c18.z        ; clamped to [-1, 1]
            min r6.xy, r6, c18.y
            mad oT1.xy, r6, c13.x, c13.x
        };
    }
}

technique T1
{
    pass P0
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
        AlphaBlendEnable = False;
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
        VertexShaderConstant1[17] = <ambient>;
        VertexShaderConstant1[18] = <vecLight2>;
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
            dp3 r2, -r1, c16            ; each light, never below the ambient floor
            max r2, r2, c17
            dp3 r3, -r1, c18
            max r3, r3, c17
            add r2, r2, r3
            min oD0, r2, c15
            mov oT0.xy, v7              ; the stage samples the object's texture
        };
    }

    pass P1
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
        VertexShaderConstant1[18] = { 48.1, 1.0, -1.0, 0.0 };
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
            sub r4.xyz, r0, c14         ; e = normalize(p - camera)
            dp3 r4.w, r4, r4
            rsq r4.w, r4.w
            mul r4.xyz, r4, r4.w
            mad r5.xyz, r1, c18.z, r4   ; R = normalize(e - 2n)
            mad r5.xyz, r1, c18.z, r5
            dp3 r5.w, r5, r5
            rsq r5.w, r5.w
            mul r5.xyz, r5, r5.w
            m3x3 r6.xyz, -r5, c8
            mad oT0.xy, r6, c13.x, c13.x
            mov oD0, c15                ; the environment is added unlit
        };
    }
}
