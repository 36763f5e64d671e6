// The bump effects drawn through DrawCurrentObject by the GL backend, headless, and read back against
// the formulas worked out here on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render_d3d9/builtin_effects.h"
#include "render_shared/tests/gl_effects_fixture.h"

namespace {

// The byte a colour channel is stored as, read back as 0..1.
float Stored(float v) {
    return std::lround(v * 255) / 255.0f;
}

// A lightmapped bump quad of format 7: the surface colour times the lightmap times twice the dot
// product of the decoded normal with the decoded light vector; the same picture from the pixel shader
// technique, its two-pass dot-product form, and from the three-light effect, whose intensity is 1 for
// any lights.
TEST_F(GlEffectsTest, LightmapBumpMatchesTheDotProductFormula) {
    const Colour surface{0.8f, 0.6f, 0.4f};
    const Colour lightmap{0.5f, 0.75f, 1.0f};
    const Colour normal{0.5f, 0.5f, 1.0f};       // (0, 0, 1)
    const Colour lightVector{0.8f, 0.5f, 0.9f};  // about (0.6, 0, 0.8)
    auto expand = [](float v) { return 2 * Stored(v) - 1; };
    const float k = expand(normal.r) * expand(lightVector.r) + expand(normal.g) * expand(lightVector.g) +
                    expand(normal.b) * expand(lightVector.b);
    const Colour expected = Colour{Stored(surface.r), Stored(surface.g), Stored(surface.b)} *
                            Colour{Stored(lightmap.r), Stored(lightmap.g), Stored(lightmap.b)} * (2 * k);
    struct Case {
        const char* technique;
        bool animated;
    };
    for (Case c : {Case{"T0", false}, Case{"T1", false}, Case{"T0", true}}) {
        SCOPED_TRACE(testing::Message() << c.technique << (c.animated ? " three lights" : ""));
        Start();
        MakeTexture(2, surface);
        MakeTexture(3, normal);  // the normal map lives at the texture's handle + 1
        MakePage(4, lightmap);
        MakePage(5, lightVector);
        *renderer->OptionValueRef("Bump : animated") = c.animated ? 1 : 0;
        for (int i = 0; i < 3; i++) renderer->SetPointLight(i, {float(i), 2, 1}, 1, 1, 1, 0, 100);
        object.flags = 0x687;
        object.CreateSingle(4, 6);
        ASSERT_EQ(object.formatId, 7);
        object.LockVertices();
        object.LockIndices();
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; i++) {
            object.SetVertexPosition(i, corners[i][0], corners[i][1], 0);
            object.SetVertexColor(i, 1, 1, 1);
            object.SetVertexUv(i, 0.5f, 0.5f);
            object.SetVertexUv1(i, 0.5f, 0.5f);
            object.SetVertexUv2(i, 0.5f, 0.5f);
        }
        object.SetTriangle(0, 0, 1, 2);
        object.SetTriangle(1, 0, 2, 3);
        object.UnlockVertices();
        object.UnlockIndices();
        object.batched = 1;
        RenderBatch& batch = object.batches.AddLast()->data;
        batch.endIndex = 6;
        batch.texture = 2;
        batch.lightmapPage = 4;
        batch.lightmapPage2 = 5;
        for (int i = 0; i < 3; i++) object.lights[i] = i;
        WorldAt({0, 0, 4});
        renderer->ChooseBumpTechnique();  // no effect yet: nothing to choose
        ASSERT_TRUE(CreateBumpEffects(*renderer));
        ID3DXEffect* effect = renderer->effects[c.animated ? kThreeLightBumpEffect : kLightmapBumpEffect];
        ASSERT_EQ(effect->SetTechnique(c.technique), D3D_OK);
        renderer->currentBumpEffect = effect;
        Draw(object);
        float x = 0, y = 0;
        Project({0.1f, 0.2f, 4}, &x, &y);
        EXPECT_TRUE(Near(Pixel(int(x), int(y)), expected, 4.0f / 255));
        TearDown();
    }
}

// The joined effect on a format-9 quad with a flat height field: the parallax pass gives the bump
// formula (the height 0.5 shifts nothing), and the horizon pass blends (0, 0, 0.08) over it at 0.15
// for each channel in which the light clears the horizon.
TEST_F(GlEffectsTest, JoinedBumpParallaxAndHorizonPasses) {
    const Colour surface{0.8f, 0.6f, 0.4f};
    const Colour lightmap{0.5f, 0.75f, 1.0f};
    const Colour normal{0.5f, 0.5f, 1.0f};
    const Colour lightVector{0.8f, 0.5f, 0.9f};
    auto expand = [](float v) { return 2 * Stored(v) - 1; };
    const float k = expand(normal.r) * expand(lightVector.r) + expand(normal.g) * expand(lightVector.g) +
                    expand(normal.b) * expand(lightVector.b);
    const Colour bumped = Colour{Stored(surface.r), Stored(surface.g), Stored(surface.b)} *
                          Colour{Stored(lightmap.r), Stored(lightmap.g), Stored(lightmap.b)} * (2 * k);
    // The horizon is black and opaque: l = -expand(vectors) with blue = -l.r and alpha = -l.g, against
    // (0, 0, 0, 1); only blue clears it.
    const float l[4] = {-expand(lightVector.r), -expand(lightVector.g), expand(lightVector.r),
                        expand(lightVector.g)};
    const float horizon[4] = {0, 0, 0, 1};
    const float zeroes[4] = {0, 0, 0.08f, 0};
    float alpha = 0;
    for (int i = 0; i < 4; i++) alpha += 0.15f * (l[i] - horizon[i] >= 0 ? 1.0f : zeroes[i]);
    const Colour shaded = bumped * (1 - alpha) + Colour{0, 0, 0.08f} * alpha;
    for (const char* technique : {"T2", "T0"}) {
        SCOPED_TRACE(technique);
        Start();
        renderer->textureOffset2 = 10;
        renderer->textureOffset3 = 20;
        MakeTexture(2, surface);
        MakeTexture(3, normal);
        std::vector<std::uint8_t> half(4 * 4 * 4, 128);  // the height 0.5 in alpha
        renderer->CreateTextureAt(12, 4, half.data(), 4, kTextureAlpha);
        MakeTexture(22, {0, 0, 0});
        MakePage(4, lightmap);
        MakePage(5, lightVector);
        object.flags = 0x40408;
        object.CreateSingle(4, 6);
        ASSERT_EQ(object.formatId, 9);
        object.LockVertices();
        object.LockIndices();
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; i++) {
            object.SetVertexPosition(i, corners[i][0], corners[i][1], 0);
            object.SetVertexNormal(i, 0, 0, -1);
            object.SetVertexColor(i, 1, 1, 1);
            object.SetVertexUv(i, 0.5f, 0.5f);
            object.SetVertexUv1(i, 0.5f, 0.5f);
            object.SetVertexUv2(i, 0.5f, 0.5f);
            object.SetVertexUv3(i, 1, 1);
        }
        object.SetTriangle(0, 0, 1, 2);
        object.SetTriangle(1, 0, 2, 3);
        object.UnlockVertices();
        object.UnlockIndices();
        object.batched = 1;
        RenderBatch& batch = object.batches.AddLast()->data;
        batch.endIndex = 6;
        batch.texture = 2;
        batch.lightmapPage = 4;
        batch.lightmapPage2 = 5;
        WorldAt({0, 0, 4});
        ASSERT_TRUE(CreateBuiltInEffect(*renderer, kJoinedBumpEffect));
        ID3DXEffect* effect = renderer->effects[kJoinedBumpEffect];
        ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
        renderer->currentJoinedEffect = effect;
        Draw(object);
        float x = 0, y = 0;
        Project({0.1f, 0.2f, 4}, &x, &y);
        EXPECT_TRUE(Near(Pixel(int(x), int(y)), technique[1] == '2' ? bumped : shaded, 4.0f / 255));
        TearDown();
    }
}

// The parallax pass shifts the lightmap's coordinates by 0.04 x expand(height) x o, o = (e.t s, -e.b r)
// from the eye direction e, the tangent t = (1, 0, 0) and binormal b = (0, -1, 0) of a quad facing the
// eye. The lightmap is a ramp in u, so the colour shows the shift.
TEST_F(GlEffectsTest, ParallaxShiftMovesTheLightmapByTheComputedAmount) {
    Start();
    renderer->textureOffset2 = 10;
    constexpr int kRamp = 256;
    std::vector<std::uint8_t> ramp(kRamp * kRamp * 4);
    for (int y = 0; y < kRamp; y++) {
        for (int x = 0; x < kRamp; x++) {
            std::uint8_t* t = &ramp[4 * (y * kRamp + x)];
            t[0] = static_cast<std::uint8_t>(x / 2);
            t[1] = t[2] = 0;
            t[3] = 255;
        }
    }
    renderer->CreateTextureAt(2, kRamp, ramp.data(), kRamp, 0);
    MakeTexture(3, {0.5f, 0.5f, 1.0f});              // the normal (0, 0, 1)
    std::vector<std::uint8_t> high(4 * 4 * 4, 255);  // the height 1 in alpha
    renderer->CreateTextureAt(12, 4, high.data(), 4, kTextureAlpha);
    MakePage(4, {1, 1, 1});
    MakePage(5, {0.5f, 0.5f, 1.0f});  // the light straight on: the dot product 1
    constexpr float kScale = 10;      // s and r of the fourth coordinate set
    object.flags = 0x40408;
    object.CreateSingle(4, 6);
    object.LockVertices();
    object.LockIndices();
    const Vec corners[4] = {{-1, -1, 4}, {-1, 1, 4}, {1, 1, 4}, {1, -1, 4}};
    float u[4], shift[4];
    for (int i = 0; i < 4; i++) {
        object.SetVertexPosition(i, corners[i].x, corners[i].y, 0);
        object.SetVertexNormal(i, 0, 0, -1);
        object.SetVertexColor(i, 1, 1, 1);
        u[i] = 0.25f + 0.25f * (corners[i].x + 1);
        object.SetVertexUv(i, u[i], 0.5f);
        object.SetVertexUv1(i, 0.5f, 0.5f);
        object.SetVertexUv2(i, 0.5f, 0.5f);
        object.SetVertexUv3(i, kScale, kScale);
        const Vec e = Normalise({-corners[i].x, -corners[i].y, -corners[i].z});  // towards the eye at 0
        shift[i] = 0.04f * e.x * kScale;
    }
    object.SetTriangle(0, 0, 1, 2);
    object.SetTriangle(1, 0, 2, 3);
    object.UnlockVertices();
    object.UnlockIndices();
    object.batched = 1;
    RenderBatch& batch = object.batches.AddLast()->data;
    batch.endIndex = 6;
    batch.texture = 2;
    batch.lightmapPage = 4;
    batch.lightmapPage2 = 5;
    WorldAt({0, 0, 4});
    ASSERT_TRUE(CreateBuiltInEffect(*renderer, kJoinedBumpEffect));
    ID3DXEffect* effect = renderer->effects[kJoinedBumpEffect];
    ASSERT_EQ(effect->SetTechnique("T2"), D3D_OK);
    renderer->currentJoinedEffect = effect;
    Draw(object);

    // (0.5, -0.2) on the quad is 0.25 corner 0 + 0.4 corner 2 + 0.35 corner 3.
    const float weights[3] = {0.25f, 0.4f, 0.35f};
    const int used[3] = {0, 2, 3};
    float at = 0, moved = 0;
    for (int i = 0; i < 3; i++) {
        at += weights[i] * u[used[i]];
        moved += weights[i] * shift[used[i]];
    }
    auto ramp01 = [&](float coordinate) {  // the bilinear sample of the ramp's red
        const float x = coordinate * kRamp - 0.5f;
        const int x0 = static_cast<int>(std::floor(x));
        const float f = x - x0;
        return ((x0 / 2) * (1 - f) + ((x0 + 1) / 2) * f) / 255.0f;
    };
    const float k =
        (2 * Stored(0.5f) - 1) * (2 * Stored(0.5f) - 1) * 2 + (2 * Stored(1.0f) - 1) * (2 * Stored(1.0f) - 1);
    float x = 0, y = 0;
    Project({0.5f, -0.2f, 4}, &x, &y);
    const Colour seen = Pixel(int(x), int(y));
    EXPECT_NEAR(seen.r, 2 * k * ramp01(at + moved), 4.0f / 255);
    EXPECT_GT(std::abs(ramp01(at + moved) - ramp01(at)) * 2 * k, 10.0f / 255);  // the shift shows
}

}  // namespace
