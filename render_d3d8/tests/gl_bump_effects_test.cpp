// The bump effects drawn through the object drawing's layered path by the GL backend, headless, and read back
// against the formulas worked out here on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/bump_effects.h"
#include "render_shared/tests/gl_effects_fixture.h"

namespace {

// The byte a colour channel is stored as, read back as 0..1, and its expansion to -1..1.
float Stored(float v) {
    return std::lround(v * 255) / 255.0f;
}
float Expand(float v) {
    return 2 * Stored(v) - 1;
}
Colour StoredColour(Colour c) {
    return {Stored(c.r), Stored(c.g), Stored(c.b)};
}
float ExpandedDot(Colour a, Colour b) {
    return Expand(a.r) * Expand(b.r) + Expand(a.g) * Expand(b.g) + Expand(a.b) * Expand(b.b);
}

class GlBumpEffectsTest : public GlRendererTest {
protected:
    void TearDown() override {
        object.Release();
        object.device = nullptr;
        object.renderer = nullptr;
        if (renderer) {
            for (ID3DXEffect*& effect : renderer->effects) {
                if (effect) effect->Release();
                effect = nullptr;
            }
            if (renderer->device && renderer->device->Inner()->InScene()) renderer->EndFrame();
        }
        CloseRenderer();
    }

    void Start() {
        ASSERT_NO_FATAL_FAILURE(OpenRenderer(kWidth, kHeight, 2, true));
        *renderer->OptionValueRef("Texture : 32bits") = 1;
        renderer->nearClip = kNear;
        ASSERT_TRUE(renderer->BeginFrame());
        device = renderer->device;
        D3DXMATRIX identity;
        for (int i = 0; i < 4; i++) identity.m[i][i] = 1;
        D3DXMatrixPerspectiveFovLH(&projection, std::numbers::pi_v<float> / 2, float(kWidth) / kHeight, kNear,
                                   kFar);
        device->SetTransform(D3DTS_VIEW, &identity);
        D3DXMATRIX world = identity;
        world.m[3][2] = 4;
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    }

    void MakeTexture(int handle, Colour c, float alpha = 1.0f, int flags = 0) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 4; i++) {
            for (float v : {c.r, c.g, c.b, alpha})
                pixels.push_back(static_cast<std::uint8_t>(std::lround(v * 255)));
        }
        renderer->CreateTextureAt(handle, 2, pixels.data(), 2, flags);
    }
    void MakePage(int handle, Colour c) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 4; i++) {
            for (float v : {c.r, c.g, c.b, 1.0f})
                pixels.push_back(static_cast<std::uint8_t>(std::lround(v * 255)));
        }
        renderer->lightmapTextures->CreateFromPixelsAt(handle, 2, 2, pixels.data(), 2, 2, 0);
    }

    // A square of half size 1 at z = 4, facing the eye, every coordinate set at (0.5, 0.5), one layer
    // of texture 2 under lightmap pages 4 and 5.
    void MakeQuad(std::uint32_t flags, float scale = 1.0f) {
        object.flags = flags;
        object.AttachRenderer(renderer.get());
        object.CreateSingle(4, 6);
        object.LockVertices();
        object.LockIndices();
        for (int i = 0; i < 4; i++) {
            object.SetVertexPosition(i, kCorners[i][0], kCorners[i][1], 0);
            if (flags & kGeometryNormals) object.SetVertexNormal(i, 0, 0, -1);
            object.SetVertexColorRgba(i, 1, 1, 1, 1);
            object.SetVertexUv(i, 0.5f, 0.5f);
            object.SetVertexUv1(i, 0.5f, 0.5f);
            object.SetVertexUv2(i, 0.5f, 0.5f);
            if (flags & kGeometryWinding) object.SetVertexUv3(i, scale, scale);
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
    }

    void Draw() {
        renderer->currentObject = &object;
        renderer->DrawCurrentObject();
        ASSERT_EQ(backend.LastError(), "");
    }

    // The pixel where the quad's point (x, y) lands.
    Colour PixelAt(float x, float y) {
        const float sx = (x * projection.m[0][0] / 4 + 1) / 2 * kWidth;
        const float sy = (1 - y * projection.m[1][1] / 4) / 2 * kHeight;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::uint32_t texel = 0;
        std::memcpy(&texel, static_cast<const BYTE*>(locked.pBits) + int(sy) * locked.Pitch + 4 * int(sx), 4);
        renderer->backBuffer->UnlockRect();
        return {((texel >> 16) & 0xFF) / 255.0f, ((texel >> 8) & 0xFF) / 255.0f, (texel & 0xFF) / 255.0f};
    }

    static constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    IDirect3DDevice8* device = nullptr;
    D3DXMATRIX projection;
    RenderGeometry object;
};

const Colour kSurface{0.3f, 0.25f, 0.2f};
const Colour kLightmap{0.5f, 0.75f, 1.0f};
const Colour kFlatNormal{0.5f, 0.5f, 1.0f};
const Colour kTiltedLight{0.8f, 0.5f, 0.9f};

// The colour texture times the lightmap page times the white vertex colour, times twice the dot product
// of the normal map with the light-vector page, from every technique that has the dot product; the
// animated effect's light shade is white whatever the lights.
TEST_F(GlBumpEffectsTest, BumpEffectsMatchTheDotProductFormula) {
    struct Case {
        const char* technique;
        bool animated;
        Colour lightVector;
    };
    const Case cases[] = {{"T0", false, kTiltedLight},
                          {"T1", false, kTiltedLight},
                          {"T0", true, kTiltedLight},
                          {"T0", false, kFlatNormal},
                          {"T1", true, kFlatNormal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.technique << (c.animated ? " animated" : ""));
        Start();
        MakeTexture(2, kSurface);
        MakeTexture(3, kFlatNormal);  // the normal map at the texture's handle + 1
        MakePage(4, kLightmap);
        MakePage(5, c.lightVector);
        *renderer->OptionValueRef("Bump : animated") = c.animated ? 1 : 0;
        for (int i = 0; i < 3; i++) renderer->SetPointLight(i, {float(i), 2, 1}, 1, 1, 1, 0, 100);
        MakeQuad(0x687);
        ASSERT_EQ(object.formatId, 7);
        for (int i = 0; i < 3; i++) object.lights[i] = i;
        ASSERT_TRUE(CreateBumpEffects(*renderer));
        ID3DXEffect* effect = renderer->effects[c.animated ? kAnimatedBumpEffectSlot : kBumpEffectSlot];
        ASSERT_EQ(effect->SetTechnique(c.technique), D3D_OK);
        renderer->currentBumpEffect = effect;
        Draw();
        const float k = ExpandedDot(kFlatNormal, c.lightVector);
        EXPECT_TRUE(Near(PixelAt(0.1f, 0.2f), StoredColour(kSurface) * StoredColour(kLightmap) * (2 * k),
                         4.0f / 255));
        TearDown();
    }
}

// The parallax effect on a flat height field: T2 gives the dot-product formula; T1 blends (0, 0, 0.08)
// at 0.15 per horizon channel the light clears (0.08 for a blue one it does not); T0 adds the specular
// term g = saturate(E.(2N - L))^2 with E = (e.T, e.B s, e.n) and blends (0, 0, 0.07) instead.
TEST_F(GlBumpEffectsTest, ParallaxTechniquesFollowTheirFormulas) {
    const float k = ExpandedDot(kFlatNormal, kTiltedLight);
    const Colour base = StoredColour(kSurface) * StoredColour(kLightmap) * (2 * k);
    const float l[4] = {-Expand(kTiltedLight.r), -Expand(kTiltedLight.g), Expand(kTiltedLight.r),
                        Expand(kTiltedLight.g)};
    auto horizonAlpha = [&](float blueShadow) {
        float alpha = 0;
        for (int i = 0; i < 4; i++) alpha += 0.15f * (l[i] >= 0 ? 1.0f : (i == 2 ? blueShadow : 0.0f));
        return alpha;
    };
    // At the quad's point (x, y) with the eye at the origin: e = -p / |p| at the corners, interpolated.
    const float px = 0.1f, py = 0.2f, cornerLength = std::sqrt(18.0f);
    const float eye[3] = {-px / cornerLength, py / cornerLength, 4 / cornerLength};
    const float n[3] = {Expand(kFlatNormal.r), Expand(kFlatNormal.g), Expand(kFlatNormal.b)};
    const float lv[3] = {Expand(kTiltedLight.r), Expand(kTiltedLight.g), Expand(kTiltedLight.b)};
    float eh = 0;
    for (int i = 0; i < 3; i++) eh += eye[i] * (2 * n[i] - lv[i]);
    const float g = std::pow(std::clamp(eh, 0.0f, 1.0f), 2.0f);

    struct Case {
        const char* technique;
        Colour expected;
    };
    const float a1 = horizonAlpha(0.08f), a0 = horizonAlpha(0.0f);
    const Case cases[] = {
        {"T2", base},
        {"T1", base * (1 - a1) + Colour{0, 0, 0.08f} * a1},
        {"T0", base * (1 + g) * (1 - a0) + Colour{0, 0, 0.07f} * a0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technique);
        Start();
        renderer->textureOffset2 = 10;
        renderer->textureOffset3 = 20;
        MakeTexture(2, kSurface);
        MakeTexture(3, kFlatNormal);
        MakeTexture(12, {0.5f, 0.5f, 0.5f}, 0.5f, kTextureAlpha);  // the height 0.5: no shift
        MakeTexture(22, {0, 0, 0}, 0.0f, kTextureAlpha);           // every horizon at 0
        MakePage(4, kLightmap);
        MakePage(5, kTiltedLight);
        MakeQuad(0x40000 | 0x400 | 0x8);
        ASSERT_EQ(object.formatId, 9);
        ASSERT_TRUE(CreateParallaxBumpEffect(*renderer));
        ID3DXEffect* effect = renderer->effects[kParallaxBumpEffectSlot];
        ASSERT_EQ(effect->SetTechnique(c.technique), D3D_OK);
        renderer->currentJoinedEffect = effect;
        Draw();
        EXPECT_TRUE(Near(PixelAt(px, py), c.expected, 5.0f / 255));
        TearDown();
    }
}

// A full height shifts the coordinates of set 0 by 0.04 x the scaled eye vector (e.T s, -e.B s): the
// colour texture is a ramp in u, so the colour shows the shift; a height of 0.5 shifts nothing.
TEST_F(GlBumpEffectsTest, ParallaxShiftMovesTheColourTextureByTheComputedAmount) {
    constexpr float kScale = 10;
    constexpr int kRamp = 256;
    for (float height : {1.0f, 0.5f}) {
        SCOPED_TRACE(height);
        Start();
        renderer->textureOffset2 = 10;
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
        MakeTexture(3, kFlatNormal);
        MakeTexture(12, {1, 1, 1}, height, kTextureAlpha);
        MakePage(4, {1, 1, 1});
        MakePage(5, kFlatNormal);  // the light straight on
        MakeQuad(0x40000 | 0x400 | 0x8, kScale);
        float u[4], shift[4];
        object.LockVertices();
        for (int i = 0; i < 4; i++) {
            u[i] = 0.25f + 0.25f * (kCorners[i][0] + 1);
            object.SetVertexUv(i, u[i], 0.5f);
            const float length =
                std::sqrt(kCorners[i][0] * kCorners[i][0] + kCorners[i][1] * kCorners[i][1] + 16);
            shift[i] = 0.04f * Expand(height) * (-kCorners[i][0] / length) * kScale;
        }
        object.UnlockVertices();
        ASSERT_TRUE(CreateParallaxBumpEffect(*renderer));
        ID3DXEffect* effect = renderer->effects[kParallaxBumpEffectSlot];
        ASSERT_EQ(effect->SetTechnique("T2"), D3D_OK);
        renderer->currentJoinedEffect = effect;
        Draw();

        // (0.5, -0.2) on the quad is 0.25 corner 0 + 0.4 corner 2 + 0.35 corner 3.
        const float weights[3] = {0.25f, 0.4f, 0.35f};
        const int used[3] = {0, 2, 3};
        float at = 0, moved = 0;
        for (int i = 0; i < 3; i++) {
            at += weights[i] * u[used[i]];
            moved += weights[i] * shift[used[i]];
        }
        auto rampRed = [&](float coordinate) {  // the bilinear sample of the ramp's red
            const float x = coordinate * kRamp - 0.5f;
            const int x0 = static_cast<int>(std::floor(x));
            const float f = x - x0;
            return ((x0 / 2) * (1 - f) + ((x0 + 1) / 2) * f) / 255.0f;
        };
        const float k = ExpandedDot(kFlatNormal, kFlatNormal);
        EXPECT_NEAR(PixelAt(0.5f, -0.2f).r, 2 * k * rampRed(at + moved), 4.0f / 255);
        if (height == 1.0f) { EXPECT_GT(std::abs(rampRed(at + moved) - rampRed(at)) * 2 * k, 10.0f / 255); }
        TearDown();
    }
}

// A floor (normal (0, 1, 0)) has no tangent from (0, -1, 0); it takes it from (0, 0, -1) and so still
// shows the parallax shift along u: a full height and a flat one sample the ramp at different places.
TEST_F(GlBumpEffectsTest, FloorTakesItsTangentFromTheDepthAxis) {
    constexpr int kRamp = 256;
    float seen[2] = {};
    for (int round = 0; round < 2; round++) {
        Start();
        renderer->textureOffset2 = 10;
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
        MakeTexture(3, kFlatNormal);
        MakeTexture(12, {1, 1, 1}, round == 0 ? 1.0f : 0.5f, kTextureAlpha);
        MakePage(4, {1, 1, 1});
        MakePage(5, kFlatNormal);
        MakeQuad(0x40000 | 0x400 | 0x8, 10.0f);
        // The quad laid flat below the eye, from z = 3 to 5 (the world adds 4), facing up.
        object.LockVertices();
        for (int i = 0; i < 4; i++) {
            object.SetVertexPosition(i, kCorners[i][0], -1.0f, kCorners[i][1]);
            object.SetVertexNormal(i, 0, 1, 0);
            object.SetVertexUv(i, 0.25f + 0.25f * (kCorners[i][0] + 1), 0.5f);
        }
        object.UnlockVertices();
        ASSERT_TRUE(CreateParallaxBumpEffect(*renderer));
        ID3DXEffect* effect = renderer->effects[kParallaxBumpEffectSlot];
        ASSERT_EQ(effect->SetTechnique("T2"), D3D_OK);
        renderer->currentJoinedEffect = effect;
        Draw();
        // The floor's point (0.6, -1, 4): on the screen where the quad's point (0.6, -1) at z = 4 is.
        seen[round] = PixelAt(0.6f, -1.0f).r;
        TearDown();
    }
    EXPECT_GT(seen[1], 0.1f);  // the floor is in view
    EXPECT_GT(std::abs(seen[0] - seen[1]), 10.0f / 255);
}

}  // namespace
