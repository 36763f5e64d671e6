/*
 * Drives the fixture's device through the fixed-function blend factors and comparison functions,
 * and checks the back buffer against values computed on the CPU. Each case clears, sets render
 * state, draws full or partial rectangles with vertex colours only, then reads single pixels.
 * Render state carries over from the previous case, so each case sets the states it reads before
 * drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/gl/tests/gl_test_device.h"

namespace {

using GlStateTest = GlDeviceTest;

TEST_F(GlStateTest, EveryBlendFactor) {
    Open();
    UseVertexColor();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Source is ARGB, so its channels are A 0x80, R 0xCC, G 0x80, B 0x40; s and d below hold them
    // as R, G, B, A fractions.
    const D3DCOLOR source = 0x80CC8040, destination = 0xFF336699;  // the back buffer's alpha reads 1
    const float s[4] = {0xCC / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f};
    const float d[4] = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f};
    // CPU model of each Direct3D blend factor for channel c (0 red, 1 green, 2 blue); the alpha
    // factors ignore c and read index 3.
    auto factor = [&](D3DBLEND blend, int c) {
        switch (blend) {
            case D3DBLEND_ZERO:
                return 0.0f;
            case D3DBLEND_ONE:
                return 1.0f;
            case D3DBLEND_SRCCOLOR:
                return s[c];
            case D3DBLEND_INVSRCCOLOR:
                return 1.0f - s[c];
            case D3DBLEND_SRCALPHA:
                return s[3];
            case D3DBLEND_INVSRCALPHA:
                return 1.0f - s[3];
            case D3DBLEND_DESTALPHA:
                return d[3];
            case D3DBLEND_INVDESTALPHA:
                return 1.0f - d[3];
            case D3DBLEND_DESTCOLOR:
                return d[c];
            case D3DBLEND_INVDESTCOLOR:
                return 1.0f - d[c];
        }
        // Values outside the ten handled cases give zero.
        return 0.0f;
    };
    const D3DBLEND all[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,
                            D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA,
                            D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR,
                            D3DBLEND_INVDESTCOLOR};
    for (const D3DBLEND blend : all) {
        // Each factor is tried once as the source factor with the destination factor zero, and
        // once the other way round, so the blended result is a single product.
        for (const bool asSource : {true, false}) {
            // Clearing to the destination colour each time gives every case the same known back
            // buffer.
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, destination, 1.0f, 0);
            device->SetRenderState(D3DRS_SRCBLEND, asSource ? blend : D3DBLEND_ZERO);
            device->SetRenderState(D3DRS_DESTBLEND, asSource ? D3DBLEND_ZERO : blend);
            DrawRect(0, 0, 32, 32, source);
            // Worked case: SRCALPHA as source gives red 0xCC/255 × 0x80/255 ≈ 0.4016, which rounds
            // to 102. The clamp keeps the model in the 0 to 1 range the blender stores.
            auto expected = [&](int c) {
                const float v = asSource ? s[c] * factor(blend, c) : d[c] * factor(blend, c);
                return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            };
            // Pixel (16, 16) lies inside the 32×32 rectangle; a tolerance of 2 absorbs rounding in
            // the blender.
            EXPECT_TRUE(Near(Pixel(16, 16), {expected(0), expected(1), expected(2)}, 2))
                << "blend " << blend << (asSource ? " as source" : " as destination");
        }
    }
}

TEST_F(GlStateTest, EveryComparisonInDepthAndAlphaTests) {
    Open();
    UseVertexColor();
    // Expected outcome of a comparison when the new value is below, equal to or above the stored
    // or reference value.
    struct Case {
        D3DCMPFUNC func;
        bool less, equal, greater;
    };
    const Case cases[] = {
        {D3DCMP_NEVER, false, false, false},      {D3DCMP_LESS, true, false, false},
        {D3DCMP_EQUAL, false, true, false},       {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true},     {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true},
    };
    for (const Case& c : cases) {
        // Depth: three columns nearer than, level with and farther than what is drawn first.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // ALWAYS lays down a depth of 0.5 over the whole buffer regardless of the cleared 1.0,
        // giving the three columns a common reference.
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        DrawRect(0, 0, 32, 32, 0xFF0000FF, 0.5f);
        device->SetRenderState(D3DRS_ZFUNC, c.func);
        // Columns at x 0 to 10, 10 to 20 and 20 to 32 are drawn at depths 0.25, 0.5 and 0.75; a
        // pixel turns white only where the function passes the new depth against 0.5.
        DrawRect(0, 0, 10, 32, 0xFFFFFFFF, 0.25f);
        DrawRect(10, 0, 20, 32, 0xFFFFFFFF, 0.5f);
        DrawRect(20, 0, 32, 32, 0xFFFFFFFF, 0.75f);
        EXPECT_EQ(Pixel(5, 16) == 0xFFFFFFFF, c.less) << "depth " << c.func;
        EXPECT_EQ(Pixel(15, 16) == 0xFFFFFFFF, c.equal) << "depth " << c.func;
        EXPECT_EQ(Pixel(25, 16) == 0xFFFFFFFF, c.greater) << "depth " << c.func;

        // Alpha: fragment alpha below, at and above the reference.
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        // With ZFUNC already back at ALWAYS, the depth values left by the first pass cannot reject
        // these fragments, so only the alpha test decides.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAREF, 0x80);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        // Only the target is cleared; the depth buffer keeps its values, which ALWAYS ignores.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Fragment alphas 0x40, 0x80 and 0xC0 fall below, at and above the reference 0x80, in the
        // same column order as the depth pass.
        DrawRect(0, 0, 10, 32, 0x40FFFFFF);
        DrawRect(10, 0, 20, 32, 0x80FFFFFF);
        DrawRect(20, 0, 32, 32, 0xC0FFFFFF);
        EXPECT_EQ(Pixel(5, 16) == 0xFFFFFFFF, c.less) << "alpha " << c.func;
        EXPECT_EQ(Pixel(15, 16) == 0xFFFFFFFF, c.equal) << "alpha " << c.func;
        EXPECT_EQ(Pixel(25, 16) == 0xFFFFFFFF, c.greater) << "alpha " << c.func;
        // Disabling the test again matters: with NEVER or LESS left enabled, the next case's
        // opaque depth-pass rectangles (alpha 0xFF) would all be discarded.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
}

}  // namespace
