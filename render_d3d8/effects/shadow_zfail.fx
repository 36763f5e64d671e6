// Shadow volume: the object's own volume counted where it fails the depth test.

MATRIX matWorld;
MATRIX matViewProj;
VECTOR Light;
VECTOR Len;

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
        CullMode = Ccw;
        ZEnable = True;
        StencilPass = Keep;
        StencilZFail = Incr;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[9] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[10] = <Len>;
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };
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
            m4x4 r1, v0, c0             ; world position p
            m3x3 r2.xyz, v3, c0         ; world normal n
            sub r3.xyz, r1, c8          ; D = normalize(p - light)
            dp3 r3.w, r3, r3
            max r3.w, r3.w, c14.x
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r4.x, r3, r2            ; f
            slt r4.x, r4.x, c9.x
            mul r4.x, r4.x, v7.x        ; the vertex's own weight
            mul r5.xyz, r3, c10
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c9.x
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
        CullMode = Cw;
        ZEnable = True;
        StencilPass = Keep;
        StencilZFail = Decr;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[9] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[10] = <Len>;
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };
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
            m4x4 r1, v0, c0             ; world position p
            m3x3 r2.xyz, v3, c0         ; world normal n
            sub r3.xyz, r1, c8          ; D = normalize(p - light)
            dp3 r3.w, r3, r3
            max r3.w, r3.w, c14.x
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r4.x, r3, r2            ; f
            slt r4.x, r4.x, c9.x
            mul r4.x, r4.x, v7.x        ; the vertex's own weight
            mul r5.xyz, r3, c10
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c9.x
            add r1.xyz, r1, r5
            m4x4 oPos, r1, c4
            mov oD0, c14.z
        };
    }
}
