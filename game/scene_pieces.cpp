// One chess piece of the board scene: with its environment reflection, highlighted, as a mirror
// image under the board and in the glow image; and the glow pass.

#include <cmath>

#include "game/board_scene.h"
#include "game/camera.h"
#include "game/scene_internal.h"
#include "game/scene_pieces.h"
#include "renderer_interface.h"

namespace {

constexpr float kPieceLift = 0.03f;
constexpr float kHighlightLift = 0.02f;
// projectionDistance is multiplied by this before a piece's environment image renders and divided
// by it afterwards; both zoom constants are powers of two, so the pair restores the distance
// exactly.
constexpr float kPieceImageZoom = 0.25f;   // the projection distance while a piece's image renders
constexpr float kMirrorImageZoom = 0.5f;   // and while a mirror image's does
// Alpha of the black quad that RenderGlow lays over the board in the glow target, so the board
// shows there only dimly.
constexpr float kGlowDarkening = 0.7f;
// Specular power put on blackTexture's material before a lit glow draw when no environment image
// is drawn.
constexpr int kGlowSpecularPower = 50;
// Indexed by side, 0 or 1; each value is the "Color" scalar of the front-face draw.
const float kFrontColour[2] = {0.8f, 0.5f};      // the reflective pieces' front faces, by side
const float kHighlightColour[2] = {1.0f, 0.7f};  // and the highlighted ones'

// Returns the named node only if it has a mesh and both geometries; a null name or a missing part
// gives null, and each caller then returns without drawing.
SceneNode* FindPiece(SceneFile* set, const char* name) {
    SceneNode* node = name ? set->FindNode(name) : nullptr;
    return node && node->mesh && node->geometry1 && node->geometry2 ? node : nullptr;
}

// Side 1 is turned 180 degrees about y only while turn is set; side 0 is never turned.
Matrix4 PieceWorld(int32_t side, const Vector3& at, bool turn = true) {
    Matrix4 world;
    if (side == 1 && turn) world.RotateEuler(0, 180, 0);
    world.Translate(at.x, at.y, at.z);
    return world;
}

// The effect parameters of a reflective piece, set as one block before each draw.
void SetPieceParameters(RenderGeometry* g, int32_t phong, int32_t side, float colour, const Vector3& p) {
    const BoardScene& s = g_boardScene;
    const Vector3& eye = g_camera.eye;
    g->SetEffectTexture("Phong", phong);
    g->SetEffectTexture("Tex", s.pieceTextures[side]);
    g->SetEffectViewProjection("VIEWPROJ");
    g->SetEffectWorld("WORLD");
    Matrix4 light;
    // LIGHT looks from the origin along eye minus p, the direction from the piece to the camera;
    // CameraLooking's result is not checked here.
    CameraLooking(&light, Vector3{}, eye.Sub(p.x, p.y, p.z), 0);
    g->SetEffectMatrix("LIGHT", light);
    g->SetEffectVector("Camera", eye.x, eye.y, eye.z);
    g->SetEffectScalar("Color", colour);
}

// Back faces, then front faces with the side's colour: the reflective shader's two draws.
void DrawReflective(RenderGeometry* g, int32_t phong, int32_t side, const Vector3& p, float front) {
    Renderer& r = g_renderer;
    // Both draws use the same parameters except "Color": 1.0 for the clockwise-culled draw, front
    // for the counter-clockwise one, which is also the culling left set on return.
    r.SetState(kStateCulling, kCullClockwise);
    SetPieceParameters(g, phong, side, 1.0f, p);
    Draw(g);
    r.SetState(kStateCulling, kCullCounterClockwise);
    SetPieceParameters(g, phong, side, 1.0f, p);
    SetPieceParameters(g, phong, side, front, p);
    Draw(g);
}

void DrawLitWithSpecular(RenderGeometry* g, int32_t texture) {
    Renderer& r = g_renderer;
    // Lighting and specular are on only for this one draw and are left off on return.
    r.SetState(kStateLighting, kStateOn);
    r.SetState(kStateSpecular, kStateOn);
    r.BindTexture(texture);
    Draw(g);
    r.SetState(kStateLighting, kStateOff);
    r.SetState(kStateSpecular, kStateOff);
}

// Covers the whole of the render target being drawn with black at the given alpha.
void DarkenTarget(int32_t texture, float r, float g, float b, float alpha) {
    // The quad spans renderTargetBaseSize on both axes with texture coordinates 0..1, so it covers
    // the square target; r, g, b tint the texture.
    const float side = static_cast<float>(g_renderer.renderTargetBaseSize);
    g_renderer.BindTexture(texture);
    g_renderer.DrawQuad2DAlpha(0, 0, side, side, 0, 0, 1, 1, r, g, b, alpha);
}

}  // namespace

void BoardScene::DrawPiece(const Matrix4& view, const char* name, const Vector3& p, int32_t side, int32_t set,
                           int32_t x, int32_t y) {
    Renderer& r = g_renderer;
    const Vector3& eye = g_camera.eye;
    // Set 1 is the detail set drawn to the back buffer; the neighbours drawn into an environment
    // image pass set 2, take the low set and keep the current target.
    if (set == 1) r.SetState(kStateDrawTarget, kDrawBackBuffer);
    SceneNode* node = FindPiece(set == 1 ? &detailSet : &lowSet, name);
    if (!node) return;
    // With fullReflections the image's camera sits under the piece's centre by its bounding
    // radius, e.g. p.y 0.5 and radius 0.4 give q.y 0.1; otherwise every piece shares the point (0,
    // -1, 0).
    const Vector3 q = fullReflections ? Vector3{p.x, p.y - node->mesh->boundingRadius, p.z} : Vector3{0, -1, 0};

    Matrix4 E;
    // The image renders only for the detail set and only if CameraLooking succeeds; without
    // fullReflections, only the first piece after reflectionRendered is cleared renders it, and
    // later pieces reuse it.
    if (r.renderTargetSupport && drawEnvironment && set == 1 && (!reflectionRendered || fullReflections) &&
        CameraLooking(&E, q, eye.Sub(q.x, q.y, q.z), 0)) {
        reflectionRendered = 1;
        r.SetState(kStateDrawTarget, DrawTarget(kEnvironmentTarget));
        r.projectionDistance *= kPieceImageZoom;
        r.SetState(kStateRenderTargets, kTargetsKeepAspect);
        DrawBackground(E);
        r.SetState(kStateRenderTargets, kTargetsKeepAspect);
        r.SetProjection();
        r.SetViewMatrix(E);
        DrawBoardInReflection(E);
        if (neighboursInReflection) {
            // Every other occupied square is drawn into the image: a positive board entry ref
            // means side 0, piece ref - 1, and a negative one side 1, piece -ref - 1, so -3 gives
            // side 1, piece 2; zero and out-of-range entries are skipped.
            for (int32_t nx = 0; nx < 8; nx++) {
                for (int32_t ny = 0; ny < 8; ny++) {
                    if (nx == x && ny == y) continue;
                    const int32_t ref = displayedPosition.board[ny * 8 + nx];
                    if (ref == 0 || ref > kSidePieces || ref < -kSidePieces) continue;
                    const int32_t nside = ref > 0 ? 0 : 1;
                    const int32_t index = ref > 0 ? ref - 1 : -ref - 1;
                    const char* neighbour = PieceNodeName(displayedPosition.pieces[nside][index].type);
                    // The nested call uses set 2, which cannot enter the image block again, so the
                    // recursion stops at one level.
                    if (neighbour) DrawPiece(E, neighbour, SquarePosition(nx, ny), nside, 2, nx, ny);
                }
            }
        }
        // The darkening quad is drawn with the square-target projection, then the keep-aspect
        // projection and E come back for the flares.
        r.SetState(kStateRenderTargets, kTargetsSquare);
        r.SetProjection();
        r.SetState(kStateCulling, kCullCounterClockwise);
        r.SetState(kStateBlending, kBlendAlpha);
        r.SetState(kStateDepthBuffer, kStateOff);
        // The black quad's alpha is 1 - reflectionDim[side]: a dim of 0.25 lays black at 0.75
        // alpha over the image.
        DarkenTarget(blackTexture, 1, 1, 1, 1.0f - reflectionDim[side]);
        r.SetState(kStateDepthBuffer, kStateOn);
        r.SetState(kStateBlending, kBlendOff);
        r.SetState(kStateRenderTargets, kTargetsKeepAspect);
        r.SetProjection();
        r.SetViewMatrix(E);
        DrawLightFlares(q, eye);
        r.SetState(kStateRenderTargets, kTargetsSquare);
        r.projectionDistance /= kPieceImageZoom;
        r.SetState(kStateDrawTarget, kDrawBackBuffer);
    }

    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetProjection();
    r.SetViewMatrix(view);
    r.SetState(kStateDepthBias, kPieceDepthBias);
    // The piece is drawn kPieceLift lower than p; the depth bias set just above is reset to 0 at
    // the end.
    r.SetWorldMatrix(PieceWorld(side, Vector3{p.x, p.y - kPieceLift, p.z}));
    r.SetState(kStateTextureStage0, kStageArguments);
    r.SetState(kStateTextureStage1, kStageArguments);
    r.SetState(kStateDepthBuffer, kStateOn);
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateCulling, kCullCounterClockwise);

    // A neighbour drawn into the environment image must not sample the image being drawn.
    const int32_t image = set == 1 ? TargetTexture(kEnvironmentTarget) : environmentTexture;
    // Three cases: with render targets, the reflective shader or a two-texture draw over the
    // image; without them, the stored environmentTexture; with no environment, geometry2 lit with
    // specular.
    if (drawEnvironment && r.renderTargetSupport) {
        if (themeReflection) {
            DrawReflective(node->geometry1, image, side, p, kFrontColour[side]);
        } else {
            r.BindTexture1(pieceTextures[side]);
            r.BindTexture(image);
            Draw(node->geometry1);
        }
    } else if (drawEnvironment) {
        r.BindTexture1(pieceTextures[side]);
        r.BindTexture(environmentTexture);
        Draw(node->geometry1);
    } else {
        DrawLitWithSpecular(node->geometry2, pieceTextures[side]);
    }
    r.SetState(kStateDepthBias, 0);
    r.SetState(kStateTextureStage1, kStageNoTextures);
}

void BoardScene::DrawHighlightedPiece(const Matrix4& view, const char* name, const Vector3& p, int32_t side,
                                      int32_t mode) {
    Renderer& r = g_renderer;
    SceneNode* node = FindPiece(&detailSet, name);
    // Sides other than 0 and 1 return here, since the colours and textures below are indexed by
    // side.
    if (!node || side < 0 || side > 1) return;
    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetProjection();
    r.SetViewMatrix(view);
    // Mode 2 keeps the piece unturned whatever its side; it is lowered by kHighlightLift.
    r.SetWorldMatrix(PieceWorld(side, Vector3{p.x, p.y - kHighlightLift, p.z}, mode != 2));
    r.SetState(kStateTextureStage0, kStageArguments);
    r.SetState(kStateTextureStage1, kStageArguments);
    r.SetState(kStateDepthBuffer, kStateOn);
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateCulling, kCullCounterClockwise);
    // highlightKind 1 takes the red texture; any other value the grey one.
    const int32_t highlight = highlightKind == 1 ? redTexture : greyTexture;
    // The first draw shades with the environment and writes depth; the second, with the depth
    // buffer off, lays the highlight texture over it with the same colour and is not rejected by
    // the first draw's depth.
    if (themeReflection && drawEnvironment) {
        SetPieceParameters(node->geometry1, environmentTexture, side, kHighlightColour[side], p);
        Draw(node->geometry1);
        r.SetState(kStateDepthBuffer, kStateOff);
        SetPieceParameters(node->geometry1, highlight, side, kHighlightColour[side], p);
        Draw(node->geometry1);
        r.SetState(kStateDepthBuffer, kStateOn);
    } else if (themeReflection) {
        r.BindTexture1(pieceTextures[side]);
        r.BindTexture(highlight);
        // The environment flag is added for this one draw and subtracted right after, leaving
        // geometry2's flags as they were.
        node->geometry2->flags += kEnvironmentEffect;
        Draw(node->geometry2);
        node->geometry2->flags -= kEnvironmentEffect;
    } else {
        r.BindTexture1(pieceTextures[side]);
        r.BindTexture(highlight);
        Draw(node->geometry1);
    }
    r.SetState(kStateTextureStage1, kStageNoTextures);
}

void BoardScene::DrawPieceReflection(const Matrix4& view, const char* name, const Vector3& p, int32_t side) {
    Renderer& r = g_renderer;
    const Vector3& eye = g_camera.eye;
    SceneNode* node = FindPiece(&lowSet, name);
    if (!node) return;
    const float radius = node->mesh->boundingRadius;
    // The mirror image's camera is at the piece's bounding-radius height, at z 4 for side 0 and -4
    // for side 1.
    const Vector3 from{0, radius, side == 0 ? 4.0f : -4.0f};
    Matrix4 E;
    // The image is made once per clearing of reflectionRendered, and this target is cleared before
    // the board is drawn into it.
    if (r.renderTargetSupport && !reflectionRendered && CameraLooking(&E, from, eye.Sub(from.x, from.y, from.z), 0)) {
        reflectionRendered = 1;
        r.SetState(kStateDrawTarget, DrawTarget(kEnvironmentTarget));
        r.projectionDistance *= kMirrorImageZoom;
        r.SetState(kStateRenderTargets, kTargetsKeepAspect);
        r.Clear();
        DrawBoardInReflection(E);
        r.SetState(kStateCulling, kCullCounterClockwise);
        r.SetState(kStateDepthBuffer, kStateOff);
        r.SetState(kStateBlending, kBlendAlpha);
        DarkenTarget(blackTexture, 1, 1, 1, 1.0f - reflectionDim[side]);
        r.SetState(kStateBlending, kBlendOff);
        r.SetState(kStateDepthBuffer, kStateOn);
        // The lights' y is negated for the flares only and negated back after; the two loops must
        // stay paired or the lights stay flipped.
        for (Vector3& light : lightPositions) light.y = -light.y;
        DrawLightFlares(from, eye);
        for (Vector3& light : lightPositions) light.y = -light.y;
        r.SetState(kStateRenderTargets, kTargetsSquare);
        r.projectionDistance /= kMirrorImageZoom;
    }

    r.SetState(kStateDrawTarget, kDrawBackBuffer);
    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetProjection();
    r.SetViewMatrix(view);
    Matrix4 world = PieceWorld(side, p);
    Matrix4 mirror;
    // Scale(1, -1, 1) flips the piece below the board; the flip reverses the faces' winding, so
    // culling is set clockwise.
    mirror.Scale(1, -1, 1);
    Matrix4 mirrored;
    MatrixMultiply(&mirrored, &world, &mirror);
    r.SetWorldMatrix(mirrored);
    r.SetState(kStateTextureStage0, kStageArguments);
    r.SetState(kStateTextureStage1, kStageArguments);
    r.SetState(kStateDepthBuffer, kStateOn);
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateCulling, kCullClockwise);

    if (r.renderTargetSupport && drawEnvironment) {
        const int32_t image = TargetTexture(kEnvironmentTarget);
        if (themeReflection) {
            // Mirrored, the front faces wind the other way: front first, then back.
            RenderGeometry* g = node->geometry1;
            r.SetState(kStateCulling, kCullCounterClockwise);
            SetPieceParameters(g, image, side, 1.0f, p);
            Draw(g);
            r.SetState(kStateCulling, kCullClockwise);
            SetPieceParameters(g, image, side, 1.0f, p);
            Draw(g);
        } else {
            r.BindTexture1(pieceTextures[side]);
            r.BindTexture(image);
            Draw(node->geometry1);
        }
    } else if (drawEnvironment) {
        r.BindTexture1(pieceTextures[side]);
        r.BindTexture(environmentTexture);
        Draw(node->geometry1);
    } else {
        DrawLitWithSpecular(node->geometry2, pieceTextures[side]);
    }
    // Counter-clockwise culling is restored, since the mirrored draws leave it clockwise.
    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetState(kStateTextureStage1, kStageNoTextures);
}

void BoardScene::DrawGlowPiece(const Matrix4& view, const char* name, const Vector3& p, int32_t side) {
    Renderer& r = g_renderer;
    const Vector3& eye = g_camera.eye;
    SceneNode* node = FindPiece(&lowSet, name);
    if (!node) return;
    // The glow image's camera is at y -1, at z 4 for side 0 and -4 for side 1.
    const Vector3 from{0, -1, side == 0 ? 4.0f : -4.0f};
    Matrix4 E;
    // RenderGlow clears reflectionRendered before each side, so the first drawn piece of each side
    // adds its side's flares to the environment target.
    if (!reflectionRendered && drawEnvironment && CameraLooking(&E, from, eye.Sub(from.x, from.y, from.z), 0)) {
        reflectionRendered = 1;
        // The target is not cleared: the flares add to the image the main pass left there.
        r.SetState(kStateDrawTarget, DrawTarget(kEnvironmentTarget));
        r.projectionDistance *= kPieceImageZoom;
        r.SetState(kStateRenderTargets, kTargetsKeepAspect);
        r.SetProjection();
        r.SetViewMatrix(E);
        DrawLightFlares(from, eye);
        r.projectionDistance /= kPieceImageZoom;
    }

    // The piece goes into the glow target over the darkened board, with the view and world of the
    // main pass but without kPieceLift.
    r.SetState(kStateDrawTarget, DrawTarget(kGlowTarget));
    r.SetState(kStateRenderTargets, kTargetsKeepAspect);
    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetProjection();
    r.SetViewMatrix(view);
    r.SetWorldMatrix(PieceWorld(side, p));
    r.SetState(kStateTextureStage0, kStageArguments);
    r.SetState(kStateTextureStage1, kStageArguments);
    r.SetState(kStateDepthBuffer, kStateOn);

    // The environment cases take the environment target's image; the untextured ones use
    // blackTexture as the base, so mostly reflections and highlights show in the glow.
    if (drawEnvironment && themeReflection) {
        DrawReflective(node->geometry1, TargetTexture(kEnvironmentTarget), side, p, kFrontColour[side]);
    } else if (drawEnvironment) {
        r.SetState(kStateBlending, kBlendOff);
        r.BindTexture1(blackTexture);
        r.BindTexture(TargetTexture(kEnvironmentTarget));
        r.SetState(kStateCulling, kCullCounterClockwise);
        Draw(node->geometry1);
    } else {
        TextureMaterial::SetPower(r.GetTextureMaterial(blackTexture), kGlowSpecularPower);
        DrawLitWithSpecular(node->geometry2, blackTexture);
    }
    r.SetState(kStateTextureStage1, kStageNoTextures);
}

void BoardScene::RenderGlowPass(const Matrix4& view) {
    // Places the displayed position's pieces; the animated variant places them between
    // animationStart and animationEnd at t.
    PiecePlaces places;
    PlacePieces(displayedPosition, &places);
    RenderGlow(*this, view, places, false);
}

void BoardScene::RenderGlowPassAnimated(const Matrix4& view, float t) {
    PiecePlaces places;
    PlacePiecesAnimated(animationStart, animationEnd, t, &places);
    RenderGlow(*this, view, places, true);
}

void RenderGlow(BoardScene& s, const Matrix4& view, const PiecePlaces& places, bool animated) {
    Renderer& r = g_renderer;
    const float size = static_cast<float>(r.renderTargetBaseSize);
    // Dithering is off while the glow and blur targets are drawn and is turned back on before the
    // back-buffer composite.
    r.SetState(kStateDithering, kStateOff);
    r.SetState(kStateDrawTarget, DrawTarget(kGlowTarget));
    r.SetState(kStateRenderTargets, kTargetsKeepAspect);
    r.SetState(kStateDepthBuffer, kStateOn);
    r.Clear();
    s.DrawBoard(view);
    r.SetState(kStateDepthBuffer, kStateOff);
    r.SetState(kStateBlending, kBlendAlpha);
    // With colour 0, 0, 0 the quad is black; at alpha 0.7 it leaves 30 percent of the board in the
    // glow image.
    DarkenTarget(s.greyTexture, 0, 0, 0, kGlowDarkening);
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateDepthBuffer, kStateOn);
    if (animated) r.SetState(kStateDepthBuffer, kStateOn);

    for (int32_t side = 0; side < 2; side++) {
        // Cleared per side so that each side's first piece makes the environment image from its
        // own camera.
        s.reflectionRendered = 0;
        for (int32_t i = 0; i < kSidePieces; i++) {
            const PiecePlace& p = places.at[side][i];
            // Places with a null name are skipped.
            if (p.name) s.DrawGlowPiece(view, p.name, p.position, side);
        }
    }

    r.SetState(kStateRenderTargets, kTargetsSquare);
    r.SetState(kStateDrawTarget, DrawTarget(kBlurTarget));
    r.Clear();
    r.SetState(kStateBlending, kBlendAdditive);
    r.BindTexture(TargetTexture(kGlowTarget));
    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetState(kStateDepthBuffer, kStateOff);
    // Each step adds the glow image four times, its texture window shifted by d along both
    // diagonals, at brightness c falling linearly; with glowSteps 4 and glowStep 0.01, step 0 has
    // c 0.16 and d 0 and step 3 c 0.04 and d 0.03; a glowSteps of 0 or less draws nothing.
    for (int32_t i = 0; i < s.glowSteps; i++) {
        const float c = (1.0f - static_cast<float>(i) / static_cast<float>(s.glowSteps)) * 0.16f;
        const float d = static_cast<float>(i) * s.glowStep;
        r.DrawQuad2DAlpha(0, 0, size, size, d, d, 1, 1, c, c, c, 1);
        r.DrawQuad2DAlpha(0, 0, size, size, 0, d, 1 - d, 1, c, c, c, 1);
        r.DrawQuad2DAlpha(0, 0, size, size, d, 0, 1, 1 - d, c, c, c, 1);
        r.DrawQuad2DAlpha(0, 0, size, size, 0, 0, 1 - d, 1 - d, c, c, c, 1);
    }
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateDepthBuffer, kStateOn);
    r.SetState(kStateDrawTarget, kDrawBackBuffer);
    r.SetState(kStateDithering, kStateOn);
    // The blurred image is stretched over the whole screen and added to the back buffer.
    r.BindTexture(TargetTexture(kBlurTarget));
    r.SetState(kStateDepthBuffer, kStateOff);
    r.SetState(kStateBlending, kBlendAdditive);
    r.DrawQuad2D(0, 0, static_cast<float>(r.screenWidth), static_cast<float>(r.screenHeight), 0, 0, 1, 1, 1, 1, 1);
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateDepthBuffer, kStateOn);
}
