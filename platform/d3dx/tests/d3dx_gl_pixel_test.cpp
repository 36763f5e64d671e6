// Shaders drawn by the GL backend, headless, against values computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3dx/d3dx9.h"
#include "platform/gl/tests/gl_test_device.h"

namespace {

class ShaderPixelTest : public GlDeviceTest {
protected:
    // Releases the effect and nulls the pointer before the base teardown runs, so a test that
    // never created an effect, or failed partway, still tears down without a release.
    void TearDown() override {
        if (effect) effect->Release();
        effect = nullptr;
        GlDeviceTest::TearDown();
    }

    // Compiles the whole text, using strlen as its length, and selects the first technique the
    // device accepts; on failure the compiler's error buffer, if any, is printed with the
    // assertion. An ASSERT here returns only from this helper, so the calling test keeps running.
    void CreateEffect(const char* text) {
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(D3DXCreateEffect(device, text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0,
                                   nullptr, &effect, &errors),
                  D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        D3DXHANDLE technique = nullptr;
        // Searching from nullptr starts at the first technique, so an effect with a shader
        // technique T0 and a fixed-function T1 selects T0 whenever the device validates it.
        ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &technique), D3D_OK);
        ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
    }

    // Runs every pass of the effect around draw.
    void DrawThroughEffect(auto draw) {
        UINT passes = 0;
        // Begin reports how many passes the technique has; each Pass(p) applies that pass's states
        // and shaders before draw runs, and the backend's error text is checked after every draw.
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        for (UINT p = 0; p < passes; ++p) {
            ASSERT_EQ(effect->Pass(p), D3D_OK);
            draw();
            EXPECT_EQ(backend.LastError(), "");
        }
        ASSERT_EQ(effect->End(), D3D_OK);
    }

    ID3DXEffect* effect = nullptr;
};

// Clamps to 0..1 and rounds to the nearest 8-bit value, matching what the render target stores;
// for example 0.65 * 255 = 165.75 gives 166.
int Channel(float value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The vertex shader places a model-space quad with a row-vector matrix and computes its colour from the
// vertex colour and two parameters; the stages pass that colour on.
const char kTransformEffect[] = R"(
MATRIX matWorldViewProj;
VECTOR tint;

technique T0
{
    pass P0
    {
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        Lighting = False;

        VertexShaderConstant4[0] = <matWorldViewProj>;
        VertexShaderConstant1[4] = <tint>;
        VertexShaderConstant1[5] = { 0.25, 1.0, 0.0, 0.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_color0 v5
            m4x4 oPos, v0, c0
            mul r0, v5, c4
            add oD0.xyz, r0, c5.x
            mov oD0.w, c5.y
        };
    }
}
)";

// The layout D3DFVF_XYZ | D3DFVF_DIFFUSE describes: position then a packed colour. The
// static_assert keeps the stride given to DrawPrimitiveUP at 16.
struct ModelVertex {
    float x, y, z;
    DWORD color;
};
static_assert(sizeof(ModelVertex) == 16);

TEST_F(ShaderPixelTest, VertexShaderTransformsAndComputesTheColour) {
    Open();
    CreateEffect(kTransformEffect);
    // Half size, then moved right by half the screen: row vectors put the translation in row 3.
    D3DXMATRIX m;
    m.m[0][0] = 0.5f;
    m.m[1][1] = 0.5f;
    m.m[2][2] = 1.0f;
    m.m[3][3] = 1.0f;
    // With (x, y, z, 1) times m, x' = 0.5x + 0.5 and y' = 0.5y, so the quad's x of -1..1 lands on
    // 0..1 and its y on -0.5..0.5.
    m.m[3][0] = 0.5f;
    const D3DXVECTOR4 tint{0.5f, 1.5f, 1.0f, 1.0f};
    ASSERT_EQ(effect->SetMatrix("matWorldViewProj", &m), D3D_OK);
    ASSERT_EQ(effect->SetVector("tint", &tint), D3D_OK);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // D3DCOLOR is ARGB, so the bytes CC, 66 and 33 become the red, green and blue inputs to the
    // shader's mul.
    const D3DCOLOR vertexColor = 0xFFCC6633;  // 0.8, 0.4, 0.2
    const ModelVertex quad[4] = {{-1, 1, 0.5f, vertexColor},
                                 {1, 1, 0.5f, vertexColor},
                                 {1, -1, 0.5f, vertexColor},
                                 {-1, -1, 0.5f, vertexColor}};
    // Culling is off so the quad is drawn whatever winding the transform leaves it with.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    DrawThroughEffect(
        [&] { ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex)), D3D_OK); });

    // The shader multiplies the colour by tint and adds c5.x: 0.65, 0.85 and 0.45, giving 166, 217
    // and 115.
    const Rgb expected{Channel(0.8f * 0.5f + 0.25f), Channel(0.4f * 1.5f + 0.25f),
                       Channel(0.2f * 1.0f + 0.25f)};
    // Clip x 0..1 and y -0.5..0.5 cover pixels 16..32 across and 8..24 down on the 32-pixel buffer.
    EXPECT_TRUE(Near(Pixel(24, 16), expected));
    // Points just inside opposite corners of the covered area, then three points outside it on the
    // left, above and below that must keep the black clear colour.
    EXPECT_TRUE(Near(Pixel(17, 9), expected));
    EXPECT_TRUE(Near(Pixel(30, 22), expected));
    EXPECT_TRUE(Near(Pixel(8, 16), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(24, 4), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(24, 28), {0, 0, 0}));
}

// Phase 1 reads an offset texture and shifts the coordinates; phase 2 reads the colour texture at the
// shifted coordinates and lights it with a bump-map normal against a constant light vector.
const char kDependentReadEffect[] = R"(
TEXTURE colorMap;
TEXTURE offsetMap;
TEXTURE normalMap;

technique T0
{
    pass P0
    {
        Texture[0] = <colorMap>;
        Texture[2] = <offsetMap>;
        Texture[3] = <normalMap>;
        MinFilter[0] = Point;
        MagFilter[0] = Point;
        MipFilter[0] = None;
        AddressU[0] = Wrap;
        MinFilter[2] = Point;
        MagFilter[2] = Point;
        MinFilter[3] = Point;
        MagFilter[3] = Point;

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.5, 0.5, 0.0, 0.0
            def c1, 0.75, 0.5, 0.75, 0.0
            texld r2, t0
            texcrd r1.rgb, t0
            mad r1.rgb, r2, c0, r1
            phase
            texld r0, r1
            texld r3, t0
            dp3 r4, r3_bx2, c1_bx2
            mul r0.rgb, r0, r4
        };
    }
}
technique T1
{
    pass P0
    {
        ColorOp[0] = SelectArg1;
    }
}
)";

TEST_F(ShaderPixelTest, PixelShaderDependentReadAndBumpDotProduct) {
    Open();
    CreateEffect(kDependentReadEffect);
    ASSERT_STREQ(effect->GetCurrentTechnique(), "T0");
    // A 4x1 row of red, green, blue and white, so each quarter of u selects one texel.
    const D3DCOLOR colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    IDirect3DTexture9* colorMap =
        MakeTexture(4, 1, D3DFMT_X8R8G8B8, {colors[0], colors[1], colors[2], colors[3]});
    // Red 128 and green 0: phase 1 shifts u by 128/255 * 0.5, about 0.251, and leaves v alone.
    IDirect3DTexture9* offsetMap = MakeTexture(1, 1, D3DFMT_X8R8G8B8, {0xFF800000});
    // Red 255, green 128, blue 192 expand to about (1, 0.004, 0.506); against the light (0.5, 0,
    // 0.5) the dot is about 0.753, which Channel turns into 192.
    IDirect3DTexture9* normalMap = MakeTexture(1, 1, D3DFMT_X8R8G8B8, {0xFFFF80C0});
    ASSERT_EQ(effect->SetTexture("colorMap", colorMap), D3D_OK);
    ASSERT_EQ(effect->SetTexture("offsetMap", offsetMap), D3D_OK);
    ASSERT_EQ(effect->SetTexture("normalMap", normalMap), D3D_OK);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    DrawThroughEffect([&] { DrawRect(0, 0, 32, 32, 0xFFFFFFFF); });

    // What the shader computes, with the texels as the sampler returns them.
    auto bx2 = [](float v) { return 2.0f * v - 1.0f; };
    const float shift = (128.0f / 255.0f) * 0.5f;
    const float normal[3] = {bx2(1.0f), bx2(128.0f / 255.0f), bx2(192.0f / 255.0f)};
    const float light[3] = {bx2(0.75f), bx2(0.5f), bx2(0.75f)};
    const float dot = normal[0] * light[0] + normal[1] * light[1] + normal[2] * light[2];
    for (int x : {4, 12, 20, 28}) {
        // Tracing the four sample points: x=4 gives u ≈ 0.392, texel 1; x=12 ≈ 0.642, texel 2;
        // x=20 ≈ 0.892, texel 3; x=28 ≈ 1.142, which wraps to texel 0.
        const float u = (static_cast<float>(x) + 0.5f) / 32.0f + shift;
        const int texel = static_cast<int>(std::floor(u * 4.0f)) % 4;  // wrap addressing
        const Rgb c = RgbOf(colors[texel]);
        const Rgb expected{Channel(c.r / 255.0f * dot), Channel(c.g / 255.0f * dot),
                           Channel(c.b / 255.0f * dot)};
        EXPECT_TRUE(Near(Pixel(x, 16), expected)) << "x=" << x << " texel " << texel;
    }
    // The shifted read really moved: the first quarter of the screen shows the second texel.
    EXPECT_TRUE(Near(Pixel(4, 16), {0, Channel(dot), 0}));
    colorMap->Release();
    offsetMap->Release();
    normalMap->Release();
}

// Both shaders together: the vertex program hands coordinates and a colour to a pixel shader that
// uses the selection instructions and the modifiers.
const char kModifierEffect[] = R"(
technique T0
{
    pass P0
    {
        VertexShaderConstant1[0] = { 0.2, 0.6, 0.9, 1.0 };

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_texcoord0 v7
            mov oPos, v0
            mov oT0, v7
            mov oD0, c0
        };

        PixelShader =
        asm
        {
            ps.1.4
            def c0, 0.25, 0.75, 0.5, 1.0
            def c1, 1.0, 0.0, 0.0, 1.0
            def c2, 1.0, -1.0, 0.0, -1.0
            texcrd r1.rgb, t0
            cnd r2, r1.r, c1, v0
            cmp r3, c2, c0, r2
            lrp r0.rgb, c0.g, r3, 1-r3
            add_x2_sat r0.rgb, r0, -c0.r
            mov r0.a, c0.a
        };
    }
}
)";

// Position then one texture-coordinate pair, the order D3DFVF_XYZ | D3DFVF_TEX1 describes.
struct TexturedVertex {
    float x, y, z;
    float u, v;
};

TEST_F(ShaderPixelTest, SelectionInstructionsAndModifiersThroughBothPrograms) {
    Open();
    CreateEffect(kModifierEffect);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // The vertex shader copies positions straight to oPos, so this clip-space quad covers the
    // whole buffer, and u runs from 0 at the left edge to 1 at the right.
    const TexturedVertex quad[4] = {
        {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    DrawThroughEffect([&] {
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TexturedVertex)), D3D_OK);
    });

    const float vertexColor[3] = {0.2f, 0.6f, 0.9f};
    const float red[3] = {1.0f, 0.0f, 0.0f};
    const float c0[3] = {0.25f, 0.75f, 0.5f};
    const float c2[3] = {1.0f, -1.0f, 0.0f};
    for (int x : {8, 24}) {
        const float u = (static_cast<float>(x) + 0.5f) / 32.0f;
        // cnd takes c1 only when r1.r is strictly above 0.5; the pixel centres at x=8 and x=24
        // give u ≈ 0.266 and 0.766, well clear of the edge.
        const float* r2 = u > 0.5f ? red : vertexColor;  // cnd: above one half
        int channels[3];
        for (int i = 0; i < 3; ++i) {
            // c2 picks per channel: red and blue are zero or more and take c0, green is negative
            // and takes the cnd result. For x=8 that gives (0.25, 0.6, 0.5); lrp maps each value
            // to 0.5 * r3 + 0.25, and the doubled subtraction maps it back, so the expected pixel
            // is (64, 153, 128), and (64, 0, 128) at x=24.
            const float r3 = c2[i] >= 0.0f ? c0[i] : r2[i];  // cmp: zero or more
            const float r0 = 0.75f * r3 + 0.25f * (1.0f - r3);
            channels[i] = Channel(2.0f * (r0 - 0.25f));
        }
        EXPECT_TRUE(Near(Pixel(x, 16), {channels[0], channels[1], channels[2]})) << "x=" << x;
    }
}

}  // namespace
