#pragma once
// What the tests written once for both renderers (render_shared/tests/) need of this program's
// device. Each renderer's test executable puts its own tests/interface/ folder on the include path.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/builtin_effects.h"
#include "renderer_device.h"

// Whether a pixel shader version after 1.4 counts as support for version 1.4.
constexpr bool kLaterPixelShaderCounts = false;

inline RenderDirect3D* CreateTestDirect3D() {
    return Direct3DCreate8(D3D_SDK_VERSION);
}

// The facade device underneath, whose state the tests read.
inline auto* InnerDevice(RenderDevice* device) {
    return device->Inner();
}

inline HRESULT GetTestBackBuffer(RenderDevice* device, RenderSurface** out) {
    return device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, out);
}

// The colour FromMesh writes for a mesh colour of (1, 0.5, 0, 0.25): this program's one colour flag
// brings the alpha along, and without it the vertex stays white.
inline std::uint32_t ExpectedMeshColour(std::uint32_t flags) {
    if (flags & 0x2) return 0x3FFF7F00;
    return 0xFFFFFFFF;
}

// The effect library's calls that the shared tests make, in this program's form.
inline HRESULT CreateTestEffect(RenderDevice* device, const char* text, UINT length, ID3DXEffect** out) {
    return D3DXCreateEffect(device, text, length, out);
}

inline void SelectTestTechnique(ID3DXEffect* effect, const char* name) {
    effect->SetTechnique(name);
}

inline void SetTestFvf(RenderDevice* device, DWORD fvf) {
    device->SetVertexShader(fvf);
}

// This effect library cannot report the technique an effect has settled on.
constexpr bool kTestEffectsNameTheirTechnique = false;
inline const char* CurrentTestTechnique(ID3DXEffect*) {
    return nullptr;
}

// The first environment effect's slot.
constexpr int kTestEnvironmentEffect1 = kEnvironmentEffect1;

// The two-texture effect slots: modulate-modulate, modulate-add, add-modulate, add-add.
constexpr int kTestTwoTextureEffects[4] = {kTwoTextureEffectMM, kTwoTextureEffectMA, kTwoTextureEffectAM,
                                           kTwoTextureEffectAA};

// Writes a tweened geometry's further frame from whole vertices in its own layout.
inline void WriteTestFrame(RenderGeometry& g, int frame, const std::uint8_t* bytes) {
    WriteFrame(g, frame, bytes);
}

// The lost-device log (lib3d_log.txt) of a reset, and of a reset that the device refuses: this
// renderer stops there.
inline std::vector<std::string> TestResetLog() {
    return {"effect on lost", "vb release", "snd release", "reset", "effect on reset", "vb restore", "snd restore"};
}
inline std::vector<std::string> TestRefusedResetLog() {
    return {"effect on lost", "vb release", "snd release", "reset", "ERROR", "invalid call"};
}
// Whether the render targets are made again after a refused reset, on the device still lost.
constexpr bool kTestRefusedResetRemakesTargets = false;
// Stage 1's magnification filter after a reset, which sets nothing for stage 1.
constexpr DWORD kTestStage1FilterAfterReset = D3DTEXF_POINT;
