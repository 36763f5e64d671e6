#pragma once
// The renderer's nineteen built-in effect slots (Renderer::effects): which effect each holds, their
// texts and their creation, which the drawing does on first use. The bump slots (6 to 8) are made by
// the bump drawing from its own texts.

#include <string_view>

#include "render_shared/builtin_effect_slots.h"

constexpr int kShadowZPassEffect = 9;
constexpr int kShadowZPassChainedEffect = 10;
constexpr int kShadowExtrudeEffect = 11;
constexpr int kShadowExtrudeChainedEffect = 12;
constexpr int kShadowZPassTweenEffect = 13;
constexpr int kShadowZPassTweenChainedEffect = 14;
constexpr int kShadowZFailEffect = 15;
constexpr int kShadowZFailChainedEffect = 16;
constexpr int kShadowZFailTweenEffect = 17;
constexpr int kShadowZFailTweenChainedEffect = 18;

// The text this file set holds for the slot; empty for the bump slots and outside 0..18.
std::string_view BuiltInEffectText(int slot);

// The slot's first valid technique made current; an effect without one is let go (the slot is empty
// again, so a later draw tries anew) and false comes back.
bool ChooseFirstValidTechnique(Renderer& r, int slot);

// Test hook: when set, the creation of that slot fails as a refused text would.
extern int g_failBuiltInEffectSlot;
