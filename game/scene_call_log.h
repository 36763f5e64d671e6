#pragma once
// A backend in front of another that writes down what the board scene hands the device: the render
// target of every clear and draw, the texture and blending of each draw, and the quads of the 2D
// batch. The scene-render tool prints it; the tests read it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/backend.h"

struct SceneCall {
    enum Kind { kClear, kDraw, kQuad };
    Kind kind = kDraw;
    int target = -1;  // -1 the back buffer, k render target k
    int primitives = 0;
    int texture = -555;  // handle on stage 0: a slot, -(k + 1) render target k, -555 none
    int texture1 = -555;
    bool blend = false;
    DWORD sourceBlend = 0, destinationBlend = 0;
    DWORD fvf = 0;
    bool effect = false;  // drawn through vertex and fragment programs
    D3DMATRIX world{};
    // Quads of the 2D batch: corners, texture rectangle and colour.
    float x = 0, y = 0, w = 0, h = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    uint32_t color = 0;  // ARGB
};

class SceneCallLog : public D3D9Backend {
public:
    explicit SceneCallLog(D3D9Backend* inner) : inner_(inner) {}

    void DescribeAdapter(AdapterProfile& adapter) override { inner_->DescribeAdapter(adapter); }
    bool Open(IDirect3DDevice9& device, const D3DPRESENT_PARAMETERS& parameters) override {
        return inner_->Open(device, parameters);
    }
    void Reset(IDirect3DDevice9& device, const D3DPRESENT_PARAMETERS& parameters) override {
        inner_->Reset(device, parameters);
    }
    void Close(IDirect3DDevice9& device) override { inner_->Close(device); }
    void Clear(IDirect3DDevice9& device, std::span<const RECT> rects, DWORD flags, D3DCOLOR color, float z,
               DWORD stencil) override;
    void Draw(IDirect3DDevice9& device, const DrawCall& call) override;
    void Present(IDirect3DDevice9& device) override { inner_->Present(device); }
    void UploadTexture(IDirect3DTexture9& texture, UINT level, const RECT& rect) override {
        inner_->UploadTexture(texture, level, rect);
    }
    void ReadSurface(IDirect3DSurface9& surface, const RECT& rect) override { inner_->ReadSurface(surface, rect); }
    void WriteSurface(IDirect3DSurface9& surface, const RECT& rect) override { inner_->WriteSurface(surface, rect); }
    void ResourceDestroyed(D3D9Resource& resource) override { inner_->ResourceDestroyed(resource); }
    void ProgramDiscarded(std::uint64_t id) override { inner_->ProgramDiscarded(id); }

    bool recording = true;
    std::vector<SceneCall> calls;

    // One line per call: "target RT1" where the target changes, "clear", "draw tris N tex T",
    // "quad2d X Y W H tex T rgba R G B A".
    std::vector<std::string> Lines() const;
    // The targets in the order they were drawn into, each once per run of calls.
    std::vector<int> TargetSequence() const;

private:
    D3D9Backend* inner_;
};

// The texture handle of the renderer that a device texture belongs to: a slot of the main manager,
// -(k + 1) for render target k, -555 for none or an unknown one.
int TextureHandleOf(IDirect3DBaseTexture9* texture);
