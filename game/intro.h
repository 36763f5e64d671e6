#pragma once

#include <cstdint>

#include "engine/mesh.h"
#include "renderer_interface.h"

// The intro played at start-up: InitIntro builds it, RunIntroFrame plays one frame and returns true
// when the intro is over, FreeIntro releases what InitIntro built. When the program's quit message
// arrives during the intro (F12, the window closed), RunIntroFrame sets g_quitRequested and returns
// true at once, so that the caller ends the program instead of going on.
void InitIntro();
bool RunIntroFrame();
void FreeIntro();
// The light streaks off the emblem's edges at its current turn, with the camera in force.
void DrawIntroStreaks();

inline constexpr int kIntroParts = 3;
inline constexpr int kIntroTextures = 5;
inline constexpr float kIntroTurn = 720.0f;  // degrees: two full turns
inline constexpr float kIntroFade = 256.0f;

// The intro's state, one instance.
struct IntroLogo {
    float countdown = kIntroTurn;  // remaining turn, also the emblem's yaw
    float light = 1.0f;            // countdown / 720, at least 0
    float fade = kIntroFade;       // the black overlay's alpha is 1 - fade / 256
    float cameraZ = -0.1f;
    uint8_t skip = 0;  // Escape: the fade starts while the emblem keeps turning
    MeshObject partMeshes[kIntroParts];
    RenderGeometry parts[kIntroParts];
    RenderGeometry streaks;
    // env, env1, env2 (the three parts' environment pictures), light (streaks), thunder (lightning);
    // -1 for a picture that could not be loaded.
    int textures[kIntroTextures] = {-1, -1, -1, -1, -1};
};

extern IntroLogo g_introLogo;
