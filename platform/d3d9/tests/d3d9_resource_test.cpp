/*
 * Tests the test device's textures, buffers and format helpers. It covers texel sizes and colour
 * packing, mip chain lengths, the lock rules, and the dirty rectangles that locks and AddDirtyRect
 * record per level. It also covers which creation parameters are refused, and how getters,
 * bindings and the device share reference counts. Vertex layouts derived from FVF codes are
 * checked as well. Rect and ExpectRect build rectangles and compare them field by field.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d9/formats.h"
#include "platform/d3d9/tests/d3d9_test_device.h"

namespace {

using ResourceTest = D3D9DeviceTest;

// Argument order is left, top, right, bottom. Right and bottom are one past the last texel, so
// Rect(0, 0, 64, 64) covers a whole 64x64 level.
RECT Rect(LONG l, LONG t, LONG r, LONG b) {
    return {l, t, r, b};
}

// The ASSERT returns only from this helper when there is no region, so the calling test goes on
// after recording the failure.
void ExpectRect(const std::optional<RECT>& got, RECT want) {
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->left, want.left);
    EXPECT_EQ(got->top, want.top);
    EXPECT_EQ(got->right, want.right);
    EXPECT_EQ(got->bottom, want.bottom);
}

}  // namespace

TEST_F(ResourceTest, EveryTextureFormatLocksAtItsPitchAndRecordsWhatChanged) {
    struct Case {
        D3DFORMAT format;
        UINT bytes;
        D3DCOLOR color;
        DWORD texel;
    };
    const Case cases[] = {
        {D3DFMT_R5G6B5, 2, 0xFFFF0000, 0xF800},       {D3DFMT_X1R5G5B5, 2, 0xFF00FF00, 0x03E0},
        {D3DFMT_A4R4G4B4, 2, 0x800000FF, 0x800F},     {D3DFMT_X8R8G8B8, 4, 0x00123456, 0x00123456},
        {D3DFMT_A8R8G8B8, 4, 0x80123456, 0x80123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatBytesPerPixel(c.format), c.bytes);
        EXPECT_EQ(PackColor(c.format, c.color), c.texel);
        // A 64x64 texture halves down to 1x1 in seven levels: 64, 32, 16, 8, 4, 2, 1.
        IDirect3DTexture9* texture = MakeTexture(64, c.format, 0);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetLevelCount(), 7u);
        // A new texture goes to the backend whole, every level.
        ExpectRect(texture->DirtyRegion(6), Rect(0, 0, 1, 1));
        // Clearing every level means the checks below see only what each lock records.
        for (UINT level = 0; level < 7; ++level) texture->ClearDirtyRegion(level);

        D3DLOCKED_RECT whole{};
        ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
        // The pitch has no padding: 128 for the 2-byte formats, 256 for the 4-byte ones.
        EXPECT_EQ(whole.Pitch, static_cast<INT>(64 * c.bytes));
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ExpectRect(texture->DirtyRegion(0), Rect(0, 0, 64, 64));
        texture->ClearDirtyRegion(0);

        // A rectangle lock points at its first texel and records only that rectangle.
        const RECT area = Rect(5, 3, 9, 4);
        D3DLOCKED_RECT part{};
        ASSERT_EQ(texture->LockRect(0, &part, &area, 0), D3D_OK);
        EXPECT_EQ(part.Pitch, whole.Pitch);
        std::memcpy(part.pBits, &c.texel, c.bytes);
        texture->UnlockRect(0);
        // pBits pointed at texel (5, 3). For a 2-byte format the byte offset is 3 * 128 + 5 * 2 =
        // 394.
        EXPECT_EQ(std::memcmp(texture->Bits(0).data() + 3 * whole.Pitch + 5 * c.bytes, &c.texel, c.bytes), 0);
        ExpectRect(texture->DirtyRegion(0), area);
        // A lock on level 0 records nothing on level 1.
        EXPECT_FALSE(texture->DirtyRegion(1).has_value());

        // A lock that says not to track leaves the region as it was; AddDirtyRect then names it.
        texture->ClearDirtyRegion(0);
        const RECT later = Rect(40, 40, 48, 44);
        ASSERT_EQ(texture->LockRect(0, &part, &later, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
        texture->UnlockRect(0);
        EXPECT_FALSE(texture->DirtyRegion(0).has_value());
        // AddDirtyRect takes no level. It marks level 0 with the rectangle as given and each
        // smaller level with a scaled copy. Level 1 gets 40/2 to 48/2 across and 40/2 to 44/2
        // down, and level 6 gets its whole single texel.
        ASSERT_EQ(texture->AddDirtyRect(&later), D3D_OK);
        ExpectRect(texture->DirtyRegion(0), later);
        ExpectRect(texture->DirtyRegion(1), Rect(20, 20, 24, 22));
        ExpectRect(texture->DirtyRegion(6), Rect(0, 0, 1, 1));
        texture->Release();
    }
}

TEST_F(ResourceTest, DirtyRegionsMergeAndStayInsideTheTexture) {
    IDirect3DTexture9* texture = MakeTexture(32, D3DFMT_A4R4G4B4, 2);
    texture->ClearDirtyRegion(0);
    texture->ClearDirtyRegion(1);
    const RECT a = Rect(2, 2, 4, 4), b = Rect(10, 1, 12, 3);
    D3DLOCKED_RECT lr{};
    texture->LockRect(0, &lr, &a, 0);
    texture->UnlockRect(0);
    texture->LockRect(0, &lr, &b, 0);
    texture->UnlockRect(0);
    // Regions on a level merge into one bounding rectangle, not a list: (2,2,4,4) and (10,1,12,3)
    // give (2,1,12,4).
    ExpectRect(texture->DirtyRegion(0), Rect(2, 1, 12, 4));
    // A region past the edge is cut to the texture.
    const RECT over = Rect(30, 30, 40, 40);
    texture->AddDirtyRect(&over);
    // (30,30,40,40) is cut to (30,30,32,32) and then merged with the region above.
    ExpectRect(texture->DirtyRegion(0), Rect(2, 1, 32, 32));
    // Level 1 is 16 wide, so the halved (15,15,20,20) is cut at 16.
    ExpectRect(texture->DirtyRegion(1), Rect(15, 15, 16, 16));
    // A read-only lock changes nothing.
    texture->ClearDirtyRegion(0);
    texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
    texture->UnlockRect(0);
    EXPECT_FALSE(texture->DirtyRegion(0).has_value());
    texture->Release();
}

TEST_F(ResourceTest, TextureLocksRefuseWhatDirect3DRefuses) {
    IDirect3DTexture9* texture = MakeTexture(16, D3DFMT_R5G6B5);
    D3DLOCKED_RECT lr{};
    // A right edge of 17 lies past the 16-texel width. empty has left equal to right.
    const RECT outside = Rect(8, 8, 17, 9);
    const RECT empty = Rect(4, 4, 4, 8);
    EXPECT_EQ(texture->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, &lr, &empty, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // A level cannot be locked twice. An UnlockRect with no lock open is refused, as at 282.
    EXPECT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    texture->Release();

    // A render target's contents live with the backend: it cannot be locked or marked.
    IDirect3DTexture9* target = MakeTexture(64, D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(target->AddDirtyRect(nullptr), D3DERR_INVALIDCALL);
    EXPECT_FALSE(target->DirtyRegion(0).has_value());
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    // Even a read-only lock through the render target's level surface is refused.
    EXPECT_EQ(level->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    level->Release();
    target->Release();
}

TEST_F(ResourceTest, TextureCreationFollowsTheProfileAndCaps) {
    IDirect3DTexture9* texture = nullptr;
    struct Case {
        const char* name;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    const Case refused[] = {
        {"wider than the caps", 4096, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED},
        {"more levels than the chain", 16, 16, 6, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED},
        {"managed render target", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED},
        {"managed dynamic", 64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED},
        {"16-bit render target", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT},
        {"depth format", 64, 64, 1, 0, D3DFMT_D16, D3DPOOL_MANAGED},
        {"zero size", 0, 64, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(
            device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture, nullptr),
            D3DERR_INVALIDCALL)
            << c.name;
        // A refused creation leaves the out pointer null.
        EXPECT_EQ(texture, nullptr) << c.name;
    }
    ASSERT_EQ(device->CreateTexture(256, 128, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    // A level count of 0 asks for the full chain. Width 256 needs nine levels to reach 1, height
    // 128 reaches 1 at level 7, and it stays 1 at level 8.
    EXPECT_EQ(texture->GetLevelCount(), 9u);
    EXPECT_EQ(texture->Width(8), 1u);
    EXPECT_EQ(texture->Height(7), 1u);
    texture->Release();

    // A device that refuses R5G6B5 textures: the caller falls back on X1R5G5B5.
    device->Release();
    d3d->Release();
    AdapterProfile profile = DefaultAdapterProfile();
    profile.textureFormats = {D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};
    SetAdapterProfiles({profile});
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = TestPresentParameters();
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_X1R5G5B5, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    texture->Release();
}

TEST_F(ResourceTest, GetCallsAddAReferenceAndBindingsKeepObjectsAlive) {
    IDirect3DTexture9* texture = MakeTexture(16, D3DFMT_R5G6B5);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(texture->RefCount(), 2u);  // a level counts on its texture
    EXPECT_EQ(level->Release(), 1u);

    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    EXPECT_EQ(texture->RefCount(), 1u);  // the device's own hold is not the caller's
    IDirect3DBaseTexture9* got = nullptr;
    ASSERT_EQ(device->GetTexture(0, &got), D3D_OK);
    EXPECT_EQ(got, texture);
    EXPECT_EQ(got->Release(), 1u);

    // Released by the caller while bound: still there for the device until it lets go.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(backend.destroyedResources, 0);
    EXPECT_EQ(device->BoundTexture(0)->AsTexture()->Width(0), 16u);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(backend.destroyedResources, 2);  // the texture and its level surface

    IDirect3DSurface9 *back1 = nullptr, *back2 = nullptr, *target = nullptr, *depth = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back1);
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back2);
    EXPECT_EQ(back1, back2);
    // Each GetBackBuffer returns the same surface and adds a reference.
    EXPECT_EQ(back1->RefCount(), 2u);
    device->GetRenderTarget(0, &target);
    // The render target is the same back-buffer surface, so it carries the third reference.
    EXPECT_EQ(target->RefCount(), 3u);
    device->GetDepthStencilSurface(&depth);
    // The device's own hold on its depth surface is not counted, so releasing the one reference
    // from the getter returns 0.
    EXPECT_EQ(depth->Release(), 0u);
    EXPECT_EQ(target->Release(), 2u);
    EXPECT_EQ(back2->Release(), 1u);
    EXPECT_EQ(back1->Release(), 0u);

    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED, &vb, nullptr);
    device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    device->SetStreamSource(0, vb, 0, 24);
    device->SetIndices(ib);
    IDirect3DVertexBuffer9* gotVb = nullptr;
    UINT offset = 0, stride = 0;
    device->GetStreamSource(0, &gotVb, &offset, &stride);
    EXPECT_EQ(stride, 24u);
    // GetStreamSource reports the stride given at 388 and adds a reference. Releasing it leaves
    // the caller's original reference.
    EXPECT_EQ(gotVb->Release(), 1u);
    IDirect3DIndexBuffer9* gotIb = nullptr;
    device->GetIndices(&gotIb);
    EXPECT_EQ(gotIb->Release(), 1u);
    // The binding at 388 is not counted, so the caller's last release returns 0.
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
}

// This test builds its own backend and device instead of using the fixture, so it can watch the
// device's final teardown in the log.
TEST(D3D9Lifetime, DeviceOutlivesItsLastResource) {
    NullBackend backend;
    SetD3D9Backend(&backend);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = TestPresentParameters();
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(16, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetTexture(0, texture);
    d3d->Release();
    // Released while its texture and back buffer are still held: it stays until they go.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_NE(backend.log.back(), "Close");
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    texture->UnlockRect(0);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_NE(backend.log.back(), "Close");
    EXPECT_EQ(back->Release(), 0u);
    // The backend is closed only when the last held resource goes.
    EXPECT_EQ(backend.log.back(), "Close");
    // Clears the pointer so that later code does not use this stack-local backend after the test
    // returns.
    SetD3D9Backend(nullptr);
}

TEST_F(ResourceTest, BufferLocksStayInsideTheBuffer) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    // 90 + 8 runs two bytes past the 96-byte buffer. The refusal leaves data null.
    EXPECT_EQ(vb->Lock(90, 8, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(vb->Lock(97, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    // Locking from 24 with size 0 gives the 72 bytes to the end, which the memset fills exactly.
    ASSERT_EQ(vb->Lock(24, 0, &data, 0), D3D_OK);  // size 0: to the end
    std::memset(data, 0xAB, 72);
    EXPECT_EQ(vb->Version(), 0u);
    vb->Unlock();
    // Version goes up on Unlock, not while the lock is open.
    EXPECT_EQ(vb->Version(), 1u);
    // Byte 23 lies before the locked range and keeps its initial 0.
    EXPECT_EQ(vb->Data()[23], 0);
    EXPECT_EQ(vb->Data()[95], 0xAB);
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    vb->Unlock();
    EXPECT_EQ(vb->Version(), 1u);  // nothing written
    vb->Release();

    IDirect3DIndexBuffer9* ib = nullptr;
    // A format value the device does not accept for indices is refused.
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, static_cast<D3DFORMAT>(102), D3DPOOL_MANAGED, &ib, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0x142, D3DPOOL_MANAGED, &vb, nullptr), D3DERR_INVALIDCALL);
    // Dynamic usage is refused in the managed pool, matching the texture case at 312.
    EXPECT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_DYNAMIC, 0x142, D3DPOOL_MANAGED, &vb, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateIndexBuffer(6, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                                        D3DPOOL_DEFAULT, &ib, nullptr),
              D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &data, D3DLOCK_DISCARD | D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    const WORD indices[3] = {0, 1, 0x1234};
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    // Six bytes of 16-bit indices hold three indices.
    EXPECT_EQ(ib->IndexCount(), 3u);
    EXPECT_EQ(ib->Index(2), 0x1234);
    ib->Release();
}

// The strides of the renderer's vertex formats, and where their parts lie.
TEST(D3D9VertexFormats, LayoutsOfEveryFormatInUse) {
    struct Case {
        DWORD fvf;
        UINT stride;
        int colorOffset;  // -1: none
        int texOffset;    // first set; -1: none
        // -1 means no normal element.
        int normalOffset;
    };
    const Case cases[] = {
        {0x142, 24, 12, 16, -1},  {0x42, 16, 12, -1, -1},   {0x242, 32, 12, 16, -1},
        {0x112, 32, -1, 24, 12},  {0x342, 40, 12, 16, -1},  {0x252, 44, 24, 28, 12},
        {0x452, 60, 24, 28, 12},  {0x114E, 44, 32, 36, -1}, {0x104E, 36, 32, -1, -1},
        {0x124E, 52, 32, 36, -1}, {0x111E, 52, -1, 44, 32}, {0x134E, 60, 32, 36, -1},
        {0x125E, 64, 44, 48, 32}, {0x145E, 80, 44, 48, 32}, {0x144, 28, 16, 20, -1},
        {0x44, 20, 16, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fvf);
        EXPECT_EQ(FvfVertexSize(c.fvf), c.stride);
        int color = -1, tex = -1, normal = -1;
        for (const D3DVERTEXELEMENT9& e : FvfElements(c.fvf)) {
            if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0) color = e.Offset;
            if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex == 0) tex = e.Offset;
            // Colour and texture take only usage index 0, but a normal of any index counts.
            if (e.Usage == D3DDECLUSAGE_NORMAL) normal = e.Offset;
        }
        EXPECT_EQ(color, c.colorOffset);
        EXPECT_EQ(tex, c.texOffset);
        EXPECT_EQ(normal, c.normalOffset);
    }
    // The blended forms carry four weights and four byte indices after the position.
    const auto blended = FvfElements(0x145E);
    ASSERT_GE(blended.size(), 3u);
    EXPECT_EQ(blended[1].Usage, D3DDECLUSAGE_BLENDWEIGHT);
    EXPECT_EQ(blended[1].Type, D3DDECLTYPE_FLOAT4);
    EXPECT_EQ(blended[2].Usage, D3DDECLUSAGE_BLENDINDICES);
    // The weights start at offset 12, after a 12-byte position. Four float weights take 16 bytes,
    // so the indices start at 28. The four byte indices then put the normal at 32, as the table
    // gives.
    EXPECT_EQ(blended[2].Offset, 28);
    // The pre-transformed position is 16 bytes, which is why the table puts colour at 16 for this
    // code.
    EXPECT_EQ(FvfElements(0x144)[0].Usage, D3DDECLUSAGE_POSITIONT);
    EXPECT_EQ(FvfVertexSize(0x20 | D3DFVF_XYZ), 0u);  // point size: not offered
}

TEST(D3D9Formats, SixteenBitTexelsReadBackAsTheScreenshotExpects) {
    // Each 5- or 6-bit field is shifted up with the low bits left clear, so a full field reads
    // back as F8 or FC, not FF.
    EXPECT_EQ(UnpackColor(D3DFMT_R5G6B5, 0xFFFF), 0xFFF8FCF8u);
    EXPECT_EQ(UnpackColor(D3DFMT_X1R5G5B5, 0x7FFF), 0xFFF8F8F8u);
    EXPECT_EQ(UnpackColor(D3DFMT_A4R4G4B4, 0x8F00), 0x80F00000u);
    // An X8 source reads back with alpha FF.
    EXPECT_EQ(UnpackColor(D3DFMT_X8R8G8B8, 0x00123456), 0xFF123456u);
    // The unused top bit of X1R5G5B5 stays clear even for opaque white.
    EXPECT_EQ(PackColor(D3DFMT_X1R5G5B5, 0xFFFFFFFF), 0x7FFFu);
    // R8G8B8 has no alpha, so the alpha byte is dropped.
    EXPECT_EQ(PackColor(D3DFMT_R8G8B8, 0xFF123456), 0x123456u);
}
