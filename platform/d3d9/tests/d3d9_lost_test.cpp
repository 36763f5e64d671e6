/*
 * Tests how the test device handles being lost and reset. LoseDevice sends the device into a lost
 * state. TestCooperativeLevel reports D3DERR_DEVICELOST for a set number of polls, then
 * D3DERR_DEVICENOTRESET until a Reset succeeds. Reset is refused while the caller holds a
 * default-pool resource, a render-target surface, a depth surface or a back-buffer reference. A
 * successful Reset restores default render state, drops texture and stream bindings, and resizes
 * the back buffer, viewport and depth surface. While lost, scene and draw calls still report
 * success, but this test sees no backend log entries from them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/d3d9/tests/d3d9_test_device.h"

namespace {

using LostDeviceTest = D3D9DeviceTest;

}  // namespace

TEST_F(LostDeviceTest, WholeCycle) {
    IDirect3DVertexBuffer9* dynamic = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(240, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0x142, D3DPOOL_DEFAULT,
                                         &dynamic, nullptr),
              D3D_OK);
    IDirect3DTexture9* managed = MakeTexture(16, D3DFMT_R5G6B5);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, managed);

    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // With an argument of 2, the polls at 26 and 30 report DEVICELOST and the one at 31 reports
    // DEVICENOTRESET. Reset and Present made in between fail with DEVICELOST.
    device->LoseDevice(2);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = presentParameters;
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);  // too early
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // Once reached, DEVICENOTRESET repeats on every poll until a Reset succeeds.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // A default-pool buffer still held: Reset is refused and the device keeps waiting.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A return of 0 shows this was the last reference, so the default-pool obstacle is gone before
    // the next Reset.
    EXPECT_EQ(dynamic->Release(), 0u);

    // A new size, so the checks below can tell that Reset resized the back buffer, the viewport
    // and the depth surface.
    pp.BackBufferWidth = 1024;
    pp.BackBufferHeight = 768;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // The backend receives the new parameters. The string is compared exactly, in the form the
    // backend logs it.
    EXPECT_EQ(backend.log.back(), "Reset 1024x768 format=23 depth=80");
    // Lighting was set to FALSE at 21 and is back to its default of TRUE. The texture bound at
    // stage 0 is unbound.
    EXPECT_EQ(device->RenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    EXPECT_EQ(device->BoundTexture(0), nullptr);
    EXPECT_EQ(device->Viewport().Width, 1024u);
    IDirect3DSurface9* back = nullptr;
    // GetBackBuffer adds a reference that stays in back, and that reference is what blocks the
    // Reset at 60.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(back->Width(), 1024u);
    EXPECT_EQ(device->RenderTarget(), back);
    EXPECT_EQ(device->DepthStencil()->Height(), 768u);

    // The managed texture lived through it.
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    // The lock at 55 shows the managed texture kept its storage through the Reset, unlike
    // default-pool resources.
    managed->Release();

    // A back-buffer reference also stops a Reset.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    // A refused Reset on a working device still leaves it waiting for a reset. The device stays
    // not-reset until the Reset at 63 succeeds.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    back->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

// Each case makes one kind of object and loses the device with no wait. Reset must be refused only
// when the case blocks. After the caller's references are dropped, Reset must succeed.
TEST_F(LostDeviceTest, WhatResetWaitsFor) {
    struct Case {
        const char* name;
        bool blocks;
        // make pushes closures that drop the caller's references. A case that keeps no reference
        // pushes none.
        std::function<void(IDirect3DDevice9*, std::vector<std::function<void()>>&)> make;
    };
    const Case cases[] = {
        {"render-target texture", true,
         [](IDirect3DDevice9* d, auto& release) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &t,
                              nullptr);
             release.push_back([t] { t->Release(); });
         }},
        {"render-target level alone", true,
         [](IDirect3DDevice9* d, auto& release) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &t,
                              nullptr);
             IDirect3DSurface9* s = nullptr;
             t->GetSurfaceLevel(0, &s);
             // Only the level surface is still held, and that surface alone is enough to block
             // Reset.
             t->Release();
             release.push_back([s] { s->Release(); });
         }},
        {"depth-stencil surface", true,
         [](IDirect3DDevice9* d, auto& release) {
             IDirect3DSurface9* s = nullptr;
             d->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr);
             release.push_back([s] { s->Release(); });
         }},
        {"automatic depth buffer reference", true,
         [](IDirect3DDevice9* d, auto& release) {
             IDirect3DSurface9* s = nullptr;
             // GetDepthStencilSurface adds a reference to the device's automatic depth buffer.
             // Holding it blocks Reset like any created depth surface.
             d->GetDepthStencilSurface(&s);
             release.push_back([s] { s->Release(); });
         }},
        {"default-pool index buffer", true,
         [](IDirect3DDevice9* d, auto& release) {
             IDirect3DIndexBuffer9* b = nullptr;
             d->CreateIndexBuffer(60, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b, nullptr);
             release.push_back([b] { b->Release(); });
         }},
        {"managed buffer and texture, a vertex declaration", false,
         [](IDirect3DDevice9* d, auto& release) {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED, &b, nullptr);
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(16, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t, nullptr);
             const D3DVERTEXELEMENT9 e[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                            D3DDECL_END()};
             IDirect3DVertexDeclaration9* v = nullptr;
             d->CreateVertexDeclaration(e, &v);
             release.push_back([b, t, v] {
                 b->Release();
                 t->Release();
                 v->Release();
             });
         }},
        {"default-pool buffer released but still bound", false,
         [](IDirect3DDevice9* d, auto&) {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_DEFAULT, &b, nullptr);
             // The device's binding holds the buffer after the caller's release. That binding does
             // not block Reset, and Reset clears it, as the check at 143 shows.
             d->SetStreamSource(0, b, 0, 24);
             b->Release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::function<void()>> release;
        c.make(device, release);
        // With 0 there are no DEVICELOST polls, so Reset can be tried at once.
        device->LoseDevice(0);
        D3DPRESENT_PARAMETERS pp = presentParameters;
        EXPECT_EQ(device->Reset(&pp), c.blocks ? D3DERR_INVALIDCALL : D3D_OK);
        for (auto& r : release) r();
        EXPECT_EQ(device->Reset(&pp), D3D_OK);
        EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
        // After each case, stream 0 is empty again, whether or not the case bound anything.
        EXPECT_EQ(device->Stream(0).buffer, nullptr);
    }
}

TEST_F(LostDeviceTest, NothingReachesTheBackendWhileLost) {
    // The table at 478 gives this FVF a 20-byte stride with colour at offset 16. So each row of
    // line is five floats, matching the stride passed to DrawPrimitiveUP.
    device->SetFVF(0x44);
    const float line[2][5] = {{0, 0, 0.5f, 1, 0}, {10, 10, 0.5f, 1, 0}};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The device is lost in the middle of a scene. Clear, DrawPrimitiveUP and EndScene still
    // return D3D_OK.
    device->LoseDevice(1);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, 20), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3DERR_DEVICELOST);
    back->Release();
    // None of the calls above reached the backend, not even the ones that returned D3D_OK.
    EXPECT_TRUE(backend.log.empty());
    // A bad parameter set is refused like any other Reset failure.
    D3DPRESENT_PARAMETERS pp = presentParameters;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    // The refused Reset still ends the DEVICELOST wait. The one poll allowed by LoseDevice(1) was
    // used at 165.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
}
