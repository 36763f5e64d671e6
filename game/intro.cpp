/*
 * Runs the start-up logo animation. InitIntro builds the emblem's tube meshes, glow disc, stars,
 * lightning ribbon and textures into g_introLogo and shared globals. RunIntroFrame advances and
 * draws one frame, and FreeIntro releases it all. The timeline has two phases: first countdown
 * falls from kIntroTurn to 0, driving the yaw, the light level and the camera distance. Once it
 * ends, or as soon as Escape sets skip, fade falls from kIntroFade while a black quad grows
 * opaque. RunIntroFrame returns true once the fade is over or the window has quit.
 */
#include "game/intro.h"

#include <cstdlib>

#include "engine/image.h"
#include "engine/trace.h"
#include "game/image_file.h"
#include "game/intro_effects.h"
#include "game/run_game.h"
#include "game/screens.h"
#include "game/shell.h"
#include "platform/win32/virtual_keys.h"
#include "renderer_interface.h"
#include "shaderscript/builtin_scripts.h"
#include "shared_state/input_state.h"

IntroLogo g_introLogo;

namespace {

constexpr uint32_t kEmblemFlags = 0x8d;  // position, normal and one coordinate set
constexpr int kTubeSides = 8;
constexpr float kTubeRadius = 0.05f;
constexpr float kIntroNear = 0.1f;
constexpr float kIntroFar = 5.0f;
constexpr float kTurnPerTick = 5.0f;
constexpr float kFadePerTick = 4.0f;
constexpr float kFarGlowDepth = 25.0f;
constexpr float kNearGlowDepth = 0.5f;
constexpr int kLightTexture = 3;
constexpr int kThunderTexture = 4;
constexpr const char* kTextureNames[kIntroTextures] = {"data/logo/env", "data/logo/env1", "data/logo/env2",
                                                       "data/logo/light", "data/logo/thunder"};
// Frame, curves, strokes.
constexpr int kPartOrder[kIntroParts] = {1, 2, 0};

// A picture as a texture of its own size. Textures are square: a picture that is not, or none at all,
// leaves no texture and what would use it draws untextured.
int LoadIntroTexture(const char* name, int flags) {
    Image picture;
    LoadImageFile(name, &picture, 0);
    ConvertGreyToRgba(&picture);
    // -1 marks a missing texture; the drawing code turns it into Renderer::kNoTexture.
    int handle = -1;
    if (picture.pixels && picture.width == picture.height && picture.width > 0) {
        const int size = static_cast<int>(picture.width);
        handle = g_renderer.CreateTexture(size, picture.pixels, size, flags);
    } else {
        Trace("logo: picture missing or not square");
    }
    // The picture's pixels are freed in every case, whether or not a texture was made.
    std::free(picture.pixels);
    return handle;
}

void BuildParts() {
    IntroLogo& logo = g_introLogo;
    for (int p = 0; p < kIntroParts; p++) {
        // Each part takes its mesh from group p of the tubes; without tubes, FromMesh still runs
        // on the part's own mesh.
        if (g_logoTubes) g_logoTubes->ExtractGroupInto(&logo.partMeshes[p], p);
        logo.parts[p].AttachRenderer(&g_renderer);
        logo.parts[p].FromMesh(&logo.partMeshes[p], kEmblemFlags);
        // A shader that fails to load is only traced, and the part is kept.
        if (const char* failure = logo.parts[p].LoadShader(IntroLogoShaderScript)) Trace(failure);
    }
}

// Step 4 of the frame: the turn, then the fade; true when the fade had already ended.
bool AdvanceTimeline(float t) {
    IntroLogo& logo = g_introLogo;
    // While the countdown runs, the fade waits unless skip is set, so after Escape both advance in
    // the same frame. Light is countdown / kIntroTurn, so the camera moves from z -0.1 at light 1
    // to -3.1 at light 0.
    bool fadeStep = true;
    if (logo.countdown > 0) {
        logo.countdown -= kTurnPerTick * t;
        logo.light = logo.countdown / kIntroTurn;
        logo.cameraZ = 3.0f * logo.light - 3.1f;
        if (logo.light < 0) logo.light = 0;
        if (logo.countdown < 0) logo.countdown = 0;
        fadeStep = logo.skip != 0;
    }
    if (!fadeStep) return false;
    if (logo.fade > 0) {
        logo.fade -= kFadePerTick * t;
        if (logo.fade < 0) logo.fade = 0;
        // A frame in which the fade still runs returns false; true comes only in a frame after
        // fade has reached 0.
        return false;
    }
    return true;
}

Matrix4 Yaw() {
    Matrix4 m;
    // The countdown doubles as the yaw angle, so the emblem turns as it counts down and stops
    // turning at 0.
    m.RotateEuler(0, g_introLogo.countdown, 0);
    return m;
}

void DrawGlow(float scale, float depth, float r, float g, float b, float a) {
    SetGlowColor(r, g, b, a);
    DrawGlowDisc(Vector3{0, 0, depth}, scale);
}

void DrawEmblem(Matrix4 world, float alpha, float r, float g, float b) {
    IntroLogo& logo = g_introLogo;
    g_renderer.SetWorldMatrix(world);
    for (int p : kPartOrder) {
        RenderGeometry& part = logo.parts[p];
        part.SetEffectWorld("WORLD");
        part.SetEffectViewProjection("VIEWPROJ");
        part.SetEffectTexture("tex", logo.textures[p] >= 0 ? logo.textures[p] : Renderer::kNoTexture);
        part.SetEffectScalar("alpha", alpha);
        part.SetEffectVector("color", r, g, b);
        g_renderer.currentObject = &part;
        g_renderer.DrawCurrentObject();
    }
}

void DrawGhosts() {
    const float light = g_introLogo.light;
    Matrix4 first;
    // The ghost copies grow with the light. At light 1 the first is scaled 3, 3, 6 and the second
    // 5 on each axis, and both shrink to the emblem's size as light reaches 0.
    first.Scale(2 * light + 1, 2 * light + 1, 5 * light + 1);
    first.RotateEuler(0, g_introLogo.countdown, 0);
    // In about one frame in ten, the first ghost is shifted sideways; (rand() % 3) / 2 is integer
    // division, giving 0, 0 or 1.
    if (std::rand() % 100 < 10) first.Translate(static_cast<float>((std::rand() % 3) / 2), 0, 0);
    g_renderer.SetState(kStateBlending, kBlendAdditive);
    DrawEmblem(first, light, 1.0f, 0.5f, 1.0f);

    Matrix4 second;
    const float s = 4 * light + 1;
    second.Scale(s, s, s);
    second.RotateEuler(0, g_introLogo.countdown, 0);
    g_renderer.SetState(kStateBlending, kBlendAdditive);
    DrawEmblem(second, light * 0.5f, 1.0f, 0.1f, 0.1f);
}

}  // namespace

// Draws the tube edges with the glow shader, yawed like the emblem. Its length scalar is three
// times the light, so the streaks shrink away as the countdown ends.
void DrawIntroStreaks() {
    IntroLogo& logo = g_introLogo;
    g_renderer.SetWorldMatrix(Yaw());
    RenderGeometry& streaks = logo.streaks;
    streaks.SetEffectWorld("WORLD");
    streaks.SetEffectViewProjection("VIEWPROJ");
    streaks.SetEffectTexture("tex", logo.textures[kLightTexture] >= 0 ? logo.textures[kLightTexture]
                                                                       : Renderer::kNoTexture);
    streaks.SetEffectVector("Light", 0, 0, kFarGlowDepth);
    streaks.SetEffectScalar("Decal", 0.2f);
    streaks.SetEffectScalar("longueur", logo.light * 3);
    g_renderer.currentObject = &streaks;
    g_renderer.DrawCurrentObject();
}

namespace {

// Draw order: a far glow without depth, then stars, emblem, ghosts, bolts and streaks with depth,
// then a near glow, and finally the black fade quad once the countdown is over or skipped.
void DrawFrame(float t) {
    IntroLogo& logo = g_introLogo;
    const float light = logo.light;
    g_renderer.SetState(kStateDepthBuffer, kStateOn);
    g_renderer.Clear();

    Matrix4 view;
    view.SetCamera(0, 0, logo.cameraZ, 0, 0, -logo.cameraZ, 0);
    g_renderer.SetProjection();
    g_renderer.SetViewMatrix(view);

    g_renderer.SetState(kStateDepthBuffer, kStateOff);
    g_renderer.SetState(kStateBlending, kBlendAdditive);
    g_renderer.SetState(kStateTextureStage0, kStageNoTextures);
    DrawGlow(3 * light, kFarGlowDepth, light, light, light, light);
    g_renderer.SetState(kStateBlending, kBlendOff);
    g_renderer.SetState(kStateDepthBuffer, kStateOn);

    DrawStars(t);
    DrawEmblem(Yaw(), 1.0f, 1.0f, 1.0f, 1.0f);
    DrawGhosts();
    DrawBolts();
    DrawIntroStreaks();

    g_renderer.SetState(kStateDepthBuffer, kStateOff);
    g_renderer.SetState(kStateBlending, kBlendAlpha);
    g_renderer.SetState(kStateBlending, kBlendAdditive);
    g_renderer.SetState(kStateTextureStage0, kStageNoTextures);
    DrawGlow(5 * light, kNearGlowDepth, light, light, light, light * 0.5f);
    g_renderer.SetState(kStateBlending, kBlendOff);
    g_renderer.SetState(kStateDepthBuffer, kStateOff);
    g_renderer.SetState(kStateBlending, kBlendAlpha);

    // The quad's alpha is 1 - fade / kIntroFade: 0 when the fade begins and 1 when it ends, so the
    // screen goes to black.
    if (logo.countdown <= 0 || logo.skip) {
        g_renderer.SetState(kStateTextureStage0, kStageNoTextures);
        g_renderer.SetState(kStateBlending, kBlendAlpha);
        g_renderer.DrawQuad2DAlpha(0, 0, static_cast<float>(g_renderer.screenWidth),
                                   static_cast<float>(g_renderer.screenHeight), 0, 0, 1, 1, 0, 0, 0,
                                   1.0f - logo.fade / kIntroFade);
    }
    g_renderer.SetState(kStateDepthBuffer, kStateOn);
    TakeScreenshotOnF9();
    g_renderer.EndFrame();
    g_renderer.Present();
}

}  // namespace

void InitIntro() {
    IntroLogo& logo = g_introLogo;
    logo.fade = kIntroFade;
    SetUpVector(0, -1, 0);
    // The projection distance scales with the screen width in integer arithmetic: 1024 pixels wide
    // gives 768, and 1280 gives 960.
    g_renderer.projectionDistance = static_cast<float>(g_renderer.screenWidth * 768 / 1024);

    BuildIntroOutline();
    BuildGlowDisc();
    g_logoTubes = BuildLogoTubes(kTubeSides, kTubeRadius);
    // The outline is freed right after the tubes are built, before the parts are extracted from
    // them.
    FreeIntroOutline();
    ScatterStars();
    BuildParts();

    g_renderer.nearClip = kIntroNear;
    g_renderer.farClip = kIntroFar;
    g_renderer.SetState(kStateTextureCreation, kMipmapOff);
    // Mipmaps are turned off before the textures are created; only the thunder texture is created
    // with flags 1.
    for (int i = 0; i < kIntroTextures; i++) logo.textures[i] = LoadIntroTexture(kTextureNames[i], i == kThunderTexture ? 1 : 0);
    g_thunderTexture = logo.textures[kThunderTexture];

    logo.light = 1.0f;
    logo.countdown = kIntroTurn;
    logo.cameraZ = 3.0f * logo.light - 3.1f;
    logo.skip = 0;

    logo.streaks.AttachRenderer(&g_renderer);
    if (g_logoTubes) {
        logo.streaks.FromMeshEdges(g_logoTubes, kEmblemFlags);
        if (const char* failure = logo.streaks.LoadShader(IntroGlowShaderScript)) Trace(failure);
    }
    StartTimer();
    BuildLightningRibbon();
}

bool RunIntroFrame() {
    IntroLogo& logo = g_introLogo;
    // t is half the elapsed ticks, and every per-frame step of the turn, fade, bolts and stars is
    // scaled by it.
    const float t = static_cast<float>(ElapsedTicks() * 0.5);
    SetUpVector(0, -1, 0);
    UpdateBolts(Yaw(), t);

    // A quit message ends the intro at once and sets g_quitRequested for the caller.
    if (!PumpMessage()) {
        g_quitRequested = 1;
        return true;
    }
    // An Escape whose key is already up counts too: the start-up drain takes a press and its release
    // together before the intro's first frame, leaving only the typed character behind.
    const bool typed = g_input.characterReady && g_input.character == VK_ESCAPE;
    if (g_input.keyDown[VK_ESCAPE] || typed) {
        g_input.keyDown[VK_ESCAPE] = 0;
        if (typed) g_input.characterReady = 0;
        logo.skip = 1;
    }
    const bool over = AdvanceTimeline(t);
    // The timeline has already advanced when a frame cannot begin, so frames that are not drawn
    // still bring the intro's end closer.
    if (!g_renderer.BeginFrame()) return over;
    DrawFrame(t);
    return over;
}

void FreeIntro() {
    IntroLogo& logo = g_introLogo;
    logo.streaks.Release();
    if (g_logoTubes) {
        g_logoTubes->Release();
        delete g_logoTubes;
        g_logoTubes = nullptr;
    }
    g_ribbon.Release();
    for (int p = 0; p < kIntroParts; p++) {
        logo.partMeshes[p].Release();
        logo.parts[p].Release();
    }
    g_glowDisc.Release();
    // Each texture index is reset to -1, so a later FreeIntro deletes nothing twice.
    for (int& texture : logo.textures) {
        if (texture >= 0) g_renderer.DeleteTexture(texture);
        texture = -1;
    }
    g_thunderTexture = -1;
    g_boltCount = 0;
    // The objects start empty again, so that an intro built later takes the device in force then.
    for (RenderGeometry& part : logo.parts) part = RenderGeometry{};
    logo.streaks = RenderGeometry{};
    g_glowDisc = RenderGeometry{};
}
