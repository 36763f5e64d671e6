/*
 * Checks the GL-backed Direct3D 9 device by its pixels. Each test opens a device through the
 * GlDeviceTest fixture, sets render states, clears and draws, then reads the 32 x 32 back buffer
 * back and compares it with values worked out by hand. Pixel gives an ARGB colour and Texel the
 * raw stored value, which PackColor can match for 16-bit formats; Near's optional last argument
 * narrows how far each channel may differ. The tests cover clears, texture modulation and
 * rasterisation rules, culling, fixed-function lighting, blending, alpha, depth and stencil tests,
 * render-target textures, program bindings and 16-bit back buffers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gl/tests/gl_test_device.h"

namespace {

using GlBackendTest = GlDeviceTest;

TEST_F(GlBackendTest, ClearedBufferReadsBack) {
    Open();
    // A full clear first makes every colour, depth and stencil value known, so the later rectangle
    // clear can be seen to change only its own pixels.
    ASSERT_EQ(
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF336699, 1.0f, 0),
        D3D_OK);
    // D3DRECT is x1, y1, x2, y2 with the right and bottom edges excluded. This one covers x 24..31
    // and y 0..7, so (28, 4) is inside while (28, 8) and (23, 4) lie just outside.
    const D3DRECT corner{24, 0, 32, 8};
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // Masking with 0xFFFFFF compares only the RGB bits, so the result does not depend on what the
    // back buffer keeps in its top byte.
    EXPECT_EQ(Texel(0, 0) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(Texel(31, 31) & 0xFFFFFF, 0x336699u);
    // The rectangle is counted from the top-left corner.
    EXPECT_EQ(Texel(28, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Texel(28, 8) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(Texel(23, 4) & 0xFFFFFF, 0x336699u);
    // Ending the scene and presenting with null rectangles must still succeed after clears alone.
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GlBackendTest, PretransformedQuadModulatesTextureWithVertexColour) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Texels are listed row by row: red and green on row 0, blue and white on row 1. The grey
    // vertex colour 0x80 roughly halves each channel under modulation, so red reads about 128.
    IDirect3DTexture9* texture =
        MakeTexture(2, 2, D3DFMT_A8R8G8B8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    device->SetTexture(0, texture);
    DrawRect(0, 0, 32, 32, 0xFF808080);
    // Row 0 of the texture is at the top of the quad.
    EXPECT_TRUE(Near(Pixel(8, 8), {128, 0, 0}));
    EXPECT_TRUE(Near(Pixel(24, 8), {0, 128, 0}));
    EXPECT_TRUE(Near(Pixel(8, 24), {0, 0, 128}));
    EXPECT_TRUE(Near(Pixel(24, 24), {128, 128, 128}));
    // Exactly the pixels whose corners lie inside, as Direct3D samples them.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetTexture(0, nullptr);
    // With texturing off, the rect runs from 4 to 8 on both axes. Pixels 4..7 are filled and 3 and
    // 8 are not, so both edges are checked exactly.
    DrawRect(4, 4, 8, 8, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(4, 4), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(Pixel(7, 7), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(Pixel(8, 8), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(3, 3), {0, 0, 0}, 0));
    texture->Release();
}

TEST_F(GlBackendTest, CullingFollowsDirect3DWinding) {
    Open();
    UseVertexColor();
    struct Case {
        D3DCULL cull;
        bool reversed;
        bool drawn;
    };
    // The default D3DCULL_CCW hides counterclockwise triangles, so a rect drawn in DrawRect's
    // normal order must wind clockwise on screen. Reversing the order flips which mode hides it,
    // and D3DCULL_NONE draws both.
    for (const Case c :
         {Case{D3DCULL_CCW, false, true}, Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, false},
          Case{D3DCULL_CW, true, true}, Case{D3DCULL_NONE, false, true}, Case{D3DCULL_NONE, true, true}}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        DrawRect(0, 0, 32, 32, 0xFFFFFFFF, 0.5f, c.reversed);
        EXPECT_EQ(Pixel(16, 16) == 0xFFFFFFFF, c.drawn) << "cull " << c.cull << " reversed " << c.reversed;
    }
}

TEST_F(GlBackendTest, LitTriangleMatchesLightingFormula) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    struct LitVertex {
        float x, y, z, nx, ny, nz;
    };
    // With identity transforms the positions are clip space; the triangle covers the whole viewport.
    const LitVertex triangle[3] = {{-1, 1, 0.5f, 0, 0, -1}, {3, 1, 0.5f, 0, 0, -1}, {-1, -3, 0.5f, 0, 0, -1}};
    // Direct3D lights with the reverse of Direction, which is (0, 0.6, -0.8); against the normal
    // (0, 0, -1) that gives N.L = 0.8.
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, -0.6f, 0.8f};
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    device->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    material.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    material.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    material.Emissive = {0.1f, 0, 0, 0};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(LitVertex)), D3D_OK);
    // emissive + ambient * material ambient + (N.L = 0.8) * diffuse
    const float ambient = 64.0f / 255.0f;
    // Red worked through: 0.1 + 0.2 x 64/255 + 0.8 x 0.5 = 0.5502, and times 255 that is 140.3,
    // rounded to 140. Green comes to 64 and blue to 217.
    auto channel = [&](float emissive, float diffuse) {
        return static_cast<int>((emissive + 0.2f * ambient + 0.8f * diffuse) * 255.0f + 0.5f);
    };
    EXPECT_TRUE(Near(Pixel(16, 16), {channel(0.1f, 0.5f), channel(0, 0.25f), channel(0, 1.0f)}));

    // Flat: the first vertex's lighting over the whole triangle, whatever the other normals say.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // The other normals would give N.L = 0.6 for (0, 1, 0) and nothing for (0, -1, 0), so any
    // Gouraud blend would shift the colour. At (30, 2) the second vertex weighs about one half, so
    // the shift would show there.
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    const LitVertex bent[3] = {{-1, 1, 0.5f, 0, 0, -1}, {3, 1, 0.5f, 0, 1, 0}, {-1, -3, 0.5f, 0, -1, 0}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, bent, sizeof(LitVertex)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(16, 16), {channel(0.1f, 0.5f), channel(0, 0.25f), channel(0, 1.0f)}));
    EXPECT_TRUE(Near(Pixel(30, 2), {channel(0.1f, 0.5f), channel(0, 0.25f), channel(0, 1.0f)}));
    // Gouraud is put back so the point-light draws below are interpolated across the triangle.
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);

    // A point light with attenuation, lit at the vertices and interpolated across the triangle.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // With light 0 off and ambient and emissive zeroed, the point light's diffuse term is the only
    // contribution left.
    device->LightEnable(0, FALSE);
    D3DLIGHT9 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1, 1, 1, 1};
    point.Position = {0, 0, -1.5f};
    point.Range = 100;
    point.Attenuation0 = 1;
    point.Attenuation1 = 1;
    ASSERT_EQ(device->SetLight(1, &point), D3D_OK);
    device->LightEnable(1, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    material.Emissive = {0, 0, 0, 0};
    device->SetMaterial(&material);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(LitVertex)), D3D_OK);
    // Lights one vertex: the vertex-to-light vector is dotted with the normal, divided by the
    // distance, then scaled by 1 / (Attenuation0 + Attenuation1 x d). For vertex 0 the vector is
    // (1, -1, -2) with d = 2.449, facing = 0.816, and times 1 / 3.449 that is about 0.237.
    auto intensity = [&](const LitVertex& v) {
        const float dx = point.Position.x - v.x, dy = point.Position.y - v.y, dz = point.Position.z - v.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float facing = (dx * v.nx + dy * v.ny + dz * v.nz) / distance;
        return facing / (point.Attenuation0 + point.Attenuation1 * distance);
    };
    // The viewport's centre has barycentric weights 1/2, 1/4, 1/4.
    const float centre =
        0.5f * intensity(triangle[0]) + 0.25f * intensity(triangle[1]) + 0.25f * intensity(triangle[2]);
    // Each channel is the interpolated intensity times the material's diffuse, with no ambient or
    // emissive term.
    auto scaled = [&](float diffuse) { return static_cast<int>(centre * diffuse * 255.0f + 0.5f); };
    EXPECT_TRUE(Near(Pixel(16, 16), {scaled(0.5f), scaled(0.25f), scaled(1.0f)}));

    // Range: a triangle wholly beyond it gets nothing of the light.
    point.Position = {0, 0, -20};
    // At z = -20, with only the constant attenuation term, the vertices sit 20.5 to 20.7 units
    // from the light and face it almost squarely. Range 100 covers them and blue comes out near
    // 255; range 10 covers none of them and leaves black.
    point.Attenuation1 = 0;
    for (const float range : {100.0f, 10.0f}) {
        point.Range = range;
        device->SetLight(1, &point);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(LitVertex)), D3D_OK);
        EXPECT_EQ(RgbOf(Pixel(16, 16)).b > 200, range == 100.0f) << "range " << range;
    }
}

TEST_F(GlBackendTest, AlphaBlendingAndAlphaTest) {
    Open();
    // The blue background makes both sides of the blend visible. Alpha 0x80 is 128/255 = 0.502,
    // giving red 255 x 0.502 = 128 and blue 255 x 0.498 = 127.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    UseVertexColor();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawRect(0, 0, 16, 32, 0x80FF0000);
    EXPECT_TRUE(Near(Pixel(8, 16), {128, 0, 127}));

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Blending is off now, so alpha matters only to the test. 0x40 falls below the reference 0x80
    // and is discarded, leaving the blue clear, while 0xC0 passes and writes opaque green.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    DrawRect(16, 0, 32, 16, 0x40FF0000);
    DrawRect(16, 16, 32, 32, 0xC000FF00);
    EXPECT_TRUE(Near(Pixel(24, 8), {0, 0, 255}, 0));
    EXPECT_TRUE(Near(Pixel(24, 24), {0, 255, 0}, 0));
}

TEST_F(GlBackendTest, DepthTestBetweenTriangles) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    UseVertexColor();
    // The red quad stores depth 0.5. Under the default LESSEQUAL comparison the green half at 0.7
    // fails and the blue half at 0.3 passes.
    DrawRect(0, 0, 32, 32, 0xFFFF0000, 0.5f);
    DrawRect(0, 0, 16, 32, 0xFF00FF00, 0.7f);   // behind: hidden
    DrawRect(16, 0, 32, 32, 0xFF0000FF, 0.3f);  // in front
    EXPECT_TRUE(Near(Pixel(8, 16), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(24, 16), {0, 0, 255}, 0));

    // Without depth writes the buffer keeps the red quad's depth.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Yellow at 0.2 passes but leaves 0.5 stored, so cyan at 0.4 still passes. Had yellow written
    // 0.2, cyan would fail and yellow would show.
    DrawRect(0, 0, 16, 16, 0xFFFFFF00, 0.2f);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    DrawRect(0, 0, 16, 16, 0xFF00FFFF, 0.4f);
    EXPECT_TRUE(Near(Pixel(8, 8), {0, 255, 255}, 0));

    // GREATER lets white at 0.9 through over the stored 0.5.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    DrawRect(0, 16, 16, 32, 0xFFFFFFFF, 0.9f);
    EXPECT_TRUE(Near(Pixel(8, 24), {255, 255, 255}, 0));
    // With the depth test disabled the comparison is never consulted, so even NEVER lets the grey
    // quad through.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    DrawRect(0, 16, 16, 32, 0xFF808080, 1.0f);
    EXPECT_TRUE(Near(Pixel(8, 24), {128, 128, 128}, 0));
}

TEST_F(GlBackendTest, StencilCountsShadowVolumePasses) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    UseVertexColor();
    // The volume's passes leave the colour alone.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    // Front faces count up over the left two thirds, back faces down over the right two thirds.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Counts after these draws: x 0..9 get +1, x 10..21 get +1 - 1 = 0, and x 22..31 get -1, which
    // wraps to 255.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    DrawRect(0, 0, 22, 32, 0xFFFFFFFF, 0.5f, false);
    DrawRect(0, 0, 22, 32, 0xFFFFFFFF, 0.5f, true);  // culled
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
    // Under D3DCULL_CW the reversed order is the one that is drawn, so this back-facing pass runs
    // and decrements.
    DrawRect(10, 0, 32, 32, 0xFFFFFFFF, 0.5f, true);
    // A back face behind the scene's depth fails the depth test and keeps its count.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.1f, 0);
    DrawRect(0, 0, 32, 32, 0xFFFFFFFF, 0.5f, true);
    EXPECT_TRUE(Near(Pixel(16, 16), {0, 0, 0}, 0));

    // Second phase: depth and culling are off and the stencil is only compared. Each full-screen
    // quad lands only where the count equals its reference, colouring the three bands red, green
    // and blue.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    const struct {
        DWORD count;
        D3DCOLOR color;
    } shades[] = {{1, 0xFFFF0000}, {0, 0xFF00FF00}, {255, 0xFF0000FF}};
    for (const auto& s : shades) {
        device->SetRenderState(D3DRS_STENCILREF, s.count);
        DrawRect(0, 0, 32, 32, s.color);
    }
    EXPECT_TRUE(Near(Pixel(4, 16), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(16, 16), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(Pixel(28, 16), {0, 0, 255}, 0));  // decremented past zero wraps
}

TEST_F(GlBackendTest, StencilOperations) {
    Open();
    UseVertexColor();
    struct Case {
        D3DSTENCILOP op;
        DWORD before;
        DWORD after;
    };
    // The INCRSAT/INCR pair at 255 and the DECRSAT/DECR pair at 0 tell saturation from wrapping on
    // an 8-bit count. REPLACE takes the reference 7 set in the loop.
    const Case cases[] = {{D3DSTENCILOP_KEEP, 5, 5},    {D3DSTENCILOP_ZERO, 5, 0},
                          {D3DSTENCILOP_REPLACE, 5, 7}, {D3DSTENCILOP_INCRSAT, 255, 255},
                          {D3DSTENCILOP_DECRSAT, 0, 0}, {D3DSTENCILOP_INCR, 255, 0},
                          {D3DSTENCILOP_DECR, 0, 255},  {D3DSTENCILOP_INCR, 5, 6}};
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f,
                      c.before);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_STENCILREF, 7);
        device->SetRenderState(D3DRS_STENCILPASS, c.op);
        DrawRect(0, 0, 32, 32, 0xFF000000);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        // The second pass writes white only where the stencil equals the expected value, so a
        // white centre means the operation left exactly that count.
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        device->SetRenderState(D3DRS_STENCILREF, c.after);
        DrawRect(0, 0, 32, 32, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(16, 16), 0xFFFFFFFFu) << "op " << c.op << " from " << c.before;
    }
}

TEST_F(GlBackendTest, RenderTargetSampledInSecondPass) {
    Open();
    IDirect3DTexture9* target = nullptr;
    // A 16 x 16 colour target with its own 16-bit depth surface, smaller than the 32 x 32 back
    // buffer.
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &depth),
              D3D_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* backDepth = nullptr;
    // Both getters add a reference, which is released at the end, and keep the back buffer's
    // surfaces to restore after the offscreen pass.
    device->GetRenderTarget(0, &backBuffer);
    device->GetDepthStencilSurface(&backDepth);

    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    UseVertexColor();
    // Red fills rows 0..7 and green rows 8..15 of the target, both at depth 0.5.
    DrawRect(0, 0, 16, 8, 0xFFFF0000, 0.5f);
    DrawRect(0, 8, 16, 16, 0xFF00FF00, 0.5f);
    DrawRect(0, 0, 8, 16, 0xFF0000FF, 0.8f);  // behind, in the target's own depth buffer

    device->SetRenderTarget(0, backBuffer);
    device->SetDepthStencilSurface(backDepth);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetTexture(0, target);
    // SELECTARG1 with the texture argument outputs the sampled colour as is, so the white vertex
    // colour has no effect.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawRect(0, 0, 32, 32, 0xFFFFFFFF);
    // The target is stretched over twice its size. (16, 8) samples target row 4 (red) and (16, 24)
    // samples row 12 (green), so row 0 stays at the top. (4, 4) reads target (2, 2), still red
    // because the blue quad lost to the target's own depth.
    EXPECT_TRUE(Near(Pixel(16, 8), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(16, 24), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(Pixel(4, 4), {255, 0, 0}, 0));

    device->SetTexture(0, nullptr);
    backBuffer->Release();
    backDepth->Release();
    depth->Release();
    level->Release();
    target->Release();
}

// Programs and their constants stay in force between draws only while they are what the draw asks for.
TEST_F(GlBackendTest, EachDrawRunsItsOwnProgramsAndConstants) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    UseVertexColor();
    // Screen pixels of the 32 x 32 buffer to clip space; the colour is program.env[0], scaled.
    auto binding = [](std::uint64_t id, const char* scale) {
        ProgramBinding b;
        b.id = id;
        b.vertexProgram = std::string(
                              "!!ARBvp1.0\nMAD result.position, vertex.position, program.env[1], "
                              "program.env[2];\nMUL result.color, program.env[0], ") +
                          scale + ";\nEND\n";
        b.vertexConstants[1] = {1.0f / 16, -1.0f / 16, 1, 0};
        b.vertexConstants[2] = {-1, 1, 0, 1};
        return b;
    };
    // The two bindings differ in id and in the colour's scale, so the half binding turns blue 1
    // into 0.5, which reads as 128.
    ProgramBinding full = binding(1, "1"), half = binding(2, "0.5");
    const struct {
        ProgramBinding* programs;
        std::array<float, 4> colour;
        float left, top;
        Rgb expected;
    } draws[] = {
        {&full, {1, 0, 0, 1}, 0, 0, {255, 0, 0}},
        {&full, {0, 1, 0, 1}, 16, 0, {0, 255, 0}},  // a new constant, the same program
        {&half, {0, 0, 1, 1}, 0, 16, {0, 0, 128}},  // a program built while another is in force
        {nullptr, {}, 16, 16, {255, 255, 255}},     // fixed-function work again
        {&full, {0, 1, 0, 1}, 8, 8, {0, 255, 0}},   // back to the first, its constant unchanged
    };
    // The five squares do not overlap, so each can be checked after the loop has drawn them all.
    for (const auto& d : draws) {
        // The colour is written into the binding just before it is set, so each draw must pick up
        // the constants current at that call.
        if (d.programs) d.programs->vertexConstants[0] = d.colour;
        device->SetProgramBinding(d.programs);
        DrawRect(d.left, d.top, d.left + 8, d.top + 8, 0xFFFFFFFF);
    }
    // Back to fixed-function work before the bindings go out of scope.
    device->SetProgramBinding(nullptr);
    for (const auto& d : draws) {
        EXPECT_TRUE(Near(Pixel(static_cast<int>(d.left) + 4, static_cast<int>(d.top) + 4), d.expected))
            << d.left << ", " << d.top;
    }
}

TEST_F(GlBackendTest, SixteenBitBackBuffersReadBackInTheirFormat) {
    // Each format gets a fresh device, opened with a 16-bit depth format and closed at the end of
    // the iteration before the next Open.
    for (const D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}) {
        Open(format, D3DFMT_D16);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // A 2 x 1 texture in the back buffer's own format, stretched over the buffer: the left
        // half shows texel 0 and the right half texel 1.
        IDirect3DTexture9* texture = MakeTexture(2, 1, format, {0xFFF80000, 0xFF08F8F8});
        device->SetTexture(0, texture);
        DrawRect(0, 0, 32, 32, 0xFFFFFFFF);
        // Texel's raw value must equal PackColor's packing for this format, so the draw and the
        // read-back both keep the 16-bit layout.
        EXPECT_EQ(Texel(8, 8), PackColor(format, 0xFFF80000)) << format;
        EXPECT_EQ(Texel(24, 8), PackColor(format, 0xFF08F8F8)) << format;
        device->SetTexture(0, nullptr);
        texture->Release();
        const D3DRECT rect{0, 16, 32, 32};
        // The rectangle clear must also write the packed format, checked in the bottom half it
        // covers.
        device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF0080F8, 1.0f, 0);
        EXPECT_EQ(Texel(8, 24), PackColor(format, 0xFF0080F8)) << format;
        Close();
    }
}

}  // namespace
