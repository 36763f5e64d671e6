/*
 * Checks how the GL backend samples textures: format conversion, mip level choice, addressing and
 * filtering, upload of dirty regions, fixed-function stage operations, and a second stage with its
 * own coordinate set. Expected colours are computed on the CPU from the packed formats and the
 * stage formulas, then compared with single back-buffer pixels through Near. Fill, Stored and
 * Scaled build texel data and expected values. Tests unbind their textures before releasing them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/gl/tests/gl_test_device.h"

namespace {

using GlTextureTest = GlDeviceTest;

// Writes one packed colour into every texel of a level, stepping rows by the lock's pitch; width
// and height are those of the given level.
void Fill(IDirect3DTexture9* texture, UINT level, D3DCOLOR color) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
    const UINT bpp = FormatBytesPerPixel(texture->Format());
    const DWORD texel = PackColor(texture->Format(), color);
    for (UINT y = 0; y < texture->Height(level); ++y)
        for (UINT x = 0; x < texture->Width(level); ++x)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * bpp, &texel, bpp);
    texture->UnlockRect(level);
}

// A colour as a format stores it, widened back to 8 bits the way samplers do: the top bits repeated.
Rgb Stored(D3DFORMAT format, D3DCOLOR color) {
    // The round trip through PackColor and UnpackColor drops the bits the format cannot hold.
    const Rgb c = RgbOf(UnpackColor(format, PackColor(format, color)));
    // Channel widths; any other format counts as 8 bits, for which c >> 8 is zero and the value is
    // unchanged.
    int bits[3] = {8, 8, 8};
    if (format == D3DFMT_R5G6B5) bits[0] = 5, bits[1] = 6, bits[2] = 5;
    if (format == D3DFMT_X1R5G5B5) bits[0] = bits[1] = bits[2] = 5;
    if (format == D3DFMT_A4R4G4B4) bits[0] = bits[1] = bits[2] = 4;
    // If the unpacked red of R5G6B5 is 0xF8, ORing in 0xF8 >> 5 = 0x07 gives 0xFF, the value a
    // sampler returns for full red.
    return {c.r | c.r >> bits[0], c.g | c.g >> bits[1], c.b | c.b >> bits[2]};
}

// Multiplies each channel by alpha and rounds half up by adding 0.5 before truncation; channels
// here are never negative.
Rgb Scaled(Rgb c, float alpha) {
    return {static_cast<int>(c.r * alpha + 0.5f), static_cast<int>(c.g * alpha + 0.5f),
            static_cast<int>(c.b * alpha + 0.5f)};
}

TEST_F(GlTextureTest, EveryFormatSamplesItsColourAndAlpha) {
    Open();
    // Texture colour and alpha, blended over black: formats without alpha are opaque whatever their
    // memory holds.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // COLORARG1 and ALPHAARG1 are left at their Direct3D defaults, which name the texture, so
    // stage 0 outputs the texture's colour and alpha.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // SRCALPHA over INVSRCALPHA on a black target leaves colour × alpha, which Scaled models.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Both texels have alpha 0x88; the left one is pure red, and the right one carries mid green
    // and full blue, which lose precision in the 4- and 5-bit formats.
    const D3DCOLOR left = 0x88FF0000, right = 0x880088FF;
    for (const D3DFORMAT format :
         {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // A 2×1 texture stretched over 32 pixels: x 8 samples the left texel and x 24 the right.
        IDirect3DTexture9* texture = MakeTexture(2, 1, format, {left, right});
        device->SetTexture(0, texture);
        DrawRect(0, 0, 32, 32, 0xFFFFFFFF);
        // Only the two formats with alpha bits apply 0x88; the others must sample as opaque. For
        // A8R8G8B8 the left pixel expects 255 × 0x88/255 = 136 red.
        const float alpha = (format == D3DFMT_A8R8G8B8 || format == D3DFMT_A4R4G4B4) ? 0x88 / 255.0f : 1.0f;
        EXPECT_TRUE(Near(Pixel(8, 16), Scaled(Stored(format, left), alpha), 2)) << format;
        EXPECT_TRUE(Near(Pixel(24, 16), Scaled(Stored(format, right), alpha), 2)) << format;
        // The stage is unbound before the texture is released; each format pass creates a fresh
        // texture.
        device->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(GlTextureTest, MipLevelsFollowTheMipFilter) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9* texture = nullptr;
    // A 4×4 texture with three levels, 4×4, 2×2 and 1×1, each filled with its own colour.
    ASSERT_EQ(device->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    Fill(texture, 0, 0xFFFF0000);
    Fill(texture, 1, 0xFF00FF00);
    Fill(texture, 2, 0xFF0000FF);
    device->SetTexture(0, texture);
    // Point mip filtering picks the single nearest level for each pixel's footprint.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    DrawRect(0, 0, 4, 4, 0xFFFFFFFF);    // one texel a pixel: level 0
    DrawRect(8, 0, 10, 2, 0xFFFFFFFF);   // half: level 1
    DrawRect(16, 0, 17, 1, 0xFFFFFFFF);  // a quarter: level 2
    // Tolerance 0: each level is a pure colour and point sampling does no mixing.
    EXPECT_TRUE(Near(Pixel(1, 1), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(8, 0), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(Pixel(16, 0), {0, 0, 255}, 0));
    // With no mip filter only level 0 is sampled, so the quarter-size rectangle turns red.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    DrawRect(16, 0, 17, 1, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(16, 0), {255, 0, 0}, 0));
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlTextureTest, AddressingAndFiltering) {
    Open();
    // Red then green in one row; sampler states change per case while the texture stays bound.
    IDirect3DTexture9* texture = MakeTexture(2, 1, D3DFMT_X8R8G8B8, {0xFFFF0000, 0xFF00FF00});
    device->SetTexture(0, texture);
    // u runs from 0 to 2 across the buffer.
    const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {32, 0, 0.5f, 1, 0xFFFFFFFF, 2, 0},
                                  {32, 32, 0.5f, 1, 0xFFFFFFFF, 2, 1},
                                  {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
    // The quad is drawn directly rather than through DrawRect because its u runs past 1.
    device->SetFVF(kScreenFvf);
    struct Case {
        D3DTEXTUREADDRESS address;
        D3DTEXTUREFILTERTYPE filter;
        int x;
        Rgb expected;
        int tolerance;
    };
    // At x 20 u is past 1, where the address mode decides the texel; x 30 checks that clamping
    // holds near the far edge too. The linear case allows 8 for where the blend lands between the
    // texels.
    const Case cases[] = {
        {D3DTADDRESS_WRAP, D3DTEXF_POINT, 20, {255, 0, 0}, 0},     // u 1.25: the first texel again
        {D3DTADDRESS_CLAMP, D3DTEXF_POINT, 20, {0, 255, 0}, 0},    // held at the last texel
        {D3DTADDRESS_CLAMP, D3DTEXF_POINT, 30, {0, 255, 0}, 0},    //
        {D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 8, {128, 128, 0}, 8},  // u 0.5: between the texels
    };
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        // Both filters take the case's value; the 2-texel texture stretched over 32 pixels is
        // magnified.
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
        // The texture has one row, so only u decides the colour at any y.
        EXPECT_TRUE(Near(Pixel(c.x, 16), c.expected, c.tolerance))
            << c.address << " " << c.filter << " " << c.x;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlTextureTest, DirtyRegionsReachTheTexture) {
    Open();
    // R5G6B5, so each texel is a 16-bit word; both texels start red.
    IDirect3DTexture9* texture = MakeTexture(2, 1, D3DFMT_R5G6B5, {0xFFFF0000, 0xFFFF0000});
    device->SetTexture(0, texture);
    // Redraws a full-screen textured rectangle and reads the right half, which samples the second
    // texel.
    auto drawAndRead = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        DrawRect(0, 0, 32, 32, 0xFFFFFFFF);
        return Pixel(24, 16);
    };
    EXPECT_TRUE(Near(drawAndRead(), {255, 0, 0}, 0));
    auto writeRight = [&](D3DCOLOR color, DWORD flags) {
        // Locks only the right texel; pBits then points at that texel, so the write goes to offset
        // 0 of the lock.
        const RECT right{1, 0, 2, 1};
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, &right, flags), D3D_OK);
        const auto texel = static_cast<WORD>(PackColor(D3DFMT_R5G6B5, color));
        std::memcpy(locked.pBits, &texel, 2);
        texture->UnlockRect(0);
    };
    // A plain lock marks its rectangle dirty, so the next draw uploads the blue texel while the
    // left one stays red.
    writeRight(0xFF0000FF, 0);
    // Tolerance 8 covers the 5- and 6-bit quantisation.
    EXPECT_TRUE(Near(drawAndRead(), {0, 0, 255}, 8));
    EXPECT_TRUE(Near(Pixel(8, 16), {255, 0, 0}, 8));
    // D3DLOCK_NO_DIRTY_UPDATE writes green into the texture's memory without marking it, so the
    // draw still shows the uploaded blue.
    writeRight(0xFF00FF00, D3DLOCK_NO_DIRTY_UPDATE);
    EXPECT_TRUE(Near(drawAndRead(), {0, 0, 255}, 8));
    const RECT all{0, 0, 2, 1};
    // Marking the whole level dirty makes the next draw upload the green written earlier.
    ASSERT_EQ(texture->AddDirtyRect(&all), D3D_OK);
    EXPECT_TRUE(Near(drawAndRead(), {0, 255, 0}, 8));
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Texture (204, 102, 51) against diffuse (128, 128, 191), one stage.
TEST_F(GlTextureTest, StageOperations) {
    Open();
    const D3DCOLOR textureColor = 0xFFCC6633, diffuse = 0xFF8080BF;
    IDirect3DTexture9* texture = MakeTexture(1, 1, D3DFMT_X8R8G8B8, {textureColor});
    device->SetTexture(0, texture);
    // Arguments stay texture first and diffuse second; only the operation varies per case.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    const Rgb t = RgbOf(textureColor), d = RgbOf(diffuse);
    // Applies a per-channel formula to texture and diffuse fractions, clamps to 0 to 1 and rounds
    // to 0 to 255. Example: MODULATE red is 0.8 × 0.502 ≈ 0.402, giving 102; ADD red is 1.30,
    // clamped to 255; SUBTRACT blue is 0.2 − 0.749, clamped to 0.
    auto each = [&](auto f) {
        auto c = [&](int a, int b) {
            return static_cast<int>(std::lround(std::clamp(f(a / 255.0f, b / 255.0f), 0.0f, 1.0f) * 255.0f));
        };
        return Rgb{c(t.r, d.r), c(t.g, d.g), c(t.b, d.b)};
    };
    // DOTPRODUCT3 treats each channel as a signed value, 2 × (x − 0.5) on each side, hence the
    // factor 4. Here the sum is about −0.074, so dot is about −0.30 and dot255 clamps to 0, a
    // black result.
    const float dot = 4.0f * ((t.r / 255.0f - 0.5f) * (d.r / 255.0f - 0.5f) +
                              (t.g / 255.0f - 0.5f) * (d.g / 255.0f - 0.5f) +
                              (t.b / 255.0f - 0.5f) * (d.b / 255.0f - 0.5f));
    const int dot255 = static_cast<int>(std::lround(std::clamp(dot, 0.0f, 1.0f) * 255.0f));
    const struct {
        D3DTEXTUREOP op;
        Rgb expected;
    } cases[] = {
        {D3DTOP_SELECTARG1, t},
        {D3DTOP_SELECTARG2, d},
        {D3DTOP_MODULATE, each([](float a, float b) { return a * b; })},
        {D3DTOP_MODULATE2X, each([](float a, float b) { return 2 * a * b; })},
        {D3DTOP_ADD, each([](float a, float b) { return a + b; })},
        {D3DTOP_ADDSIGNED, each([](float a, float b) { return a + b - 0.5f; })},
        {D3DTOP_SUBTRACT, each([](float a, float b) { return a - b; })},
        {D3DTOP_DOTPRODUCT3, {dot255, dot255, dot255}},
    };
    for (const auto& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        DrawRect(0, 0, 32, 32, diffuse);
        // The default tolerance of 3 covers rounding in the stage arithmetic.
        EXPECT_TRUE(Near(Pixel(16, 16), c.expected)) << "op " << c.op;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlTextureTest, SecondStageReadsItsCoordinateSetAndSpecular) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Field order matches the FVF below: position, diffuse, specular, then two coordinate pairs.
    struct Vertex {
        float x, y, z, rhw;
        DWORD diffuse, specular;
        float u0, v0, u1, v1;
    };
    // Set 0 runs left to right, set 1 right to left; stage 1 samples with set 1.
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0xFF804020, 0xFF000040, 0, 0, 1, 0},
                            {32, 0, 0.5f, 1, 0xFF804020, 0xFF000040, 1, 0, 0, 0},
                            {32, 32, 0.5f, 1, 0xFF804020, 0xFF000040, 1, 1, 0, 1},
                            {0, 32, 0.5f, 1, 0xFF804020, 0xFF000040, 0, 1, 1, 1}};
    // Black then white: with set 1 reversed, the left half of the screen samples the white texel.
    IDirect3DTexture9* texture = MakeTexture(2, 1, D3DFMT_X8R8G8B8, {0xFF000000, 0xFFFFFFFF});
    // Stage 0 passes the diffuse colour (128, 64, 32); stage 1 multiplies it by the texture
    // sampled with coordinate set 1.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTexture(1, texture);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    // Left half: white × diffuse keeps (128, 64, 32); right half: the black texel gives black.
    // With set 0 the halves would swap.
    EXPECT_TRUE(Near(Pixel(8, 16), {128, 64, 32}));
    EXPECT_TRUE(Near(Pixel(24, 16), {0, 0, 0}));

    // The specular colour as an argument, and added after the stages when enabled.
    device->SetTexture(1, nullptr);
    // Stage 1 now adds its specular argument, (0, 0, 64), to the current colour: blue 32 + 64 =
    // 96.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_SPECULAR);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(16, 16), {128, 64, 96}));
    // With stage 1 disabled, the specular colour added after the stages must give the same (128,
    // 64, 96).
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(16, 16), {128, 64, 96}));
    // Stage 1's texture was unbound above, so releasing is the last step.
    texture->Release();
}

}  // namespace

namespace {

TEST_F(GlTextureTest, StagesWithoutATexturePassTheVertexColourOn) {
    Open();
    // Cleared to pure blue so that the background's share of the blend shows in the blue channel.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    // The default stages (texture times diffuse, texture alpha) with no texture: the vertex's colour
    // and alpha, blended.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Left half: red with alpha 0x80 over blue gives red 255 × 128/255 = 128 and blue 255 ×
    // 127/255 = 127.
    DrawRect(0, 0, 16, 32, 0x80FF0000);
    EXPECT_TRUE(Near(Pixel(8, 16), {128, 0, 127}));
    // An operation that needs no texture still applies.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // MODULATE2X of the diffuse with itself: red 2 × 64 × 64 / 255 ≈ 32.1, green ≈ 8.0, blue ≈
    // 2.0, rounding to (32, 8, 2).
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DrawRect(16, 0, 32, 32, 0xFF402010);
    EXPECT_TRUE(Near(Pixel(24, 16), {32, 8, 2}));
}

}  // namespace
