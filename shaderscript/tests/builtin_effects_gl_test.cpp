// The three built-in scripts compiled as the renderer compiles them, turned into effects and drawn through
// the GL backend, headless; the pixels are checked against the scripts' formulas worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9.h"
#include "platform/gl/tests/gl_test_device.h"
#include "shaderscript/builtin_scripts.h"
#include "shaderscript/compiler.h"

namespace {

struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32);
constexpr DWORD kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct Vec3 {
    float x, y, z;
};

Vec3 Sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Scale(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Normalise(Vec3 a) {
    return Scale(a, 1.0f / std::sqrt(Dot(a, a)));
}

// Row vector times the upper 3 × 3 of a row-major matrix, plus row 3 when it is a point.
Vec3 Transform(Vec3 v, const D3DXMATRIX& m, bool point) {
    Vec3 r{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
           v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
           v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
    if (point) r = {r.x + m.m[3][0], r.y + m.m[3][1], r.z + m.m[3][2]};
    return r;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// A rotation about z by the angle, for row vectors.
D3DXMATRIX RotationZ(float angle) {
    D3DXMATRIX m = Identity();
    m.m[0][0] = std::cos(angle);
    m.m[0][1] = std::sin(angle);
    m.m[1][0] = -std::sin(angle);
    m.m[1][1] = std::cos(angle);
    return m;
}

int Channel(float value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}
float Unit(int channel) {
    return static_cast<float>(channel) / 255.0f;
}

// The centre of a pixel of the 32 × 32 back buffer in clip coordinates.
float ClipX(int px) {
    return (static_cast<float>(px) + 0.5f) / 16.0f - 1.0f;
}
float ClipY(int py) {
    return 1.0f - (static_cast<float>(py) + 0.5f) / 16.0f;
}

// The texel of a 2 × 2 texture that point sampling picks at (u, v), or -1 when (u, v) lies too near a
// texel's edge for the pick to be sure.
int TexelOf2x2(float u, float v) {
    auto half = [](float t) {
        if (t < 0.05f || t > 0.95f || std::fabs(t - 0.5f) < 0.05f) return -1;
        return t < 0.5f ? 0 : 1;
    };
    const int x = half(u), y = half(v);
    return x < 0 || y < 0 ? -1 : y * 2 + x;
}

class BuiltinEffectTest : public GlDeviceTest {
protected:
    void TearDown() override {
        if (effect) effect->Release();
        effect = nullptr;
        for (IDirect3DTexture9* t : textures) t->Release();
        textures.clear();
        GlDeviceTest::TearDown();
    }

    // The bits the renderer adds to the Direct3D 9 flags from the default adapter's caps.
    uint32_t CapabilityBits() {
        D3DCAPS9 caps{};
        EXPECT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
        uint32_t bits = 0;
        if (caps.MaxSimultaneousTextures > 1) bits |= kCompileMultitexture;
        if (caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) bits |= kCompileDot3;
        if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 4)) bits |= kCompileShaders;
        return bits;
    }

    void CreateEffect(const char* script, UINT expectedPasses) {
        auto compiler = std::make_unique<ShaderScriptCompiler>();
        compiler->Reset();
        ASSERT_TRUE(compiler->Compile(script, 0x10002 | CapabilityBits())) << compiler->errorText;
        char* text = compiler->GetText(0);
        ASSERT_NE(text, nullptr);
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr = D3DXCreateEffect(device, text, static_cast<UINT>(std::strlen(text)), nullptr,
                                            nullptr, 0, nullptr, &effect, &errors);
        const std::string errorText = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        if (errors) errors->Release();
        free(text);
        ASSERT_EQ(hr, D3D_OK) << errorText;
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(errorText, "");
        D3DXHANDLE technique = nullptr;
        ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &technique), D3D_OK);
        ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
        passes = expectedPasses;
    }

    void SetVector(const char* name, float x, float y, float z) {
        const D3DXVECTOR4 v{x, y, z, 0.0f};
        ASSERT_EQ(effect->SetVector(name, &v), D3D_OK);
    }

    IDirect3DTexture9* Texture(std::initializer_list<D3DCOLOR> texels, UINT width, UINT height) {
        IDirect3DTexture9* t = MakeTexture(width, height, D3DFMT_X8R8G8B8, texels);
        if (t) textures.push_back(t);
        return t;
    }

    // Every pass of the effect draws the triangle list.
    void Draw(const MeshVertex* vertices, UINT triangles) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetFVF(kMeshFvf);
        UINT count = 0;
        ASSERT_EQ(effect->Begin(&count, 0), D3D_OK);
        EXPECT_EQ(count, passes);
        for (UINT p = 0; p < count; ++p) {
            ASSERT_EQ(effect->Pass(p), D3D_OK);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, vertices, sizeof(MeshVertex)),
                      D3D_OK);
            EXPECT_EQ(backend.LastError(), "") << "pass " << p;
        }
        ASSERT_EQ(effect->End(), D3D_OK);
    }

    ID3DXEffect* effect = nullptr;
    UINT passes = 0;
    std::vector<IDirect3DTexture9*> textures;
};

// Two triangles, clockwise on the screen, covering the rectangle; one normal for all corners.
void Quad(MeshVertex* out, float left, float top, float right, float bottom, Vec3 n, bool reversed = false) {
    const MeshVertex tl{left, top, 0.5f, n.x, n.y, n.z, 0, 0}, tr{right, top, 0.5f, n.x, n.y, n.z, 1, 0},
        br{right, bottom, 0.5f, n.x, n.y, n.z, 1, 1}, bl{left, bottom, 0.5f, n.x, n.y, n.z, 0, 1};
    const MeshVertex order[6] = {tl, tr, br, tl, br, bl};
    for (int i = 0; i < 6; ++i) out[i] = order[reversed ? 5 - i : i];
}

// The logo tints its texture with alpha × color and looks the texture up with the world normal mapped
// to 0..1.
TEST_F(BuiltinEffectTest, IntroLogoTintsTheTextureAtTheWorldNormal) {
    Open();
    CreateEffect(IntroLogoShaderScript, 1);
    // A quarter turn and a shift, then half size: the normal must take the turn.
    D3DXMATRIX world = RotationZ(std::numbers::pi_v<float> / 2);
    world.m[3][0] = 0.25f;
    D3DXMATRIX viewProj = Identity();
    viewProj.m[0][0] = viewProj.m[1][1] = 0.5f;
    ASSERT_EQ(effect->SetMatrix("WORLD", &world), D3D_OK);
    ASSERT_EQ(effect->SetMatrix("VIEWPROJ", &viewProj), D3D_OK);
    SetVector("alpha", 0.5f, 0.5f, 0.5f);
    SetVector("color", 1.0f, 0.6f, 0.2f);
    const D3DCOLOR texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFC080};
    ASSERT_EQ(effect->SetTexture("tex", Texture({texels[0], texels[1], texels[2], texels[3]}, 2, 2)), D3D_OK);

    const Vec3 normal{0.6f, -0.5f, -0.6f};
    MeshVertex quad[6];
    Quad(quad, -1, 1, 1, -1, normal);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    Draw(quad, 2);

    const Vec3 n = Transform(normal, world, false);
    const int texel = TexelOf2x2(0.5f + 0.5f * n.x, 0.5f + 0.5f * n.y);
    ASSERT_EQ(texel, 3);
    const Rgb t = RgbOf(texels[texel]);
    const Rgb expected{Channel(Unit(t.r) * 0.5f * 1.0f), Channel(Unit(t.g) * 0.5f * 0.6f),
                       Channel(Unit(t.b) * 0.5f * 0.2f)};
    // Model x, y in -1..1 land on clip x -0.375..0.625 and y -0.5..0.5: pixels 10..26 across, 8..24 down.
    for (int px : {12, 18, 24})
        for (int py : {10, 16, 22}) EXPECT_TRUE(Near(Pixel(px, py), expected)) << px << "," << py;
    EXPECT_TRUE(Near(Pixel(6, 16), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(29, 16), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(18, 4), {0, 0, 0}));
}

// The glow adds texture × (half − s) weighted by the same alpha, s being 1 where a vertex faces away from
// the light; such vertices are pushed away from the light by longueur. One pass culls each winding, so
// every triangle is drawn once.
TEST_F(BuiltinEffectTest, IntroGlowAddsWhereLitAndPushesTheVerticesFacingAway) {
    Open();
    CreateEffect(IntroGlowShaderScript, 2);
    const D3DXMATRIX identity = Identity();
    ASSERT_EQ(effect->SetMatrix("WORLD", &identity), D3D_OK);
    ASSERT_EQ(effect->SetMatrix("VIEWPROJ", &identity), D3D_OK);
    const Vec3 light{-2.0f, 0.0f, 0.5f};
    const float longueur = 2.0f;
    SetVector("Light", light.x, light.y, light.z);
    SetVector("longueur", longueur, longueur, longueur);
    SetVector("Decal", 0, 0, 0);
    const D3DCOLOR texel = 0xFFFFC080;
    ASSERT_EQ(effect->SetTexture("tex", Texture({texel}, 1, 1)), D3D_OK);

    const Vec3 towardLight{-1, 0, 0}, awayFromLight{1, 0, 0};
    MeshVertex mesh[3 * 6 + 3];
    Quad(mesh, -0.9f, 0.9f, -0.4f, 0.4f, towardLight);
    Quad(mesh + 6, -0.2f, 0.9f, 0.3f, 0.4f, towardLight, true);
    Quad(mesh + 12, 0.5f, 0.9f, 0.9f, 0.4f, awayFromLight);
    // A triangle whose corner c faces away: only c moves, and the triangle reaches past x = 0.
    const Vec3 a{-0.5f, -0.2f, 0.5f}, b{-0.5f, -0.8f, 0.5f}, c{0.0f, -0.5f, 0.5f};
    mesh[18] = {a.x, a.y, a.z, -1, 0, 0, 0, 0};
    mesh[19] = {b.x, b.y, b.z, -1, 0, 0, 0, 0};
    mesh[20] = {c.x, c.y, c.z, 1, 0, 0, 0, 0};
    const D3DCOLOR background = 0xFF202020;
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0), D3D_OK);
    Draw(mesh, 7);

    const Rgb t = RgbOf(texel);
    const float bg = Unit(0x20);
    auto glow = [&](float d) {
        return Rgb{Channel(bg + Unit(t.r) * d * d), Channel(bg + Unit(t.g) * d * d),
                   Channel(bg + Unit(t.b) * d * d)};
    };
    EXPECT_TRUE(Near(Pixel(5, 4), glow(0.5f))) << "clockwise";
    EXPECT_TRUE(Near(Pixel(14, 4), glow(0.5f))) << "counter-clockwise";
    EXPECT_TRUE(Near(Pixel(27, 4), glow(0.0f))) << "facing away";

    // Where the pushed triangle covers a pixel, the colour falls from half at a and b to none at c.
    const Vec3 toC = Sub(c, light);
    const Vec3 pushed = Sub(c, Scale(Normalise(toC), -longueur));
    const int px = 16, py = 24;
    const float x = ClipX(px), y = ClipY(py);
    auto area = [](float x0, float y0, float x1, float y1, float x2, float y2) {
        return (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    };
    const float whole = area(a.x, a.y, b.x, b.y, pushed.x, pushed.y);
    const float wa = area(x, y, b.x, b.y, pushed.x, pushed.y) / whole;
    const float wb = area(a.x, a.y, x, y, pushed.x, pushed.y) / whole;
    const float wc = 1.0f - wa - wb;
    ASSERT_GT(x, 0.0f);
    ASSERT_TRUE(wa > 0.05f && wb > 0.05f && wc > 0.05f);
    const float d = 0.5f * (wa + wb);
    EXPECT_TRUE(Near(Pixel(px, py), glow(d)));
    EXPECT_FALSE(Near(Pixel(px, py), glow(0.0f), 8));
}

// The piece's first pass multiplies the frame by texture × (Color × (1 − max(0, N.z)) − 0.15); the second
// adds the highlight texture looked up with the reflection of the view direction, turned by LIGHT.
TEST_F(BuiltinEffectTest, PieceMultipliesByTheLitTextureThenAddsTheReflectedHighlight) {
    Open();
    CreateEffect(PieceShaderScript, 2);
    const D3DXMATRIX identity = Identity();
    const D3DXMATRIX light = RotationZ(std::numbers::pi_v<float> / 4);
    ASSERT_EQ(effect->SetMatrix("WORLD", &identity), D3D_OK);
    ASSERT_EQ(effect->SetMatrix("VIEWPROJ", &identity), D3D_OK);
    ASSERT_EQ(effect->SetMatrix("LIGHT", &light), D3D_OK);
    const Vec3 camera{0.0f, 0.0f, -10.0f};
    const Vec3 color{1.0f, 0.75f, 0.5f};
    SetVector("Camera", camera.x, camera.y, camera.z);
    SetVector("Color", color.x, color.y, color.z);
    const D3DCOLOR tex = 0xFFCCFF99;
    const D3DCOLOR phong[4] = {0xFF400000, 0xFF004000, 0xFF000040, 0xFF404000};
    ASSERT_EQ(effect->SetTexture("Tex", Texture({tex}, 1, 1)), D3D_OK);
    ASSERT_EQ(effect->SetTexture("Phong", Texture({phong[0], phong[1], phong[2], phong[3]}, 2, 2)), D3D_OK);

    const Vec3 normal{0.0f, 0.8f, 0.6f};
    MeshVertex quad[6];
    Quad(quad, -0.5f, 0.5f, 0.5f, -0.5f, normal);
    const D3DCOLOR background = 0xFFCCCCCC;
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0), D3D_OK);
    Draw(quad, 2);

    // Every corner must pick the same highlight texel for the whole quad to show it.
    const int highlight = 2;
    for (const MeshVertex& v : quad) {
        const Vec3 view = Normalise(Sub({v.x, v.y, v.z}, camera));
        const Vec3 r = Transform(Normalise(Sub(Scale(normal, 2.0f), view)), light, false);
        ASSERT_EQ(TexelOf2x2(0.5f + 0.5f * r.x, 0.5f + 0.5f * r.y), highlight);
    }

    const Rgb t = RgbOf(tex), bg = RgbOf(background), h = RgbOf(phong[highlight]);
    const float lit = 1.0f - std::max(0.0f, normal.z);
    auto channel = [&](int texture, float c, int frame, int add) {
        const float diffuse = std::clamp(c * lit - 0.15f, 0.0f, 1.0f);
        return Channel(Unit(frame) * Unit(texture) * diffuse + Unit(add));
    };
    const Rgb expected{channel(t.r, color.x, bg.r, h.r), channel(t.g, color.y, bg.g, h.g),
                       channel(t.b, color.z, bg.b, h.b)};
    for (int px : {10, 16, 22})
        for (int py : {10, 16, 22}) EXPECT_TRUE(Near(Pixel(px, py), expected)) << px << "," << py;
    EXPECT_TRUE(Near(Pixel(4, 16), bg));
}

}  // namespace
