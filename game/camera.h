#pragma once

#include <cstdint>

#include "engine/maths.h"

// The orbit camera every 3D screen looks through. The game screen keeps pitch and distance within
// their limits and computes eye from yaw, pitch and distance; the board scene reads it.
struct OrbitCamera {
    float yaw = 0.0f;  // 0 looks from White's side, pi from Black's
    float pitch = 0.0f;  // negative above the board
    float distance = 0.0f;
    Vector3 eye;
    Vector3 target;
    int32_t side = 0;  // the side the camera was last placed behind
    uint32_t viewMode = 0;  // 0 the 3D view, 1 the top view
};

inline OrbitCamera g_camera;
