#pragma once
// A bare facade device on the null backend, for the renderer's units that need no renderer object.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9/backend.h"
#include "renderer_test_device.h"

class FacadeDeviceTest : public ::testing::Test {
protected:
    void TearDown() override {
        Close();
        SetD3D9Backend(nullptr);
        SetAdapterProfiles({});
    }

    // A full-screen device of the given back buffer; the adapter offers only textureFormats when given.
    void Open(UINT width = 64, UINT height = 64, D3DFORMAT format = D3DFMT_R5G6B5,
              std::vector<D3DFORMAT> textureFormats = {}) {
        Close();
        AdapterProfile profile = DefaultAdapterProfile();
        if (!textureFormats.empty()) profile.textureFormats = std::move(textureFormats);
        SetAdapterProfiles({profile});
        SetD3D9Backend(&backend);
        d3d = CreateTestDirect3D();
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = format;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_FLIP;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
    }

    void Close() {
        if (device) device->Release();
        if (d3d) d3d->Release();
        device = nullptr;
        d3d = nullptr;
    }

    // Texel (x, y) of a texture level as stored: 16 or 32 bits.
    static std::uint32_t Texel(RenderTexture* texture, UINT level, int x, int y) {
        const bool wide = texture->Format() == D3DFMT_X8R8G8B8 || texture->Format() == D3DFMT_A8R8G8B8;
        const BYTE* at = texture->Bits(level).data() + static_cast<size_t>(y) * texture->Pitch(level) +
                         static_cast<size_t>(x) * (wide ? 4 : 2);
        std::uint32_t value = 0;
        std::memcpy(&value, at, wide ? 4 : 2);
        return value;
    }

    NullBackend backend;
    RenderDirect3D* d3d = nullptr;
    RenderDevice* device = nullptr;
};
