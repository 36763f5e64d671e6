// Shadow volume: a tweened object's volume counted where it passes the depth test, stopped at the near plane.

MATRIX matView;
MATRIX matWorld;
MATRIX matViewProj;
VECTOR Light;
VECTOR Len;
VECTOR Interpolant;
VECTOR ZNear;

technique T1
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
        StencilZFail = Keep;
        StencilPass = Decr;
        ZFunc = Less;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[9] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[10] = <Len>;
        VertexShaderConstant1[11] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };
        VertexShaderConstant1[12] = <Interpolant>;
        VertexShaderConstant1[13] = <ZNear>;
        VertexShaderConstant4[16] = <matView>;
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
            mov r0, v1                  ; (1 - t) first + t second
            sub r0, r0, v0
            mad r0, r0, c12.x, v0
            mov r9, v4
            sub r9, r9, v3
            mad r9, r9, c12.x, v3
            m4x4 r1, r0, c0             ; world position p
            m3x3 r2.xyz, r9, c0         ; world normal n
            sub r3.xyz, r1, c8          ; D = normalize(p - light)
            dp3 r3.w, r3, r3
            max r3.w, r3.w, c14.x
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r4.x, r3, r2            ; f
            sge r4.x, r4.x, c9.x
            mul r4.x, r4.x, v7.x        ; the vertex's own weight
            mul r5.xyz, r3, c10
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c9.x
            dp4 r6.x, r1, c18           ; a
            dp3 r6.y, r5, c18
            add r6.y, r6.y, r6.x        ; b
            sge r7.x, r6.x, c13.z
            sge r7.y, r6.y, c13.z
            sub r7.z, c11.x, r7.y
            sub r8.x, r6.x, c13.x
            sub r8.y, r6.x, r6.y
            max r8.y, r8.y, c14.y
            rcp r8.y, r8.y
            mul r8.x, r8.x, r8.y
            mad r8.x, r7.z, r8.x, r7.y
            mul r8.x, r8.x, r7.x
            mad r1.xyz, r5, r8.x, r1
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
        StencilZFail = Keep;
        StencilPass = Incr;
        ZFunc = Less;
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[9] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[10] = <Len>;
        VertexShaderConstant1[11] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };
        VertexShaderConstant1[12] = <Interpolant>;
        VertexShaderConstant1[13] = <ZNear>;
        VertexShaderConstant4[16] = <matView>;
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
            mov r0, v1                  ; (1 - t) first + t second
            sub r0, r0, v0
            mad r0, r0, c12.x, v0
            mov r9, v4
            sub r9, r9, v3
            mad r9, r9, c12.x, v3
            m4x4 r1, r0, c0             ; world position p
            m3x3 r2.xyz, r9, c0         ; world normal n
            sub r3.xyz, r1, c8          ; D = normalize(p - light)
            dp3 r3.w, r3, r3
            max r3.w, r3.w, c14.x
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r4.x, r3, r2            ; f
            sge r4.x, r4.x, c9.x
            mul r4.x, r4.x, v7.x        ; the vertex's own weight
            mul r5.xyz, r3, c10
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c9.x
            dp4 r6.x, r1, c18           ; a
            dp3 r6.y, r5, c18
            add r6.y, r6.y, r6.x        ; b
            sge r7.x, r6.x, c13.z
            sge r7.y, r6.y, c13.z
            sub r7.z, c11.x, r7.y
            sub r8.x, r6.x, c13.x
            sub r8.y, r6.x, r6.y
            max r8.y, r8.y, c14.y
            rcp r8.y, r8.y
            mul r8.x, r8.x, r8.y
            mad r8.x, r7.z, r8.x, r7.y
            mul r8.x, r8.x, r7.x
            mad r1.xyz, r5, r8.x, r1
            m4x4 oPos, r1, c4
            mov oD0, c14.z
        };
    }
}
