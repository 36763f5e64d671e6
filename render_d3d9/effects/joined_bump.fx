// Joined bump mapping for geometry with normals: parallax-shifted lightmapped bump mapping lit by three
// lights, with a second pass that darkens where the height field hides the light (T0, T1), the
// parallax pass alone (T2), then the three-light bump effect's techniques as T3 to T7.

TEXTURE tex;
TEXTURE lightmap;
TEXTURE vectors;
TEXTURE bump;
TEXTURE displace;
TEXTURE horizon;
DWORD transparent;
MATRIX matWorld;
MATRIX matViewProj;
VECTOR vecLight1;
VECTOR vecLight2;
VECTOR vecLight3;
VECTOR vecVar1;
VECTOR vecVar2;
VECTOR vecVar3;
VECTOR Eye;

technique T0
{
    pass P0
    {
        Texture[0] = <lightmap>;
        Texture[1] = <tex>;
        Texture[2] = <vectors>;
        Texture[3] = <displace>;
        Texture[4] = <bump>;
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
        VertexShaderConstant1[16] = { 0.975, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_color0 v5
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
            dcl_texcoord3 v10
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            sub r2.xyz, c15, r0          ; e = normalize(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            mov r3, -r1
            max r3.y, r3.y, r1.y         ; |n.y|
            slt r3.w, c16.x, r3.y        ; 1 when the normal is within 0.025 of the up axis
            mov r4.x, -r1.z              ; cross((0, -1, 0), n)
            mov r4.y, c16.y
            mov r4.z, r1.x
            mov r5.x, r1.y               ; cross((0, 0, -1), n)
            mov r5.y, -r1.x
            mov r5.z, c16.y
            sub r5.xyz, r5, r4
            mad r4.xyz, r5, r3.w, r4     ; the tangent t
            mul r5.xyz, r1.yzxw, r4.zxyw
            mad r5.xyz, -r1.zxyw, r4.yzxw, r5   ; the binormal b = cross(n, t)
            dp3 r6.x, r2, r4
            dp3 r6.y, r2, r5
            mul oT3.x, r6.x, v10.x       ; o = (e.t s, -e.b r, -e.b)
            mul r7.y, -r6.y, v10.y
            mov oT3.y, r7.y
            mov oT3.z, -r6.y
            sub r1.xyz, r0, c8           ; the light intensity, as the three-light effect's
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.z, r1.w
            mul r9.x, r8.x, c11.x
            mad r9.x, r8.y, c12.x, r9.x
            mad r9.x, r8.z, c13.x, r9.x
            sub oD0.xyz, c14, r9.x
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
            texcrd r4.rgb, t3            ; o
            texcrd r5.rgb, t0
            mul r4.rgb, r4, c0
            mad r5.rgb, r4, r3_bx2.a, r5 ; the coordinates shifted by the height
            phase
            texld r0, r5                 ; the lightmap at the shifted coordinates
            texld r4, r5                 ; the bump, likewise
            texld r1, t1
            texld r2, t2
            mul r0, r0, r1
            mul r0, r0, v0
            dp3 r3, r4_bx2, r2_bx2
            mul_x2 r0.rgb, r0, r3
            mul r0.a, 1-r0.a, r3.r
        };
    }

    pass P1
    {
        Texture[0] = <horizon>;
        Texture[1] = <vectors>;
        Texture[2] = <displace>;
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
        VertexShaderConstant1[16] = { 0.975, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_color0 v5
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
            dcl_texcoord3 v10
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            sub r2.xyz, c15, r0          ; e = normalize(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            mov r3, -r1
            max r3.y, r3.y, r1.y         ; |n.y|
            slt r3.w, c16.x, r3.y        ; 1 when the normal is within 0.025 of the up axis
            mov r4.x, -r1.z              ; cross((0, -1, 0), n)
            mov r4.y, c16.y
            mov r4.z, r1.x
            mov r5.x, r1.y               ; cross((0, 0, -1), n)
            mov r5.y, -r1.x
            mov r5.z, c16.y
            sub r5.xyz, r5, r4
            mad r4.xyz, r5, r3.w, r4     ; the tangent t
            mul r5.xyz, r1.yzxw, r4.zxyw
            mad r5.xyz, -r1.zxyw, r4.yzxw, r5   ; the binormal b = cross(n, t)
            dp3 r6.x, r2, r4
            dp3 r6.y, r2, r5
            mul oT3.x, r6.x, v10.x       ; o = (e.t s, -e.b r, -e.b)
            mul r7.y, -r6.y, v10.y
            mov oT3.y, r7.y
            mov oT3.z, -r6.y
            mov oD0, c14
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.04, 0.04, 0.04, 0.0
            def c1, 1.0, 1.0, 1.0, 1.0
            def c2, 0.0, 0.0, 0.08, 0.0
            def c3, 0.15, 0.15, 0.15, 0.15
            texld r2, t0                 ; the height, in alpha
            texcrd r4.rgb, t3
            texcrd r5.rgb, t0
            mul r4.rgb, r4, c0
            mad r5.rgb, r4, r2_bx2.a, r5
            phase
            texld r0, r5                 ; the horizon at the shifted coordinates
            texld r1, t2                 ; the light vectors
            mov r1, -r1_bx2              ; l, its blue and alpha taken from -red and -green
            mov r1.b, -r1.r
            mov r1.a, -r1.g
            sub r1, r1, r0
            cmp r1, r1, c1, c2           ; s: 1 where the light clears the horizon
            dp3 r3, r1, c3
            mad r0.a, r1.a, c3.a, r3.a   ; 0.15 (s.r + s.g + s.b + s.a)
            mov r0.rgb, c2
        };
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <lightmap>;
        Texture[1] = <tex>;
        Texture[2] = <vectors>;
        Texture[3] = <displace>;
        Texture[4] = <bump>;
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
        VertexShaderConstant1[16] = { 0.975, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_color0 v5
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
            dcl_texcoord3 v10
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            sub r2.xyz, c15, r0          ; e = normalize(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            mov r3, -r1
            max r3.y, r3.y, r1.y         ; |n.y|
            slt r3.w, c16.x, r3.y        ; 1 when the normal is within 0.025 of the up axis
            mov r4.x, -r1.z              ; cross((0, -1, 0), n)
            mov r4.y, c16.y
            mov r4.z, r1.x
            mov r5.x, r1.y               ; cross((0, 0, -1), n)
            mov r5.y, -r1.x
            mov r5.z, c16.y
            sub r5.xyz, r5, r4
            mad r4.xyz, r5, r3.w, r4     ; the tangent t
            mul r5.xyz, r1.yzxw, r4.zxyw
            mad r5.xyz, -r1.zxyw, r4.yzxw, r5   ; the binormal b = cross(n, t)
            dp3 r6.x, r2, r4
            dp3 r6.y, r2, r5
            mul oT3.x, r6.x, v10.x       ; o = (e.t s, -e.b r, -e.b)
            mul r7.y, -r6.y, v10.y
            mov oT3.y, r7.y
            mov oT3.z, -r6.y
            sub r1.xyz, r0, c8           ; the light intensity, as the three-light effect's
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.z, r1.w
            mul r9.x, r8.x, c11.x
            mad r9.x, r8.y, c12.x, r9.x
            mad r9.x, r8.z, c13.x, r9.x
            sub oD0.xyz, c14, r9.x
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
            texcrd r4.rgb, t3            ; o
            texcrd r5.rgb, t0
            mul r4.rgb, r4, c0
            mad r5.rgb, r4, r3_bx2.a, r5 ; the coordinates shifted by the height
            phase
            texld r0, r5                 ; the lightmap at the shifted coordinates
            texld r4, r5                 ; the bump, likewise
            texld r1, t1
            texld r2, t2
            mul r0, r0, r1
            mul r0, r0, v0
            dp3 r3, r4_bx2, r2_bx2
            mul_x2 r0.rgb, r0, r3
            mul r0.a, 1-r0.a, r3.r
        };
    }

    pass P1
    {
        Texture[0] = <horizon>;
        Texture[1] = <vectors>;
        Texture[2] = <displace>;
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
        VertexShaderConstant1[16] = { 0.975, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_color0 v5
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
            dcl_texcoord3 v10
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            sub r2.xyz, c15, r0          ; e = normalize(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            mov r3, -r1
            max r3.y, r3.y, r1.y         ; |n.y|
            slt r3.w, c16.x, r3.y        ; 1 when the normal is within 0.025 of the up axis
            mov r4.x, -r1.z              ; cross((0, -1, 0), n)
            mov r4.y, c16.y
            mov r4.z, r1.x
            mov r5.x, r1.y               ; cross((0, 0, -1), n)
            mov r5.y, -r1.x
            mov r5.z, c16.y
            sub r5.xyz, r5, r4
            mad r4.xyz, r5, r3.w, r4     ; the tangent t
            mul r5.xyz, r1.yzxw, r4.zxyw
            mad r5.xyz, -r1.zxyw, r4.yzxw, r5   ; the binormal b = cross(n, t)
            dp3 r6.x, r2, r4
            dp3 r6.y, r2, r5
            mul oT3.x, r6.x, v10.x       ; o = (e.t s, -e.b r, -e.b)
            mul r7.y, -r6.y, v10.y
            mov oT3.y, r7.y
            mov oT3.z, -r6.y
            mov oD0, c14
            mov oT0, v7
            mov oT1, v8
            mov oT2, v9
        };

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.04, 0.04, 0.04, 0.0
            def c1, 1.0, 1.0, 1.0, 1.0
            def c2, 0.0, 0.0, 0.08, 0.0
            def c3, 0.15, 0.15, 0.15, 0.15
            texld r2, t0                 ; the height, in alpha
            texcrd r4.rgb, t3
            texcrd r5.rgb, t0
            mul r4.rgb, r4, c0
            mad r5.rgb, r4, r2_bx2.a, r5
            phase
            texld r0, r5                 ; the horizon at the shifted coordinates
            texld r1, t2                 ; the light vectors
            mov r1, -r1_bx2              ; l, its blue and alpha taken from -red and -green
            mov r1.b, -r1.r
            mov r1.a, -r1.g
            sub r1, r1, r0
            cmp r1, r1, c1, c2           ; s: 1 where the light clears the horizon
            dp3 r3, r1, c3
            mad r0.a, r1.a, c3.a, r3.a   ; 0.15 (s.r + s.g + s.b + s.a)
            mov r0.rgb, c2
        };
    }
}

technique T2
{
    pass P0
    {
        Texture[0] = <lightmap>;
        Texture[1] = <tex>;
        Texture[2] = <vectors>;
        Texture[3] = <displace>;
        Texture[4] = <bump>;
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
        VertexShaderConstant1[16] = { 0.975, 0.0, 0.0, 0.0 };
        VertexShaderConstant1[23] = { 0.000001, 0.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_color0 v5
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
            dcl_texcoord3 v10
            m4x4 r0, v0, c0              ; p
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v3, c0          ; n
            sub r2.xyz, c15, r0          ; e = normalize(Eye - p)
            dp3 r2.w, r2, r2
            max r2.w, r2.w, c23.x
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            mov r3, -r1
            max r3.y, r3.y, r1.y         ; |n.y|
            slt r3.w, c16.x, r3.y        ; 1 when the normal is within 0.025 of the up axis
            mov r4.x, -r1.z              ; cross((0, -1, 0), n)
            mov r4.y, c16.y
            mov r4.z, r1.x
            mov r5.x, r1.y               ; cross((0, 0, -1), n)
            mov r5.y, -r1.x
            mov r5.z, c16.y
            sub r5.xyz, r5, r4
            mad r4.xyz, r5, r3.w, r4     ; the tangent t
            mul r5.xyz, r1.yzxw, r4.zxyw
            mad r5.xyz, -r1.zxyw, r4.yzxw, r5   ; the binormal b = cross(n, t)
            dp3 r6.x, r2, r4
            dp3 r6.y, r2, r5
            mul oT3.x, r6.x, v10.x       ; o = (e.t s, -e.b r, -e.b)
            mul r7.y, -r6.y, v10.y
            mov oT3.y, r7.y
            mov oT3.z, -r6.y
            sub r1.xyz, r0, c8           ; the light intensity, as the three-light effect's
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.x, r1.w
            sub r1.xyz, r0, c9
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.y, r1.w
            sub r1.xyz, r0, c10
            dp3 r1.w, r1, r1
            max r1.w, r1.w, c23.x
            rsq r8.z, r1.w
            mul r9.x, r8.x, c11.x
            mad r9.x, r8.y, c12.x, r9.x
            mad r9.x, r8.z, c13.x, r9.x
            sub oD0.xyz, c14, r9.x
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
            texcrd r4.rgb, t3            ; o
            texcrd r5.rgb, t0
            mul r4.rgb, r4, c0
            mad r5.rgb, r4, r3_bx2.a, r5 ; the coordinates shifted by the height
            phase
            texld r0, r5                 ; the lightmap at the shifted coordinates
            texld r4, r5                 ; the bump, likewise
            texld r1, t1
            texld r2, t2
            mul r0, r0, r1
            mul r0, r0, v0
            dp3 r3, r4_bx2, r2_bx2
            mul_x2 r0.rgb, r0, r3
            mul r0.a, 1-r0.a, r3.r
        };
    }
}

technique T3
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
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_texcoord3 v10
            dcl_color0 v5
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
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
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_texcoord3 v10
            dcl_color0 v5
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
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
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Texture;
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
        AlphaOp[1] = SelectArg1;
        AlphaArg1[1] = Current;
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
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_texcoord3 v10
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
            m4x4 r0, v0, c0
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
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_texcoord3 v10
            dcl_color0 v5
            dcl_texcoord0 v7
            dcl_texcoord1 v8
            dcl_texcoord2 v9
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

technique T6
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

technique T7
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
