/*
 * Drives a test device through draws, clears and locks, and compares the backend's call log, or
 * memory read back, with what each call must produce. Draws are checked against every way their
 * vertex, index or stream data can fall short. Textures are checked for when their dirty regions
 * are uploaded relative to the draw that uses them. Clears are checked for viewport clipping and
 * for the pixels they leave in the back buffer and in a render-target texture. Most tests use the
 * D3D9DeviceTest fixture's device and backend; the last one creates its own device to change the
 * present flags.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/formats.h"
#include "platform/d3d9/tests/d3d9_test_device.h"

namespace {

using FrameTest = D3D9DeviceTest;

// A pre-transformed screen vertex; its 28 bytes are the stride passed to draws from caller memory
// and reported in the log.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);

// A mesh vertex; its 24 bytes are the stride set on stream 0 for the 0x142 buffers.
struct MeshVertex {
    float x, y, z;
    DWORD color;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 24);

// Sizes the buffer for the given number of MeshVertex entries and leaves its contents unwritten.
IDirect3DVertexBuffer9* MakeQuadBuffer(IDirect3DDevice9* device, UINT vertices = 4) {
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(vertices * sizeof(MeshVertex), D3DUSAGE_WRITEONLY, 0x142,
                                         D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    return vb;
}

// Fills a 16-bit index buffer with the list. The 0,0 lock has to cover the whole buffer for the
// memcpy of every index.
IDirect3DIndexBuffer9* MakeIndices(IDirect3DDevice9* device, std::initializer_list<WORD> list) {
    IDirect3DIndexBuffer9* ib = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(static_cast<UINT>(list.size() * 2), D3DUSAGE_WRITEONLY,
                                        D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    void* data = nullptr;
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, list.begin(), list.size() * 2);
    ib->Unlock();
    return ib;
}

}  // namespace

// One full frame. The expected log holds the clear, then the texture's upload before the first
// draw that uses it, the indexed draw, the draw from caller memory and the present. The texture
// was never written, yet it is uploaded whole, 0,0,16,16.
TEST_F(FrameTest, CallLogOfASmallFrame) {
    IDirect3DTexture9* texture = MakeTexture(16, D3DFMT_A4R4G4B4);
    IDirect3DVertexBuffer9* vb = MakeQuadBuffer(device);
    IDirect3DIndexBuffer9* ib = MakeIndices(device, {0, 1, 2, 0, 2, 3});
    const ScreenVertex quad[4] = {{0, 0, 0.01f, 1, 0xFFFFFFFF, 0, 0},
                                  {16, 0, 0.01f, 1, 0xFFFFFFFF, 1, 0},
                                  {16, 16, 0.01f, 1, 0xFFFFFFFF, 1, 1},
                                  {0, 16, 0.01f, 1, 0xFFFFFFFF, 0, 1}};

    ASSERT_EQ(device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A clear with no rectangles is logged with rects=1.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    device->SetTexture(0, texture);
    device->SetStreamSource(0, vb, 0, sizeof(MeshVertex));
    device->SetIndices(ib);
    device->SetFVF(0x142);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // Switches to the screen-vertex format for the draw from caller memory, whose 28-byte stride
    // shows in the log.
    device->SetFVF(0x144);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    const std::vector<std::string> expected = {
        "Clear 0x3 color=0x00000000 z=1 stencil=0 rects=1",
        "Upload level=0 rect=0,0,16,16",
        "Draw TRIANGLELIST 2 indexed base=0 min=0 vertices=4 start=0 fvf=0x142",
        "Draw TRIANGLEFAN 2 up stride=28 fvf=0x144",
        "Present",
    };
    EXPECT_EQ(backend.log, expected);
    // Stream 0 is emptied by a draw from the caller's memory.
    EXPECT_EQ(device->Stream(0).buffer, nullptr);
    texture->Release();
    vb->Release();
    ib->Release();
}

// Every case must return INVALIDCALL and log nothing. The vertex buffer holds 4 vertices of 24
// bytes, and the last index, 4, names a fifth vertex.
TEST_F(FrameTest, DrawsOutsideTheirDataAreRefused) {
    IDirect3DVertexBuffer9* vb = MakeQuadBuffer(device);  // 4 vertices
    IDirect3DIndexBuffer9* ib = MakeIndices(device, {0, 1, 2, 0, 2, 4});
    const ScreenVertex quad[4]{};
    struct Case {
        const char* name;
        std::function<HRESULT(IDirect3DDevice9*)> draw;
    };
    auto mesh = [&](IDirect3DDevice9* d) {
        d->SetFVF(0x142);
        d->SetStreamSource(0, vb, 0, 24);
        d->SetIndices(ib);
    };
    const Case cases[] = {
        {"past the vertex buffer",
         [&](auto d) {
             mesh(d);
             // Start 2 with one triangle needs vertices 2, 3 and 4, but only 0 to 3 exist.
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1);
         }},
        {"stride short of the format",
         [&](auto d) {
             mesh(d);
             // 20 bytes is less than the 24 this format takes per vertex.
             d->SetStreamSource(0, vb, 0, 20);
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         }},
        {"offset past the data",
         [&](auto d) {
             mesh(d);
             // Offset 48 leaves 48 bytes, two vertices, for a triangle that needs three.
             d->SetStreamSource(0, vb, 48, 24);
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         }},
        {"no stream",
         [&](auto d) {
             d->SetFVF(0x142);
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         }},
        {"no vertex format",
         [&](auto d) {
             mesh(d);
             d->SetFVF(0);
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         }},
        {"index reaches a fifth vertex",
         [&](auto d) {
             mesh(d);
             // Two triangles read all six indices, and the last one, 4, lies past the fourth
             // vertex.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
         }},
        {"base vertex pushes past the end",
         [&](auto d) {
             mesh(d);
             // Base 2 turns indices 0, 1, 2 into 2, 3, 4.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 1);
         }},
        {"negative base vertex",
         [&](auto d) {
             mesh(d);
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 1);
         }},
        {"past the index buffer",
         [&](auto d) {
             mesh(d);
             // Start index 3 with two triangles needs indices 3 to 8, but there are only six.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2);
         }},
        {"no index buffer",
         [&](auto d) {
             mesh(d);
             d->SetIndices(nullptr);
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1);
         }},
        {"caller's stride short",
         [&](auto d) {
             d->SetFVF(0x144);
             // 24 bytes is less than the 28 the screen format takes.
             return d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 24);
         }},
        {"no primitives",
         [&](auto d) {
             mesh(d);
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0);
         }},
        {"unknown primitive",
         [&](auto d) {
             mesh(d);
             return d->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0, 1);
         }},
    };
    // The refused draws run inside a scene, so only their data can make them fail.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (const Case& c : cases) {
        EXPECT_EQ(c.draw(device), D3DERR_INVALIDCALL) << c.name;
    }
    // The same data within range: indices 0, 1, 2; a fan of two triangles over vertices 0 to 3;
    // one line over vertices 2 and 3.
    mesh(device);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 2, 1), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Outside a scene nothing draws.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    // Only the three accepted draws reach the log.
    EXPECT_EQ(backend.log.size(), 3u);
    vb->Release();
    ib->Release();
}

TEST_F(FrameTest, TweenedDrawNeedsBothStreams) {
    // Stream 0 gives position, normal and texture coordinates, 32 bytes per vertex; stream 1 gives
    // a second position and normal. Tweening needs both streams to hold every vertex the draw
    // reads.
    const D3DVERTEXELEMENT9 tween[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 1},
        {1, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 1},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(tween, &decl), D3D_OK);
    IDirect3DVertexBuffer9 *frame0 = nullptr, *frame1 = nullptr;
    device->CreateVertexBuffer(3 * 32, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &frame0, nullptr);
    device->CreateVertexBuffer(2 * 32, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &frame1, nullptr);
    device->SetFVF(0x112);
    device->SetVertexDeclaration(decl);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
    device->SetStreamSource(0, frame0, 0, 32);
    device->BeginScene();
    // Stream 1 has not been set yet.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device->SetStreamSource(1, frame1, 0, 32);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // second frame too short
    frame1->Release();
    device->CreateVertexBuffer(3 * 32, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &frame1, nullptr);
    device->SetStreamSource(1, frame1, 0, 32);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    // The log names the declaration, which was set after the FVF, rather than an FVF.
    EXPECT_EQ(backend.log.back(), "Draw TRIANGLELIST 1 start=0 declaration");
    decl->Release();
    frame0->Release();
    frame1->Release();
}

TEST_F(FrameTest, DirtyRegionsGoUpBeforeTheDrawThatUsesThem) {
    // Two levels, bound to stage 1, which counts just as stage 0 does.
    IDirect3DTexture9* texture = MakeTexture(64, D3DFMT_R5G6B5, 2);
    IDirect3DTexture9* other = MakeTexture(8, D3DFMT_X1R5G5B5);
    IDirect3DVertexBuffer9* vb = MakeQuadBuffer(device);
    device->SetFVF(0x142);
    device->SetStreamSource(0, vb, 0, 24);
    device->SetTexture(1, texture);
    device->BeginScene();
    // The first draw uploads both levels whole before drawing.
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    EXPECT_EQ(backend.log,
              (std::vector<std::string>{"Upload level=0 rect=0,0,64,64", "Upload level=1 rect=0,0,32,32",
                                        "Draw TRIANGLEFAN 2 start=0 fvf=0x142"}));
    backend.log.clear();

    // Three region updates without tracking, then one merged rectangle: one upload per level.
    D3DLOCKED_RECT lr{};
    // Locks with D3DLOCK_NO_DIRTY_UPDATE record no region, so the next draw uploads nothing.
    const RECT parts[] = {{0, 0, 4, 4}, {10, 2, 12, 20}, {3, 30, 5, 31}};
    for (const RECT& r : parts) {
        ASSERT_EQ(texture->LockRect(0, &lr, &r, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
        texture->UnlockRect(0);
    }
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    EXPECT_EQ(backend.log, (std::vector<std::string>{"Draw TRIANGLEFAN 2 start=0 fvf=0x142"}));
    backend.log.clear();
    const RECT merged{0, 0, 12, 31};
    // The caller reports one merged rectangle for level 0, and level 1 gets it halved and rounded
    // out: 12 by 31 becomes 6 by 16. The second draw uploads nothing, because the first one
    // cleared the regions.
    texture->AddDirtyRect(&merged);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    EXPECT_EQ(backend.log,
              (std::vector<std::string>{"Upload level=0 rect=0,0,12,31", "Upload level=1 rect=0,0,6,16",
                                        "Draw TRIANGLEFAN 2 start=0 fvf=0x142",
                                        "Draw TRIANGLEFAN 2 start=0 fvf=0x142"}));
    // A texture that no stage holds waits for a draw that uses it.
    EXPECT_TRUE(other->DirtyRegion(0).has_value());
    device->EndScene();
    texture->Release();
    other->Release();
    vb->Release();
}

TEST_F(FrameTest, BackendSeesTheStateInForce) {
    IDirect3DTexture9* texture = MakeTexture(16, D3DFMT_R5G6B5);
    IDirect3DVertexBuffer9* vb = MakeQuadBuffer(device);
    ProgramBinding programs;
    programs.id = 7;
    programs.vertexProgram = "!!ARBvp1.0\nEND\n";
    std::vector<std::string> seen;
    // Reads device state at the moment of each draw: alpha blend, stage 0 colour op, whether stage
    // 0 has a texture, program id (0 for none) and vertex count.
    backend.onDraw = [&](IDirect3DDevice9& d, const DrawCall& call) {
        seen.push_back(std::to_string(d.RenderState(D3DRS_ALPHABLENDENABLE)) + " " +
                       std::to_string(d.TextureStageState(0, D3DTSS_COLOROP)) + " " +
                       std::to_string(d.BoundTexture(0) != nullptr) + " " +
                       std::to_string(d.GetProgramBinding() ? d.GetProgramBinding()->id : 0) + " " +
                       std::to_string(call.vertexCount));
    };
    device->SetFVF(0x142);
    device->SetStreamSource(0, vb, 0, 24);
    device->BeginScene();
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTexture(0, texture);
    device->SetProgramBinding(&programs);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    device->SetProgramBinding(nullptr);
    device->EndScene();
    device->DiscardProgram(7);
    // The first draw sees the defaults and 3 vertices for one triangle; the second sees the values
    // just set and 4 vertices for a fan of two triangles.
    EXPECT_EQ(seen, (std::vector<std::string>{"0 4 0 0 3", "1 7 1 7 4"}));
    EXPECT_EQ(backend.log.back(), "Discard program 7");
    texture->Release();
    vb->Release();
}

TEST_F(FrameTest, ClearsAreClippedToTheViewportAndReadBack) {
    // The viewport covers the left half of the 800x600 back buffer.
    D3DVIEWPORT9 half{0, 0, 400, 600, 0.0f, 1.0f};
    device->SetViewport(&half);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    const D3DRECT rects[2] = {{350, 10, 500, 20}, {500, 0, 600, 10}};  // the second lies outside
    // The first rectangle is cut at x=400 and the second is dropped, so the backend gets one
    // rectangle.
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(backend.log[1], "Clear 0x1 color=0xff0000ff z=1 stencil=0 rects=1");
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0),
              D3DERR_INVALIDCALL);  // D16: no stencil
    // A depth of 2.0 lies outside 0 to 1, and a nonzero count with null rectangles is refused.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 2.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    backend.log.clear();

    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT lr{};
    // A read-only lock of the whole surface; the pitch of 1600 is 800 pixels of 2 bytes each.
    ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(lr.Pitch, 1600);
    auto pixel = [&](int x, int y) {
        WORD p;
        std::memcpy(&p, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 2, 2);
        return p;
    };
    // Red 0xFFFF0000 is stored as 0xF800 and blue 0xFF0000FF as 0x001F. The pixel (360,15) lies in
    // the part of the first rectangle that was kept.
    EXPECT_EQ(pixel(0, 0), 0xF800);
    EXPECT_EQ(pixel(399, 599), 0xF800);
    EXPECT_EQ(pixel(360, 15), 0x001F);
    EXPECT_EQ(pixel(400, 15), 0x0000);                                              // outside the viewport
    EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    const RECT corner{790, 590, 800, 600};
    // A writable lock reads its rectangle from the backend when it locks and writes it back when
    // it unlocks, while the read-only lock only read.
    ASSERT_EQ(back->LockRect(&lr, &corner, 0), D3D_OK);
    back->UnlockRect();
    EXPECT_EQ(backend.log, (std::vector<std::string>{"Read backbuffer rect=0,0,800,600",
                                                     "Read backbuffer rect=790,590,800,600",
                                                     "Write backbuffer rect=790,590,800,600"}));
    back->Release();
}

// Clearing a render-target texture level writes straight into the texture's memory. The texel at
// (63,63), at 4 bytes per texel, holds the colour.
TEST_F(FrameTest, RenderTargetReceivesItsClear) {
    IDirect3DTexture9* target = MakeTexture(64, D3DFMT_X8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                                nullptr),
              D3D_OK);
    device->SetRenderTarget(0, level);
    device->SetDepthStencilSurface(depth);
    ASSERT_EQ(
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x00336699, 1.0f, 0),
        D3D_OK);
    DWORD texel = 0;
    std::memcpy(&texel, target->Bits(0).data() + 63 * target->Pitch(0) + 63 * 4, 4);
    EXPECT_EQ(texel, 0x00336699u);
    level->Release();
    depth->Release();
    target->Release();
}

TEST(D3D9Lockable, BackBufferWithoutTheLockableFlagCannotBeRead) {
    NullBackend backend;
    SetD3D9Backend(&backend);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = TestPresentParameters(320, 240, D3DFMT_X1R5G5B5);
    // Clearing Flags leaves the back buffer without the lockable flag, so even a read-only lock is
    // refused.
    pp.Flags = 0;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    back->Release();
    device->Release();
    d3d->Release();
    // This test runs outside the fixture, so it removes its own backend.
    SetD3D9Backend(nullptr);
}
