// The frame passes of the board scene: the entry points the screens call, the camera, the main pass
// for a still and a moving position, the sky, the board, the dome, the flares and the lights' mirror
// glow.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/csg.h"
#include "engine/trace.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/options.h"
#include "game/scene_internal.h"
#include "game/scene_pieces.h"

namespace {

// Distance given to an absent piece so that SortFarthestFirst puts it first; the drawing loop then
// skips it.
constexpr float kAbsentDistance = 1000000.0f;
// A square value that PlacePiecesAnimated counts as off the board.
constexpr uint8_t kCapturedSquare = 255;
constexpr float kSmallestDirection = 1e-6f;
constexpr float kFlareFullAngle = 0.3f;  // the cosine from which a flare shines fully
// Disc scales per light, indexed by light: the flare's core and its wider halo.
const float kCoreScale[2] = {7.5f, 4.5f};
const float kHaloScale[2] = {15.5f, 9.5f};
constexpr float kLightReflectionScale = 10.0f;
// Vertex and triangle capacity of the clipping buffers of DrawLightReflection.
constexpr int32_t kCsgRoom = 5000;

// The ambient colours the shadow volumes of a side take from one light, with the reflective pieces
// and without.
struct ShadowTint {
    float reflective[3];
    float plain[3];
};
// Indexed [light][side]; BuildShadowVolumes picks reflective or plain by the theme's
// themeReflection.
const ShadowTint kShadowTints[2][2] = {
    // light 0: white, black
    {{{0.95f, 0.95f, 0.85f}, {0.3f, 0.3f, 0.35f}}, {{0.7f, 0.7f, 0.7f}, {0.3f, 0.3f, 0.35f}}},
    // light 1: white, black
    {{{0.9f, 0.9f, 0.8f}, {0.15f, 0.15f, 0.25f}}, {{0.5f, 0.5f, 0.5f}, {0.15f, 0.15f, 0.25f}}},
};

Matrix4 SceneCamera() {
    Matrix4 view;
    // View mode 1 looks straight down from (0, -distance, 0), with the roll at 90 degrees for side
    // 0 and 270 for side 1; any other mode keeps the eye already placed and rolls 0. When
    // CameraLooking refuses a zero direction, view keeps its default-constructed value.
    if (g_camera.viewMode == 1) {
        g_camera.eye.Set(0, -g_camera.distance, 0);
        SetUpVector(1, 0, 0);
        const Vector3 d = g_camera.target.Sub(g_camera.eye.x, g_camera.eye.y, g_camera.eye.z);
        CameraLooking(&view, g_camera.eye, d, 90.0f + 180.0f * static_cast<float>(g_camera.side));
    } else {
        SetUpVector(0, -1, 0);
        const Vector3 d = g_camera.target.Sub(g_camera.eye.x, g_camera.eye.y, g_camera.eye.z);
        CameraLooking(&view, g_camera.eye, d, 0.0f);
    }
    return view;
}

void TakeOptions(bool refreshCopies) {
    BoardScene& s = g_boardScene;
    // The reflection flags follow the options on every call; neighboursInReflection is set only in
    // game with the full-screen effect off.
    s.fullReflections = g_options.fullScreenEffect != 0 ? 1 : 0;
    s.neighboursInReflection = g_inMenus == 0 && g_options.fullScreenEffect == 0 ? 1 : 0;
    // The drawing switches are copied only when asked, so DrawSceneBackground leaves them as last
    // set.
    if (!refreshCopies) return;
    s.drawEnvironment = g_options.environment != 0 ? 1 : 0;
    s.drawBump = g_options.bump != 0 ? 1 : 0;
    s.drawReflections = g_options.reflections != 0 ? 1 : 0;
    s.drawShadows = g_options.shadows != 0 ? 1 : 0;
}

bool GlowWanted() {
    // Glow needs render target support; in the menus it is drawn whatever the glow option says.
    return g_renderer.renderTargetSupport && (g_inMenus == 1 || g_options.glow != 0);
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void SetAmbient(const float (&c)[3]) {
    g_renderer.SetAmbient(c[0], c[1], c[2]);
}

}  // namespace

bool CameraLooking(Matrix4* view, const Vector3& from, const Vector3& direction, float roll) {
    if (direction.Length() < kSmallestDirection) return false;
    view->SetIdentity();
    view->SetCamera(from.x, from.y, from.z, direction.x, direction.y, direction.z, roll);
    return true;
}

void PlacePieces(const ChessPosition& position, PiecePlaces* places) {
    for (int32_t side = 0; side < 2; side++) {
        for (int32_t i = 0; i < kSidePieces; i++) {
            const PieceEntry& piece = position.pieces[side][i];
            PiecePlace& place = places->at[side][i];
            place = PiecePlace{};
            place.name = PieceNodeName(piece.type);
            // A type with no node, or a square beyond 7, leaves the place's name null, and the
            // drawing loops here skip a null name. SquarePosition puts file 0, row 0 at (3.5, 0,
            // -3.5) and 7, 7 at (-3.5, 0, 3.5).
            if (!place.name || piece.x > 7 || piece.y > 7) {
                place.name = nullptr;
                continue;
            }
            place.position = SquarePosition(piece.x, piece.y);
            place.x = piece.x;
            place.y = piece.y;
        }
    }
}

void PlacePiecesAnimated(const ChessPosition& from, const ChessPosition& to, float t, PiecePlaces* places) {
    // Height of a moving piece: 0 at t 0 and t 1, -1 at t 0.5, raised toward -y, the up vector of
    // SceneCamera's non-top-down view.
    const float lift = -std::sin(std::numbers::pi_v<float> * t);
    const Vector3 away{0, -10, 0};
    for (int32_t side = 0; side < 2; side++) {
        for (int32_t i = 0; i < kSidePieces; i++) {
            const PieceEntry& a = from.pieces[side][i];
            const PieceEntry& b = to.pieces[side][i];
            PiecePlace& place = places->at[side][i];
            place = PiecePlace{};
            // The node is that of the start type, so a promoting pawn keeps its start node
            // throughout the animation.
            place.name = PieceNodeName(a.type);
            if (!place.name) continue;
            const bool aOnBoard = a.square != kCapturedSquare && a.x <= 7 && a.y <= 7;
            const bool bOnBoard = b.square != kCapturedSquare && b.x <= 7 && b.y <= 7;
            place.moved = a.square != b.square;
            const float h = place.moved ? lift : 0.0f;
            // An end off the board is the point (0, -10, 0): a piece captured on file 0, row 0 is
            // at (1.75, -5.5, -1.75) at t 0.5.
            Vector3 pa = away, pb = away;
            if (aOnBoard) pa = {3.5f - static_cast<float>(a.x), h, static_cast<float>(a.y) - 3.5f};
            if (bOnBoard) pb = {3.5f - static_cast<float>(b.x), h, static_cast<float>(b.y) - 3.5f};
            place.position = Lerp(pa, pb, t);
            // Square coordinates come from the end when it is on the board, else from the start.
            place.x = bOnBoard ? b.x : a.x;
            place.y = bOnBoard ? b.y : a.y;
            // presentAtEnd tells BuildShadowVolumes which pieces to rebuild.
            place.presentAtEnd = PieceNodeName(b.type) != nullptr;
        }
    }
}

// Sorts in place by descending distance, swapping whenever a later entry is farther: distances 2,
// 5, 3 become 5, 3, 2.
void SortFarthestFirst(DistanceEntry* e, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = i; j < n; j++) {
            if (e[i].distance < e[j].distance) std::swap(e[i], e[j]);
        }
    }
}

void DrawScene() {
    if (!g_boardScene.Built()) return;
    Trace("jeu");
    const Matrix4 view = SceneCamera();
    g_renderer.SetState(kStateDrawTarget, kDrawBackBuffer);
    TakeOptions(true);
    Trace("draw");
    g_boardScene.RenderMainPass(view);
    Trace("drawglow");
    // The glow pass runs after the main pass, with the same view.
    if (GlowWanted()) g_boardScene.RenderGlowPass(view);
}

void DrawSceneAnimated(float t) {
    if (!g_boardScene.Built()) return;
    Trace("anim");
    const Matrix4 view = SceneCamera();
    TakeOptions(true);
    g_renderer.SetState(kStateDrawTarget, kDrawBackBuffer);
    g_boardScene.RenderMainPassAnimated(view, t);
    if (GlowWanted()) g_boardScene.RenderGlowPassAnimated(view, t);
}

void DrawSceneBackground() {
    if (!g_boardScene.Built()) return;
    g_renderer.SetState(kStateDrawTarget, kDrawBackBuffer);
    // The main pass runs here with a default matrix only while reflectionRendered is 0; the frame
    // is then cleared and only the glow pass is drawn, with the drawing switches left as last
    // copied.
    if (g_boardScene.reflectionRendered == 0) g_boardScene.RenderMainPass(Matrix4{});
    Trace("jeu");
    const Matrix4 view = SceneCamera();
    g_renderer.Clear();
    TakeOptions(false);
    Trace("draw");
    Trace("drawglow");
    if (GlowWanted()) g_boardScene.RenderGlowPass(view);
}

void BoardScene::RenderMainPass(const Matrix4& view) {
    PiecePlaces places;
    // A still frame places the displayed position; the animated one interpolates between
    // animationStart and animationEnd.
    PlacePieces(displayedPosition, &places);
    RenderPieces(*this, view, places, false);
}

void BoardScene::RenderMainPassAnimated(const Matrix4& view, float t) {
    PiecePlaces places;
    PlacePiecesAnimated(animationStart, animationEnd, t, &places);
    RenderPieces(*this, view, places, true);
}

void DrawMirrorImages(BoardScene& s, const Matrix4& view, const PiecePlaces& places) {
    for (int32_t side = 0; side < 2; side++) {
        // reflectionRendered is cleared before each side's pieces.
        s.reflectionRendered = 0;
        for (int32_t i = 0; i < kSidePieces; i++) {
            const PiecePlace& p = places.at[side][i];
            if (p.name) s.DrawPieceReflection(view, p.name, p.position, side);
        }
    }
}

void BuildShadowVolumes(BoardScene& s, const PiecePlaces& places, bool animated) {
    Renderer& r = g_renderer;
    // Shadow drawing is off while volumes are cast into r.shadowGeometry, then turned back on,
    // with the general ambient, at the end.
    r.SetState(kStateShadowDrawing, kShadowsDrawOff);
    // Light 1 is cast before light 0; each piece of each side has its own volume at side *
    // kSidePieces + i.
    for (int32_t light = 1; light >= 0; light--) {
        RenderGeometry* volumes = light == 1 ? s.light1Shadows : s.light0Shadows;
        for (int32_t side = 0; side < 2; side++) {
            SetAmbient(s.themeReflection ? kShadowTints[light][side].reflective : kShadowTints[light][side].plain);
            for (int32_t i = 0; i < kSidePieces; i++) {
                const PiecePlace& p = places.at[side][i];
                // An animated frame rebuilds only pieces that moved and remain at the end; the
                // others keep their last built volumes.
                if (!p.name || (animated && !(p.presentAtEnd && p.moved))) continue;
                SceneNode* node = s.lowSet.FindNode(p.name);
                if (!node || !node->mesh) continue;
                r.shadowGeometry = &volumes[side * kSidePieces + i];
                // The lowSet mesh is moved to the piece's place, and turned 180 degrees for side
                // 1, before casting.
                node->mesh->position = p.position;
                node->mesh->rotation.Set(0, side == 1 ? 180.0f : 0.0f, 0);
                DrawPlanarShadows(r, light, node->mesh, &s.boardInstance);
            }
        }
    }
    r.SetState(kStateShadowDrawing, kShadowsDrawOn);
    r.SetAmbient(0.2f, 0.2f, 0.3f);
}

void DrawShadowVolumes(BoardScene& s, const PiecePlaces& places) {
    // Drawn with Matrix4{} as the world and the depth buffer off; light 0's volumes come before
    // light 1's.
    g_renderer.SetWorldMatrix(Matrix4{});
    g_renderer.SetState(kStateDepthBuffer, kStateOff);
    for (RenderGeometry* volumes : {s.light0Shadows, s.light1Shadows}) {
        for (int32_t side = 0; side < 2; side++) {
            for (int32_t i = 0; i < kSidePieces; i++) {
                if (places.at[side][i].name) Draw(&volumes[side * kSidePieces + i]);
            }
        }
    }
}

void DrawPiecesFarthestFirst(BoardScene& s, const Matrix4& view, const PiecePlaces& places, bool animated) {
    Renderer& r = g_renderer;
    for (int32_t side = 0; side < 2; side++) {
        s.reflectionRendered = 0;
        // Per side, pieces are drawn farthest from the eye first, so nearer ones are drawn over
        // farther ones.
        DistanceEntry entries[kSidePieces];
        for (int32_t i = 0; i < kSidePieces; i++) {
            const PiecePlace& p = places.at[side][i];
            const Vector3 d = p.position.Sub(g_camera.eye.x, g_camera.eye.y, g_camera.eye.z);
            entries[i] = {i, p.name ? d.Length() : kAbsentDistance};
        }
        SortFarthestFirst(entries, kSidePieces);
        for (const DistanceEntry& entry : entries) {
            const int32_t i = entry.index;
            const PiecePlace& p = places.at[side][i];
            if (!p.name) continue;
            // Highlights are skipped while animating; a piece both hovered and selected gets the
            // hover highlight, kind 0. The draw target goes back to the back buffer before each
            // highlighted piece.
            if (!animated && s.hoveredSide == side && s.hoveredIndex == i) {
                s.highlightKind = 0;
                r.SetState(kStateDrawTarget, kDrawBackBuffer);
                s.DrawHighlightedPiece(view, p.name, p.position, side, 1);
            } else if (!animated && s.selectedSide == side && s.selectedIndex == i) {
                s.highlightKind = 1;
                r.SetState(kStateDrawTarget, kDrawBackBuffer);
                s.DrawHighlightedPiece(view, p.name, p.position, side, 1);
            } else {
                s.DrawPiece(view, p.name, p.position, side, 1, p.x, p.y);
            }
        }
    }
}

void RenderPieces(BoardScene& s, const Matrix4& view, const PiecePlaces& places, bool animated) {
    Renderer& r = g_renderer;
    r.SetState(kStateDithering, kStateOn);
    // reflectionDim values are held to 0..1 on every pass.
    for (float& dim : s.reflectionDim) dim = std::clamp(dim, 0.0f, 1.0f);

    // Order: clear, sky with depth off, mirror images, the board over them with depth on, shadows,
    // pieces, flares. The mirror images come before the board because the plain board blends over
    // them.
    r.Clear();
    r.SetState(kStateDepthBuffer, kStateOff);
    s.DrawBackground(view);
    r.SetAmbient(0.1f, 0.1f, 0.2f);
    if (s.drawReflections) DrawMirrorImages(s, view, places);

    r.SetAmbient(0.2f, 0.2f, 0.3f);
    r.SetState(kStateDepthBuffer, kStateOn);
    s.DrawBoard(view);

    if (s.drawShadows) {
        // A still position keeps its volumes; an animated frame remakes those of the moving pieces.
        if (animated || !s.shadowsBuilt) {
            BuildShadowVolumes(s, places, animated);
            // shadowsBuilt is set only by a still frame; an animated frame leaves it as it was.
            if (!animated) s.shadowsBuilt = 1;
        }
        DrawShadowVolumes(s, places);
    }

    r.SetState(kStateDepthBuffer, kStateOn);
    r.SetAmbient(0.1f, 0.1f, 0.2f);
    DrawPiecesFarthestFirst(s, view, places, animated);

    r.SetAmbient(0.2f, 0.2f, 0.3f);
    r.SetState(kStateTextureStage0, kStageNoTextures);
    // Flares are drawn last, untextured.
    s.DrawLightFlares(g_camera.eye, g_camera.target);
}

void BoardScene::DrawBackground(const Matrix4& view) {
    Renderer& r = g_renderer;
    // The sky is drawn with depth off and clockwise culling, rotated 90 degrees about x, with
    // texture wrap on for it alone.
    r.SetState(kStateDepthBuffer, kStateOn);
    r.Clear();
    r.SetState(kStateTextureStage0, kWrapOff);
    r.SetState(kStateDepthBuffer, kStateOff);
    r.SetProjection();
    r.SetViewMatrix(view);
    r.SetState(kStateCulling, kCullClockwise);
    Matrix4 world;
    world.RotateEuler(90, 0, 0);
    r.SetWorldMatrix(world);
    r.SetState(kStateTextureStage0, kWrapOn);
    r.BindTexture(backgroundTexture);
    Draw(&skyGeometry);
    r.SetState(kStateTextureStage0, kWrapOff);
    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetWorldMatrix(Matrix4{});
    // Both lights' reflections are drawn with the identity world after the culling is restored.
    DrawLightReflection(lightPositions[0]);
    DrawLightReflection(lightPositions[1]);
}

namespace {

void DrawDome(BoardScene& s) {
    Renderer& r = g_renderer;
    // The dome uses the sky's background texture, rotated 270 degrees about x, with clockwise
    // culling for its draw only.
    r.SetState(kStateCulling, kCullClockwise);
    Matrix4 world;
    world.RotateEuler(270, 0, 0);
    r.SetWorldMatrix(world);
    r.SetState(kStateTextureStage0, kWrapOn);
    r.BindTexture(s.backgroundTexture);
    Draw(&s.domeGeometry);
    r.SetState(kStateTextureStage0, kWrapOff);
    r.SetState(kStateCulling, kCullCounterClockwise);
}

}  // namespace

void BoardScene::DrawBoard(const Matrix4& view) {
    Renderer& r = g_renderer;
    r.SetState(kStateTextureStage0, kWrapOff);
    r.SetProjection();
    r.SetViewMatrix(view);
    r.SetState(kStateTextureStage0, kWrapOff);
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateDepthBuffer, kStateOn);
    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetWorldMatrix(Matrix4{});
    // drawBump chooses the bump geometry, drawn with blending off.
    if (drawBump) {
        Draw(boardBumpGeometry);
    } else {
        // The square pictures carry alpha 115: the mirror images drawn before show through.
        r.SetState(kStateBlending, kBlendAlpha);
        Draw(boardGeometry);
    }
    DrawDome(*this);
}

void BoardScene::DrawBoardInReflection(const Matrix4& view) {
    Renderer& r = g_renderer;
    r.SetProjection();
    r.SetViewMatrix(view);
    r.SetState(kStateTextureStage0, kWrapOff);
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateDepthBuffer, kStateOn);
    r.SetState(kStateCulling, kCullCounterClockwise);
    r.SetWorldMatrix(Matrix4{});
    // The reflected board always uses the bump geometry, unblended.
    Draw(boardBumpGeometry);
    DrawDome(*this);
}

void BoardScene::DrawLightFlares(const Vector3& e, const Vector3& g) {
    Renderer& r = g_renderer;
    // D points from the target to the eye; d is D normalised, and when D is too short no flare is
    // drawn.
    const Vector3 D = e.Sub(g.x, g.y, g.z);
    Vector3 d = D;
    const bool looking = d.Length() >= kSmallestDirection;
    if (looking) d.Normalize();
    for (int light = 0; light < 2; light++) {
        const Vector3& L = lightPositions[light];
        // The flare states are set for each light even when it is skipped below.
        r.SetState(kStateTextureStage0, kStageModulate);
        r.SetState(kStateTextureStage0, kStageNoTextures);
        r.SetState(kStateBlending, kBlendAdditive);
        r.SetState(kStateLighting, kStateOff);
        r.SetState(kStateDepthBuffer, kStateOff);
        Vector3 toLight = L.Sub(e.x, e.y, e.z);
        if (!looking || toLight.Length() < kSmallestDirection) continue;
        toLight.Normalize();
        // k is the cosine between the view direction and the direction to the light. The core f
        // ramps as k times 3.333 up to 0.3 and is 1 beyond, so k 0.15 gives 0.5. The halo q is
        // 0.6k, tinted (q, 0.8q, 0.3q, q), so k 1 gives (0.6, 0.48, 0.18, 0.6).
        const float k = -toLight.Dot(d.x, d.y, d.z);
        const float f = k <= 0 ? 0.0f : k < kFlareFullAngle ? k * 3.3333333f : 1.0f;
        const float q = std::max(k, 0.0f) * 0.6f;
        const float centre[2][4] = {{f, f, f, f}, {q, 0.8f * q, 0.3f * q, q}};
        const float scale[2] = {kCoreScale[light], kHaloScale[light]};
        // Layer 0 is the core and layer 1 the halo; only vertex 0's colour changes, and the disc
        // is scaled, placed at the light and turned to face along D.
        for (int layer = 0; layer < 2; layer++) {
            flareDisc.LockVertices();
            flareDisc.SetVertexColorRgba(0, centre[layer][0], centre[layer][1], centre[layer][2], centre[layer][3]);
            flareDisc.UnlockVertices();
            Matrix4 world;
            world.Scale(scale[layer], scale[layer], scale[layer]);
            world.PlaceFacing(L.x, L.y, L.z, D.x, D.y, D.z);
            r.SetWorldMatrix(world);
            Draw(&flareDisc);
        }
    }
    // The depth buffer, turned off for the flares, is turned back on.
    r.SetState(kStateDepthBuffer, kStateOn);
}

void BoardScene::DrawLightReflection(const Vector3& L) {
    const Vector3& eye = g_camera.eye;
    const Vector3 facing = eye.Sub(g_camera.target.x, g_camera.target.y, g_camera.target.z);
    if (facing.Length() < kSmallestDirection) return;
    Matrix4 T;
    T.Scale(kLightReflectionScale, kLightReflectionScale, kLightReflectionScale);
    // T scales the ring by 10 and places it at the light mirrored in y, facing the eye.
    T.PlaceFacing(L.x, -L.y, L.z, facing.x, facing.y, facing.z);

    // Kept between calls (the scene draws on the main thread only): a frame draws up to 68 of these
    // reflections, and clearing the buffers each time would cost more than the clipping.
    static std::vector<MeshVertex> vertices(kCsgRoom);
    static std::vector<PolyTriangle> triangles(kCsgRoom);
    CsgContext context;
    context.flatVertices = vertices.data();
    context.flatVertexCapacity = kCsgRoom;
    // Ring vertices are moved to world space by T in row-vector form, translation in m[12..14],
    // into the shared buffer; scratch is cleared to serve as the keep mark.
    for (int32_t v = 0; v < glowRing.vertexCount; v++) {
        const MeshVertex& from = glowRing.vertices[v];
        MeshVertex& to = vertices[v];
        to.position = from.position;
        const float* m = T.m;
        const Vector3& p = from.position;
        to.worldPosition.Set(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                             p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
        to.colour = from.colour;
        to.scratch = 0;
    }
    context.verticesInUse = glowRing.vertexCount;
    for (int32_t f = 0; f < glowRing.faceCount; f++) {
        const MeshFace& face = glowRing.faces[f];
        PolyTriangle& t = triangles[f];
        t = PolyTriangle{};
        t.a = static_cast<uint32_t>(face.vertexIndex[0]);
        t.b = static_cast<uint32_t>(face.vertexIndex[1]);
        t.c = static_cast<uint32_t>(face.vertexIndex[2]);
        // Triangles carry both indices and pointers into the shared buffer.
        for (int k = 0; k < 3; k++) t.vertex[k] = &vertices[face.vertexIndex[k]];
    }
    // The board outline is used untransformed: its world positions are its model positions.
    for (int32_t v = 0; v < boardOutline.vertexCount; v++) {
        boardOutline.vertices[v].worldPosition = boardOutline.vertices[v].position;
    }

    // A volume is built from the board outline and the eye into the context's tree, its planes are
    // collected, and the ring's triangles are clipped by them into n triangles.
    context.BuildShadowVolume(&boardOutline, 0, -1.0f, 1.0f, eye.x, eye.y, eye.z, 0);
    context.CollectPlanes(context.root);
    const int32_t n = context.ClipByPlanesInterpolated(0, triangles.data(), glowRing.faceCount, kCsgRoom, -1.0f);
    // A clip that filled its buffers lost pieces: this light shows no reflection for the frame.
    const bool complete = context.verticesInUse < kCsgRoom && n < kCsgRoom;

    int32_t kept = 0, marked = 0;
    if (complete) {
        lightReflection.LockVertices();
        lightReflection.LockIndices();
        // A triangle is kept when BspTriangleInSolid finds it in the tree's solid; its vertices
        // are marked through scratch.
        std::vector<uint8_t> keep(static_cast<size_t>(n), 0);
        for (int32_t i = 0; i < n; i++) {
            if (!BspTriangleInSolid(context.root, &triangles[i])) continue;
            keep[i] = 1;
            for (MeshVertex* v : triangles[i].vertex) v->scratch = 1;
        }
        // Marked vertices are packed in buffer order, and each records its new index in inGroup:
        // marked vertices 0, 2 and 5 become 0, 1 and 2.
        for (int32_t v = 0; v < context.verticesInUse; v++) {
            MeshVertex& vertex = vertices[v];
            if (vertex.scratch != 1) continue;
            vertex.inGroup = marked;
            const Vector3& w = vertex.worldPosition;
            lightReflection.SetVertexPosition(marked, w.x, w.y, w.z);
            lightReflection.SetVertexColorRgba(marked, vertex.colour.x, vertex.colour.y, vertex.colour.z,
                                               vertex.colour.w);
            marked++;
        }
        // Triangles are written with the packed indices, so the geometry holds only used vertices.
        for (int32_t i = 0; i < n; i++) {
            if (!keep[i]) continue;
            const PolyTriangle& t = triangles[i];
            lightReflection.SetTriangle(kept, static_cast<uint16_t>(t.vertex[0]->inGroup),
                                        static_cast<uint16_t>(t.vertex[1]->inGroup),
                                        static_cast<uint16_t>(t.vertex[2]->inGroup));
            kept++;
        }
        lightReflection.UnlockVertices();
        lightReflection.UnlockIndices();
        lightReflection.vertexCount = marked;
        lightReflection.indexCount = 3 * kept;
        lightReflection.batched = 0;
    }

    // kept stays 0 after an incomplete clip, so nothing is drawn for this light; otherwise the
    // piece is added with lighting and depth writes off.
    if (kept > 0) {
        Renderer& r = g_renderer;
        r.SetState(kStateCulling, kCullCounterClockwise);
        r.SetState(kStateTextureStage0, kStageModulate);
        r.SetState(kStateTextureStage0, kStageNoTextures);
        r.SetState(kStateBlending, kBlendAdditive);
        r.SetState(kStateLighting, kStateOff);
        r.SetState(kStateDepthBuffer, kDepthWriteOff);
        r.SetWorldMatrix(Matrix4{});
        Draw(&lightReflection);
    }
    // The buffer's used vertices are reset, so no scratch mark or inGroup carries into the next
    // call; the tree and plane list are freed as well.
    for (int32_t v = 0; v < std::min(context.verticesInUse, kCsgRoom); v++) vertices[v] = MeshVertex{};
    context.FreeTree();
    context.planeList.Clear();
}
