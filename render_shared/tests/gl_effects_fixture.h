#pragma once
// The pixel-test fixture of the built-in effects: a 32-bit stencil device drawing through the GL backend,
// the quads and textures the effects read, and the colour arithmetic their results are checked with.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "render_shared/tests/gl_renderer_fixture.h"
#include "renderer_test_device.h"

inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;
inline constexpr float kNear = 0.5f;
inline constexpr float kFar = 100.0f;

struct Colour {
    float r, g, b;
};

inline Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Colour operator*(Colour a, Colour b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Colour operator*(Colour a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
inline Colour Saturate(Colour a) {
    return {std::clamp(a.r, 0.0f, 1.0f), std::clamp(a.g, 0.0f, 1.0f), std::clamp(a.b, 0.0f, 1.0f)};
}

struct Vec {
    float x, y, z;
};
inline Vec Sub(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec Normalise(Vec a) {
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
        if (renderer && renderer->device && InnerDevice(renderer->device)->InScene()) renderer->EndFrame();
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
        D3DXMatrixPerspectiveFovLH(&projection, std::numbers::pi_v<float> / 2, float(kWidth) / kHeight, kNear,
                                   kFar);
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
            for (float v : {c.r, c.g, c.b, 1.0f})
                pixels.push_back(static_cast<std::uint8_t>(std::lround(v * 255)));
        }
        renderer->CreateTextureAt(handle, 2, pixels.data(), 2, 0);
    }
    // A one-colour 2 x 2 lightmap page at the handle.
    void MakePage(int handle, Colour c) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 4; i++) {
            for (float v : {c.r, c.g, c.b, 1.0f})
                pixels.push_back(static_cast<std::uint8_t>(std::lround(v * 255)));
        }
        renderer->lightmapTextures->CreateFromPixelsAt(handle, 2, 2, pixels.data(), 2, 2, 0);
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
            if (flags & kGeometrySecondUv)
                g.SetVertexUv1(i, (corners[i][0] + 1) / 2, (1 - corners[i][1]) / 2);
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
        return {((x + 0.5f) / kWidth * 2 - 1) / projection.m[0][0],
                (1 - (y + 0.5f) / kHeight * 2) / projection.m[1][1], 1};
    }

    // The back buffer as it is now, one 32-bit texel per pixel.
    std::vector<std::uint32_t> Picture() {
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < kHeight; y++)
            std::memcpy(&pixels[y * kWidth], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch,
                        kWidth * 4);
        renderer->backBuffer->UnlockRect();
        return pixels;
    }
    static Colour At(const std::vector<std::uint32_t>& picture, int x, int y) {
        const std::uint32_t texel = picture[y * kWidth + x];
        return {((texel >> 16) & 0xFF) / 255.0f, ((texel >> 8) & 0xFF) / 255.0f, (texel & 0xFF) / 255.0f};
    }
    Colour Pixel(int x, int y) { return At(Picture(), x, y); }

    RenderDevice* device = nullptr;
    D3DXMATRIX projection;
    RenderGeometry object;
    RenderGeometry receiver;
};

inline ::testing::AssertionResult Near(Colour actual, Colour expected, float tolerance = 3.0f / 255) {
    expected = Saturate(expected);
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << actual.r * 255 << ", " << actual.g * 255 << ", " << actual.b * 255 << "), expected ("
           << expected.r * 255 << ", " << expected.g * 255 << ", " << expected.b * 255 << ")";
}

inline constexpr std::uint32_t kNormalQuad = 0x8D;  // position, normal, one coordinate set: format 5
