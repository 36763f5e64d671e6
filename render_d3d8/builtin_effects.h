#pragma once
// The renderer's nineteen built-in effect slots (Renderer::effects): which effect each holds, their
// texts and their creation, which the drawing does on first use. The bump slots (6 to 8) are made by
// the bump drawing from its own texts.

#include <string_view>

#include "render_shared/builtin_effect_slots.h"

// The ten shadow effects' slots, one after the other from 9 to the last.
enum ShadowEffectSlot : int {
    kShadowZPassEffect = 9,
    kShadowZPassChainedEffect,
    kShadowExtrudeEffect,
    kShadowExtrudeChainedEffect,
    kShadowZPassTweenEffect,
    kShadowZPassTweenChainedEffect,
    kShadowZFailEffect,
    kShadowZFailChainedEffect,
    kShadowZFailTweenEffect,
    kShadowZFailTweenChainedEffect,
};
static_assert(kShadowZFailTweenChainedEffect + 1 == Renderer::kBuiltInEffects);

// The text this file set holds for the slot; empty for the bump slots and outside 0..18.
std::string_view BuiltInEffectText(int slot);

// The slot's first valid technique made current; an effect without one is let go (the slot is empty
// again, so a later draw tries anew) and false comes back.
bool ChooseFirstValidTechnique(Renderer& r, int slot);

// Test hook: when set, the creation of that slot fails as a refused text would.
extern int g_failBuiltInEffectSlot;
