/*
 * Declares the Direct3D 9 device class: public setters and getters that follow the Direct3D 9
 * interface, plus read-only accessors that let backends and tests see the state in force without
 * taking references. Scalar state lives in fixed-size arrays sized by the constants below. Lights
 * live in a map keyed by index, and every bound object sits in a Binding that holds an internal
 * reference. The constructor and destructor are private, so only IDirect3D9, D3D9Resource and the
 * class itself can create or delete a device, and Open must succeed before the device is usable.
 */
#pragma once
// The Direct3D 9 device: every state table with Direct3D's defaults, the resources it creates, the
// lost-device cycle, and the draws, clears and presents that it hands to its backend.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/d3d9/resources.h"
#include "platform/d3d9/types.h"

// Forward declarations are enough here because this header uses these types only through pointers
// or references.
class IDirect3D9;
class D3D9Backend;
struct ProgramBinding;
struct DrawCall;

// These counts size the state tables below, and each per-stage or per-sampler accessor indexes a
// table of exactly this length.
constexpr DWORD kD3D9TextureStages = 8;
constexpr DWORD kD3D9Samplers = 8;
constexpr UINT kD3D9Streams = 2;
constexpr DWORD kD3D9RenderStates = 256;
constexpr DWORD kD3D9StageStates = 33;
constexpr DWORD kD3D9SamplerStates = 14;

class IDirect3DDevice9 : public D3D9Object {
public:
    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentParameters);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirtyRegion);
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);

    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    HRESULT SetMaterial(const D3DMATERIAL9* material);
    HRESULT GetMaterial(D3DMATERIAL9* material);
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light);
    HRESULT GetLight(DWORD index, D3DLIGHT9* light);
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT GetLightEnable(DWORD index, BOOL* enable);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture);

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle = nullptr);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle = nullptr);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle = nullptr);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* sharedHandle = nullptr);
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration);

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration);
    HRESULT SetFVF(DWORD fvf);
    HRESULT GetFVF(DWORD* fvf);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride);
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices);
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices);

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount);

    // Beyond Direct3D: the lost device on demand (for tests, and for a backend whose window went away).
    // TestCooperativeLevel answers DEVICELOST lostAnswers times, then DEVICENOTRESET until a Reset.
    void LoseDevice(UINT lostAnswers = 1);
    bool IsLost() const { return lost_; }
    // This dereferences backend_ without a check, so it must only be called on a device built with
    // a backend.
    D3D9Backend& Backend() const { return *backend_; }
    // Programs an effect pass binds for the draws that follow; null returns to the fixed function. The
    // binding is the caller's and must outlive its use here.
    void SetProgramBinding(const ProgramBinding* binding) { programs_ = binding; }
    const ProgramBinding* GetProgramBinding() const { return programs_; }
    // The effect that owned a program is gone: the backend may drop what it built from it.
    void DiscardProgram(std::uint64_t id);

    // The state in force, read without taking references (backends and tests).
    struct LightEntry {
        D3DLIGHT9 light;
        bool enabled;
    };
    // Stream() returns this by value, assembled from streams_, streamOffsets_ and streamStrides_.
    // Its buffer pointer carries no reference of its own.
    struct StreamBinding {
        IDirect3DVertexBuffer9* buffer;
        UINT offset;
        UINT stride;
    };
    IDirect3D9* Direct3D() const { return d3d_; }
    UINT Adapter() const { return adapter_; }
    D3DDEVTYPE DeviceType() const { return deviceType_; }
    DWORD BehaviorFlags() const { return behaviorFlags_; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return presentParameters_; }
    bool InScene() const { return inScene_; }
    // The index wraps modulo kD3D9RenderStates, so a state value of 260 reads slot 4 rather than
    // going past the array.
    DWORD RenderState(D3DRENDERSTATETYPE state) const { return renderStates_[state % kD3D9RenderStates]; }
    DWORD TextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
    const D3DMATRIX& Transform(D3DTRANSFORMSTATETYPE state) const;
    const D3DMATERIAL9& Material() const { return material_; }
    const D3DVIEWPORT9& Viewport() const { return viewport_; }
    const std::map<DWORD, LightEntry>& Lights() const { return lights_; }
    IDirect3DBaseTexture9* BoundTexture(DWORD stage) const;
    StreamBinding Stream(UINT stream) const;
    IDirect3DIndexBuffer9* BoundIndices() const { return indices_; }
    DWORD Fvf() const { return fvf_; }
    IDirect3DVertexDeclaration9* BoundDeclaration() const { return declaration_; }
    IDirect3DSurface9* RenderTarget() const { return renderTarget_; }
    IDirect3DSurface9* DepthStencil() const { return depthStencil_; }
    // The back buffer is held through OwnedSurface, not Binding, so this returns the raw pointer
    // without adding a reference.
    IDirect3DSurface9* BackBuffer() const { return backBuffer_.get(); }
    // The vertex layout of the next draw: the declaration's elements when one is set, else the FVF's.
    std::span<const D3DVERTEXELEMENT9> VertexElements() const;

private:
    friend class IDirect3D9;
    friend class D3D9Resource;
    IDirect3DDevice9(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, DWORD behaviorFlags,
                     D3D9Backend* backend);
    // Being private, the destructor cannot be reached through a plain delete from outside, and
    // declaring it here lets ownBackend_ hold D3D9Backend while that type is still incomplete.
    ~IDirect3DDevice9() override;
    // Makes the swap chain's surfaces and the backend's side; false leaves the device unusable.
    bool Open(const D3DPRESENT_PARAMETERS& presentParameters);
    void OnLastRelease() override;
    void MakeSwapChainSurfaces();
    void ResetStates();
    void UnbindAll();
    bool AnyDefaultPoolResourceAlive() const;
    HRESULT ValidateStreams(UINT firstVertex, UINT vertexCount) const;
    HRESULT Submit(const DrawCall& call);
    void UploadDirtyTextures();
    HRESULT CheckTextureCreation(UINT width, UINT height, UINT* levels, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool) const;

    // An internal reference on what the device has bound.
    template <class T>
    class Binding {
    public:
        Binding() = default;
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;
        ~Binding() { Set(nullptr); }
        // The new object gains its reference before the old one is released. Rebinding the object
        // already held (refcount 1 → 2 → 1) therefore never lets it reach zero in between.
        void Set(T* object) {
            if (object) object->InternalAddRef();
            T* old = object_;
            object_ = object;
            if (old) old->InternalRelease();
        }
        T* get() const { return object_; }
        // The implicit conversion lets accessors such as BoundIndices and RenderTarget return a
        // member directly as a raw pointer.
        operator T*() const { return object_; }

    private:
        T* object_ = nullptr;
    };

    IDirect3D9* d3d_;
    UINT adapter_;
    D3DDEVTYPE deviceType_;
    DWORD behaviorFlags_;
    // Every use of the backend goes through this pointer. ownBackend_ only adds ownership, so a
    // device can also run against a backend it does not own.
    D3D9Backend* backend_;
    std::unique_ptr<D3D9Backend> ownBackend_;
    D3DPRESENT_PARAMETERS presentParameters_{};
    // This is recorded separately from presentParameters_, so a Reset that changes the device
    // window can still reach the window the device was attached to.
    HWND attachedWindow_ = nullptr;  // the window this device draws into, told of the device's release
    OwnedSurface backBuffer_;
    OwnedSurface autoDepthStencil_;
    std::vector<D3D9Resource*> children_;

    bool lost_ = false;
    // This counts the DEVICELOST answers still left to give before TestCooperativeLevel switches
    // to DEVICENOTRESET.
    UINT lostAnswers_ = 0;
    bool inScene_ = false;

    // The braces value-initialise every entry to zero, and the tables are indexed directly by the
    // Direct3D enum value.
    std::array<DWORD, kD3D9RenderStates> renderStates_{};
    // Indexed as [stage][type], giving 8 stages of 33 states each. Each sampler row below holds 14
    // states.
    std::array<std::array<DWORD, kD3D9StageStates>, kD3D9TextureStages> stageStates_{};
    std::array<std::array<DWORD, kD3D9SamplerStates>, kD3D9Samplers> samplerStates_{};
    D3DMATRIX world_{};
    D3DMATRIX view_{};
    D3DMATRIX projection_{};
    D3DMATERIAL9 material_{};
    D3DVIEWPORT9 viewport_{};
    std::map<DWORD, LightEntry> lights_;
    // One internal reference is kept per stage, so a texture bound on two stages is referenced
    // twice.
    std::array<Binding<IDirect3DBaseTexture9>, kD3D9TextureStages> textures_;
    std::array<Binding<IDirect3DVertexBuffer9>, kD3D9Streams> streams_;
    // Offsets and strides sit beside the bindings because Binding holds only a pointer, and
    // Stream(n) reads slot n of all three arrays.
    std::array<UINT, kD3D9Streams> streamOffsets_{};
    std::array<UINT, kD3D9Streams> streamStrides_{};
    Binding<IDirect3DIndexBuffer9> indices_;
    DWORD fvf_ = 0;
    // This is member storage, so the span VertexElements hands out for the FVF case remains valid
    // only until this vector is rebuilt.
    std::vector<D3DVERTEXELEMENT9> fvfElements_;
    Binding<IDirect3DVertexDeclaration9> declaration_;
    Binding<IDirect3DSurface9> renderTarget_;
    Binding<IDirect3DSurface9> depthStencil_;
    // This pointer is not owned and is not reference-counted, so the caller must clear it or keep
    // the binding alive while draws may read it.
    const ProgramBinding* programs_ = nullptr;
};
