// The built-in effects drawn through DrawCurrentObject by the GL backend, headless, and read back: each
// environment effect, each two-texture blend, and shadow volumes counted in the stencil buffer, against
// the formulas worked out here on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/services.h"
#include "render_shared/tests/gl_effects_fixture.h"

namespace {

// Environment effect 1: the environment texel lit by the direction from the centre to the object, plus
// the object's texture; the same picture in one pass or, on a single-stage device, two.
TEST_F(GlEffectsTest, EnvironmentEffectOneInOneAndTwoPasses) {
    const Colour environment{0.5f, 0.25f, 0.75f};
    const Colour own{0.125f, 0.25f, 0.0625f};
    for (DWORD stages : {8u, 1u}) {
        SCOPED_TRACE(stages);
        Start(stages);
        *renderer->OptionValueRef("Env Mapping") = 0;
        MakeTexture(1, environment);
        MakeTexture(2, own);
        MakeQuad(object, kNormalQuad | 0x800);
        object.centre = {3, 0, 0};  // from the centre to the object: (-0.6, 0, 0.8)
        WorldAt({0, 0, 4});
        renderer->BindTexture(1);
        renderer->BindTexture1(2);
        Draw(object);
        if (kTestEffectsNameTheirTechnique) {
            EXPECT_STREQ(CurrentTestTechnique(renderer->effects[kTestEnvironmentEffect1]),
                         stages > 1 ? "T0" : "T1");
        }
        const float lit = 0.8f;  // dot(-n, light)
        float x = 0, y = 0;
        Project({0.3f, -0.2f, 4}, &x, &y);
        EXPECT_TRUE(Near(Pixel(int(x), int(y)), environment * lit + own));
        TearDown();
    }
}

// The environment sample of effect 2 at the vertex formula's coordinates, bilinear as the sampler reads
// a 2 x 2 texture.
Colour SampleWrapped(const std::array<Colour, 4>& t, float u, float v) {
    const float x = u * 2 - 0.5f, y = v * 2 - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int i, int j) { return t[((j % 2 + 2) % 2) * 2 + (i % 2 + 2) % 2]; };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// Environment effect 2: the object's texture lit by the two nearest lights over the ambient floor, plus
// the environment texel the reflected eye ray picks, its coordinates clamped.
TEST_F(GlEffectsTest, EnvironmentEffectTwoLightsAndReflection) {
    Start();
    const Vec p{0, 0, 4};
    const std::array<Colour, 4> environment{
        Colour{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {0.25f, 0.25f, 0.25f}};
    const Colour own{0.25f, 0.5f, 0.375f};
    *renderer->OptionValueRef("Env Mapping") = 1;
    MakeTexture2x2(1, environment);
    MakeTexture(2, own);
    MakeQuad(object, kNormalQuad | 0x800);
    object.centre = {-0.5f, 1.0f, 0};
    renderer->SetAmbient(0.25f, 0.25f, 0.25f);
    renderer->SetPointLight(0, {4, 0, 1}, 1, 1, 1, 0, 100);    // p - light = (-4, 0, 3): 0.6
    renderer->SetPointLight(1, {0, -6, 12}, 1, 1, 1, 0, 100);  // (0, 6, -8): below the ambient
    renderer->EnableLight(0);
    renderer->EnableLight(1);
    WorldAt(p);
    renderer->BindTexture(1);
    renderer->BindTexture1(2);
    Draw(object);
    const float lit = std::min(0.6f + 0.25f, 1.0f);

    // The light frame the drawing builds, and the coordinates of the quad's corners 0 and 2, whose
    // midpoint is the quad's centre.
    const Vec d = Normalise(Sub(p, {object.centre.x, object.centre.y, object.centre.z}));
    Matrix4 frame;
    frame.SetCamera(0, 0, 0, -d.x, -d.y, -d.z, 0);
    float uv[2] = {0, 0};
    for (Vec corner : {Vec{-1, -1, 4}, Vec{1, 1, 4}}) {
        const Vec e = Normalise(corner);
        const Vec r = Normalise({e.x, e.y, e.z + 2});  // e - 2n, n = (0, 0, -1)
        for (int k = 0; k < 2; k++) {
            const float m = -(r.x * frame.m[k] + r.y * frame.m[4 + k] + r.z * frame.m[8 + k]);
            uv[k] += (0.5f + 0.5f * std::clamp(m, -1.0f, 1.0f)) / 2;
        }
    }
    float x = 0, y = 0;
    Project(p, &x, &y);
    EXPECT_TRUE(
        Near(Pixel(int(x), int(y)), own * lit + SampleWrapped(environment, uv[0], uv[1]), 4.0f / 255));
}

// Each stage-operation pair in its one-pass and two-pass technique, against the stages' arithmetic.
TEST_F(GlEffectsTest, TwoTextureBlendsInBothTechniques) {
    Start();
    const Colour t1{0.5f, 0.25f, 0.75f};
    const Colour t2{0.25f, 0.5f, 0.75f};
    const float d = 0.6f;
    const Colour diffuse{d, d, d};
    MakeTexture(1, t1);
    MakeTexture(2, t2);
    MakeQuad(object, 0xC7 | kGeometryRgba, d);
    ASSERT_EQ(object.formatId, 4);
    WorldAt({0, 0, 4});
    auto addSigned = [](Colour a, Colour b) { return a + b + Colour{-0.5f, -0.5f, -0.5f}; };
    struct Case {
        int op0, op1, slot;
        Colour onePass, twoPasses;
    };
    const Case cases[] = {
        {D3DTOP_MODULATE, D3DTOP_MODULATE, kTestTwoTextureEffects[0], t2 * (t1 * diffuse),
         t2 * (t1 * diffuse)},
        {D3DTOP_MODULATE, D3DTOP_ADD, kTestTwoTextureEffects[1], addSigned(t2, t1 * diffuse),
         t1 * diffuse + t2},
        {D3DTOP_ADD, D3DTOP_MODULATE, kTestTwoTextureEffects[2], t2 * Saturate(t1 + diffuse),
         t2 * (t1 * diffuse)},
        {D3DTOP_ADD, D3DTOP_ADD, kTestTwoTextureEffects[3], Saturate(t1 + diffuse) + t2,
         Saturate(t1 + diffuse) + t2},
    };
    float x = 0, y = 0;
    Project({0.2f, 0.1f, 4}, &x, &y);
    for (const Case& c : cases) {
        for (const char* technique : {"T0", "T1"}) {
            SCOPED_TRACE(testing::Message() << BuiltInEffectName(c.slot) << " " << technique);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            renderer->stage0ColorOp = c.op0;
            renderer->stage1ColorOp = c.op1;
            renderer->BindTexture(1);
            renderer->BindTexture1(2);
            if (renderer->effects[c.slot]) renderer->effects[c.slot]->SetTechnique(technique);
            Draw(object);
            if (kTestEffectsNameTheirTechnique) {
                ASSERT_STREQ(CurrentTestTechnique(renderer->effects[c.slot]), technique);
            }
            EXPECT_TRUE(Near(Pixel(int(x), int(y)), technique[1] == '0' ? c.onePass : c.twoPasses));
        }
    }
}

// A square caster's volume: the cap facing the light stays, the other moves along the light's ray. The
// volume is wound outwards, or inside out for the depth-fail effects, which move the vertices whose
// normal faces the light. A tweened volume has its two frames on either side of the square, at 0.4
// and -1.2 in x, so that only the blend at 0.25 puts it in place.
constexpr float kTweenFactor = 0.25f;
constexpr float kFirstFrameShift = 0.4f;
constexpr float kSecondFrameShift = -1.2f;

void MakeVolume(RenderGeometry& g, float z, float lightSide, bool insideOut, bool tweened = false) {
    g.flags = kNormalQuad | 0x1000 | (tweened ? kGeometryFrames : 0);
    g.Create(8, 36, tweened ? 1 : 0);
    g.tweenFactor = kTweenFactor;
    g.LockVertices();
    g.LockIndices();
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    const float towardsLight = insideOut ? -lightSide : lightSide;
    std::vector<float> second;
    for (int i = 0; i < 8; i++) {
        const float x = corners[i % 4][0], y = corners[i % 4][1];
        const float nz = i < 4 ? towardsLight : -towardsLight;
        g.SetVertexPosition(i, x + (tweened ? kFirstFrameShift : 0), y, z);
        g.SetVertexNormal(i, 0, 0, nz);
        g.SetVertexUv(i, 1, 0);  // the weight
        for (float v : {x + kSecondFrameShift, y, z, 0.0f, 0.0f, nz, 1.0f, 0.0f}) second.push_back(v);
    }
    if (tweened) WriteTestFrame(g, 0, reinterpret_cast<const std::uint8_t*>(second.data()));
    // Staying corners 0..3, moving ones 4..7; wound for a light on the eye's side.
    const std::uint16_t triangles[12][3] = {
        {0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6},  // caps
        {1, 0, 4}, {1, 4, 5}, {2, 1, 5}, {2, 5, 6}, {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4},
    };
    const bool reversed = (lightSide > 0) != insideOut;
    for (int t = 0; t < 12; t++) {
        const std::uint16_t* v = triangles[t];
        if (reversed) {
            g.SetTriangle(t, v[0], v[2], v[1]);
        } else {
            g.SetTriangle(t, v[0], v[1], v[2]);
        }
    }
    g.UnlockVertices();
    g.UnlockIndices();
}

// The stencil count on the screen after the volumes: every pixel whose receiver point lies in the
// caster's shadow holds 1, every other 0. The count is shown by two full-screen quads, one per value.
TEST_F(GlEffectsTest, ShadowVolumesCountOneInsideTheShadowAndZeroOutside) {
    struct Case {
        int option;
        Vec light;
        float receiverZ;
        bool insideOut;
        bool tweened = false;
    };
    const Case cases[] = {
        {2, {1.5f, 0.5f, 0}, 10, false},  // depth pass
        {0, {1.5f, 0.5f, 0}, 10, false},  // depth pass, near clamp not reached
        {1, {1.5f, 0.5f, 0}, 10, true},   // depth fail
        // The light behind the caster throws the volume towards the eye: only the near clamp keeps it
        // in front of the eye, so that the count still holds.
        {0, {0.5f, 0.3f, 15}, 3, false},
        // Tweened volumes, blended by their shaders from the two frames.
        {0, {1.5f, 0.5f, 0}, 10, false, true},
        {1, {1.5f, 0.5f, 0}, 10, true, true},
        {2, {1.5f, 0.5f, 0}, 10, false, true},
    };
    constexpr float kCasterZ = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "option " << c.option << " light z " << c.light.z << (c.tweened ? " tweened" : ""));
        Start();
        *renderer->OptionValueRef("Shadows : stencil") = c.option;
        renderer->SetPointLight(2, {c.light.x, c.light.y, c.light.z}, 1, 1, 1, 0, 100);
        MakeQuad(receiver, kNormalQuad);
        D3DXMATRIX wide;
        for (int i = 0; i < 4; i++) wide.m[i][i] = 40;
        wide.m[3][2] = c.receiverZ;
        wide.m[3][3] = 1;
        device->SetTransform(D3DTS_WORLD, &wide);
        Draw(receiver);
        WorldAt({0, 0, 0});
        MakeVolume(object, kCasterZ, c.light.z < kCasterZ ? -1.0f : 1.0f, c.insideOut, c.tweened);
        object.lightChoice = 2;
        object.extrusionLength = 20;
        Draw(object);

        // Show the counts: red where 1, green where 0.
        struct Screen {
            float x, y, z, rhw;
            DWORD colour;
        };
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILMASK, 0xFF);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        SetTestFvf(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        for (auto [ref, colour] : {std::pair{1u, 0xFFFF0000u}, {0u, 0xFF00FF00u}}) {
            device->SetRenderState(D3DRS_STENCILREF, ref);
            const Screen quad[4] = {{0, 0, 0.5f, 1, colour},
                                    {float(kWidth), 0, 0.5f, 1, colour},
                                    {float(kWidth), float(kHeight), 0.5f, 1, colour},
                                    {0, float(kHeight), 0.5f, 1, colour}};
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Screen)), D3D_OK);
        }

        const std::vector<std::uint32_t> picture = Picture();
        int inside = 0, wrong = 0;
        for (int y = 4; y < kHeight; y += 8) {
            for (int x = 4; x < kWidth; x += 8) {
                const Vec ray = Ray(x, y);
                const Vec onReceiver{ray.x * c.receiverZ, ray.y * c.receiverZ, c.receiverZ};
                const float t = (kCasterZ - c.light.z) / (c.receiverZ - c.light.z);
                const float qx = c.light.x + (onReceiver.x - c.light.x) * t;
                const float qy = c.light.y + (onReceiver.y - c.light.y) * t;
                const float edge = std::max(std::abs(qx), std::abs(qy));
                if (std::abs(edge - 1) < 0.04f) continue;  // the outline's own pixels
                const bool shadowed = edge < 1;
                inside += shadowed;
                const Colour seen = At(picture, x, y);
                const bool ok = shadowed ? seen.r > 0.9f && seen.g < 0.1f : seen.g > 0.9f && seen.r < 0.1f;
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << (shadowed ? " in" : " out");
            }
        }
        EXPECT_GT(inside, 100);
        EXPECT_EQ(wrong, 0);
        TearDown();
    }
}

}  // namespace
