// The same scenes through the Direct3D 8 facade and through the Direct3D 9 one must give the same pixels:
// both end on one device model and one backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3d8/tests/d3d8_gl_scenes.h"
#include "platform/d3dx/d3dx8.h"

namespace {

// Draws the same scenes through the Direct3D 8 facade on the OpenGL backend and compares the
// result with the Direct3D 9 renderings from the shared scene helpers, both at sample points and
// pixel for pixel. DrawScene8 owns setup and teardown: it installs the backend, makes a kSceneSize
// square device with a D24S8 depth buffer, clears it, calls the scene's draw with the device, and
// reads the back buffer back only when draw returned an empty error. The helpers fill buffers,
// make 2 by 2 textures, and compare colours with a tolerance of 3 on each channel.
template <class Draw>
Picture DrawScene8(Draw draw) {
    Picture picture;
    SetD3D9Backend(OpenGlBackend());
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kSceneSize;
    pp.BackBufferHeight = kSceneSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    // A missing Direct3D object or a failed device creation becomes the picture's error, followed
    // by the backend's own error text.
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                         &device))) {
        picture.error = "no device: " + GlBackendError();
    } else {
        device->BeginScene();
        // Target and depth are cleared before every scene, so pixels the scene doesn't cover read
        // as the clear colour.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSceneClear, 1.0f, 0);
        picture.error = draw(device);
        device->EndScene();
        // When draw reports an error, the back buffer isn't read and the picture carries only that
        // error.
        if (picture.error.empty()) picture = ReadBackBuffer(device->Inner());
        device->Release();
    }
    // The backend is removed and closed on every path, including the one where no device was made.
    if (d3d) d3d->Release();
    SetD3D9Backend(nullptr);
    CloseGlBackend();
    return picture;
}

template <class Buffer>
void Fill(Buffer* buffer, const void* data, UINT size) {
    void* bits = nullptr;
    // Locks the whole range from offset 0; a failed ASSERT_EQ in this void helper ends only the
    // helper.
    ASSERT_EQ(buffer->Lock(0, size, &bits, 0), D3D_OK);
    std::memcpy(bits, data, size);
    buffer->Unlock();
}

IDirect3DTexture8* MakeTexture(IDirect3DDevice8* device, const D3DCOLOR* texels) {
    IDirect3DTexture8* texture = nullptr;
    // A single-level, managed 2 by 2 X8R8G8B8 texture; texels holds its four colours row by row.
    if (FAILED(device->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels + 2 * y, 8);
    texture->UnlockRect(0);
    return texture;
}

struct Rgb {
    int r, g, b;
};

::testing::AssertionResult Near(const Picture& picture, int x, int y, Rgb expected) {
    // Texels are stored row-major, kSceneSize to a row, with red in bits 16 to 23, green in bits 8
    // to 15 and blue in bits 0 to 7.
    const DWORD c = picture.texels[y * kSceneSize + x];
    const Rgb a{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF)};
    if (std::abs(a.r - expected.r) <= 3 && std::abs(a.g - expected.g) <= 3 && std::abs(a.b - expected.b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << x << ", " << y << ") is (" << a.r << ", " << a.g << ", " << a.b << "), expected ("
           << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// Pixel by pixel, with the first few that differ named.
::testing::AssertionResult SamePicture(const Picture& older, const Picture& newer) {
    if (older.texels.size() != newer.texels.size()) return ::testing::AssertionFailure() << "sizes differ";
    int differing = 0;
    auto failure = ::testing::AssertionFailure();
    for (size_t i = 0; i < older.texels.size(); ++i) {
        // The top byte is masked off, so only red, green and blue are compared.
        if ((older.texels[i] & 0xFFFFFF) == (newer.texels[i] & 0xFFFFFF)) continue;
        // Every difference is counted, but only the first four are named in the message.
        if (++differing <= 4)
            failure << "(" << i % kSceneSize << ", " << i / kSceneSize << ") 0x" << std::hex
                    << older.texels[i] << " vs 0x" << newer.texels[i] << std::dec << "; ";
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return failure << differing << " pixels differ";
}

// The colour the cleared background is expected to read, 0x20 on each channel.
const Rgb kClear{0x20, 0x20, 0x20};

TEST(D3D8GlPixels, LitTexturedTriangleMatchesTheNewerInterface) {
    const Picture older = DrawScene8([](IDirect3DDevice8* device) -> std::string {
        IDirect3DVertexBuffer8* vb = nullptr;
        IDirect3DIndexBuffer8* ib = nullptr;
        device->CreateVertexBuffer(sizeof(kLitTriangle), D3DUSAGE_WRITEONLY, kSceneFvf, D3DPOOL_MANAGED, &vb);
        device->CreateIndexBuffer(sizeof(kLitTriangleIndices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
        IDirect3DTexture8* texture = MakeTexture(device, kLitTexels);
        if (!vb || !ib || !texture) return "resources";
        Fill(vb, kLitTriangle, sizeof(kLitTriangle));
        Fill(ib, kLitTriangleIndices, sizeof(kLitTriangleIndices));

        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = kLightColour;
        light.Direction = {0, 0, 1};
        D3DMATERIAL8 material{};
        material.Diffuse = {1, 1, 1, 1};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetMaterial(&material);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        // Filtering and clamping go through the texture-stage states that the facade moves to
        // samplers.
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetVertexShader(kSceneFvf);
        device->SetStreamSource(0, vb, sizeof(SceneVertex));
        // The indices carry kLitTriangleBase, which the indexed draw adds to each of them.
        device->SetIndices(ib, kLitTriangleBase);
        const HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1);
        // The texture is unbound before its reference is dropped.
        device->SetTexture(0, nullptr);
        texture->Release();
        ib->Release();
        vb->Release();
        // A failed draw reports "draw"; otherwise the scene returns the backend's error text.
        return FAILED(hr) ? "draw" : GlBackendError();
    });
    ASSERT_EQ(older.error, "");
    const Picture newer = LitTriangleThroughD3D9();
    ASSERT_EQ(newer.error, "");

    // Red and blue texels lit by the light's colour; the triangle covers the upper left half only.
    EXPECT_TRUE(Near(older, 6, 6, {255, 0, 0}));
    EXPECT_TRUE(Near(older, 4, 26, {0, 0, 153}));
    EXPECT_TRUE(Near(older, 20, 4, {0, 204, 0}));
    EXPECT_TRUE(Near(older, 28, 28, kClear));
    // Beyond the sample points, every pixel must equal the Direct3D 9 rendering.
    EXPECT_TRUE(SamePicture(older, newer));
}

TEST(D3D8GlPixels, EffectWithTweeningVertexShaderAndCoIssuedPixelShaderMatches) {
    const Picture older = DrawScene8([](IDirect3DDevice8* device) -> std::string {
        static const char kText[] = ORBIT_TWEEN_EFFECT(
            "decl { stream 0; float v0[3]; float v3[3]; float v7[2]; stream 1; float v1[3]; }", "");
        ID3DXEffect* effect = nullptr;
        if (FAILED(D3DXCreateEffect(device, kText, sizeof(kText) - 1, &effect))) return "effect";
        const D3DCOLOR texels[4] = {kTweenTexel, kTweenTexel, kTweenTexel, kTweenTexel};
        IDirect3DTexture8* texture = MakeTexture(device, texels);
        TweenTarget targets[6];
        for (int i = 0; i < 6; ++i)
            targets[i] = {kTweenQuad[i].x + kTweenShift, kTweenQuad[i].y, kTweenQuad[i].z};
        IDirect3DVertexBuffer8* quad = nullptr;
        IDirect3DVertexBuffer8* target = nullptr;
        device->CreateVertexBuffer(sizeof(kTweenQuad), 0, kSceneFvf, D3DPOOL_MANAGED, &quad);
        device->CreateVertexBuffer(sizeof(targets), 0, 0, D3DPOOL_MANAGED, &target);
        if (!texture || !quad || !target) return "resources";
        Fill(quad, kTweenQuad, sizeof(kTweenQuad));
        Fill(target, targets, sizeof(targets));

        D3DXMATRIX identity;
        for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
        // The tween factor is carried in the x component of the effect's tween vector.
        const D3DXVECTOR4 tween{kTweenFactor, 0, 0, 0};
        effect->SetMatrix("matWorldViewProj", &identity);
        effect->SetVector("tween", &tween);
        effect->SetTexture("tex", texture);
        D3DXTECHNIQUE_DESC technique{};
        // Passing null asks for the first valid technique, whose name then selects it.
        if (FAILED(effect->FindNextValidTechnique(nullptr, &technique))) return "no valid technique";
        effect->SetTechnique(technique.Name);
        // As the older renderer draws its own-effect tweened geometry: the FVF of stream 0 alone, and the
        // effect's declaration reading both streams.
        device->SetVertexShader(kSceneFvf);
        device->SetStreamSource(0, quad, sizeof(SceneVertex));
        device->SetStreamSource(1, target, sizeof(TweenTarget));
        std::string error;
        UINT passes = 0;
        effect->Begin(&passes, 0);
        for (UINT p = 0; p < passes; ++p) {
            effect->Pass(p);
            // A failed pass records the error but the loop goes on, so End and the releases below
            // still run.
            if (FAILED(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2))) error = "draw";
        }
        effect->End();
        if (error.empty()) error = GlBackendError();
        effect->Release();
        texture->Release();
        quad->Release();
        target->Release();
        return error;
    });
    ASSERT_EQ(older.error, "");
    const Picture newer = TweenEffectThroughD3D9();
    ASSERT_EQ(newer.error, "");

    // Pass 0 alone (moved a quarter of the way right), pass 1 alone, both, and neither.
    const Rgb first{128, 100, 0};
    const Rgb second{255, 100, 25};
    // Averages two colours with halves rounded up: second over kClear gives (255+32+1)/2 = 144
    // red, (100+32+1)/2 = 66 green and (25+32+1)/2 = 29 blue.
    const auto over = [](Rgb top, Rgb under) {
        return Rgb{(top.r + under.r + 1) / 2, (top.g + under.g + 1) / 2, (top.b + under.b + 1) / 2};
    };
    EXPECT_TRUE(Near(older, 25, 16, first));
    EXPECT_TRUE(Near(older, 8, 16, over(second, kClear)));
    EXPECT_TRUE(Near(older, 16, 16, over(second, first)));
    EXPECT_TRUE(Near(older, 16, 4, kClear));
    EXPECT_TRUE(SamePicture(older, newer));
}

}  // namespace
