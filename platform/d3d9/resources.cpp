/*
 * Implements the two-count reference scheme shared by the device's objects, plus the resources
 * built on it: in-memory mip-mapped textures with dirty rectangles, surfaces for back buffers,
 * depth stencils and texture levels, vertex and index buffers, and vertex declarations. Public
 * references come from callers and internal ones from other objects. An object deletes itself once
 * both counts are zero, unless the device owns it. A resource that the device does not own holds
 * an internal reference on the device and sits in its children list until destroyed. Texture-level
 * surfaces forward their counting and locking to their texture.
 */
#include "platform/d3d9/resources.h"

#include <algorithm>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/device.h"
#include "platform/d3d9/formats.h"

namespace {

bool RectInside(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= width && static_cast<UINT>(r.bottom) <= height;
}

RECT WholeRect(UINT width, UINT height) {
    return {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
}

}  // namespace

ULONG D3D9Object::AddRef() {
    return ++publicRefs_;
}

// Releasing at zero is ignored and returns 0. Otherwise the returned value is the count after the
// decrement.
ULONG D3D9Object::Release() {
    if (publicRefs_ == 0) return 0;
    const ULONG count = --publicRefs_;
    if (count == 0) {
        // Held while OnLastRelease drops what this object refers to, which may lead back here.
        ++internalRefs_;
        OnLastRelease();
        --internalRefs_;
        DestroyIfUnused();
    }
    return count;
}

void D3D9Object::InternalAddRef() {
    ++internalRefs_;
}

void D3D9Object::InternalRelease() {
    if (internalRefs_ == 0) return;
    --internalRefs_;
    DestroyIfUnused();
}

void D3D9Object::DestroyIfUnused() {
    // Objects owned by the device are never deleted here; their owner deletes them.
    if (publicRefs_ == 0 && internalRefs_ == 0 && !ownedByDevice_) delete this;
}

namespace {
// Counts every resource constructed but not yet destroyed, so a nonzero value after teardown shows
// something was kept alive.
std::size_t g_liveResources = 0;
}

std::size_t LiveD3D9Resources() { return g_liveResources; }

D3D9Resource::D3D9Resource(IDirect3DDevice9* device, D3DPOOL pool, DWORD usage, bool ownedByDevice)
    : device_(device), pool_(pool), usage_(usage) {
    ++g_liveResources;
    ownedByDevice_ = ownedByDevice;
    // A device-owned resource starts with no public reference, takes no hold on the device and is
    // not a child, so the device's lifetime does not depend on it.
    if (ownedByDevice) {
        publicRefs_ = 0;
    } else {
        device_->InternalAddRef();
        device_->children_.push_back(this);
    }
}

D3D9Resource::~D3D9Resource() {
    --g_liveResources;
    // The backend is told first, and InternalRelease comes last, because that release may delete
    // the device.
    device_->Backend().ResourceDestroyed(*this);
    if (!ownedByDevice_) {
        std::erase(device_->children_, this);
        device_->InternalRelease();
    }
}

IDirect3DTexture9* IDirect3DBaseTexture9::AsTexture() {
    // This is an unchecked downcast, so it may only be called on objects created as
    // IDirect3DTexture9.
    return static_cast<IDirect3DTexture9*>(this);
}

IDirect3DTexture9::IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : IDirect3DBaseTexture9(device, pool, usage), format_(format), levels_(levels) {
    const UINT bpp = FormatBytesPerPixel(format);
    // Each level halves the size, never going below 1. For example, 256x64 gives 4x1 at level 6
    // and 1x1 at level 8. A non-colour format has 0 bytes per pixel, so its pitch and storage are
    // empty.
    for (UINT i = 0; i < levels; ++i) {
        Level& level = levels_[i];
        level.width = std::max(1u, width >> i);
        level.height = std::max(1u, height >> i);
        level.pitch = level.width * bpp;
        level.bits.assign(static_cast<size_t>(level.pitch) * level.height, 0);
        // A render target's contents are the backend's; any other texture goes up whole the first time.
        if (!(usage & D3DUSAGE_RENDERTARGET)) level.dirty = WholeRect(level.width, level.height);
    }
}

IDirect3DTexture9::~IDirect3DTexture9() = default;

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    auto& slot = levels_[level].surface;
    // The surface is created once per level and owned by the level slot, so repeated calls return
    // the same object. The AddRef goes on the texture because the surface forwards its counts
    // there.
    if (!slot) slot.reset(new IDirect3DSurface9(this, level));
    AddRef();
    *surface = slot.get();
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT index, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || index >= levels_.size()) return D3DERR_INVALIDCALL;
    // Default-pool textures live on the card only; Direct3D locks them only when made DYNAMIC.
    if (pool_ == D3DPOOL_DEFAULT && !(usage_ & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    Level& level = levels_[index];
    // Each level allows one lock at a time.
    if (level.locked) return D3DERR_INVALIDCALL;
    const RECT area = rect ? *rect : WholeRect(level.width, level.height);
    if (!RectInside(area, level.width, level.height)) return D3DERR_INVALIDCALL;
    level.locked = true;
    locked->Pitch = static_cast<INT>(level.pitch);
    // The pointer starts at the rect's first texel. For example, top 2 and left 4 on an A8R8G8B8
    // level of width 64 (pitch 256) gives an offset of 2*256 + 4*4 = 528.
    locked->pBits = level.bits.data() + static_cast<size_t>(area.top) * level.pitch +
                    static_cast<size_t>(area.left) * FormatBytesPerPixel(format_);
    // READONLY and NO_DIRTY_UPDATE locks leave the dirty region unchanged.
    if (!(flags & (D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY))) MarkDirty(index, area);
    return D3D_OK;
}

HRESULT IDirect3DTexture9::UnlockRect(UINT index) {
    // Unlocking only clears the flag; the written bytes were already covered by the dirty region
    // marked at lock time.
    if (index >= levels_.size() || !levels_[index].locked) return D3DERR_INVALIDCALL;
    levels_[index].locked = false;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::AddDirtyRect(const RECT* rect) {
    // Render-target textures have no dirty tracking to add to.
    if (usage_ & D3DUSAGE_RENDERTARGET) return D3DERR_INVALIDCALL;
    const Level& top = levels_[0];
    RECT area = rect ? *rect : WholeRect(top.width, top.height);
    // Callers may name texels past the edge; only the part inside the texture counts.
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, static_cast<LONG>(top.width));
    area.bottom = std::min<LONG>(area.bottom, static_cast<LONG>(top.height));
    // A rect that lies wholly outside the texture is accepted and ignored.
    if (area.left >= area.right || area.top >= area.bottom) return D3D_OK;
    for (UINT i = 0; i < levels_.size(); ++i) {
        const LONG scale = 1L << i;
        // The left and top edges round down and the right and bottom edges round up, so each level
        // covers every texel the rect touches. For example, {3,5,10,9} at level 2 (scale 4)
        // becomes {0,1,3,3}.
        RECT r{area.left / scale, area.top / scale, (area.right + scale - 1) / scale,
               (area.bottom + scale - 1) / scale};
        r.right = std::min<LONG>(r.right, static_cast<LONG>(levels_[i].width));
        r.bottom = std::min<LONG>(r.bottom, static_cast<LONG>(levels_[i].height));
        MarkDirty(i, r);
    }
    return D3D_OK;
}

// The region grows to the bounding box of all marks, not their exact union. Marks at {0,0,2,2} and
// {10,10,12,12} give {0,0,12,12}.
void IDirect3DTexture9::MarkDirty(UINT index, const RECT& r) {
    std::optional<RECT>& dirty = levels_[index].dirty;
    if (!dirty) {
        dirty = r;
        return;
    }
    dirty->left = std::min(dirty->left, r.left);
    dirty->top = std::min(dirty->top, r.top);
    dirty->right = std::max(dirty->right, r.right);
    dirty->bottom = std::max(dirty->bottom, r.bottom);
}

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, Kind kind, UINT width, UINT height,
                                     D3DFORMAT format, bool ownedByDevice)
    : D3D9Resource(device, D3DPOOL_DEFAULT,
                   kind == Kind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET, ownedByDevice),
      kind_(kind),
      width_(width),
      height_(height),
      format_(format) {
    // Only back buffers keep pixels here, filled by the backend on lock. Depth-stencil surfaces
    // have no CPU copy.
    if (kind == Kind::BackBuffer) bits_.assign(static_cast<size_t>(Pitch()) * height, 0);
}

IDirect3DSurface9::IDirect3DSurface9(IDirect3DTexture9* container, UINT level)
    : D3D9Resource(container->Device(), container->Pool(), container->Usage(), true),
      kind_(Kind::TextureLevel),
      width_(container->Width(level)),
      height_(container->Height(level)),
      format_(container->Format()),
      container_(container),
      level_(level) {}

IDirect3DSurface9::~IDirect3DSurface9() = default;

void OwnedSurfaceDelete::operator()(IDirect3DSurface9* surface) const {
    delete surface;
}

ULONG IDirect3DSurface9::AddRef() {
    // A texture-level surface has no count of its own, so callers hold its texture alive.
    if (container_) return container_->AddRef();
    if (!ownedByDevice_) return D3D9Resource::AddRef();
    // The swap chain's surfaces keep the device alive while a caller holds them.
    if (publicRefs_++ == 0) device_->InternalAddRef();
    return publicRefs_;
}

ULONG IDirect3DSurface9::Release() {
    if (container_) return container_->Release();
    if (!ownedByDevice_) return D3D9Resource::Release();
    if (publicRefs_ == 0) return 0;
    const ULONG count = --publicRefs_;
    if (count == 0) device_->InternalRelease();  // may destroy the device and this surface with it
    return count;
}

void IDirect3DSurface9::InternalAddRef() {
    if (container_) return container_->InternalAddRef();
    D3D9Resource::InternalAddRef();
}

void IDirect3DSurface9::InternalRelease() {
    if (container_) return container_->InternalRelease();
    D3D9Resource::InternalRelease();
}

ULONG IDirect3DSurface9::RefCount() const {
    // The count reported for a texture-level surface is the texture's count.
    return container_ ? container_->RefCount() : publicRefs_;
}

UINT IDirect3DSurface9::Pitch() const {
    if (container_) return container_->Pitch(level_);
    return width_ * FormatBytesPerPixel(format_);
}

std::span<BYTE> IDirect3DSurface9::Bits() {
    if (container_) return container_->Bits(level_);
    return bits_;
}

bool IDirect3DSurface9::IsRenderTarget() const {
    return kind_ == Kind::BackBuffer || (container_ && (container_->Usage() & D3DUSAGE_RENDERTARGET));
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (container_) return container_->LockRect(level_, locked, rect, flags);
    // Only back buffers can be locked directly, and only one lock may be open at a time.
    if (!locked || kind_ != Kind::BackBuffer || locked_) return D3DERR_INVALIDCALL;
    // The back buffer must have been created lockable.
    if (!(device_->PresentParameters().Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)) return D3DERR_INVALIDCALL;
    if (device_->IsLost()) return D3DERR_DEVICELOST;
    const RECT area = rect ? *rect : WholeRect(width_, height_);
    if (!RectInside(area, width_, height_)) return D3DERR_INVALIDCALL;
    // The backend fills the CPU copy for the area before the pointer is handed out.
    device_->Backend().ReadSurface(*this, area);
    locked_ = true;
    lockedRect_ = area;
    lockFlags_ = flags;
    locked->Pitch = static_cast<INT>(Pitch());
    locked->pBits = bits_.data() + static_cast<size_t>(area.top) * Pitch() +
                    static_cast<size_t>(area.left) * FormatBytesPerPixel(format_);
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
    if (container_) return container_->UnlockRect(level_);
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // Only non-read-only locks are written back, and only the locked area is sent.
    if (!(lockFlags_ & D3DLOCK_READONLY)) device_->Backend().WriteSurface(*this, lockedRect_);
    return D3D_OK;
}

IDirect3DVertexBuffer9::IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf,
                                               D3DPOOL pool)
    : D3D9Resource(device, pool, usage), bytes_(length, 0), fvf_(fvf) {}

namespace {

// A size of 0 means the rest of the buffer from the offset. For example, with 64 bytes, offset 48
// and size 0 gives 16 bytes, while offset 48 and size 32 ends at 80 and fails. The size_t sum
// keeps offset plus size from wrapping.
HRESULT LockBytes(std::vector<BYTE>& bytes, UINT offset, UINT size, void** data) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    const size_t length = bytes.size();
    if (offset > length) return D3DERR_INVALIDCALL;
    if (size == 0) size = static_cast<UINT>(length - offset);
    if (static_cast<size_t>(offset) + size > length) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    return D3D_OK;
}

}  // namespace

HRESULT IDirect3DVertexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    const HRESULT hr = LockBytes(bytes_, offset, size, data);
    if (FAILED(hr)) return hr;
    // Locks nest; the count tracks how many are still open.
    ++locks_;
    if (!(flags & D3DLOCK_READONLY)) written_ = true;
    return D3D_OK;
}

HRESULT IDirect3DVertexBuffer9::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    // The version moves once when the last open lock closes after any writing lock, not once per
    // lock.
    if (--locks_ == 0 && written_) {
        ++version_;
        written_ = false;
    }
    return D3D_OK;
}

IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, D3DPOOL pool)
    : D3D9Resource(device, pool, usage), bytes_(length, 0) {}

HRESULT IDirect3DIndexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    const HRESULT hr = LockBytes(bytes_, offset, size, data);
    if (FAILED(hr)) return hr;
    ++locks_;
    if (!(flags & D3DLOCK_READONLY)) written_ = true;
    return D3D_OK;
}

HRESULT IDirect3DIndexBuffer9::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    // Same rule as the vertex buffer: one version step when the final lock closes after a write.
    if (--locks_ == 0 && written_) {
        ++version_;
        written_ = false;
    }
    return D3D_OK;
}

IDirect3DVertexDeclaration9::IDirect3DVertexDeclaration9(IDirect3DDevice9* device,
                                                         std::vector<D3DVERTEXELEMENT9> elements)
    : D3D9Resource(device, D3DPOOL_MANAGED, 0), elements_(std::move(elements)) {}

HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    *count = static_cast<UINT>(elements_.size() + 1);
    if (elements) {
        std::copy(elements_.begin(), elements_.end(), elements);
        elements[elements_.size()] = D3DDECL_END();
    }
    return D3D_OK;
}
