/*
 * Presents a Direct3D 9 object and device through Direct3D 8 style interfaces, passing most calls
 * straight through and translating where the two differ. Direct3DCreate8 wraps an inner object in
 * an IDirect3D8, and its CreateDevice wraps each inner device in an IDirect3DDevice8 that holds a
 * reference on that parent. Vertex shader declarations given as tokens are turned into element
 * lists by VertexElementsFromTokens; the device keeps the resulting declarations in shaders_ under
 * odd handles, and SetVertexShader uses the low bit to choose between a declaration and an FVF
 * code. The base vertex index passed to SetIndices is stored and added to every indexed draw.
 */
#include "platform/d3d8/d3d8.h"

#include <algorithm>
#include <bit>

namespace {

// Usage and usage index of each declaration register; usage 0xFF marks a register with no meaning here.
struct RegisterUsage {
    BYTE usage;
    BYTE usageIndex;
};
constexpr BYTE kNoUsage = 0xFF;
constexpr DWORD kRegisterCount = 17;
// Indexed by the register number taken from a token's low 16 bits. Register 4 has no usage, so a
// token naming it fails the conversion; registers 15 and 16 give the second position and normal
// (usage index 1).
constexpr RegisterUsage kRegisterUsages[kRegisterCount] = {
    {D3DDECLUSAGE_POSITION, 0},
    {D3DDECLUSAGE_BLENDWEIGHT, 0},
    {D3DDECLUSAGE_BLENDINDICES, 0},
    {D3DDECLUSAGE_NORMAL, 0},
    {kNoUsage, 0},
    {D3DDECLUSAGE_COLOR, 0},
    {D3DDECLUSAGE_COLOR, 1},
    {D3DDECLUSAGE_TEXCOORD, 0},
    {D3DDECLUSAGE_TEXCOORD, 1},
    {D3DDECLUSAGE_TEXCOORD, 2},
    {D3DDECLUSAGE_TEXCOORD, 3},
    {D3DDECLUSAGE_TEXCOORD, 4},
    {D3DDECLUSAGE_TEXCOORD, 5},
    {D3DDECLUSAGE_TEXCOORD, 6},
    {D3DDECLUSAGE_TEXCOORD, 7},
    {D3DDECLUSAGE_POSITION, 1},
    {D3DDECLUSAGE_NORMAL, 1},
};

// Bytes of each declaration type the tokens may name (float1..4, colour, four bytes).
constexpr UINT kTypeSizes[] = {4, 8, 12, 16, 4, 4};

// Sizes the per-stream offset array, so any stream token naming this number or more stops the
// parse.
constexpr UINT kMaxStreams = kD3D9Streams;

}  // namespace

// Walks tokens until the end token: a stream token selects the current stream, and each register
// token appends an element at that stream's running offset. Returns true only when the end token
// is reached with at least one element; every other exit clears the list and returns false.
// Example: stream 0, register 0 type 2, register 3 type 2 gives a position at offset 0 and a
// normal at offset 12.
bool VertexElementsFromTokens(const DWORD* tokens, std::vector<D3DVERTEXELEMENT9>* elements) {
    // Cleared first, so a null token pointer also leaves the list empty.
    elements->clear();
    if (!tokens) return false;
    int stream = -1;
    std::array<UINT, kMaxStreams> offsets{};
    // The bound is inclusive: the slot at kD3D8MaxDeclarationTokens is read only to see whether it
    // is the end token, so at most that many tokens come before the end.
    for (size_t i = 0; i <= kD3D8MaxDeclarationTokens; ++i) {
        const DWORD token = tokens[i];
        // A declaration holding only the end token yields no elements and counts as a failure.
        if (token == kVsdTokenEnd) return !elements->empty();
        if (i == kD3D8MaxDeclarationTokens) break;
        const DWORD kind = token & kVsdTokenKindMask;
        if (kind == kVsdTokenStream) {
            const DWORD n = token & ~kVsdTokenKindMask;
            if (n >= kMaxStreams) break;
            stream = static_cast<int>(n);
            continue;
        }
        // A register token before any stream token, or a token of any other kind, ends the parse
        // as a failure.
        if (kind != kVsdTokenRegister || stream < 0) break;
        // The register sits in the low 16 bits and the type in the 13 bits from bit 16.
        const DWORD reg = token & 0xFFFF;
        const DWORD type = (token >> 16) & 0x1FFF;
        if (reg >= kRegisterCount || kRegisterUsages[reg].usage == kNoUsage || type >= std::size(kTypeSizes))
            break;
        const RegisterUsage u = kRegisterUsages[reg];
        // A usage and usage index already present, in any stream, fails the whole declaration.
        const bool bound = std::any_of(elements->begin(), elements->end(), [&](const D3DVERTEXELEMENT9& e) {
            return e.Usage == u.usage && e.UsageIndex == u.usageIndex;
        });
        if (bound) break;
        elements->push_back({static_cast<WORD>(stream), static_cast<WORD>(offsets[stream]),
                             static_cast<BYTE>(type), D3DDECLMETHOD_DEFAULT, u.usage, u.usageIndex});
        // Offsets run separately for each stream, so switching streams resumes where that stream
        // left off.
        offsets[stream] += kTypeSizes[type];
    }
    // Reached only through a break, so partial results are never returned.
    elements->clear();
    return false;
}

// The Direct3D object.

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    // Any SDK version but the exact one gives null without creating the inner object.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    IDirect3D9* d3d = Direct3DCreate9(kD3D9SdkVersion);
    return d3d ? new IDirect3D8(d3d) : nullptr;
}

// Releases the inner object this wrapper holds.
IDirect3D8::~IDirect3D8() {
    d3d_->Release();
}

ULONG IDirect3D8::Release() {
    // A call after the count reached zero returns 0 instead of deleting again.
    if (refs_ == 0) return 0;
    const ULONG count = --refs_;
    // The count is copied to a local first, since members can't be read after delete this.
    if (count == 0) delete this;
    return count;
}

UINT IDirect3D8::GetAdapterCount() {
    return d3d_->GetAdapterCount();
}

UINT IDirect3D8::GetAdapterModeCount(UINT adapter) {
    // An out-of-range adapter reports zero modes instead of indexing the adapter list.
    if (adapter >= d3d_->GetAdapterCount()) return 0;
    return static_cast<UINT>(d3d_->Adapter(adapter).modes.size());
}

HRESULT IDirect3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
    // The mode check also covers a bad adapter, whose mode count is 0, so no further adapter check
    // is needed.
    if (!displayMode || mode >= GetAdapterModeCount(adapter)) return D3DERR_INVALIDCALL;
    *displayMode = d3d_->Adapter(adapter).modes[mode];
    return D3D_OK;
}

HRESULT IDirect3D8::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) {
    return d3d_->CheckDeviceType(adapter, type, displayFormat, backBufferFormat, windowed);
}

HRESULT IDirect3D8::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) {
    return d3d_->CheckDepthStencilMatch(adapter, type, displayFormat, renderTargetFormat, depthFormat);
}

HRESULT IDirect3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT format) {
    return d3d_->CheckDeviceFormat(adapter, type, displayFormat, usage, resourceType, format);
}

HRESULT IDirect3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    // Only the listed fields of the inner caps are copied into the smaller D3D8 structure.
    if (!caps) return D3DERR_INVALIDCALL;
    D3DCAPS9 inner{};
    const HRESULT hr = d3d_->GetDeviceCaps(adapter, type, &inner);
    if (FAILED(hr)) return hr;
    *caps = {inner.DeviceType,          inner.AdapterOrdinal,    inner.TextureOpCaps,
             inner.MaxTextureWidth,     inner.MaxTextureHeight,  inner.MaxSimultaneousTextures,
             inner.VertexShaderVersion, inner.PixelShaderVersion};
    return D3D_OK;
}

HRESULT IDirect3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    // On failure the caller's pointer stays null, as it was set before the call.
    IDirect3DDevice9* inner = nullptr;
    const HRESULT hr =
        d3d_->CreateDevice(adapter, type, focusWindow, behaviorFlags, presentParameters, &inner);
    if (FAILED(hr)) return hr;
    *device = new IDirect3DDevice8(this, inner);
    return D3D_OK;
}

// The device.

IDirect3DDevice8::IDirect3DDevice8(IDirect3D8* d3d, IDirect3DDevice9* device) : d3d_(d3d), device_(device) {
    // The parent is kept alive while the device exists and is released last in the destructor.
    d3d_->AddRef();
}

IDirect3DDevice8::~IDirect3DDevice8() {
    // The declaration in force is unbound first, then the stored declarations, the inner device
    // and finally the parent are released.
    device_->SetVertexDeclaration(nullptr);
    for (auto& [handle, declaration] : shaders_) declaration->Release();
    device_->Release();
    d3d_->Release();
}

ULONG IDirect3DDevice8::Release() {
    if (refs_ == 0) return 0;
    const ULONG count = --refs_;
    if (count == 0) delete this;
    return count;
}

HRESULT IDirect3DDevice8::TestCooperativeLevel() {
    return device_->TestCooperativeLevel();
}

HRESULT IDirect3DDevice8::Reset(D3DPRESENT_PARAMETERS* presentParameters) {
    const HRESULT hr = device_->Reset(presentParameters);
    // Only a successful Reset drops the base vertex index kept from SetIndices.
    if (SUCCEEDED(hr)) baseVertexIndex_ = 0;
    return hr;
}

HRESULT IDirect3DDevice8::BeginScene() {
    return device_->BeginScene();
}

HRESULT IDirect3DDevice8::EndScene() {
    return device_->EndScene();
}

HRESULT IDirect3DDevice8::Present(const RECT* source, const RECT* dest, HWND overrideWindow,
                                  const RGNDATA* dirtyRegion) {
    return device_->Present(source, dest, overrideWindow, dirtyRegion);
}

HRESULT IDirect3DDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil) {
    return device_->Clear(count, rects, flags, color, z, stencil);
}

HRESULT IDirect3DDevice8::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
    // Always reads from swap chain 0.
    return device_->GetBackBuffer(0, index, type, surface);
}

HRESULT IDirect3DDevice8::SetViewport(const D3DVIEWPORT8* viewport) {
    return device_->SetViewport(viewport);
}

HRESULT IDirect3DDevice8::GetViewport(D3DVIEWPORT8* viewport) {
    return device_->GetViewport(viewport);
}

HRESULT IDirect3DDevice8::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return device_->SetTransform(state, matrix);
}

HRESULT IDirect3DDevice8::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return device_->GetTransform(state, matrix);
}

HRESULT IDirect3DDevice8::SetMaterial(const D3DMATERIAL8* material) {
    return device_->SetMaterial(material);
}

HRESULT IDirect3DDevice8::SetLight(DWORD index, const D3DLIGHT8* light) {
    return device_->SetLight(index, light);
}

HRESULT IDirect3DDevice8::LightEnable(DWORD index, BOOL enable) {
    return device_->LightEnable(index, enable);
}

HRESULT IDirect3DDevice8::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The level is clamped to kD3D8MaxZBias and its float bits are sent as DEPTHBIAS; level 16,
    // for example, gives -16/65536, about -0.000244.
    if (state == D3DRS_ZBIAS) {
        // Each level pulls the surface one step of a 16-bit depth buffer towards the viewer, as effect
        // texts' Zbias does.
        // Level 0 must leave +0.0, the untouched default, not the -0.0 of the quotient.
        const DWORD level = std::min(value, kD3D8MaxZBias);
        const float bias = level == 0 ? 0.0f : -static_cast<float>(level) / 65536.0f;
        return device_->SetRenderState(D3DRS_DEPTHBIAS, std::bit_cast<DWORD>(bias));
    }
    return device_->SetRenderState(state, value);
}

HRESULT IDirect3DDevice8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // The sampler states sit among the stage states here, outside the newer interface's enumeration.
    switch (static_cast<DWORD>(type)) {
        case D3DTSS_ADDRESSU:
            return device_->SetSamplerState(stage, D3DSAMP_ADDRESSU, value);
        case D3DTSS_ADDRESSV:
            return device_->SetSamplerState(stage, D3DSAMP_ADDRESSV, value);
        case D3DTSS_MAGFILTER:
            return device_->SetSamplerState(stage, D3DSAMP_MAGFILTER, value);
        case D3DTSS_MINFILTER:
            return device_->SetSamplerState(stage, D3DSAMP_MINFILTER, value);
        case D3DTSS_MIPFILTER:
            return device_->SetSamplerState(stage, D3DSAMP_MIPFILTER, value);
        // Every other stage state passes through unchanged.
        default:
            return device_->SetTextureStageState(stage, type, value);
    }
}

HRESULT IDirect3DDevice8::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    return device_->SetTexture(stage, texture);
}

HRESULT IDirect3DDevice8::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    return device_->GetTexture(stage, texture);
}

HRESULT IDirect3DDevice8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture8** texture) {
    return device_->CreateTexture(width, height, levels, usage, format, pool, texture);
}

HRESULT IDirect3DDevice8::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer8** buffer) {
    return device_->CreateVertexBuffer(length, usage, fvf, pool, buffer);
}

HRESULT IDirect3DDevice8::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer8** buffer) {
    return device_->CreateIndexBuffer(length, usage, format, pool, buffer);
}

HRESULT IDirect3DDevice8::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multiSample,
                                                    IDirect3DSurface8** surface) {
    // Multisample quality is always 0 and discarding is turned on.
    return device_->CreateDepthStencilSurface(width, height, format, multiSample, 0, TRUE, surface);
}

HRESULT IDirect3DDevice8::SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth) {
    // A colour target is required; a null depth surface is passed on and clears the depth binding.
    if (!colour) return D3DERR_INVALIDCALL;
    // A depth surface belonging to another device is rejected before anything is changed.
    if (depth && depth->Device() != device_) return D3DERR_INVALIDCALL;
    const HRESULT hr = device_->SetRenderTarget(0, colour);
    // If the colour target fails the depth binding is left alone; if depth then fails, the new
    // colour target stays set.
    if (FAILED(hr)) return hr;
    return device_->SetDepthStencilSurface(depth);
}

HRESULT IDirect3DDevice8::GetRenderTarget(IDirect3DSurface8** surface) {
    return device_->GetRenderTarget(0, surface);
}

HRESULT IDirect3DDevice8::GetDepthStencilSurface(IDirect3DSurface8** surface) {
    return device_->GetDepthStencilSurface(surface);
}

HRESULT IDirect3DDevice8::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                             DWORD /*usage*/) {
    // The handle is zeroed before any later failure, so callers never see a stale value.
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = 0;
    std::vector<D3DVERTEXELEMENT9> elements;
    // Only declarations without shader function tokens are accepted.
    if (function || !VertexElementsFromTokens(declaration, &elements)) return D3DERR_INVALIDCALL;
    // The terminator is appended after conversion because VertexElementsFromTokens leaves it out.
    elements.push_back(D3DDECL_END());
    IDirect3DVertexDeclaration9* created = nullptr;
    const HRESULT hr = device_->CreateVertexDeclaration(elements.data(), &created);
    if (FAILED(hr)) return hr;
    // Odd handles never meet an FVF code, whose lowest bit is always clear.
    *handle = nextShader_;
    // Stepping by two keeps the parity of nextShader_, so handles run 1, 3, 5 and so on when it
    // starts odd.
    nextShader_ += 2;
    // The map holds this reference until DeleteVertexShader or the destructor releases it.
    shaders_[*handle] = created;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::DeleteVertexShader(DWORD handle) {
    const auto it = shaders_.find(handle);
    if (it == shaders_.end()) return D3DERR_INVALIDCALL;
    // The device keeps its own hold while the declaration is in force.
    it->second->Release();
    // The handle is not reused, since nextShader_ only grows.
    shaders_.erase(it);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetVertexShader(DWORD fvfOrHandle) {
    // An odd value not in the map is rejected rather than passed on as an FVF code.
    if (fvfOrHandle & 1) {
        const auto it = shaders_.find(fvfOrHandle);
        if (it == shaders_.end()) return D3DERR_INVALIDCALL;
        return device_->SetVertexDeclaration(it->second);
    }
    // SetFVF drops any declaration in force.
    return device_->SetFVF(fvfOrHandle);
}

HRESULT IDirect3DDevice8::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    // The stream offset is always 0.
    return device_->SetStreamSource(stream, buffer, 0, stride);
}

HRESULT IDirect3DDevice8::SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex) {
    const HRESULT hr = device_->SetIndices(indices);
    // The base vertex index is stored only when binding the indices succeeded, so a failed call
    // keeps the old one.
    if (SUCCEEDED(hr)) baseVertexIndex_ = baseVertexIndex;
    return hr;
}

HRESULT IDirect3DDevice8::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    return device_->DrawPrimitive(type, startVertex, primitiveCount);
}

HRESULT IDirect3DDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                          UINT stride) {
    return device_->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
}

HRESULT IDirect3DDevice8::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                               UINT startIndex, UINT primitiveCount) {
    // The stored base vertex index is applied on every indexed draw, since the D3D8 call has no
    // parameter for it.
    return device_->DrawIndexedPrimitive(type, static_cast<INT>(baseVertexIndex_), minIndex, numVertices,
                                         startIndex, primitiveCount);
}
