// Shadow volume 4: a tweened object's volume counted where it passes the depth test, its moved
// vertices stopped at the near plane. Faces turned away from the light are pushed along the light's
// ray by Len, scaled by the weight in u; no colour is written, only the stencil count.

MATRIX matWorld;
MATRIX matViewProj;
MATRIX matView;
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
        ZWriteEnable = False;
        ShadeMode = Flat;
        StencilEnable = True;
        StencilFunc = Always;
        StencilFail = Keep;
        StencilRef = 1;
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
        VertexShaderConstant1[12] = <Interpolant>;
        VertexShaderConstant1[13] = <ZNear>;
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };
        VertexShaderConstant4[16] = <matView>;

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
            dcl_position1 v1
            dcl_normal1 v4
            mov r0, v1                  ; both frames blended by the interpolant
            sub r0, r0, v0
            mad r0, r0, c12.x, v0
            mov r9, v4
            sub r9, r9, v3
            mad r9, r9, c12.x, v3
            m4x4 r1, r0, c0            ; world position p
            m3x3 r2.xyz, r9, c0         ; world normal n
            sub r3.xyz, r1, c8          ; d = normalize(p - light)
            dp3 r3.w, r3, r3
            max r3.w, r3.w, c14.x
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r4.x, r3, r2
            sge r4.x, r4.x, c9.x        ; faces turned away from the light move
            mul r4.x, r4.x, v7.x        ; the vertex's own weight
            mul r5.xyz, r3, c10
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c9.x
            dp4 r6.x, r1, c18           ; a = view depth of p
            dp3 r6.y, r5, c18
            add r6.y, r6.y, r6.x        ; b = view depth of the moved vertex
            sge r7.x, r6.x, c13.x
            sge r7.y, r6.y, c13.x
            sub r7.z, c11.x, r7.y
            sub r8.x, r6.x, c13.x
            sub r8.y, r6.x, r6.y
            max r8.y, r8.y, c14.y        ; never a division by zero
            rcp r8.y, r8.y
            mul r8.x, r8.x, r8.y
            mad r8.x, r7.z, r8.x, r7.y
            mul r8.x, r8.x, r7.x        ; f = [a >= near] ([b >= near] + [b < near] (a - near) / (a - b))
            mad r1.xyz, r5, r8.x, r1
            m4x4 oPos, r1, c4
        };
    }

    pass P1
    {
        ColorOp[0] = Disable;
        AlphaOp[0] = Disable;
        AlphaBlendEnable = True;
        SrcBlend = Zero;
        DestBlend = One;
        ZWriteEnable = False;
        ShadeMode = Flat;
        StencilEnable = True;
        StencilFunc = Always;
        StencilFail = Keep;
        StencilRef = 1;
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
        VertexShaderConstant1[12] = <Interpolant>;
        VertexShaderConstant1[13] = <ZNear>;
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };
        VertexShaderConstant4[16] = <matView>;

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
            dcl_position1 v1
            dcl_normal1 v4
            mov r0, v1                  ; both frames blended by the interpolant
            sub r0, r0, v0
            mad r0, r0, c12.x, v0
            mov r9, v4
            sub r9, r9, v3
            mad r9, r9, c12.x, v3
            m4x4 r1, r0, c0            ; world position p
            m3x3 r2.xyz, r9, c0         ; world normal n
            sub r3.xyz, r1, c8          ; d = normalize(p - light)
            dp3 r3.w, r3, r3
            max r3.w, r3.w, c14.x
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r4.x, r3, r2
            sge r4.x, r4.x, c9.x        ; faces turned away from the light move
            mul r4.x, r4.x, v7.x        ; the vertex's own weight
            mul r5.xyz, r3, c10
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c9.x
            dp4 r6.x, r1, c18           ; a = view depth of p
            dp3 r6.y, r5, c18
            add r6.y, r6.y, r6.x        ; b = view depth of the moved vertex
            sge r7.x, r6.x, c13.x
            sge r7.y, r6.y, c13.x
            sub r7.z, c11.x, r7.y
            sub r8.x, r6.x, c13.x
            sub r8.y, r6.x, r6.y
            max r8.y, r8.y, c14.y        ; never a division by zero
            rcp r8.y, r8.y
            mul r8.x, r8.x, r8.y
            mad r8.x, r7.z, r8.x, r7.y
            mul r8.x, r8.x, r7.x        ; f = [a >= near] ([b >= near] + [b < near] (a - near) / (a - b))
            mad r1.xyz, r5, r8.x, r1
            m4x4 oPos, r1, c4
        };
    }
}
