/*
 * Builds the sample scene's meshes and textures on a Renderer and draws one frame of it.
 * SampleScene::Build must run before DrawFrame, and Release afterwards. Build fills the
 * always-drawn cube and block and, only when effects are asked for, the effect objects through
 * BuildEffectObjects. DrawFrame draws the cube and block, then calls DrawEffectObjects, which
 * draws just the families whose bits are set in `families`, then draws a 2D overlay. The texture
 * slots, the light numbers and the geometry fields of SampleScene are shared between the build and
 * draw steps.
 */
#include "tools/render_sample_scene.h"

#include <cmath>
#include <vector>

#include "engine/mesh.h"

namespace {

// Side of the checker and plain textures in texels; Build samples SampleCheckerColour at each
// texel centre.
constexpr int kTextureSize = 16;
constexpr float kPi = 3.14159265f;

// Rotation only, so lengths are kept and unit normals stay unit. Example: yaw 90° and pitch 0 take
// (1, 0, 0) to (0, 0, -1).
Vector3 Rotate(Vector3 p, float yaw, float pitch) {
    // Yaw about y, then pitch about x.
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float x1 = cy * p.x + sy * p.z;
    const float z1 = -sy * p.x + cy * p.z;
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    return {x1, cp * p.y - sp * z1, sp * p.y + cp * z1};
}

Vector3 Add(Vector3 a, Vector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 Scaled(Vector3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// A box of the given half sizes: 24 vertices (four per side, each side its own normal), 12 triangles.
void FillBox(RenderGeometry& g, Vector3 centre, Vector3 half, float yaw, float pitch, SampleScene* record) {
    // Each side's u and v are scaled per axis by `half`. The corner origin = middle - u - v, and
    // vertex k sits at origin + 2u·uvs[k][0] + 2v·uvs[k][1]. For side 0 of a unit box, origin is
    // (-1, 1, -1) and k = 2 gives (1, -1, -1).
    static const float kSides[6][3][3] = {
        // normal, u axis, v axis (unit box); u x v is the normal, so the sides wind clockwise
        {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    g.flags = 0x8D;
    // 24 vertices and 36 indices, that is 12 triangles of three.
    g.CreateSingle(24, 36);
    // All vertex and index writes happen between these locks and the unlocks at the end.
    g.LockVertices();
    g.LockIndices();
    for (int s = 0; s < 6; s++) {
        const Vector3 n{kSides[s][0][0], kSides[s][0][1], kSides[s][0][2]};
        const Vector3 u{kSides[s][1][0] * half.x, kSides[s][1][1] * half.y, kSides[s][1][2] * half.z};
        const Vector3 v{kSides[s][2][0] * half.x, kSides[s][2][1] * half.y, kSides[s][2][2] * half.z};
        // Centre of the side in box space: the normal scaled by the half sizes.
        const Vector3 middle{n.x * half.x, n.y * half.y, n.z * half.z};
        const Vector3 origin = Add(middle, Add(Scaled(u, -1), Scaled(v, -1)));
        // The normal gets the same rotation but no centre offset, so lighting follows the box's
        // turn.
        const Vector3 worldNormal = Rotate(n, yaw, pitch);
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; k++) {
            const Vector3 local = Add(origin, Add(Scaled(u, 2 * uvs[k][0]), Scaled(v, 2 * uvs[k][1])));
            const Vector3 world = Add(centre, Rotate(local, yaw, pitch));
            g.SetVertexPosition(4 * s + k, world.x, world.y, world.z);
            g.SetVertexNormal(4 * s + k, worldNormal.x, worldNormal.y, worldNormal.z);
            g.SetVertexUv(4 * s + k, uvs[k][0], uvs[k][1]);
        }
        // First vertex of this side; at most 20, so it fits the 16-bit index.
        const auto base = static_cast<std::uint16_t>(4 * s);
        // Clockwise seen from outside, the default front face.
        g.SetTriangle(2 * s, base, static_cast<std::uint16_t>(base + 1),
                      static_cast<std::uint16_t>(base + 2));
        g.SetTriangle(2 * s + 1, base, static_cast<std::uint16_t>(base + 2),
                      static_cast<std::uint16_t>(base + 3));
        // Within this file only the cube is built with a record. Each side's world corner,
        // full-length edge vectors (2u, 2v) and normal are kept in the scene.
        if (record) {
            record->faceOrigin[s] = Add(centre, Rotate(origin, yaw, pitch));
            record->faceU[s] = Rotate(Scaled(u, 2), yaw, pitch);
            record->faceV[s] = Rotate(Scaled(v, 2), yaw, pitch);
            record->faceNormal[s] = worldNormal;
        }
    }
    g.UnlockVertices();
    g.UnlockIndices();
}

// A flat quad of four corners given clockwise as seen from the side it faces; format 5, or format 4
// (two coordinate sets and a vertex colour) for the two-texture panel.
void FillQuad(RenderGeometry& g, const Vector3 corners[4], Vector3 normal, bool twoTextures) {
    // The two-texture panel carries a white vertex colour and a second coordinate set instead of a
    // normal.
    g.flags = twoTextures ? 0xC7 | kGeometryRgba : 0x8D;
    g.CreateSingle(4, 6);
    g.LockVertices();
    g.LockIndices();
    // Corner 0 gets v = 1 and corner 1 gets v = 0. With corners given bottom-left, top-left,
    // top-right, bottom-right, the texture stands upright.
    const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int k = 0; k < 4; k++) {
        g.SetVertexPosition(k, corners[k].x, corners[k].y, corners[k].z);
        // For two textures the second set repeats the first; no normal is written, so `normal`
        // goes unused here.
        if (twoTextures) {
            g.SetVertexColorRgba(k, 1, 1, 1, 1);
            g.SetVertexUv1(k, uvs[k][0], uvs[k][1]);
        } else {
            g.SetVertexNormal(k, normal.x, normal.y, normal.z);
        }
        g.SetVertexUv(k, uvs[k][0], uvs[k][1]);
    }
    // The quad is split along the diagonal from corner 0 to corner 2.
    g.SetTriangle(0, 0, 1, 2);
    g.SetTriangle(1, 0, 2, 3);
    g.UnlockVertices();
    g.UnlockIndices();
}

// The shadow volume of a flat card lit from the side it faces: its four corners stay (their normal
// faces the light), four copies whose normal faces away are pushed along the light's ray; caps and
// sides wound outwards.
void FillCardVolume(RenderGeometry& g, const Vector3 corners[4], Vector3 towardsLight) {
    g.flags = 0x8D | 0x1000;
    // 8 vertices and 36 indices, 12 triangles.
    g.CreateSingle(8, 36);
    g.LockVertices();
    g.LockIndices();
    // Vertices 4..7 start at the same positions as 0..3. They differ only in the sign of their
    // normal.
    for (int i = 0; i < 8; i++) {
        const float side = i < 4 ? 1.0f : -1.0f;
        g.SetVertexPosition(i, corners[i % 4].x, corners[i % 4].y, corners[i % 4].z);
        g.SetVertexNormal(i, side * towardsLight.x, side * towardsLight.y, side * towardsLight.z);
        g.SetVertexUv(i, 1, 0);  // every vertex may move
    }
    // The first two triangles cap the card and the next two the far copy, in reverse order. Each
    // later pair joins one card edge to its copy; for example (1,0,4) and (1,4,5) join edge 0-1 to
    // edge 4-5.
    const std::uint16_t triangles[12][3] = {
        {0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {1, 0, 4}, {1, 4, 5},
        {2, 1, 5}, {2, 5, 6}, {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4},
    };
    for (int t = 0; t < 12; t++) g.SetTriangle(t, triangles[t][0], triangles[t][1], triangles[t][2]);
    g.UnlockVertices();
    g.UnlockIndices();
}

// Texels of a side x side picture from a function of (u, v) giving 0..1 RGB.
template <class F>
std::vector<std::uint8_t> Picture(int side, F colour) {
    // Four bytes per texel in RGBA order; alpha is always 255.
    std::vector<std::uint8_t> pixels(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            float rgb[3];
            // Sampled at texel centres: for side 32, texel 0 reads u = 0.5 / 32.
            colour((x + 0.5f) / side, (y + 0.5f) / side, rgb);
            std::uint8_t* p = &pixels[4 * (y * side + x)];
            // Values above 1 become 255; for example 0.5 gives lround(127.5) = 128.
            for (int c = 0; c < 3; c++) p[c] = static_cast<std::uint8_t>(std::lround(std::fmin(rgb[c], 1.0f) * 255));
            p[3] = 255;
        }
    }
    return pixels;
}

// Shades every pixel whose stencil count is not 0.
void ShadeCountedPixels(Renderer& r) {
    // A pre-transformed vertex laid out as D3DFVF_XYZRHW | D3DFVF_DIFFUSE: pixel x and y, z, rhw
    // and ARGB colour.
    struct Screen {
        float x, y, z, rhw;
        DWORD colour;
    };
    const auto w = static_cast<float>(r.screenWidth), h = static_cast<float>(r.screenHeight);
    // Black with alpha 0x90. Under SRCALPHA / INVSRCALPHA blending, each shaded pixel keeps 1 -
    // 144/255 ≈ 44% of its colour.
    constexpr DWORD kShade = 0x90000000;
    // The corners cover the whole screen and are drawn as a two-triangle fan.
    const Screen quad[4] = {{0, 0, 0, 1, kShade}, {w, 0, 0, 1, kShade}, {w, h, 0, 1, kShade}, {0, h, 0, 1, kShade}};
    auto* d = r.device;
    // Depth is off so scene depth cannot hide the quad. The NOTEQUAL 0 stencil test passes only
    // where the volume left a count, and KEEP leaves the counts as they are.
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    d->SetRenderState(D3DRS_STENCILREF, 0);
    d->SetRenderState(D3DRS_STENCILMASK, 0xFF);
    d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // With no texture, stage 0 takes colour and alpha from the vertex colour alone.
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
#if defined(RENDER_SAMPLE_D3D8)
    // The D3D8 interface takes the vertex format through SetVertexShader; D3D9 takes it through
    // SetFVF.
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
#else
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
#endif
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Screen));
    // The stencil, blend and depth states are put back as the later draws expect them.
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The texture was unbound straight on the device, so the renderer's own record of stage 0 is
    // set to no texture as well.
    r.boundTexture0 = Renderer::kNoTexture;
}

// Below the cube, with the light above it, so that the shadow falls on the floor in view.
constexpr Vector3 kCardCorners[4] = {{-1.0f, -1.5f, 6.5f}, {-1.0f, -1.5f, 7.5f}, {0.0f, -1.5f, 7.5f}, {0.0f, -1.5f, 6.5f}};
// Two units above the card's plane (y -1.5), over its centre (-0.5, 7.0).
constexpr Vector3 kShadowLightPosition = {-0.5f, 0.5f, 7.0f};

// Two rows of six squares above the cube, checker and plain by turns; the squares of the second row
// after the first two lie in the second pass, so the board has layers of both passes and both textures.
RenderGeometry* BuildLayeredBoard(Renderer& r) {
    // A 7 x 3 grid of shared vertices; two triangles per square, 24 faces.
    constexpr int kColumns = 6, kRows = 2;
    MeshObject mesh;
    mesh.Allocate((kColumns + 1) * (kRows + 1), 2 * kColumns * kRows);
    for (int y = 0; y <= kRows; y++) {
        for (int x = 0; x <= kColumns; x++) {
            MeshVertex& v = mesh.vertices[y * (kColumns + 1) + x];
            // Squares are 0.4 wide, spanning x -1.2..1.2 and y 2.0..2.8 at z 7.5. The coordinates
            // step by 0.5, so a texture repeats every two squares.
            v.position.Set(-1.2f + 0.4f * x, 2.0f + 0.4f * y, 7.5f);
            v.uv = {0.5f * x, 0.5f * y};
            v.colour = {1, 1, 1, 1};
        }
    }
    for (int y = 0; y < kRows; y++) {
        for (int x = 0; x < kColumns; x++) {
            // a is the square's corner at (x, y), b the next to its right, c the one above a, and
            // d the one above b.
            const int a = y * (kColumns + 1) + x, b = a + 1, c = a + kColumns + 1, d = c + 1;
            const int corners[2][3] = {{a, c, d}, {a, d, b}};
            for (int t = 0; t < 2; t++) {
                MeshFace& f = mesh.faces[2 * (y * kColumns + x) + t];
                for (int k = 0; k < 3; k++) f.vertexIndex[k] = corners[t][k];
                // By the parity of x + y, neighbouring squares alternate between the two textures.
                f.texture = static_cast<std::int16_t>((x + y) % 2 == 0 ? SampleScene::kCheckerTexture
                                                                       : SampleScene::kPlainTexture);
                f.flag = y == 1 && x >= 2 ? 1 : 0;
            }
        }
    }
    // The mesh is released once the geometry is built from it. A null result makes
    // BuildEffectObjects report failure.
    RenderGeometry* board = r.BuildLightmappedGeometry(&mesh, 0x87);
    mesh.Release();
    return board;
}

bool BuildEffectObjects(Renderer& r, SampleScene& scene) {
    // Eight vertical stripes, the odd ones at 85%, running from light blue at v = 0 to a deeper
    // tint at v = 1.
    const auto sky = Picture(32, [](float u, float v, float rgb[3]) {
        const float stripe = (static_cast<int>(u * 8) & 1) ? 0.85f : 1.0f;
        rgb[0] = (0.25f + 0.6f * v) * stripe;
        rgb[1] = (0.45f + 0.45f * v) * stripe;
        rgb[2] = (1.0f - 0.3f * v) * stripe;
    });
    const auto lightmap = Picture(32, [](float u, float v, float rgb[3]) {
        // Brightness is 1 at (0.35, 0.35) and falls off with distance. It stays at the 0.15 floor
        // from about d = 0.61 outwards, where 1 - 1.4d = 0.15.
        const float d = std::sqrt((u - 0.35f) * (u - 0.35f) + (v - 0.35f) * (v - 0.35f));
        const float lit = std::fmax(0.15f, 1.0f - 1.4f * d);
        rgb[0] = lit;
        rgb[1] = lit * 0.9f;
        rgb[2] = lit * 0.6f;
    });
    // 0.12 gives byte 31 in all three channels.
    const auto dark = Picture(4, [](float, float, float rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 0.12f; });
    r.CreateTextureAt(SampleScene::kSkyTexture, 32, sky.data(), 32, 0);
    r.CreateTextureAt(SampleScene::kLightmapTexture, 32, lightmap.data(), 32, 0);
    r.CreateTextureAt(SampleScene::kDarkTexture, 4, dark.data(), 4, 0);

    // The environment box is built without a record, so the cube's recorded faces stay as they
    // are.
    FillBox(scene.environmentBox, {2.7f, -1.2f, 6.5f}, {0.7f, 0.7f, 0.7f}, 30 * kPi / 180, -20 * kPi / 180, nullptr);
    scene.environmentBox.flags |= 0x800;
    // FillBox does not set a centre, so it is set here from the same value.
    scene.environmentBox.centre = {2.7f, -1.2f, 6.5f};
    const Vector3 panelCorners[4] = {{-3.6f, 0.9f, 7.5f}, {-3.6f, 2.5f, 7.5f}, {-2.0f, 2.5f, 7.5f}, {-2.0f, 0.9f, 7.5f}};
    // The normal given here is unused, since the two-texture path writes none.
    FillQuad(scene.panel, panelCorners, {0, 0, -1}, true);
    const Vector3 floorCorners[4] = {{-5, -2.2f, 3.5f}, {-5, -2.2f, 12}, {5, -2.2f, 12}, {5, -2.2f, 3.5f}};
    FillQuad(scene.floor, floorCorners, {0, 1, 0}, false);
    FillQuad(scene.card, kCardCorners, {0, 1, 0}, false);
    // The volume's cap faces up, towards the light placed above the card.
    FillCardVolume(scene.cardVolume, kCardCorners, {0, 1, 0});
    scene.cardVolume.lightChoice = SampleScene::kShadowLight;
    scene.cardVolume.extrusionLength = 12.0f;
    // The bump panel: a stone-coloured surface with round bumps, lit from the upper left.
    const auto surface = Picture(32, [](float u, float v, float rgb[3]) {
        // A 4 x 4 grid of tiles; the joint lines are where the fractional part of u·4 or v·4 is
        // below 0.08.
        const bool joint = std::fmod(u * 4, 1.0f) < 0.08f || std::fmod(v * 4, 1.0f) < 0.08f;
        rgb[0] = joint ? 0.35f : 0.75f;
        rgb[1] = joint ? 0.33f : 0.68f;
        rgb[2] = joint ? 0.3f : 0.55f;
    });
    const auto normals = Picture(32, [](float u, float v, float rgb[3]) {
        // Four sine periods across the texture tilt the normal. It is normalised, then mapped from
        // -1..1 to 0..1. At u = v = 1/16: x = y = 0.7, length ≈ 1.407, red ≈ 0.749.
        const float x = std::sin(u * 8 * kPi) * 0.7f, y = std::sin(v * 8 * kPi) * 0.7f;
        const float length = std::sqrt(x * x + y * y + 1);
        rgb[0] = 0.5f + 0.5f * x / length;
        rgb[1] = 0.5f + 0.5f * y / length;
        rgb[2] = 0.5f + 0.5f / length;
    });
    const auto warm = Picture(4, [](float, float, float rgb[3]) {
        rgb[0] = 0.62f;
        rgb[1] = 0.58f;
        rgb[2] = 0.5f;
    });
    const auto towardsLight = Picture(4, [](float, float, float rgb[3]) {
        // Packs the vector (-0.5, -0.5, 0.707), which is close to unit length, into 0.25, 0.25 and
        // ≈ 0.854.
        rgb[0] = 0.5f - 0.5f * 0.5f;
        rgb[1] = 0.5f - 0.5f * 0.5f;
        rgb[2] = 0.5f + 0.5f * 0.707f;
    });
    r.CreateTextureAt(SampleScene::kBumpSurfaceTexture, 32, surface.data(), 32, 0);
    // The normal map goes in the surface's slot offset by textureOffset1.
    r.CreateTextureAt(SampleScene::kBumpSurfaceTexture + r.textureOffset1, 32, normals.data(), 32, 0);
    r.lightmapTextures->CreateFromPixelsAt(SampleScene::kBumpLightPage, 4, 4, warm.data(), 4, 4, 0);
    r.lightmapTextures->CreateFromPixelsAt(SampleScene::kBumpVectorPage, 4, 4, towardsLight.data(), 4, 4, 0);
    RenderGeometry& bump = scene.bumpPanel;
    bump.flags = 0x687;
    bump.CreateSingle(4, 6);
    bump.LockVertices();
    bump.LockIndices();
    const Vector3 bumpCorners[4] = {{1.4f, 1.0f, 7.5f}, {1.4f, 2.6f, 7.5f}, {3.6f, 2.6f, 7.5f}, {3.6f, 1.0f, 7.5f}};
    const float bumpUvs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int k = 0; k < 4; k++) {
        bump.SetVertexPosition(k, bumpCorners[k].x, bumpCorners[k].y, bumpCorners[k].z);
        bump.SetVertexColor(k, 1, 1, 1);
        // The surface coordinate is stretched 1.4 in u, close to the panel's 2.2 : 1.6 shape. The
        // other two sets span 0..1 once.
        bump.SetVertexUv(k, bumpUvs[k][0] * 1.4f, bumpUvs[k][1]);
        bump.SetVertexUv1(k, bumpUvs[k][0], bumpUvs[k][1]);
        bump.SetVertexUv2(k, bumpUvs[k][0], bumpUvs[k][1]);
    }
    bump.SetTriangle(0, 0, 1, 2);
    bump.SetTriangle(1, 0, 2, 3);
    bump.UnlockVertices();
    bump.UnlockIndices();
    // One batch covers all six indices and names the surface texture and both lightmap pages.
    bump.batched = 1;
    RenderBatch& batch = bump.batches.AddLast()->data;
    batch.endIndex = 6;
    batch.texture = SampleScene::kBumpSurfaceTexture;
    batch.lightmapPage = SampleScene::kBumpLightPage;
    batch.lightmapPage2 = SampleScene::kBumpVectorPage;
    scene.layeredBoard = BuildLayeredBoard(r);
    // Fails if any effect object has no vertex buffer or the board was not built.
    return scene.layeredBoard && bump.vertexBuffer && scene.environmentBox.vertexBuffer &&
           scene.panel.vertexBuffer && scene.floor.vertexBuffer && scene.card.vertexBuffer &&
           scene.cardVolume.vertexBuffer;
}

void DrawEffectObjects(Renderer& r, SampleScene& scene) {
    // The floor, lit; then the shadow volume counts and the counted pixels are shaded.
    if (scene.families & SampleScene::kShadowFamily) {
        // The plain texture is all white, so the floor shows its material and lighting.
        r.BindTexture(SampleScene::kPlainTexture);
        r.currentObject = &scene.floor;
        r.DrawCurrentObject();
        // The shadow light's position is set but the light is disabled, so it lights nothing while
        // the volume is drawn. The volume's lightChoice names this light.
        r.SetPointLight(SampleScene::kShadowLight, kShadowLightPosition, 1, 1, 1, 0, 1);
        r.DisableLight(SampleScene::kShadowLight);
        r.currentObject = &scene.cardVolume;
        r.DrawCurrentObject();
        // The card is drawn after the shading, so the card itself is not darkened.
        ShadeCountedPixels(r);
        r.BindTexture(SampleScene::kCheckerTexture);
        r.currentObject = &scene.card;
        r.DrawCurrentObject();
    }

    // The environment: the sky on stage 0, the box's own dark texture on stage 1.
    if (scene.families & SampleScene::kEnvironmentFamily) {
        r.BindTexture(SampleScene::kSkyTexture);
        r.BindTexture1(SampleScene::kDarkTexture);
        r.currentObject = &scene.environmentBox;
        r.DrawCurrentObject();
    }

    // The lightmapped panel: the checker times the lightmap, unlit.
    r.SetState(kStateLighting, kStateOff);
    r.stage0ColorOp = D3DTOP_MODULATE;
    r.stage1ColorOp = D3DTOP_MODULATE;
    if (scene.families & SampleScene::kTwoTextureFamily) {
        r.BindTexture(SampleScene::kCheckerTexture);
        r.BindTexture1(SampleScene::kLightmapTexture);
        r.currentObject = &scene.panel;
        r.DrawCurrentObject();
    }

    // The bump panel, through the bump effect the device and the bump options choose.
    if (scene.families & SampleScene::kBumpFamily) {
        r.currentObject = &scene.bumpPanel;
        r.DrawCurrentObject();
    }

    // The board, pass 0 then pass 1 ("MGA : draw" 1), each layer with its own texture.
    if (scene.families & SampleScene::kLayeredFamily) {
        r.currentObject = scene.layeredBoard;
        r.DrawCurrentObject();
    }
    r.SetState(kStateLighting, kStateOn);
}

}  // namespace

// A 4 x 4 checker of white and (255, 64, 64) squares. For example, u 0.3 and v 0.1 sum to cell 1,
// which is odd, so that texel is dark.
void SampleCheckerColour(float u, float v, int rgb[3]) {
    const bool light = ((static_cast<int>(u * 4) + static_cast<int>(v * 4)) & 1) == 0;
    rgb[0] = 255;
    rgb[1] = light ? 255 : 64;
    rgb[2] = light ? 255 : 64;
}

// Perspective projection about the screen centre, with y flipped because screen rows grow
// downwards. p.z must not be 0.
void SampleProject(const Renderer& r, Vector3 p, float* x, float* y) {
    *x = static_cast<float>(r.screenWidth) / 2 + r.projectionDistance * p.x / p.z;
    *y = static_cast<float>(r.screenHeight) / 2 - r.projectionDistance * p.y / p.z;
}

// Fails at once without a device. Otherwise a false return means a texture or vertex buffer was
// not made.
bool SampleScene::Build(Renderer& r, bool withEffects) {
    if (!r.device) return false;
    effects = withEffects;
    std::vector<std::uint8_t> checker(kTextureSize * kTextureSize * 4);
    for (int y = 0; y < kTextureSize; y++) {
        for (int x = 0; x < kTextureSize; x++) {
            int rgb[3];
            SampleCheckerColour((x + 0.5f) / kTextureSize, (y + 0.5f) / kTextureSize, rgb);
            std::uint8_t* p = &checker[4 * (y * kTextureSize + x)];
            p[0] = static_cast<std::uint8_t>(rgb[0]);
            p[1] = static_cast<std::uint8_t>(rgb[1]);
            p[2] = static_cast<std::uint8_t>(rgb[2]);
            p[3] = 255;
        }
    }
    r.CreateTextureAt(kCheckerTexture, kTextureSize, checker.data(), kTextureSize, 0);
    std::vector<std::uint8_t> white(kTextureSize * kTextureSize * 4, 255);
    r.CreateTextureAt(kPlainTexture, kTextureSize, white.data(), kTextureSize, 0);
    // Both textures must exist before their materials are set.
    if (!r.textures->Get(kCheckerTexture) || !r.textures->Get(kPlainTexture)) return false;
    // No highlights, so each flat side has one colour from the diffuse term alone.
    TextureMaterial* material = r.GetTextureMaterial(kCheckerTexture);
    TextureMaterial::SetColor3(material, 0, 0, 0, 1);
    // The block's white texture takes its orange from colours 1 and 2 of this material.
    TextureMaterial* orange = r.GetTextureMaterial(kPlainTexture);
    TextureMaterial::SetColor1(orange, 1.0f, 0.5f, 0.1f, 1);
    TextureMaterial::SetColor2(orange, 1.0f, 0.5f, 0.1f, 1);
    TextureMaterial::SetColor3(orange, 0, 0, 0, 1);

    // Only the cube passes the scene as its record, so the face fields describe the cube.
    FillBox(cube, {0.6f, 0.3f, 6.0f}, {1, 1, 1}, 35 * kPi / 180, -25 * kPi / 180, this);
    FillBox(block, {-2.2f, -1.2f, 7.0f}, {0.5f, 0.8f, 0.5f}, 20 * kPi / 180, 0, nullptr);
    Vector3 direction{0.4f, -0.6f, 1.0f};
    // (0.4, -0.6, 1) has length ≈ 1.233 and becomes ≈ (0.324, -0.487, 0.811).
    direction.Normalize();
    lightDirection = direction;

    // Over the cube's centre.
    float cx = 0, cy = 0;
    // The marker quad is centred 40 pixels right of and below the cube's projected centre: quadX =
    // cx - 12 + 40.
    SampleProject(r, {0.6f, 0.3f, 6.0f}, &cx, &cy);
    quadSize = 24;
    quadX = cx - quadSize / 2 + 40;
    quadY = cy - quadSize / 2 + 40;
    // Effect objects are built only when effects are on, matching the draw in DrawFrame.
    if (effects && !BuildEffectObjects(r, *this)) return false;
    return cube.vertexBuffer && block.vertexBuffer;
}

bool SampleScene::DrawFrame(Renderer& r) {
    // Nothing is drawn or presented when the frame cannot begin.
    if (!r.BeginFrame()) return false;
    r.Clear();
    r.SetProjection();
    r.specularEnabled = 0;
    r.SetState(kStateLighting, kStateOn);
    r.SetAmbient(kAmbient, kAmbient, kAmbient);
    r.SetDirectionalLight(0, lightDirection, 1, 1, 1);
    r.EnableLight(0);
    // Near the block only: its range ends well before the cube.
    r.SetPointLight(1, {-4.0f, -1.4f, 6.6f}, 0.8f, 0.8f, 1.0f, 0.0f, 2.0f);
    r.EnableLight(1);

    r.BindTexture(kCheckerTexture);
    r.currentObject = &cube;
    r.DrawCurrentObject();
    r.BindTexture(kPlainTexture);
    r.currentObject = &block;
    r.DrawCurrentObject();
    if (effects) DrawEffectObjects(r, *this);
    // No object pointer is left set once the 3D draws are done.
    r.currentObject = nullptr;

    r.SetState(kStateLighting, kStateOff);
    // The 2D overlay is drawn unlit and without textures.
    r.SetState(kStateTextureStage0, kStageNoTextures);
    r.DrawQuad2D(quadX, quadY, quadSize, quadSize, 0, 0, 1, 1, 0, 0.5f, 1);
    r.DrawQuad2D(20, 20, 60, 30, 0, 0, 1, 1, 0, 1, 0);
    r.DrawLine2D(20, 70, 300, 70, 1, 1, 0);
    r.DrawLine2D(20, 80, 300, 120, 0, 1, 1);
    r.EndFrame();
    r.Present();
    return true;
}

// The embedded geometries are released in place. The board is heap-held, so it is deleted and
// nulled, and a second call skips it.
void SampleScene::Release() {
    cube.Release();
    block.Release();
    for (RenderGeometry* g : {&environmentBox, &panel, &floor, &card, &cardVolume, &bumpPanel}) g->Release();
    if (layeredBoard) {
        layeredBoard->Release();
        delete layeredBoard;
        layeredBoard = nullptr;
    }
}
