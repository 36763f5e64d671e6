#pragma once
// The slots of Renderer::effects that both programs fill alike: the environment map lit by one light
// or two, and the two-texture effects named by the operation of stage 0 then stage 1 (M modulates,
// A adds). Each program's builtin_effects.h names the slots from 6 on.

#include "render_shared/renderer.h"

constexpr int kEnvironmentEffect1 = 0;
constexpr int kEnvironmentEffect2 = 1;
constexpr int kTwoTextureEffectMM = 2;
constexpr int kTwoTextureEffectMA = 3;
constexpr int kTwoTextureEffectAM = 4;
constexpr int kTwoTextureEffectAA = 5;

// The two-texture slot for the stage operations in force.
inline int TwoTextureSlot(const Renderer& r) {
    const bool add0 = r.stage0ColorOp == D3DTOP_ADD;
    const bool add1 = r.stage1ColorOp == D3DTOP_ADD;
    return add0 ? (add1 ? kTwoTextureEffectAA : kTwoTextureEffectAM)
                : (add1 ? kTwoTextureEffectMA : kTwoTextureEffectMM);
}
