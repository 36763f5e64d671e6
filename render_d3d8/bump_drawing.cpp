// Creation of the built-in bump effects in their slots.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/trace.h"
#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/bump_effects.h"
#include "render_d3d8/renderer.h"

namespace {

// Creates the slot's effect from the text when the slot is empty; true when it holds one afterwards.
bool CreateSlot(Renderer& r, int slot, const char* text) {
    if (r.effects[slot]) return true;
    if (!r.device || !text || !*text) return false;
    const std::string body(text);
    if (FAILED(D3DXCreateEffect(r.device, body.data(), static_cast<UINT>(body.size()), &r.effects[slot])) ||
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
    return CreateSlot(r, kAnimatedBumpEffectSlot, kAnimatedBumpEffectText) &&
           CreateSlot(r, kBumpEffectSlot, kBumpEffectText);
}

bool CreateParallaxBumpEffect(Renderer& r) {
    if (r.effects[kParallaxBumpEffectSlot]) return true;
    const char* const* pieces = kParallaxBumpEffectPieces;
    std::size_t length = 0;
    for (int i = 0; i < 4; i++) length += std::strlen(pieces[i]);
    std::vector<char> joined(length + 1);
    std::snprintf(joined.data(), joined.size(), "%s%s%s%s", pieces[0], pieces[1], pieces[2], pieces[3]);
    return CreateSlot(r, kParallaxBumpEffectSlot, joined.data());
}
