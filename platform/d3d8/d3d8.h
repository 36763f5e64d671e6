#pragma once
// Direct3D 8 as the older renderer calls it, standing on the Direct3D 9 facade. Resources are the Direct3D
// 9 facade's objects under their Direct3D 8 names; only the Direct3D object and the device are classes of
// their own, and they offer the Direct3D 8 signatures alone. Values that both interfaces share come from
// the Direct3D 9 facade's types; this header adds the Direct3D 8 ones.

#include <map>
#include <vector>

#include "platform/d3d9/device.h"
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/resources.h"
#include "platform/d3d9/types.h"

constexpr UINT D3D_SDK_VERSION = 220;

using IDirect3DBaseTexture8 = IDirect3DBaseTexture9;
using IDirect3DTexture8 = IDirect3DTexture9;
using IDirect3DSurface8 = IDirect3DSurface9;
using IDirect3DVertexBuffer8 = IDirect3DVertexBuffer9;
using IDirect3DIndexBuffer8 = IDirect3DIndexBuffer9;

using D3DVIEWPORT8 = D3DVIEWPORT9;
using D3DLIGHT8 = D3DLIGHT9;
using D3DMATERIAL8 = D3DMATERIAL9;

// The render state that became the depth bias: an integer level, 0 to 16.
constexpr auto D3DRS_ZBIAS = static_cast<D3DRENDERSTATETYPE>(47);
constexpr DWORD kD3D8MaxZBias = 16;

// Texture-stage states that the newer interface moved to the samplers.
constexpr auto D3DTSS_ADDRESSU = static_cast<D3DTEXTURESTAGESTATETYPE>(13);
constexpr auto D3DTSS_ADDRESSV = static_cast<D3DTEXTURESTAGESTATETYPE>(14);
constexpr auto D3DTSS_MAGFILTER = static_cast<D3DTEXTURESTAGESTATETYPE>(16);
constexpr auto D3DTSS_MINFILTER = static_cast<D3DTEXTURESTAGESTATETYPE>(17);
constexpr auto D3DTSS_MIPFILTER = static_cast<D3DTEXTURESTAGESTATETYPE>(18);

// Vertex shader declarations: a token array of stream selections and register bindings, closed by
// D3DVSD_END. Registers number the inputs as effect-text decl blocks do (v0 position, v3 normal, v7 the
// first texture coordinates); POSITION2 and NORMAL2 are the second ones that tweening blends towards.
constexpr DWORD D3DVSDE_POSITION = 0;
constexpr DWORD D3DVSDE_NORMAL = 3;
constexpr DWORD D3DVSDE_TEXCOORD0 = 7;
constexpr DWORD D3DVSDE_POSITION2 = 15;
constexpr DWORD D3DVSDE_NORMAL2 = 16;
constexpr DWORD D3DVSDT_FLOAT2 = D3DDECLTYPE_FLOAT2;
constexpr DWORD D3DVSDT_FLOAT3 = D3DDECLTYPE_FLOAT3;

constexpr DWORD kVsdTokenStream = 0x20000000;
constexpr DWORD kVsdTokenRegister = 0x40000000;
constexpr DWORD kVsdTokenKindMask = 0xE0000000;
constexpr DWORD kVsdTokenEnd = 0xFFFFFFFF;
constexpr DWORD D3DVSD_STREAM(DWORD stream) {
    return kVsdTokenStream | stream;
}
constexpr DWORD D3DVSD_REG(DWORD reg, DWORD type) {
    return kVsdTokenRegister | (type << 16) | reg;
}
constexpr DWORD D3DVSD_END() {
    return kVsdTokenEnd;
}

// A declaration longer than this before its end token is refused.
constexpr size_t kD3D8MaxDeclarationTokens = 32;
// The elements of a token array (without the end marker); false for a malformed array: a register before
// any stream, an unknown register or type, a register bound twice, no end within the bound.
bool VertexElementsFromTokens(const DWORD* tokens, std::vector<D3DVERTEXELEMENT9>* elements);

// Only the members that callers read; the layout is ours.
struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD TextureOpCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxSimultaneousTextures;
    DWORD VertexShaderVersion;
    DWORD PixelShaderVersion;
};

class IDirect3DDevice8;

class IDirect3D8 {
public:
    IDirect3D8(const IDirect3D8&) = delete;
    IDirect3D8& operator=(const IDirect3D8&) = delete;

    ULONG AddRef() { return ++refs_; }
    ULONG Release();

    UINT GetAdapterCount();
    // Every mode of the adapter, whatever its format.
    UINT GetAdapterModeCount(UINT adapter);
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode);
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed);
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps);
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice8** device);

    // Beyond Direct3D, for tests: the object underneath.
    IDirect3D9* Inner() const { return d3d_; }

private:
    friend IDirect3D8* Direct3DCreate8(UINT sdkVersion);
    explicit IDirect3D8(IDirect3D9* d3d) : d3d_(d3d) {}
    ~IDirect3D8();

    IDirect3D9* d3d_;
    ULONG refs_ = 1;
};

class IDirect3DDevice8 {
public:
    IDirect3DDevice8(const IDirect3DDevice8&) = delete;
    IDirect3DDevice8& operator=(const IDirect3DDevice8&) = delete;

    ULONG AddRef() { return ++refs_; }
    ULONG Release();

    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentParameters);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirtyRegion);
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface);

    HRESULT SetViewport(const D3DVIEWPORT8* viewport);
    HRESULT GetViewport(D3DVIEWPORT8* viewport);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    HRESULT SetMaterial(const D3DMATERIAL8* material);
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light);
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture);
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture);

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface);

    // Colour and depth together; a null colour surface is refused and changes nothing.
    HRESULT SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth);
    HRESULT GetRenderTarget(IDirect3DSurface8** surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface);

    // A declaration without a function: the fixed function reads the streams the declaration names.
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage);
    HRESULT DeleteVertexShader(DWORD handle);
    // An FVF code (bit 0 clear) or a handle from CreateVertexShader (bit 0 set).
    HRESULT SetVertexShader(DWORD fvfOrHandle);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride);
    // The base vertex index is added to every index of the indexed draws that follow.
    HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex);

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount);

    // Beyond Direct3D, for tests and the effects: the device underneath, and the lost device on demand.
    IDirect3DDevice9* Inner() const { return device_; }
    void LoseDevice(UINT lostAnswers = 1) { device_->LoseDevice(lostAnswers); }
    UINT BaseVertexIndex() const { return baseVertexIndex_; }

private:
    friend class IDirect3D8;
    IDirect3DDevice8(IDirect3D8* d3d, IDirect3DDevice9* device);
    ~IDirect3DDevice8();

    IDirect3D8* d3d_;
    IDirect3DDevice9* device_;
    std::map<DWORD, IDirect3DVertexDeclaration9*> shaders_;  // one reference each
    DWORD nextShader_ = 1;
    UINT baseVertexIndex_ = 0;
    ULONG refs_ = 1;
};

// Null unless sdkVersion is D3D_SDK_VERSION (220).
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
