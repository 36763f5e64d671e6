/*
 * Supplies present parameters for an 800x600 fullscreen R5G6B5 device with one flip back buffer
 * and an automatic D16 depth buffer. A gtest fixture installs the null backend, creates IDirect3D9
 * and a device from those parameters, and tears both down. SetUp clears the backend's log after
 * creation, so each test sees only its own calls. Tests create square textures through MakeTexture
 * and release them themselves, while TearDown releases the device and IDirect3D9 and unsets the
 * backend.
 */
#pragma once
// A device on the null backend for the facade's tests.

#include <gtest/gtest.h>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/d3d9.h"

// Passing D3DFMT_UNKNOWN as depth turns the automatic depth buffer off while still storing UNKNOWN
// as its format.
inline D3DPRESENT_PARAMETERS TestPresentParameters(UINT width = 800, UINT height = 600,
                                                   D3DFORMAT format = D3DFMT_R5G6B5,
                                                   D3DFORMAT depth = D3DFMT_D16) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.Windowed = FALSE;
    pp.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    pp.AutoDepthStencilFormat = depth;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return pp;
}

class D3D9DeviceTest : public ::testing::Test {
protected:
    // The backend must be installed before Direct3DCreate9. presentParameters is copied to a
    // local, so the fixture field keeps its values whatever CreateDevice writes into its argument.
    void SetUp() override {
        SetD3D9Backend(&backend);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = presentParameters;
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp, &device),
            D3D_OK);
        // Drops the backend calls made by device creation, leaving the log for the test's own
        // calls.
        backend.log.clear();
    }
    // The device is released before the IDirect3D9 that made it. Both releases are guarded because
    // a failed ASSERT in SetUp can leave either pointer null. Adapter profiles are reset to an
    // empty set.
    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
        SetD3D9Backend(nullptr);
        SetAdapterProfiles({});
    }

    // Makes a size x size texture. A failure is recorded with EXPECT, not ASSERT, and the pointer
    // is returned as it stands, which is nullptr if CreateTexture never wrote it.
    IDirect3DTexture9* MakeTexture(UINT size, D3DFORMAT format, UINT levels = 1, DWORD usage = 0,
                                   D3DPOOL pool = D3DPOOL_MANAGED) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(size, size, levels, usage, format, pool, &texture, nullptr), D3D_OK);
        return texture;
    }

    NullBackend backend;
    D3DPRESENT_PARAMETERS presentParameters = TestPresentParameters();
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};
