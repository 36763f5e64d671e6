/*
 * Finds the enabled light nearest a point by straight-line distance, scanning the first 64 slots
 * of the caller's array, which must hold at least that many.
 */
#include "render_common/light_slot.h"

#include <cmath>

namespace {

constexpr int kSearchedLights = 64;

}  // namespace

int NearestLightSlot(const LightSlot* lights, int except, const Vector3& p) {
    int best = -1;
    float bestDistance = 0.0f;
    for (int slot = 0; slot < kSearchedLights; slot++) {
        const LightSlot& light = lights[slot];
        // Only an enabled value of exactly 1 counts as on.
        if (slot == except || light.enabled != 1) continue;
        const float dx = light.x - p.x;
        const float dy = light.y - p.y;
        const float dz = light.z - p.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The strict comparison keeps the earlier slot when two distances are equal.
        if (best < 0 || distance < bestDistance) {
            best = slot;
            bestDistance = distance;
        }
    }
    return best;
}
