#pragma once

#include <cstdint>

#include "engine/maths.h"

// One of the renderer's light records, kept so that a device reset can issue the light again.
struct LightSlot {
    float x = 0, y = 0, z = 0;  // a point light's position, a directional light's normalised direction
    float attenuation = 0;
    float range = 0;
    std::uint8_t directional = 0;
    int enabled = 0;
    float color[4] = {};      // issued to the device
    float baseColor[4] = {};  // what DisableLight brings the issued colour back to
    float specular[4] = {};
    float variation = 0;
};

// Only the first 64 slots take part; on equal distances the lower slot wins. The nearest enabled light
// to p among them other than `except`, -1 when none.
int NearestLightSlot(const LightSlot* lights, int except, const Vector3& p);
