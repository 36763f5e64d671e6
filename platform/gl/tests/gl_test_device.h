/*
 * Declares the fixture that the GL tests alias, plus vertex and colour helpers. Open installs the
 * fixture's GlBackend, creates a device and begins a scene. Tests then set state, draw with
 * DrawRect or DrawPrimitiveUP, and read results through Pixel, which locks the back buffer and
 * unpacks one texel to ARGB. TearDown checks that no GL error is pending and releases everything
 * through Close.
 */
#pragma once
// A device on the GL backend, headless, with a small back buffer, and helpers to draw and read pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/tests/d3d9_test_device.h"
#include "platform/gl/backend.h"

// Pretransformed vertex laid out in kScreenFvf order: position with reciprocal w, diffuse colour,
// then one texture coordinate pair.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
// Seven 4-byte fields with no padding; the stride passed to DrawPrimitiveUP depends on this size.
static_assert(sizeof(ScreenVertex) == 28);
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct Rgb {
    int r, g, b;
};

// Splits an ARGB colour into its red, green and blue bytes; alpha is dropped, so comparisons built
// on it ignore alpha.
inline Rgb RgbOf(D3DCOLOR c) {
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>(c & 0xFF)};
}

// Passes when each channel differs from the expected one by at most tolerance, so Near(0xFF7F0000,
// {128, 0, 0}, 1) passes; on failure both triples go into the message.
inline ::testing::AssertionResult Near(D3DCOLOR actual, Rgb expected, int tolerance = 3) {
    const Rgb a = RgbOf(actual);
    if (std::abs(a.r - expected.r) <= tolerance && std::abs(a.g - expected.g) <= tolerance &&
        std::abs(a.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << a.r << ", " << a.g << ", " << a.b << "), expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

class GlDeviceTest : public ::testing::Test {
protected:
    // The GL error check runs only if Open got as far as creating a device; Close runs either way.
    void TearDown() override {
        if (device) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        Close();
    }

    // Headless: the device has no window, so the backend makes its own hidden one.
    void Open(D3DFORMAT format = D3DFMT_X8R8G8B8, D3DFORMAT depth = D3DFMT_D24S8, UINT width = 32,
              UINT height = 32) {
        // The backend must be installed before Direct3DCreate9 so that the objects created next
        // run on GL.
        SetD3D9Backend(&backend);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = TestPresentParameters(width, height, format, depth);
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK)
            << backend.LastError();
        // Opening inside a scene lets tests draw straight away; Close ends it.
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }

    void Close() {
        if (device) {
            // EndScene is called only when a scene is open, so a test that ended its own scene is
            // not ended twice.
            if (device->InScene()) device->EndScene();
            device->Release();
        }
        if (d3d) d3d->Release();
        // Pointers are nulled so a second Close, or TearDown after a test that closed early, finds
        // nothing to release.
        device = nullptr;
        d3d = nullptr;
        SetD3D9Backend(nullptr);
    }

    // A back-buffer texel as the lock gives it, in the back buffer's format.
    DWORD Texel(int x, int y) {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const UINT bpp = FormatBytesPerPixel(back->Format());
        DWORD texel = 0;
        // Bytes per texel come from the surface's own format and rows step by the lock's pitch.
        // Only bpp bytes are copied into a zeroed DWORD, so the upper bytes stay zero for a 16-bit
        // texel.
        std::memcpy(&texel, static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * bpp, bpp);
        back->UnlockRect();
        back->Release();
        return texel;
    }
    D3DCOLOR Pixel(int x, int y) {
        // Converts the raw texel to ARGB using the format the device was created with.
        return UnpackColor(device->PresentParameters().BackBufferFormat, Texel(x, y));
    }

    // A screen rectangle, clockwise as Direct3D's front faces are (reversed: a back face).
    void DrawRect(float left, float top, float right, float bottom, D3DCOLOR color, float z = 0.5f,
                  bool reversed = false) {
        // Vertices go top-left, top-right, bottom-right, bottom-left with rhw 1, and the texture
        // coordinates span 0 to 1 across the rectangle.
        ScreenVertex quad[4] = {{left, top, z, 1, color, 0, 0},
                                {right, top, z, 1, color, 1, 0},
                                {right, bottom, z, 1, color, 1, 1},
                                {left, bottom, z, 1, color, 0, 1}};
        // Swapping the second and fourth vertices reverses the winding without changing the
        // covered area.
        if (reversed) std::swap(quad[1], quad[3]);
        device->SetFVF(kScreenFvf);
        // Two fan triangles cover the quad; an ASSERT failure here ends only this helper, not the
        // calling test.
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    }

    // Stage 0 passes the vertex colour and alpha.
    void UseVertexColor() {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // A managed texture filled from ARGB colours, row by row, converted to the format.
    IDirect3DTexture9* MakeTexture(UINT width, UINT height, D3DFORMAT format,
                                   std::initializer_list<D3DCOLOR> texels, UINT levels = 1) {
        IDirect3DTexture9* texture = nullptr;
        // Managed pool, so the texture has a lockable system-memory copy to write below; only
        // level 0 is filled, whatever levels is.
        EXPECT_EQ(device->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        if (!texture) return nullptr;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const UINT bpp = FormatBytesPerPixel(format);
        auto it = texels.begin();
        for (UINT y = 0; y < height; ++y) {
            // Texels are taken in order; a list shorter than width × height leaves the remaining
            // texels as created, and extra entries are ignored.
            for (UINT x = 0; x < width && it != texels.end(); ++x, ++it) {
                const DWORD texel = PackColor(format, *it);
                std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * bpp, &texel, bpp);
            }
        }
        texture->UnlockRect(0);
        // The caller owns the returned reference and must Release it.
        return texture;
    }

    // Owned by the fixture and installed by Open, so it outlives the device that uses it.
    GlBackend backend;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};
