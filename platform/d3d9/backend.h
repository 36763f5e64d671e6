#pragma once
// What a device hands to be executed. The device checks every call first, so a backend may trust the
// buffers, ranges and surfaces it is given; it reads the state in force from the device.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/d3d9/device.h"
#include "platform/d3d9/direct3d.h"

// Vertex and fragment programs an effect pass binds in place of the fixed function.
struct ProgramBinding {
    std::uint64_t id = 0;       // stays the same while the texts do, so a backend can keep what it built
    std::string vertexProgram;  // ARB_vertex_program text; empty keeps fixed-function transform and lighting
    std::string fragmentProgram;  // ARB_fragment_program text; empty keeps the texture stages
    std::array<std::array<float, 4>, 96> vertexConstants{};
    std::array<std::array<float, 4>, 8> fragmentConstants{};
};

struct DrawCall {
    D3DPRIMITIVETYPE type;
    UINT primitiveCount;
    UINT vertexCount;  // vertices the primitives take (indices, for an indexed draw)
    bool indexed = false;
    UINT startVertex = 0;     // not indexed
    INT baseVertexIndex = 0;  // indexed: added to every index
    UINT minIndex = 0;
    UINT numVertices = 0;
    UINT startIndex = 0;
    UINT lowestVertex = 0;   // indexed: the lowest and highest vertex its indices reach, base added,
    UINT highestVertex = 0;  // as the device checked them against the streams
    const void* userVertices = nullptr;  // DrawPrimitiveUP: the caller's vertices, in place of stream 0
    UINT userStride = 0;
};

class D3D9Backend {
public:
    virtual ~D3D9Backend() = default;

    // Before the adapters are offered: a backend that knows the desktop puts its modes in.
    virtual void DescribeAdapter(AdapterProfile& /*adapter*/) {}
    // The device and its swap chain exist; false fails the device creation.
    virtual bool Open(IDirect3DDevice9& device, const D3DPRESENT_PARAMETERS& presentParameters) = 0;
    // After a successful Reset: new back buffer and depth-stencil surfaces, every state at its default.
    virtual void Reset(IDirect3DDevice9& device, const D3DPRESENT_PARAMETERS& presentParameters) = 0;
    virtual void Close(IDirect3DDevice9& device) = 0;

    // Rectangles already clipped to the viewport, on the render target and depth-stencil surface in force.
    virtual void Clear(IDirect3DDevice9& device, std::span<const RECT> rects, DWORD flags, D3DCOLOR color,
                       float z, DWORD stencil) = 0;
    // With every state, stream, texture and program of the device as it stands.
    virtual void Draw(IDirect3DDevice9& device, const DrawCall& call) = 0;
    virtual void Present(IDirect3DDevice9& device) = 0;

    // A region of a texture level whose memory changed since the backend last had it (all of a level
    // for a new texture); sent before a draw that uses the texture. Render-target textures never come
    // here: their contents are what the backend drew into them.
    virtual void UploadTexture(IDirect3DTexture9& texture, UINT level, const RECT& rect) = 0;
    // A colour surface the backend draws into (back buffer, render-target level) is being locked: bring
    // its memory up to date for the rectangle.
    virtual void ReadSurface(IDirect3DSurface9& surface, const RECT& rect) = 0;
    // The caller wrote into such a surface through a lock.
    virtual void WriteSurface(IDirect3DSurface9& surface, const RECT& rect) = 0;
    // The object is being destroyed; only its address and backendObject may still be used.
    virtual void ResourceDestroyed(D3D9Resource& resource) = 0;
    virtual void ProgramDiscarded(std::uint64_t /*id*/) {}
};

// Records what it is handed and draws nothing; a colour clear is written into the target's memory, so a
// read-back shows it.
class NullBackend : public D3D9Backend {
public:
    bool Open(IDirect3DDevice9& device, const D3DPRESENT_PARAMETERS& presentParameters) override;
    void Reset(IDirect3DDevice9& device, const D3DPRESENT_PARAMETERS& presentParameters) override;
    void Close(IDirect3DDevice9& device) override;
    void Clear(IDirect3DDevice9& device, std::span<const RECT> rects, DWORD flags, D3DCOLOR color, float z,
               DWORD stencil) override;
    void Draw(IDirect3DDevice9& device, const DrawCall& call) override;
    void Present(IDirect3DDevice9& device) override;
    void UploadTexture(IDirect3DTexture9& texture, UINT level, const RECT& rect) override;
    void ReadSurface(IDirect3DSurface9& surface, const RECT& rect) override;
    void WriteSurface(IDirect3DSurface9& surface, const RECT& rect) override;
    void ResourceDestroyed(D3D9Resource& resource) override;
    void ProgramDiscarded(std::uint64_t id) override;

    // One line per call, e.g. "Clear 0x3 color=0xff000000 z=1 stencil=0 rects=1".
    std::vector<std::string> log;
    bool recording = true;
    bool failOpen = false;
    int destroyedResources = 0;
    // Called at every draw, while the device's state is that of the draw.
    std::function<void(IDirect3DDevice9&, const DrawCall&)> onDraw;

private:
    void Record(std::string line);
};

// The backend of the devices created from now on (not owned); null gives each device a NullBackend.
void SetD3D9Backend(D3D9Backend* backend);
D3D9Backend* GetD3D9Backend();
