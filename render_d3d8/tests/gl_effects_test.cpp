// The built-in effects of the Direct3D 8 renderer drawn through DrawCurrentObject by the GL backend,
// headless, and read back: each environment effect, each two-texture blend, and shadow volumes counted
// in the stencil buffer, against the formulas worked out here on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/services.h"
#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/builtin_effects.h"
#include "render_d3d8/renderer.h"
#include "render_d3d9/shared/texture_manager.h"
#include "render_d3d9/shared/tests/gl_renderer_fixture.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kNear = 0.5f;
constexpr float kFar = 100.0f;

struct Colour {
    float r, g, b;
};

Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Colour operator*(Colour a, Colour b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
Colour operator*(Colour a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
Colour Saturate(Colour a) {
    return {std::clamp(a.r, 0.0f, 1.0f), std::clamp(a.g, 0.0f, 1.0f), std::clamp(a.b, 0.0f, 1.0f)};
}

struct Vec {
    float x, y, z;
};
Vec Sub(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Normalise(Vec a) {
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

class GlEffectsTest : public GlRendererTest {
protected:
    void TearDown() override {
        // Each round of a test opens a device of its own; the geometry objects are used again on it.
        for (RenderGeometry* g : {&object, &receiver}) {
            g->Release();
            g->device = nullptr;
            g->renderer = nullptr;
        }
        if (renderer && renderer->device && renderer->device->Inner()->InScene()) renderer->EndFrame();
        CloseRenderer();
    }

    // A 32-bit device with a stencil buffer; stages limits the fixed function's texture stages.
    void Start(DWORD stages = 8) {
        AdapterProfile profile = DefaultAdapterProfile();
        profile.caps.MaxSimultaneousTextures = stages;
        SetAdapterProfiles({profile});
        ASSERT_NO_FATAL_FAILURE(OpenRenderer(kWidth, kHeight, 2, true));
        ASSERT_EQ(renderer->backBufferFormat, D3DFMT_X8R8G8B8);
        *renderer->OptionValueRef("Texture : 32bits") = 1;
        renderer->nearClip = kNear;
        ASSERT_TRUE(renderer->BeginFrame());
        device = renderer->device;
        D3DXMATRIX identity;
        for (int i = 0; i < 4; i++) identity.m[i][i] = 1;
        D3DXMatrixPerspectiveFovLH(&projection, std::numbers::pi_v<float> / 2, float(kWidth) / kHeight, kNear, kFar);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    }

    void WorldAt(Vec p) {
        D3DXMATRIX world;
        for (int i = 0; i < 4; i++) world.m[i][i] = 1;
        world.m[3][0] = p.x;
        world.m[3][1] = p.y;
        world.m[3][2] = p.z;
        device->SetTransform(D3DTS_WORLD, &world);
    }

    // A one-colour texture at the handle.
    void MakeTexture(int handle, Colour c) { MakeTexture2x2(handle, {c, c, c, c}); }
    // Texels row by row: (0, 0), (1, 0), (0, 1), (1, 1).
    void MakeTexture2x2(int handle, std::array<Colour, 4> texels) {
        std::vector<std::uint8_t> pixels;
        for (const Colour& c : texels) {
            for (float v : {c.r, c.g, c.b, 1.0f}) pixels.push_back(static_cast<std::uint8_t>(std::lround(v * 255)));
        }
        renderer->CreateTextureAt(handle, 2, pixels.data(), 2, 0);
    }

    // A square of half size 1 in the plane z = 0 of its object, facing -z, clockwise from the eye.
    void MakeQuad(RenderGeometry& g, std::uint32_t flags, float colour = 1.0f) {
        g.flags = flags;
        g.CreateSingle(4, 6);
        g.LockVertices();
        g.LockIndices();
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; i++) {
            g.SetVertexPosition(i, corners[i][0], corners[i][1], 0);
            if (flags & kGeometryNormals) g.SetVertexNormal(i, 0, 0, -1);
            if (flags & kGeometryRgba) g.SetVertexColorRgba(i, colour, colour, colour, 1);
            g.SetVertexUv(i, (corners[i][0] + 1) / 2, (1 - corners[i][1]) / 2);
            if (flags & kGeometrySecondUv) g.SetVertexUv1(i, (corners[i][0] + 1) / 2, (1 - corners[i][1]) / 2);
        }
        g.SetTriangle(0, 0, 1, 2);
        g.SetTriangle(1, 0, 2, 3);
        g.UnlockVertices();
        g.UnlockIndices();
    }

    void Draw(RenderGeometry& g) {
        renderer->currentObject = &g;
        renderer->DrawCurrentObject();
        ASSERT_EQ(backend.LastError(), "");
    }

    // Where a world point lands on the screen.
    void Project(Vec p, float* x, float* y) const {
        const float cx = p.x * projection.m[0][0], cy = p.y * projection.m[1][1];
        *x = (cx / p.z + 1) / 2 * kWidth;
        *y = (1 - cy / p.z) / 2 * kHeight;
    }
    // The direction of the eye ray through the centre of pixel (x, y), with z = 1.
    Vec Ray(int x, int y) const {
        return {((x + 0.5f) / kWidth * 2 - 1) / projection.m[0][0], (1 - (y + 0.5f) / kHeight * 2) / projection.m[1][1],
                1};
    }

    // The back buffer as it is now, one 32-bit texel per pixel.
    std::vector<std::uint32_t> Picture() {
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < kHeight; y++)
            std::memcpy(&pixels[y * kWidth], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, kWidth * 4);
        renderer->backBuffer->UnlockRect();
        return pixels;
    }
    static Colour At(const std::vector<std::uint32_t>& picture, int x, int y) {
        const std::uint32_t texel = picture[y * kWidth + x];
        return {((texel >> 16) & 0xFF) / 255.0f, ((texel >> 8) & 0xFF) / 255.0f, (texel & 0xFF) / 255.0f};
    }
    Colour Pixel(int x, int y) { return At(Picture(), x, y); }

    IDirect3DDevice8* device = nullptr;
    D3DXMATRIX projection;
    RenderGeometry object;
    RenderGeometry receiver;
};

::testing::AssertionResult Near(Colour actual, Colour expected, float tolerance = 3.0f / 255) {
    expected = Saturate(expected);
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.r * 255 << ", " << actual.g * 255 << ", "
                                         << actual.b * 255 << "), expected (" << expected.r * 255 << ", "
                                         << expected.g * 255 << ", " << expected.b * 255 << ")";
}

constexpr std::uint32_t kNormalQuad = 0x8D;  // position, normal, one coordinate set: format 5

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
    const std::array<Colour, 4> environment{Colour{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {0.25f, 0.25f, 0.25f}};
    const Colour own{0.25f, 0.5f, 0.375f};
    *renderer->OptionValueRef("Env Mapping") = 1;
    MakeTexture2x2(1, environment);
    MakeTexture(2, own);
    MakeQuad(object, kNormalQuad | 0x800);
    object.centre = {-0.5f, 1.0f, 0};
    renderer->SetAmbient(0.25f, 0.25f, 0.25f);
    renderer->SetPointLight(0, {4, 0, 1}, 1, 1, 1, 0, 100);   // p - light = (-4, 0, 3): 0.6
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
    EXPECT_TRUE(Near(Pixel(int(x), int(y)), own * lit + SampleWrapped(environment, uv[0], uv[1]), 4.0f / 255));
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
        {D3DTOP_MODULATE, D3DTOP_MODULATE, kModulateModulateEffect, t2 * (t1 * diffuse), t2 * (t1 * diffuse)},
        {D3DTOP_MODULATE, D3DTOP_ADD, kModulateAddEffect, addSigned(t2, t1 * diffuse), t1 * diffuse + t2},
        {D3DTOP_ADD, D3DTOP_MODULATE, kAddModulateEffect, t2 * Saturate(t1 + diffuse), t2 * (t1 * diffuse)},
        {D3DTOP_ADD, D3DTOP_ADD, kAddAddEffect, Saturate(t1 + diffuse) + t2, Saturate(t1 + diffuse) + t2},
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

            EXPECT_TRUE(Near(Pixel(int(x), int(y)), technique[1] == '0' ? c.onePass : c.twoPasses));
        }
    }
}

// A square caster's volume: the cap facing the light stays, the other moves along the light's ray. The
// volume is wound outwards, or inside out for the depth-fail effects, which move the vertices whose
// normal faces the light.
void MakeVolume(RenderGeometry& g, float z, float lightSide, bool insideOut) {
    g.flags = kNormalQuad | 0x1000;
    g.CreateSingle(8, 36);
    g.LockVertices();
    g.LockIndices();
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    const float towardsLight = insideOut ? -lightSide : lightSide;
    for (int i = 0; i < 8; i++) {
        g.SetVertexPosition(i, corners[i % 4][0], corners[i % 4][1], z);
        g.SetVertexNormal(i, 0, 0, i < 4 ? towardsLight : -towardsLight);
        g.SetVertexUv(i, 1, 0);  // the weight
    }
    // Staying corners 0..3, moving ones 4..7; wound for a light on the eye's side.
    const std::uint16_t triangles[12][3] = {
        {0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6},                      // caps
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
    };
    const Case cases[] = {
        {2, {1.5f, 0.5f, 0}, 10, false},  // depth pass
        {0, {1.5f, 0.5f, 0}, 10, false},  // depth pass, near clamp not reached
        {1, {1.5f, 0.5f, 0}, 10, true},   // depth fail
        // The light behind the caster throws the volume towards the eye: only the near clamp keeps it
        // in front of the eye, so that the count still holds.
        {0, {0.5f, 0.3f, 15}, 3, false},
    };
    constexpr float kCasterZ = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " light z " << c.light.z);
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
        MakeVolume(object, kCasterZ, c.light.z < kCasterZ ? -1.0f : 1.0f, c.insideOut);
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
        
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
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
                if (!ok && wrong++ < 5) ADD_FAILURE() << "pixel " << x << ", " << y << (shadowed ? " in" : " out");
            }
        }
        EXPECT_GT(inside, 100);
        EXPECT_EQ(wrong, 0);
        TearDown();
    }
}

}  // namespace
