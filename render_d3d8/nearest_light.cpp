/*
 * Finds the enabled light slot nearest to a point by straight-line distance, optionally skipping
 * one slot. Both public methods share one search and return -1 when no slot qualifies.
 */
#include <cmath>

#include "render_d3d8/renderer.h"

namespace {

// Only the first 64 slots take part; on equal distances the lower slot wins.
constexpr int kSearchedLights = 64;

int Nearest(const Renderer& renderer, int except, const Vector3& p) {
    int best = -1;
    float bestDistance = 0.0f;
    for (int slot = 0; slot < kSearchedLights; slot++) {
        const LightSlot& light = renderer.lights[slot];
        // Only enabled == 1 counts, and except = -1 matches no slot.
        if (slot == except || light.enabled != 1) continue;
        const float dx = light.x - p.x;
        const float dy = light.y - p.y;
        const float dz = light.z - p.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // best < 0 accepts the first qualifying slot whatever its distance, so the zero start of
        // bestDistance never blocks a pick.
        if (best < 0 || distance < bestDistance) {
            best = slot;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

int Renderer::NearestLight(Renderer* r, Vector3 p) {
    return Nearest(*r, -1, p);
}

int Renderer::NearestLightExcept(Renderer* r, int except, Vector3 p) {
    return Nearest(*r, except, p);
}
