// Shadow volume 9: a tweened linked volume counted where it fails the depth test. Faces turned towards
// the light are pushed along the light's ray by Len; no colour is written, only the stencil count.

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
        ZWriteEnable = False;
        ShadeMode = Flat;
        StencilEnable = True;
        StencilFunc = Always;
        StencilFail = Keep;
        StencilRef = 1;
        StencilMask = 0xffffffff;
        StencilWriteMask = 0xffffffff;
        CullMode = Cw;
        ZEnable = True;
        StencilPass = Keep;
        StencilZFail = Incr;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[10] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[9] = <Len>;
        VertexShaderConstant1[11] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[12] = <Interpolant>;
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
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
            slt r4.x, r4.x, c10.x        ; faces turned towards the light move
            mul r5.xyz, r3, c9
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c10.x
            add r1.xyz, r1, r5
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
        ZEnable = True;
        StencilPass = Keep;
        StencilZFail = Decr;

        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[10] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[9] = <Len>;
        VertexShaderConstant1[11] = { 1.0, 1.0, 1.0, 1.0 };
        VertexShaderConstant1[12] = <Interpolant>;
        VertexShaderConstant1[14] = { 0.000001, 0.000001, 0.0, 0.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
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
            slt r4.x, r4.x, c10.x        ; faces turned towards the light move
            mul r5.xyz, r3, c9
            mul r5.xyz, r5, r4.x        ; the extrusion
            mov r5.w, c10.x
            add r1.xyz, r1, r5
            m4x4 oPos, r1, c4
        };
    }
}
