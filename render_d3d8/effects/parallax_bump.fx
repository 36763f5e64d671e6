// Parallax bump mapping lit by three lights: the colour texture and normal map sampled at coordinates
// shifted by the height field towards the eye, a specular term in T0, and a second pass that darkens
// where the height field hides the light (T0, T1); then the parallax pass alone (T2) and the ladder of
// the bump effects (T3 to T7).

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
TEXTURE displace;
TEXTURE horizon;
DWORD transparent;
VECTOR Eye;
MATRIX matWorld;
MATRIX matViewProj;

technique T0
{
    pass P0
    {
        Texture[0] = <lightmap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = None;
        Texture[1] = <tex>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        Texture[2] = <vectors>;
        AddressU[2] = Wrap;
        AddressV[2] = Wrap;
        MinFilter[2] = Linear;
        MagFilter[2] = Linear;
        MipFilter[2] = None;
        Texture[3] = <displace>;
        AddressU[3] = Wrap;
        AddressV[3] = Wrap;
        MinFilter[3] = Linear;
        MagFilter[3] = Linear;
        MipFilter[3] = None;
        Texture[4] = <bump>;
        AddressU[4] = Wrap;
        AddressV[4] = Wrap;
        MinFilter[4] = Linear;
        MagFilter[4] = Linear;
        MipFilter[4] = None;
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
        VertexShaderConstant1[15] = <Eye>;
        VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
        VertexShaderConstant1[17] = { 0.5, 0.5, 0.5, 0.5 };
        VertexShaderConstant1[18] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 0.05, 0.05, 0.05, 0.0 };
        VertexShaderConstant1[20] = { 0.0, 0.0, -1.0, 0.0 };
        VertexShaderConstant1[21] = { 0.0, 0.025, 1.0, 0.0 };
        VertexShaderConstant1[22] = { 0.125, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
            float v10[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            mov r1.w, c18.x
            sub r2.xyz, c15, r0          ; e = normalise(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            dp3 r3.y, r1, c16            ; 1 - |n.(0, -1, 0)|
            max r3.y, r3.y, -r3.y
            sub r3.y, c14.y, r3.y
            slt r3.w, r3.y, c21.y        ; 1 when below 0.025: the tangent comes from (0, 0, -1)
            sub r5, c20, c16
            mad r5, r5, r3.w, c16        ; a
            mul r4.xyz, r5.yzxw, r1.zxyw ; T = cross(a, n)
            mad r4.xyz, -r5.zxyw, r1.yzxw, r4
            mul r6.xyz, r1.yzxw, r4.zxyw ; B = cross(n, T)
            mad r6.xyz, -r1.zxyw, r4.yzxw, r6
            dp3 r7.x, r2, r4
            dp3 r7.y, r2, r6
            dp3 r7.z, r2, r1
            mul oT3.x, r7.x, v10.x     ; (e.T v10.x, -e.B v10.y, -e.B)
            mul r8.y, -r7.y, v10.y
            mov oT3.y, r8.y
            mov oT3.z, -r7.y
            mov oT3.w, c14.w
            mov oT4.x, r7.x              ; (e.T, e.B v10.x, e.n)
            mul r8.x, r7.y, v10.x
            mov oT4.y, r8.x
            mov oT4.z, r7.z
            mov oT4.w, c14.w
            sub r1.xyz, r0, c8
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.z, r1.w
            mul r10.xyz, r9.x, c11       ; s = 1 - the sum of vecVar / d
            mad r10.xyz, r9.y, c12, r10
            mad r10.xyz, r9.z, c13, r10
            sub oD0.xyz, c14, r10
            mov oD0.w, c14.w
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };

        PixelShader =
        asm
        {
            ps.1.4
            def c1, 0.5, 0.5, 0.5, 0.5
            def c0, 0.04, 0.04, 0.04, 0.0
            texld r3, t0                 ; the height, in alpha
            texcrd r5.rgb, t3            ; the scaled eye vector
            texcrd r4.rgb, t0
            mul r5.rgb, r5, r3_bx2.a
            mad r3.rgb, r5, c0, r4       ; set 0 shifted by (2h - 1) 0.04 eye
            phase
            texld r0, r3                 ; colour texture at the shifted coordinates
            texld r1, t1
            texld r2, t2
            texld r4, r3                 ; normal map, likewise
            texcrd r5.rgb, t4            ; the specular eye vector
            mul r0, r0, r1
            mul r0, r0, v0
            dp3 r1, r4_bx2, r2_bx2       ; k = N.L
            mad r2.rgb, -r2_bx2, c1, r4_bx2   ; H / 2 = N - L / 2
            dp3_x2_sat r2, r5, r2        ; saturate(E.H)
            mul r2.rgb, r2, r2           ; g
            mad r2.rgb, r2, r1, r1       ; k (1 + g)
            mul_x2 r0.rgb, r0, r2
            + mul r0.a, 1-r0.a, r1.a
        };
    }

    pass P1
    {
        Texture[0] = <horizon>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = None;
        Texture[1] = <vectors>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        Texture[2] = <displace>;
        AddressU[2] = Wrap;
        AddressV[2] = Wrap;
        MinFilter[2] = Linear;
        MagFilter[2] = Linear;
        MipFilter[2] = None;
        AlphaBlendEnable = True;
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
        VertexShaderConstant1[15] = <Eye>;
        VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
        VertexShaderConstant1[17] = { 0.5, 0.5, 0.5, 0.5 };
        VertexShaderConstant1[18] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 0.05, 0.05, 0.05, 0.0 };
        VertexShaderConstant1[20] = { 0.0, 0.0, -1.0, 0.0 };
        VertexShaderConstant1[21] = { 0.0, 0.025, 1.0, 0.0 };
        VertexShaderConstant1[22] = { 0.125, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
            float v10[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            mov r1.w, c18.x
            sub r2.xyz, c15, r0          ; e = normalise(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            dp3 r3.y, r1, c16            ; 1 - |n.(0, -1, 0)|
            max r3.y, r3.y, -r3.y
            sub r3.y, c14.y, r3.y
            slt r3.w, r3.y, c21.y        ; 1 when below 0.025: the tangent comes from (0, 0, -1)
            sub r5, c20, c16
            mad r5, r5, r3.w, c16        ; a
            mul r4.xyz, r5.yzxw, r1.zxyw ; T = cross(a, n)
            mad r4.xyz, -r5.zxyw, r1.yzxw, r4
            mul r6.xyz, r1.yzxw, r4.zxyw ; B = cross(n, T)
            mad r6.xyz, -r1.zxyw, r4.yzxw, r6
            dp3 r7.x, r2, r4
            dp3 r7.y, r2, r6
            dp3 r7.z, r2, r1
            mul oT2.x, r7.x, v10.x     ; (e.T v10.x, -e.B v10.y, -e.B)
            mul r8.y, -r7.y, v10.y
            mov oT2.y, r8.y
            mov oT2.z, -r7.y
            mov oT2.w, c14.w
            mov oD0, c14
            mov oT0, v7
            mov oT1, v9
        };

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.04, 0.04, 0.04, 0.0
            def c1, 1.0, 1.0, 1.0, 1.0
            def c2, 0.0, 0.0, 0.0, 0.0
            def c3, 0.15, 0.15, 0.15, 0.15
            def c4, 0.0, 0.0, 0.07, 0.0
            texld r2, t0                 ; the height, in alpha
            texcrd r5.rgb, t2            ; the scaled eye vector
            texcrd r4.rgb, t0
            mul r5.rgb, r5, r2_bx2.a
            mad r4.rgb, r5, c0, r4
            phase
            texld r0, r4                 ; the four horizons at the shifted coordinates
            texld r1, t1                 ; the light vectors
            mov r1, -r1_bx2              ; d = (-L.x, -L.y, L.x, L.y) - z
            mov r1.b, -r1.r
            mov r1.a, -r1.g
            sub r1, r1, r0
            cmp r1, r1, c1, c2           ; m: 1 where the light clears the horizon
            dp3 r3, r1, c3
            mad r0.a, r1.a, c3.a, r3.a   ; 0.15 (m1 + m2 + m3 + m4)
            mov r0.rgb, c4
        };
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <lightmap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        Texture[1] = <tex>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        Texture[2] = <vectors>;
        AddressU[2] = Wrap;
        AddressV[2] = Wrap;
        MinFilter[2] = Linear;
        MagFilter[2] = Linear;
        MipFilter[2] = None;
        Texture[3] = <displace>;
        AddressU[3] = Wrap;
        AddressV[3] = Wrap;
        MinFilter[3] = Linear;
        MagFilter[3] = Linear;
        MipFilter[3] = Linear;
        Texture[4] = <bump>;
        AddressU[4] = Wrap;
        AddressV[4] = Wrap;
        MinFilter[4] = Linear;
        MagFilter[4] = Linear;
        MipFilter[4] = Linear;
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
        VertexShaderConstant1[15] = <Eye>;
        VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
        VertexShaderConstant1[17] = { 0.5, 0.5, 0.5, 0.5 };
        VertexShaderConstant1[18] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 0.05, 0.05, 0.05, 0.0 };
        VertexShaderConstant1[20] = { 0.0, 0.0, -1.0, 0.0 };
        VertexShaderConstant1[21] = { 0.0, 0.025, 1.0, 0.0 };
        VertexShaderConstant1[22] = { 0.125, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
            float v10[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            mov r1.w, c18.x
            sub r2.xyz, c15, r0          ; e = normalise(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            dp3 r3.y, r1, c16            ; 1 - |n.(0, -1, 0)|
            max r3.y, r3.y, -r3.y
            sub r3.y, c14.y, r3.y
            slt r3.w, r3.y, c21.y        ; 1 when below 0.025: the tangent comes from (0, 0, -1)
            sub r5, c20, c16
            mad r5, r5, r3.w, c16        ; a
            mul r4.xyz, r5.yzxw, r1.zxyw ; T = cross(a, n)
            mad r4.xyz, -r5.zxyw, r1.yzxw, r4
            mul r6.xyz, r1.yzxw, r4.zxyw ; B = cross(n, T)
            mad r6.xyz, -r1.zxyw, r4.yzxw, r6
            dp3 r7.x, r2, r4
            dp3 r7.y, r2, r6
            dp3 r7.z, r2, r1
            mul oT3.x, r7.x, v10.x     ; (e.T v10.x, -e.B v10.y, -e.B)
            mul r8.y, -r7.y, v10.y
            mov oT3.y, r8.y
            mov oT3.z, -r7.y
            mov oT3.w, c14.w
            mov oT4.x, r7.x              ; (e.T, e.B v10.x, e.n)
            mul r8.x, r7.y, v10.x
            mov oT4.y, r8.x
            mov oT4.z, r7.z
            mov oT4.w, c14.w
            sub r1.xyz, r0, c8
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.z, r1.w
            mul r10.xyz, r9.x, c11       ; s = 1 - the sum of vecVar / d
            mad r10.xyz, r9.y, c12, r10
            mad r10.xyz, r9.z, c13, r10
            sub oD0.xyz, c14, r10
            mov oD0.w, c14.w
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.04, 0.04, 0.04, 0.0
            texld r3, t0                 ; the height, in alpha
            texcrd r5.rgb, t3            ; the scaled eye vector
            texcrd r4.rgb, t0
            mul r5.rgb, r5, r3_bx2.a
            mad r3.rgb, r5, c0, r4       ; set 0 shifted by (2h - 1) 0.04 eye
            phase
            texld r0, r3                 ; colour texture at the shifted coordinates
            texld r1, t1
            texld r2, t2
            texld r4, r3                 ; normal map, likewise
            mul r0, r0, r1
            mul r0, r0, v0
            dp3 r1, r4_bx2, r2_bx2       ; k = N.L
            mul_x2 r0.rgb, r0, r1
            + mul r0.a, 1-r0.a, r1.a
        };
    }

    pass P1
    {
        Texture[0] = <horizon>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        Texture[1] = <vectors>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        Texture[2] = <displace>;
        AddressU[2] = Wrap;
        AddressV[2] = Wrap;
        MinFilter[2] = Linear;
        MagFilter[2] = Linear;
        MipFilter[2] = Linear;
        AlphaBlendEnable = True;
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
        VertexShaderConstant1[15] = <Eye>;
        VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
        VertexShaderConstant1[17] = { 0.5, 0.5, 0.5, 0.5 };
        VertexShaderConstant1[18] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 0.05, 0.05, 0.05, 0.0 };
        VertexShaderConstant1[20] = { 0.0, 0.0, -1.0, 0.0 };
        VertexShaderConstant1[21] = { 0.0, 0.025, 1.0, 0.0 };
        VertexShaderConstant1[22] = { 0.125, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
            float v10[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            mov r1.w, c18.x
            sub r2.xyz, c15, r0          ; e = normalise(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            dp3 r3.y, r1, c16            ; 1 - |n.(0, -1, 0)|
            max r3.y, r3.y, -r3.y
            sub r3.y, c14.y, r3.y
            slt r3.w, r3.y, c21.y        ; 1 when below 0.025: the tangent comes from (0, 0, -1)
            sub r5, c20, c16
            mad r5, r5, r3.w, c16        ; a
            mul r4.xyz, r5.yzxw, r1.zxyw ; T = cross(a, n)
            mad r4.xyz, -r5.zxyw, r1.yzxw, r4
            mul r6.xyz, r1.yzxw, r4.zxyw ; B = cross(n, T)
            mad r6.xyz, -r1.zxyw, r4.yzxw, r6
            dp3 r7.x, r2, r4
            dp3 r7.y, r2, r6
            dp3 r7.z, r2, r1
            mul oT2.x, r7.x, v10.x     ; (e.T v10.x, -e.B v10.y, -e.B)
            mul r8.y, -r7.y, v10.y
            mov oT2.y, r8.y
            mov oT2.z, -r7.y
            mov oT2.w, c14.w
            mov oD0, c14
            mov oT0, v7
            mov oT1, v9
        };

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.04, 0.04, 0.04, 0.0
            def c1, 1.0, 1.0, 1.0, 1.0
            def c2, 0.0, 0.0, 0.08, 0.0
            def c3, 0.15, 0.15, 0.15, 0.15
            def c4, 0.0, 0.0, 0.08, 0.0
            texld r2, t0                 ; the height, in alpha
            texcrd r5.rgb, t2            ; the scaled eye vector
            texcrd r4.rgb, t0
            mul r5.rgb, r5, r2_bx2.a
            mad r4.rgb, r5, c0, r4
            phase
            texld r0, r4                 ; the four horizons at the shifted coordinates
            texld r1, t1                 ; the light vectors
            mov r1, -r1_bx2              ; d = (-L.x, -L.y, L.x, L.y) - z
            mov r1.b, -r1.r
            mov r1.a, -r1.g
            sub r1, r1, r0
            cmp r1, r1, c1, c2           ; m: 1 where the light clears the horizon
            dp3 r3, r1, c3
            mad r0.a, r1.a, c3.a, r3.a   ; 0.15 (m1 + m2 + m3 + m4)
            mov r0.rgb, c4
        };
    }
}

technique T2
{
    pass P0
    {
        Texture[0] = <lightmap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        Texture[1] = <tex>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        Texture[2] = <vectors>;
        AddressU[2] = Wrap;
        AddressV[2] = Wrap;
        MinFilter[2] = Linear;
        MagFilter[2] = Linear;
        MipFilter[2] = None;
        Texture[3] = <displace>;
        AddressU[3] = Wrap;
        AddressV[3] = Wrap;
        MinFilter[3] = Linear;
        MagFilter[3] = Linear;
        MipFilter[3] = Linear;
        Texture[4] = <bump>;
        AddressU[4] = Wrap;
        AddressV[4] = Wrap;
        MinFilter[4] = Linear;
        MagFilter[4] = Linear;
        MipFilter[4] = Linear;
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
        VertexShaderConstant1[15] = <Eye>;
        VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
        VertexShaderConstant1[17] = { 0.5, 0.5, 0.5, 0.5 };
        VertexShaderConstant1[18] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 0.05, 0.05, 0.05, 0.0 };
        VertexShaderConstant1[20] = { 0.0, 0.0, -1.0, 0.0 };
        VertexShaderConstant1[21] = { 0.0, 0.025, 1.0, 0.0 };
        VertexShaderConstant1[22] = { 0.125, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
            float v10[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            mov r1.w, c18.x
            sub r2.xyz, c15, r0          ; e = normalise(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            dp3 r3.y, r1, c16            ; 1 - |n.(0, -1, 0)|
            max r3.y, r3.y, -r3.y
            sub r3.y, c14.y, r3.y
            slt r3.w, r3.y, c21.y        ; 1 when below 0.025: the tangent comes from (0, 0, -1)
            sub r5, c20, c16
            mad r5, r5, r3.w, c16        ; a
            mul r4.xyz, r5.yzxw, r1.zxyw ; T = cross(a, n)
            mad r4.xyz, -r5.zxyw, r1.yzxw, r4
            mul r6.xyz, r1.yzxw, r4.zxyw ; B = cross(n, T)
            mad r6.xyz, -r1.zxyw, r4.yzxw, r6
            dp3 r7.x, r2, r4
            dp3 r7.y, r2, r6
            dp3 r7.z, r2, r1
            mul oT3.x, r7.x, v10.x     ; (e.T v10.x, -e.B v10.y, -e.B)
            mul r8.y, -r7.y, v10.y
            mov oT3.y, r8.y
            mov oT3.z, -r7.y
            mov oT3.w, c14.w
            mov oT4.x, r7.x              ; (e.T, e.B v10.x, e.n)
            mul r8.x, r7.y, v10.x
            mov oT4.y, r8.x
            mov oT4.z, r7.z
            mov oT4.w, c14.w
            sub r1.xyz, r0, c8
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.z, r1.w
            mul r10.xyz, r9.x, c11       ; s = 1 - the sum of vecVar / d
            mad r10.xyz, r9.y, c12, r10
            mad r10.xyz, r9.z, c13, r10
            sub oD0.xyz, c14, r10
            mov oD0.w, c14.w
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.04, 0.04, 0.04, 0.0
            texld r3, t0                 ; the height, in alpha
            texcrd r5.rgb, t3            ; the scaled eye vector
            texcrd r4.rgb, t0
            mul r5.rgb, r5, r3_bx2.a
            mad r3.rgb, r5, c0, r4       ; set 0 shifted by (2h - 1) 0.04 eye
            phase
            texld r0, r3                 ; colour texture at the shifted coordinates
            texld r1, t1
            texld r2, t2
            texld r4, r3                 ; normal map, likewise
            mul r0, r0, r1
            mul r0, r0, v0
            dp3 r1, r4_bx2, r2_bx2       ; k = N.L
            mul_x2 r0.rgb, r0, r1
            + mul r0.a, 1-r0.a, r1.a
        };
    }
}

technique T3
{
    pass P0
    {
        Texture[0] = <lightmap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        Texture[1] = <tex>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        Texture[2] = <vectors>;
        AddressU[2] = Wrap;
        AddressV[2] = Wrap;
        MinFilter[2] = Linear;
        MagFilter[2] = Linear;
        MipFilter[2] = None;
        Texture[3] = <bump>;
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
        VertexShaderConstant1[15] = <Eye>;
        VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
        VertexShaderConstant1[17] = { 0.5, 0.5, 0.5, 0.5 };
        VertexShaderConstant1[18] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 0.05, 0.05, 0.05, 0.0 };
        VertexShaderConstant1[20] = { 0.0, 0.0, -1.0, 0.0 };
        VertexShaderConstant1[21] = { 0.0, 0.025, 1.0, 0.0 };
        VertexShaderConstant1[22] = { 0.125, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
            float v10[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            sub r1.xyz, r0, c8
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.z, r1.w
            mul r10.xyz, r9.x, c11       ; s = 1 - the sum of vecVar / d
            mad r10.xyz, r9.y, c12, r10
            mad r10.xyz, r9.z, c13, r10
            sub oD0.xyz, c14, r10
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
            dp3 r3, r3_bx2, r2_bx2
            mul r1.rgb, r1, v0
            mul_x2 r1.rgb, r1, r0
            mul r0.rgb, r1, r3
            mul r0.a, 1-r0, r3
        };
    }
}

technique T4
{
    pass P0
    {
        Texture[0] = <lightmap>;
        TexCoordIndex[0] = 0;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        Texture[1] = <tex>;
        TexCoordIndex[1] = 1;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        ColorOp[1] = Modulate;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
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
        VertexShaderConstant1[15] = <Eye>;
        VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
        VertexShaderConstant1[17] = { 0.5, 0.5, 0.5, 0.5 };
        VertexShaderConstant1[18] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 0.05, 0.05, 0.05, 0.0 };
        VertexShaderConstant1[20] = { 0.0, 0.0, -1.0, 0.0 };
        VertexShaderConstant1[21] = { 0.0, 0.025, 1.0, 0.0 };
        VertexShaderConstant1[22] = { 0.125, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
            float v10[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            sub r1.xyz, r0, c8
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x        ; never a division by 0 at a light
            rsq r9.z, r1.w
            mul r10.x, r9.x, c11.x       ; s = 1 - the sum of vecVar.x / d
            mad r10.x, r9.y, c12.x, r10.x
            mad r10.x, r9.z, c13.x, r10.x
            sub oD0.xyz, c14, r10.x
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
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = None;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        Texture[1] = <bump>;
        TexCoordIndex[1] = 0;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = Linear;
        ColorOp[1] = DotProduct3;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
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
        VertexShaderConstant1[15] = <Eye>;
        VertexShaderConstant1[16] = { 0.0, -1.0, 0.0, 0.0 };
        VertexShaderConstant1[17] = { 0.5, 0.5, 0.5, 0.5 };
        VertexShaderConstant1[18] = { 0.0, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[19] = { 0.05, 0.05, 0.05, 0.0 };
        VertexShaderConstant1[20] = { 0.0, 0.0, -1.0, 0.0 };
        VertexShaderConstant1[21] = { 0.0, 0.025, 1.0, 0.0 };
        VertexShaderConstant1[22] = { 0.125, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
            stream 0;
            float v0[3];
            float v3[3];
            d3dcolor v5[1];
            float v7[2];
            float v8[2];
            float v9[2];
            float v10[2];
        }
        asm
        {
            vs.1.1
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            mov oD0, c14
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };
    }
}

technique T5
{
    pass P0
    {
        Texture[0] = <lightmap>;
        TexCoordIndex[0] = 0;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        Texture[1] = <tex>;
        TexCoordIndex[1] = 1;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = None;
        ColorOp[1] = Modulate;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
        ColorOp[2] = Disable;
        AlphaOp[2] = Disable;
        AlphaBlendEnable = <transparent>;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}

technique T6
{
    pass P0
    {
        Texture[0] = <lightmap>;
        TexCoordIndex[0] = 0;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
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
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        ZFunc = Equal;
        AlphaBlendEnable = True;
        SrcBlend = DestColor;
        DestBlend = SrcColor;
    }
}

technique T7
{
    pass P0
    {
        Texture[0] = <lightmap>;
        TexCoordIndex[0] = 0;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        AlphaBlendEnable = <transparent>;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}

