#pragma once
// The device's resources: textures, surfaces, vertex and index buffers and vertex declarations. Their
// contents live in memory, so a lock is a pointer into it; a backend reads them from here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/d3d9/types.h"

class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DTexture9;

// Deletes a surface that its texture or device owns outright.
struct OwnedSurfaceDelete {
    void operator()(IDirect3DSurface9* surface) const;
};
using OwnedSurface = std::unique_ptr<IDirect3DSurface9, OwnedSurfaceDelete>;

// Reference counts as Direct3D keeps them: AddRef and Release count the caller's references (each Get
// call adds one). What the device has bound holds an internal reference instead, so an object released
// by its caller stays valid for as long as the device still uses it.
class D3D9Object {
public:
    D3D9Object(const D3D9Object&) = delete;
    D3D9Object& operator=(const D3D9Object&) = delete;

    virtual ULONG AddRef();
    virtual ULONG Release();
    virtual void InternalAddRef();
    virtual void InternalRelease();
    // The caller's references; the count Release would start from.
    virtual ULONG RefCount() const { return publicRefs_; }

protected:
    D3D9Object() = default;
    virtual ~D3D9Object() = default;
    // The caller's last reference went; internal ones may remain.
    virtual void OnLastRelease() {}
    void DestroyIfUnused();

    ULONG publicRefs_ = 1;
    ULONG internalRefs_ = 0;
    bool ownedByDevice_ = false;  // the device deletes it, never a count
};

// Resources of every device not yet destroyed, for the tools that watch a long session.
std::size_t LiveD3D9Resources();

// A device child. It keeps its device alive and tells the device's backend when it goes.
class D3D9Resource : public D3D9Object {
public:
    IDirect3DDevice9* Device() const { return device_; }
    D3DPOOL Pool() const { return pool_; }
    DWORD Usage() const { return usage_; }

    // Free for the backend's own handle of the object (a GL name, say).
    std::uintptr_t backendObject = 0;

protected:
    D3D9Resource(IDirect3DDevice9* device, D3DPOOL pool, DWORD usage, bool ownedByDevice = false);
    ~D3D9Resource() override;

    IDirect3DDevice9* device_;
    D3DPOOL pool_;
    DWORD usage_;
};

class IDirect3DBaseTexture9 : public D3D9Resource {
public:
    // Every texture of this device is a 2D texture.
    IDirect3DTexture9* AsTexture();

protected:
    using D3D9Resource::D3D9Resource;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    DWORD GetLevelCount() { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);
    // A region of level 0 (null: all of it) that the next draw must hand to the backend, with the
    // matching regions of every lower level.
    HRESULT AddDirtyRect(const RECT* rect);

    D3DFORMAT Format() const { return format_; }
    UINT Width(UINT level) const { return levels_[level].width; }
    UINT Height(UINT level) const { return levels_[level].height; }
    UINT Pitch(UINT level) const { return levels_[level].pitch; }
    std::span<BYTE> Bits(UINT level) { return levels_[level].bits; }
    bool IsLocked(UINT level) const { return levels_[level].locked; }
    // Bounding rectangle of what changed in a level since the backend last received it.
    const std::optional<RECT>& DirtyRegion(UINT level) const { return levels_[level].dirty; }
    void ClearDirtyRegion(UINT level) { levels_[level].dirty.reset(); }

private:
    friend class IDirect3DDevice9;
    IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                      D3DFORMAT format, D3DPOOL pool);
    ~IDirect3DTexture9() override;
    void MarkDirty(UINT level, const RECT& rect);

    struct Level {
        UINT width = 0;
        UINT height = 0;
        UINT pitch = 0;
        std::vector<BYTE> bits;
        std::optional<RECT> dirty;
        bool locked = false;
        OwnedSurface surface;
    };
    D3DFORMAT format_;
    std::vector<Level> levels_;
};

class IDirect3DSurface9 : public D3D9Resource {
public:
    enum class Kind { BackBuffer, DepthStencil, TextureLevel };

    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    // A texture level counts its references on its texture, as Direct3D does.
    ULONG AddRef() override;
    ULONG Release() override;
    void InternalAddRef() override;
    void InternalRelease() override;
    ULONG RefCount() const override;

    Kind GetKind() const { return kind_; }
    D3DFORMAT Format() const { return format_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    // Colour surfaces only; a depth-stencil surface keeps no contents here.
    UINT Pitch() const;
    std::span<BYTE> Bits();
    IDirect3DTexture9* Container() const { return container_; }
    UINT Level() const { return level_; }
    bool IsRenderTarget() const;

private:
    friend class IDirect3DDevice9;
    friend class IDirect3DTexture9;
    friend struct OwnedSurfaceDelete;
    IDirect3DSurface9(IDirect3DDevice9* device, Kind kind, UINT width, UINT height, D3DFORMAT format,
                      bool ownedByDevice);
    IDirect3DSurface9(IDirect3DTexture9* container, UINT level);
    ~IDirect3DSurface9() override;

    Kind kind_;
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    IDirect3DTexture9* container_ = nullptr;
    UINT level_ = 0;
    std::vector<BYTE> bits_;  // the back buffer's pixels
    RECT lockedRect_{};
    DWORD lockFlags_ = 0;
    bool locked_ = false;
};

class IDirect3DVertexBuffer9 : public D3D9Resource {
public:
    // size 0 locks from offset to the end.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    UINT Length() const { return static_cast<UINT>(bytes_.size()); }
    DWORD Fvf() const { return fvf_; }
    std::span<const BYTE> Data() const { return bytes_; }
    // Grows at every unlock after a write lock, so a backend knows when its copy is stale.
    std::uint64_t Version() const { return version_; }

private:
    friend class IDirect3DDevice9;
    IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    std::vector<BYTE> bytes_;
    DWORD fvf_;
    UINT locks_ = 0;
    bool written_ = false;
    std::uint64_t version_ = 0;
};

class IDirect3DIndexBuffer9 : public D3D9Resource {
public:
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    UINT Length() const { return static_cast<UINT>(bytes_.size()); }
    D3DFORMAT Format() const { return D3DFMT_INDEX16; }
    std::span<const BYTE> Data() const { return bytes_; }
    UINT IndexCount() const { return Length() / 2; }
    WORD Index(UINT i) const { return static_cast<WORD>(bytes_[2 * i] | bytes_[2 * i + 1] << 8); }
    std::uint64_t Version() const { return version_; }

private:
    friend class IDirect3DDevice9;
    IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, D3DPOOL pool);

    std::vector<BYTE> bytes_;
    UINT locks_ = 0;
    bool written_ = false;
    std::uint64_t version_ = 0;
};

class IDirect3DVertexDeclaration9 : public D3D9Resource {
public:
    // The elements followed by the end marker, as Direct3D hands them out; a null array asks the count.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);
    // Without the end marker.
    std::span<const D3DVERTEXELEMENT9> Elements() const { return elements_; }

private:
    friend class IDirect3DDevice9;
    IDirect3DVertexDeclaration9(IDirect3DDevice9* device, std::vector<D3DVERTEXELEMENT9> elements);

    std::vector<D3DVERTEXELEMENT9> elements_;
};
