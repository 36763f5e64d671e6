// Creation of the built-in bump effects in their slots.

#include <string_view>

#include "engine/trace.h"
#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/bump_effects.h"
#include "render_shared/renderer.h"
#include "render_common/embedded_effect_texts.h"

namespace {

// Creates the slot's effect from the text when the slot is empty; true when it holds one afterwards.
bool CreateSlot(Renderer& r, int slot, std::string_view text) {
    if (r.effects[slot]) return true;
    if (!r.device || text.empty()) return false;
    if (FAILED(D3DXCreateEffect(r.device, text.data(), static_cast<UINT>(text.size()), &r.effects[slot])) ||
        !r.effects[slot]) {
        r.effects[slot] = nullptr;
        Trace("bump effect: the effect text could not be created");
        return false;
    }
    return true;
}

}  // namespace

// Only the empty slots are made, so a failure of the second never makes the first again.
bool CreateBumpEffects(Renderer& r) {
    return CreateSlot(r, kAnimatedBumpEffectSlot, EmbeddedEffectTextNamed("animated_bump")) &&
           CreateSlot(r, kBumpEffectSlot, EmbeddedEffectTextNamed("bump"));
}

bool CreateParallaxBumpEffect(Renderer& r) {
    return CreateSlot(r, kParallaxBumpEffectSlot, EmbeddedEffectTextNamed("parallax_bump"));
}
