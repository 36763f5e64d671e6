#pragma once
// The Direct3D 9 device executed on OpenGL. A program installs it before creating its device:
//
//     static GlBackend backend;
//     SetD3D9Backend(&backend);
//
// The device draws into the SDL window behind its device window, or into a hidden window of its own
// when it has none. One device at a time.

#include <span>
#include <string>

#include "platform/d3d9/backend.h"
#include "platform/gl/context.h"
#include "platform/gl/fixed_function.h"
#include "platform/gl/programs.h"
#include "platform/gl/targets.h"
#include "platform/gl/textures.h"
#include "platform/gl/vertices.h"

class GlBackend : public D3D9Backend {
public:
    GlBackend() = default;
    ~GlBackend() override;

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

    // Why the last Open failed, or a program or stage setup did not build.
    const std::string& LastError() const { return lastError_; }

private:
    bool Ready(const IDirect3DDevice9& device) const { return device_ == &device && context_.IsOpen(); }
    void Shutdown();
    // The phases of a draw: the stages' textures, the shader programs, the fixed-function vertex
    // work where no vertex program runs, and the fixed-function stages where no fragment program does.
    void BindTextures(IDirect3DDevice9& device);
    bool BindPrograms(IDirect3DDevice9& device, GlPrograms::Bound& programs);
    void ApplyFixedVertexWork(IDirect3DDevice9& device, const DrawCall& call, const GlLayout& layout);

    GlContext context_;
    IDirect3DDevice9* device_ = nullptr;
    GlTargets targets_;
    GlSamplers samplers_;
    GlTextureStages stages_;
    GlPrograms programs_;
    GlVertices vertices_;
    std::string lastError_;
};
