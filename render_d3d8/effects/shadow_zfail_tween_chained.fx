// Shadow volume: a tweened chained volume counted where it fails the depth test.

MATRIX matWorld;
MATRIX matViewProj;
VECTOR Light;
VECTOR Len;
VECTOR Interpolant;

technique T0
{
    pass P0
    {
        ColorOp[0] = Disable;
        AlphaOp[0] = Disable;
        AlphaBlendEnable = True;
        SrcBlend = Zero;
        DestBlend = One;
        StencilEnable = True;
        StencilFunc = Always;
        StencilFail = Keep;
        ZWriteEnable = False;
        ShadeMode = Flat;
        StencilRef = 0x1;
        StencilMask = 0xffffffff;
        StencilWriteMask = 0xffffffff;
        CullMode = Cw;
        ZEnable = True;
        StencilPass = Keep;
        StencilZFail = Incr;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[9] = <Len>;
        VertexShaderConstant1[10] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[11] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[20] = <Interpolant>;
        VertexShaderConstant1[21] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            float v7[2];
            stream 1;
            float v1[3];
            float v4[3];
            float v8[2];
        }
        asm
        {
            vs.1.1
            m4x4 r1, v0, c0             ; both frames in the world
            m4x4 r0, v1, c0
            sub r0, r0, r1              ; p = (1 - t) first + t second
            mad r1, r0, c20.x, r1
            m3x3 r2.xyz, v3, c0
            m3x3 r9.xyz, v4, c0
            sub r9.xyz, r9, r2          ; n likewise
            mad r2.xyz, r9, c20.x, r2
            sub r3.xyz, r1, c8          ; D = normalize(p - light)
            dp3 r3.w, r3, r3
            max r3.w, r3.w, c14.x
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r4.x, r3, r2            ; f
            slt r4.x, r4.x, c10.x
            mul r5.xyz, r3, c9
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c10.x
            add r1.xyz, r1, r5
            m4x4 oPos, r1, c4
            mov oD0, c14.z
        };
    }

    pass P1
    {
        ColorOp[0] = Disable;
        AlphaOp[0] = Disable;
        AlphaBlendEnable = True;
        SrcBlend = Zero;
        DestBlend = One;
        StencilEnable = True;
        StencilFunc = Always;
        StencilFail = Keep;
        ZWriteEnable = False;
        ShadeMode = Flat;
        StencilRef = 0x1;
        StencilMask = 0xffffffff;
        StencilWriteMask = 0xffffffff;
        CullMode = Ccw;
        ZEnable = True;
        StencilPass = Keep;
        StencilZFail = Decr;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[9] = <Len>;
        VertexShaderConstant1[10] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[11] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[20] = <Interpolant>;
        VertexShaderConstant1[21] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            float v7[2];
            stream 1;
            float v1[3];
            float v4[3];
            float v8[2];
        }
        asm
        {
            vs.1.1
            m4x4 r1, v0, c0             ; both frames in the world
            m4x4 r0, v1, c0
            sub r0, r0, r1              ; p = (1 - t) first + t second
            mad r1, r0, c20.x, r1
            m3x3 r2.xyz, v3, c0
            m3x3 r9.xyz, v4, c0
            sub r9.xyz, r9, r2          ; n likewise
            mad r2.xyz, r9, c20.x, r2
            sub r3.xyz, r1, c8          ; D = normalize(p - light)
            dp3 r3.w, r3, r3
            max r3.w, r3.w, c14.x
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r4.x, r3, r2            ; f
            slt r4.x, r4.x, c10.x
            mul r5.xyz, r3, c9
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c10.x
            add r1.xyz, r1, r5
            m4x4 oPos, r1, c4
            mov oD0, c14.z
        };
    }
}
