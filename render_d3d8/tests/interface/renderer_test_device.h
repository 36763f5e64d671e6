#pragma once
// What the tests written once for both renderers (render_shared/tests/) need of this program's
// device. Each renderer's test executable puts its own tests/interface/ folder on the include path.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

// The built-in effects: the technique calls in this library's form, the shadow effects' slots (effect
// k is slot kTestShadowEffect0 + k) and what their texts declare and where their vertex shaders read it.
inline int TestTechniquePasses(ID3DXEffect* effect, const char* technique) {
    D3DXTECHNIQUE_DESC desc{};
    return SUCCEEDED(effect->GetTechniqueDesc(technique, &desc)) ? static_cast<int>(desc.Passes) : -1;
}
inline const char* FirstValidTestTechnique(ID3DXEffect* effect) {
    D3DXTECHNIQUE_DESC desc{};
    return SUCCEEDED(effect->FindNextValidTechnique(nullptr, &desc)) ? desc.Name : nullptr;
}
inline HRESULT SetTestEffectInt(ID3DXEffect* effect, const char* name, int value) {
    return effect->SetDword(name, static_cast<DWORD>(value));
}
// This effect library's passes bind shader objects of the device, not programs the tests can match.
constexpr bool kTestEffectsShowTheirPrograms = false;
inline const ProgramBinding* TestPassPrograms(ID3DXEffect*, int, int) {
    return nullptr;
}

constexpr int kTestShadowEffect0 = kShadowZPassEffect;
constexpr int kTestShadowEffects = kShadowZFailTweenChainedEffect + 1 - kShadowZPassEffect;
// Light, Len and the world and view-projection matrices everywhere, the view for the depth-pass
// volumes (0 to 5); the near plane for the near-clamped ones (0, 1, 4, 5); the blend factor for those
// and the tweened depth-fail ones (8, 9).
inline bool TestShadowEffectTakes(int k, std::string_view parameter) {
    const bool nearClamped = k == 0 || k == 1 || k == 4 || k == 5;
    if (parameter == "Light" || parameter == "Len" || parameter == "matWorld" || parameter == "matViewProj")
        return true;
    if (parameter == "matView") return k <= 5;
    if (parameter == "ZNear") return nearClamped;
    if (parameter == "Interpolant") return nearClamped || k == 8 || k == 9;
    return false;
}
// The linked depth-fail volumes read Len from 9, the others from 10.
inline int TestShadowLengthRegister(int k) {
    return k == 7 || k == 9 ? 9 : 10;
}
// The tweened depth-fail volumes read the blend factor from 20, the others from 12.
inline int TestShadowInterpolantRegister(int k) {
    return k == 8 || k == 9 ? 20 : 12;
}
// The shadow passes lay out the streams themselves with a declaration, tweened or not.
constexpr bool kTestShadowPassesDeclareTheirStreams = true;
// A tweened volume without a frame buffer is not drawn.
constexpr bool kTestTweenedVolumeWithoutFramesIsDrawn = false;
// The first environment effect's light direction for an object on its own centre: straight down.
constexpr std::array<float, 4> kTestCentredObjectLightDirection = {0, -1, 0, 1};
