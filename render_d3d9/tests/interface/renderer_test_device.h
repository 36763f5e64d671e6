#pragma once
// What the tests written once for both renderers (render_shared/tests/) need of this program's
// device. Each renderer's test executable puts its own tests/interface/ folder on the include path.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

// The built-in effects: the technique calls in this library's form, the shadow effects' slots (effect
// k is slot kTestShadowEffect0 + k) and what their texts declare and where their vertex shaders read it.
inline int TestTechniquePasses(ID3DXEffect* effect, const char* technique) {
    D3DXHANDLE handle = effect->GetTechniqueByName(technique);
    UINT passes = 0;
    if (!handle || FAILED(effect->SetTechnique(handle)) || FAILED(effect->Begin(&passes, 0))) return -1;
    effect->End();
    return static_cast<int>(passes);
}
inline const char* FirstValidTestTechnique(ID3DXEffect* effect) {
    D3DXHANDLE technique = nullptr;
    return SUCCEEDED(effect->FindNextValidTechnique(nullptr, &technique)) ? technique : nullptr;
}
inline HRESULT SetTestEffectInt(ID3DXEffect* effect, const char* name, int value) {
    return effect->SetInt(name, value);
}
// This effect library shows the programs each pass binds.
constexpr bool kTestEffectsShowTheirPrograms = true;
inline const ProgramBinding* TestPassPrograms(ID3DXEffect* effect, int technique, int pass) {
    return effect->PassPrograms(technique, pass);
}

constexpr int kTestShadowEffect0 = kShadowEffect0;
constexpr int kTestShadowEffects = kShadowEffects;
// Light, Len and the world and view-projection matrices everywhere; the view and the near plane for
// the near-clamped volumes (0, 1, 4, 5); the blend factor for the tweened ones (4, 5, 8, 9).
inline bool TestShadowEffectTakes(int k, std::string_view parameter) {
    if (parameter == "Light" || parameter == "Len" || parameter == "matWorld" || parameter == "matViewProj")
        return true;
    if (parameter == "matView" || parameter == "ZNear") return k == 0 || k == 1 || k == 4 || k == 5;
    if (parameter == "Interpolant") return k == 4 || k == 5 || k == 8 || k == 9;
    return false;
}
// The tweened linked depth-fail volume reads Len from 9, the others from 10.
inline int TestShadowLengthRegister(int k) {
    return k == 9 ? 9 : 10;
}
// Every tweened volume reads the blend factor from 12.
inline int TestShadowInterpolantRegister(int) {
    return 12;
}
// An untweened volume's shadow passes draw with the vertex format the renderer sets; only a tweened
// one's two streams are laid out by a declaration.
constexpr bool kTestShadowPassesDeclareTheirStreams = false;
// A tweened volume without a frame buffer is drawn as one frame.
constexpr bool kTestTweenedVolumeWithoutFramesIsDrawn = true;
// The first environment effect's light direction for an object on its own centre: the one it had.
constexpr std::array<float, 4> kTestCentredObjectLightDirection = {1, 0, 0, 1};
