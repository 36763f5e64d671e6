#pragma once
// What the tests written once for both renderers (render_shared/tests/) need of this program's
// device. Each renderer's test executable puts its own tests/interface/ folder on the include path.

#include <cstdint>
#include <string>
#include <vector>
#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"
#include "render_d3d9/builtin_effects.h"
#include "render_common/vertex_formats.h"
#include "renderer_device.h"

// Whether a pixel shader version after 1.4 counts as support for version 1.4.
constexpr bool kLaterPixelShaderCounts = true;

inline RenderDirect3D* CreateTestDirect3D() {
    return Direct3DCreate9(D3D_SDK_VERSION);
}

// The facade device whose state the tests read.
inline IDirect3DDevice9* InnerDevice(RenderDevice* device) {
    return device;
}

inline HRESULT GetTestBackBuffer(RenderDevice* device, RenderSurface** out) {
    return device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, out);
}

// The colour FromMesh writes for a mesh colour of (1, 0.5, 0, 0.25): the RGB flag leaves the vertex
// opaque, the RGBA flag brings the alpha along, and without either the vertex stays white.
inline std::uint32_t ExpectedMeshColour(std::uint32_t flags) {
    if (flags & 0x20) return 0x3FFF7F00;
    if (flags & 0x2) return 0xFFFF7F00;
    return 0xFFFFFFFF;
}

// The effect library's calls that the shared tests make, in this program's form.
inline HRESULT CreateTestEffect(RenderDevice* device, const char* text, UINT length, ID3DXEffect** out) {
    return D3DXCreateEffect(device, text, length, nullptr, nullptr, 0, nullptr, out, nullptr);
}

inline void SelectTestTechnique(ID3DXEffect* effect, const char* name) {
    effect->SetTechnique(effect->GetTechniqueByName(name));
}

inline void SetTestFvf(RenderDevice* device, DWORD fvf) {
    device->SetVertexDeclaration(nullptr);
    device->SetFVF(fvf);
}

// This effect library reports the technique an effect has settled on.
constexpr bool kTestEffectsNameTheirTechnique = true;
inline const char* CurrentTestTechnique(ID3DXEffect* effect) {
    return effect->GetCurrentTechnique();
}

// The first environment effect's slot.
constexpr int kTestEnvironmentEffect1 = kEnvironmentEffect1;

// The two-texture effect slots: modulate-modulate, modulate-add, add-modulate, add-add.
constexpr int kTestTwoTextureEffects[4] = {kTwoTextureEffectMM, kTwoTextureEffectMA, kTwoTextureEffectAM,
                                           kTwoTextureEffectAA};

// Writes a tweened geometry's further frame from whole vertices in its own layout.
inline void WriteTestFrame(RenderGeometry& g, int frame, const std::uint8_t* bytes) {
    const UINT size = static_cast<UINT>(VertexStride(g.formatId) * g.vertexCapacity);
    void* locked = nullptr;
    if (frame < 0 || frame >= g.frameCount || FAILED(g.frameBuffers[frame]->Lock(0, size, &locked, 0)))
        return;
    std::memcpy(locked, bytes, size);
    g.frameBuffers[frame]->Unlock();
}

// The lost-device log (lib3d_log.txt) of a reset, and of a reset that the device refuses: this
// renderer runs the rest of its sequence on.
inline std::vector<std::string> TestResetLog() {
    return {"on lost device", "container release", "surface back release", "secondary release", "reset",
            "on reset",       "container restore", "container on reset",   "secondary"};
}
inline std::vector<std::string> TestRefusedResetLog() {
    return {"on lost device", "container release", "surface back release", "secondary release", "reset",
            "ERROR",          "invalid call",      "on reset",             "container restore",
            "container on reset", "secondary"};
}
// Whether the render targets are made again after a refused reset, on the device still lost.
constexpr bool kTestRefusedResetRemakesTargets = true;
// Stage 1's filters after a reset: as creation left them.
constexpr DWORD kTestStage1FilterAfterReset = D3DTEXF_LINEAR;
