#pragma once
// The D3DX 8 effect, as the older renderer calls them on its device. Techniques are
// named by their text; a pass whose vertex shader carries a decl block lays out the streams itself while it
// is in force, and the layout the caller had set comes back with a pass without one and at End.

#include <memory>

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/math.h"

namespace d3dx8 {
class ID3DXEffect;
}

// Compiles the effect text (length bytes, no NUL needed); on failure *effect is null.
HRESULT D3DXCreateEffect(IDirect3DDevice8* device, const void* data, UINT length,
                         d3dx8::ID3DXEffect** effect);

struct D3DXTECHNIQUE_DESC {
    const char* Name;
    UINT Passes;
};

namespace d3dx8 {

class ID3DXEffect {
public:
    ID3DXEffect(const ID3DXEffect&) = delete;
    ID3DXEffect& operator=(const ID3DXEffect&) = delete;

    // The first technique after the named one (null: from the first) whose passes the device can draw.
    HRESULT FindNextValidTechnique(const char* after, D3DXTECHNIQUE_DESC* desc);
    HRESULT GetTechniqueDesc(const char* technique, D3DXTECHNIQUE_DESC* desc);
    HRESULT SetTechnique(const char* technique);

    // A name the effect does not declare, or one of another type, changes nothing.
    HRESULT SetMatrix(const char* parameter, const D3DXMATRIX* matrix);
    HRESULT SetVector(const char* parameter, const D3DXVECTOR4* vector);
    HRESULT SetDword(const char* parameter, DWORD value);
    HRESULT SetTexture(const char* parameter, IDirect3DBaseTexture8* texture);

    // Saves every device state the current technique's passes change, the vertex layout included; End
    // puts them back.
    HRESULT Begin(UINT* passes, DWORD flags);
    HRESULT Pass(UINT pass);
    HRESULT End();

    HRESULT OnLostDevice();
    HRESULT OnResetDevice();
    ULONG AddRef() { return ++refs_; }
    ULONG Release();

    struct Runtime;

private:
    friend HRESULT(::D3DXCreateEffect)(IDirect3DDevice8*, const void*, UINT, ID3DXEffect**);
    ID3DXEffect(IDirect3DDevice8* device, std::unique_ptr<Runtime> runtime);
    ~ID3DXEffect();
    void RestoreLayout();
    void ReleaseSavedLayout();

    IDirect3DDevice8* device_;
    std::unique_ptr<Runtime> runtime_;
    ULONG refs_ = 1;
};

}  // namespace d3dx8
