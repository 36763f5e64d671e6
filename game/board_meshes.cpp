/*
 * Builds generated geometry: an environment sphere rounded from a cube by the object script, a
 * normal-map texture from a height map, and, for BoardScene, the flare disc, the glow ring, the
 * board with its frame and the board's baked lightmaps. BakeBoardLightmap is run on the mesh
 * BuildBoardMesh returns and must get the same square size and count, so the lightmap spans the
 * mesh exactly. It reads lightPositions and lightmapColor, so those must be set before it runs.
 */
#include "game/board_meshes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/object_script.h"
#include "engine/trace.h"
#include "game/board_scene.h"
#include "game/scene_internal.h"
#include "renderer_interface.h"

namespace {

constexpr int32_t kFlareRim = 32;
constexpr float kFlareStep = 0.19634954f;  // 2 pi / 32
constexpr int32_t kRingSteps = 16;
constexpr float kRingStep = 0.3926991f;  // 2 pi / 16
constexpr float kRingInner = 0.3f;
constexpr int32_t kFrameMargin = 3;    // frame width in squares on each side of the board
constexpr float kFrameRepeats = 11.0f;  // the frame picture repeats this often across the board
constexpr float kLightFalloff = 0.0025f;
// The room of the object script's accumulator for the environment sphere: 12 faces after four
// tessellations are 3,072, with at most three vertices each.
constexpr int32_t kSphereRoom = 12 * 256 * 3;
// Runs TESSELATE four times on the cube passed to Run, which is what kSphereRoom's 12 x 4^4 faces
// assume, then NORMALIZE.
const char* const kSphereScript =
    "OBJ DUPLICATE OBJ1\nOBJ TESSELATE\nOBJ TESSELATE\nOBJ TESSELATE\nOBJ TESSELATE\nOBJ NORMALIZE\nEND\n";

// Four corners per cube side, given as signs and scaled by half of each size, so the cube spans
// -size/2 to size/2 on every axis.
const int8_t kCubeCorners[6][4][3] = {
    {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}}, {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},     {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},
    {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}, {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
};
// Texture coordinates per corner, held just inside 0 and 1.
const float kCubeUv[4][2] = {{0.00001f, 0.00001f}, {0.99999f, 0.00001f}, {0.99999f, 0.99999f}, {0.00001f, 0.99999f}};

// Maps -1..1 to 1..255: v = 0 gives 128, v = 1 gives 255 and v = -1 gives 1.
uint8_t NormalByte(float v) {
    return static_cast<uint8_t>(static_cast<int>(128.0f + 127.0f * v));
}

}  // namespace

MeshObject* BuildEnvironmentSphere(float sizeX, float sizeY, float sizeZ, int32_t firstGroup) {
    auto* cube = new MeshObject;
    // 24 vertices, four to a side so each side keeps its own texture coordinates, and 12
    // triangles, two to a side.
    cube->Allocate(24, 12);
    for (int side = 0; side < 6; side++) {
        for (int c = 0; c < 4; c++) {
            MeshVertex& v = cube->vertices[side * 4 + c];
            const int8_t* k = kCubeCorners[side][c];
            v.position.Set(sizeX * k[0] / 2, sizeY * k[1] / 2, sizeZ * k[2] / 2);
            v.uv.Set(kCubeUv[c][0], kCubeUv[c][1]);
            v.colour.Set(0.8f, 0.8f, 0.8f, 1.0f);
        }
        cube->SetQuadFaces(2 * side, 4 * side, 4 * side + 1, 4 * side + 2, 4 * side + 3);
        for (int f = 2 * side; f < 2 * side + 2; f++) {
            // Each side gets its own group, counted up from firstGroup.
            cube->faces[f].group = firstGroup + side;
            cube->faces[f].flag = 0;
        }
    }
    cube->LinkFaceVertices();
    cube->ComputeVertexNormals(-1);

    std::vector<MeshVertex> vertices(kSphereRoom);
    std::vector<MeshFace> faces(kSphereRoom);
    ObjectScript script;
    script.vertices = vertices.data();
    script.faces = faces.data();
    script.vertexCapacity = script.faceCapacity = kSphereRoom;
    script.Run(kSphereScript, cube);
    MeshObject* sphere = script.BuildMesh();

    cube->Release();
    delete cube;
    // The per-side groups are reset on the result, so every sphere face ends with group 0 and flag
    // 0.
    for (int32_t f = 0; f < sphere->faceCount; f++) {
        sphere->faces[f].flag = 0;
        sphere->faces[f].group = 0;
    }
    return sphere;
}

int32_t CreateNormalMapTexture(const uint8_t* heights, int32_t width, int32_t height) {
    // Each normal comes from forward differences to the right and lower neighbours, wrapping at
    // the last column and row. With c = 100 and r = 151, the x slope is 51 / 255 x -16 = -3.2,
    // before normalizing against z = -1.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int32_t x = 0; x < width; x++) {
        for (int32_t y = 0; y < height; y++) {
            const float c = heights[y * width + x];
            const float r = heights[y * width + (x + 1) % width];
            const float d = heights[((y + 1) % height) * width + x];
            Vector3 n{(r - c) / 255.0f * -16.0f, (d - c) / 255.0f * -16.0f, -1.0f};
            n.Normalize();
            uint8_t* p = &out[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = NormalByte(n.x);
            p[1] = NormalByte(n.y);
            p[2] = NormalByte(n.z);
            p[3] = 255;
        }
    }
    // Created as a square texture of side width, so callers pass square height maps.
    return g_renderer.CreateTexture(width, out.data(), width, 0);
}

// A fan of 32 triangles. Vertex 0 sits at the centre, white and opaque, and vertices 1 to 32 lie
// around the unit circle in the z = 0 plane, transparent black, so colour fades out towards the
// rim.
void BoardScene::BuildFlareMeshes() {
    flareDisc.flags = kColouredFlags;
    flareDisc.AttachRenderer(&g_renderer);
    // 33 vertices and 96 indices, three per triangle.
    flareDisc.CreateSingle(kFlareRim + 1, kFlareRim * 3);
    flareDisc.LockVertices();
    flareDisc.LockIndices();
    flareDisc.SetVertexPosition(0, 0, 0, 0);
    flareDisc.SetVertexColorRgba(0, 1, 1, 1, 1);
    for (int k = 1; k <= kFlareRim; k++) {
        const float a = static_cast<float>(k - 1) * kFlareStep;
        flareDisc.SetVertexPosition(k, std::cos(a), std::sin(a), 0);
        flareDisc.SetVertexColorRgba(k, 0, 0, 0, 0);
    }
    for (int i = 0; i < kFlareRim; i++) {
        // The modulo closes the fan: triangle 31 uses vertices 0, 1 and 32.
        flareDisc.SetTriangle(i, 0, static_cast<uint16_t>((i + 1) % kFlareRim + 1), static_cast<uint16_t>(i + 1));
    }
    flareDisc.UnlockVertices();
    flareDisc.UnlockIndices();

    // 33 vertices: the centre, 16 inner vertices at radius 0.3 and 16 outer ones on the unit
    // circle. 48 triangles: 16 in the centre fan and two for each of the 16 steps of the band
    // between the rings.
    glowRing.Allocate(1 + 2 * kRingSteps, 3 * kRingSteps);
    glowRing.vertices[0].position.Set(0, 0, 0);
    glowRing.vertices[0].colour.Set(1, 1, 1, 1);
    for (int k = 0; k < kRingSteps; k++) {
        const float a = static_cast<float>(k) * kRingStep;
        MeshVertex& inner = glowRing.vertices[1 + k];
        inner.position.Set(kRingInner * std::cos(a), kRingInner * std::sin(a), 0);
        inner.colour.Set(0.36f, 0.36f, 0.36f, 0.9f);
        MeshVertex& outer = glowRing.vertices[1 + kRingSteps + k];
        outer.position.Set(std::cos(a), std::sin(a), 0);
        outer.colour.Set(0, 0, 0, 0);
    }
    // Fan triangles take face indices 0 to 15 and band triangles 16 to 47. For i = 16, m = 0 wraps
    // back to the first step, giving fan 0, 1, 16 and band 16, 1, 17 and 16, 17, 32.
    for (int i = 1; i <= kRingSteps; i++) {
        const int m = i % kRingSteps;
        glowRing.SetTriangle(i - 1, 0, m + 1, i);
        glowRing.SetTriangle(kRingSteps + 2 * (i - 1), i, m + 1, m + 1 + kRingSteps);
        glowRing.SetTriangle(kRingSteps + 1 + 2 * (i - 1), i, m + 1 + kRingSteps, i + kRingSteps);
    }
    for (int32_t f = 0; f < glowRing.faceCount; f++) glowRing.faces[f].group = 0;
    glowRing.LinkFaceVertices();
}

// Lays out n x n squares of side s centred on the origin in the y = 0 plane, each with four
// unshared vertices and two faces. Eight frame vertices and eight frame faces follow after them.
MeshObject* BoardScene::BuildBoardMesh(float s, int32_t n) {
    auto* mesh = new MeshObject;
    mesh->Allocate(4 * n * n + 8, 2 * n * n + 8);
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = 0; j < n; j++) {
            // Square (i, j) owns the vertices from 4 (i + n j) and the faces from 2 (i + n j); for
            // n = 8, square (1, 2) starts at vertex 68 and face 34.
            const int32_t v = 4 * (i + n * j);
            const float x0 = (static_cast<float>(i) - static_cast<float>(n) / 2) * s, x1 = x0 + s;
            const float z0 = (static_cast<float>(j) - static_cast<float>(n) / 2) * s, z1 = z0 + s;
            const float corners[4][4] = {{x0, z0, 0, 0}, {x1, z0, 1, 0}, {x1, z1, 1, 1}, {x0, z1, 0, 1}};
            for (int c = 0; c < 4; c++) {
                MeshVertex& vertex = mesh->vertices[v + c];
                vertex.position.Set(corners[c][0], 0, corners[c][1]);
                vertex.uv.Set(corners[c][2], corners[c][3]);
                vertex.colour.Set(1, 1, 1, 1);
            }
            const int32_t face = 2 * (i + n * j);
            mesh->SetQuadFaces(face, v + 3, v + 2, v + 1, v);
            // (i + j - 1) & 1 alternates the two square textures. Square (0, 0) gets
            // squareTextures[1], and squares where i + j is odd get squareTextures[0].
            const int16_t texture = static_cast<int16_t>(squareTextures[(i + j - 1) & 1]);
            mesh->faces[face].texture = mesh->faces[face + 1].texture = texture;
        }
    }
    const int32_t b = 4 * n * n;
    // Outer frame corners lie kFrameMargin squares beyond the board, and inner corners sit on the
    // board's edge. For n = 8 and s = 1 that is ±7 and ±4, with width 14.
    const float a = -(static_cast<float>(n) / 2 + kFrameMargin) * s;
    const float c = (static_cast<float>(n) / 2 + kFrameMargin) * s;
    const float d = static_cast<float>(n) * s / 2;
    const float width = static_cast<float>(n + 2 * kFrameMargin) * s;
    const float frame[8][2] = {{a, c}, {c, c}, {c, a}, {a, a}, {-d, d}, {d, d}, {d, -d}, {-d, -d}};
    for (int k = 0; k < 8; k++) {
        MeshVertex& vertex = mesh->vertices[b + k];
        vertex.position.Set(frame[k][0], 0, frame[k][1]);
        vertex.colour.Set(1, 1, 1, 1);
        // The frame's u and v run from 0 at -width/2 to kFrameRepeats at +width/2, so x = 0 gets
        // 5.5.
        vertex.uv.Set((frame[k][0] / width + 0.5f) * kFrameRepeats, (frame[k][1] / width + 0.5f) * kFrameRepeats);
    }
    const int32_t f = 2 * n * n;
    // Each quad joins one outer edge to the matching inner edge, one quad per side.
    mesh->SetQuadFaces(f, b, b + 1, b + 5, b + 4);
    mesh->SetQuadFaces(f + 2, b + 1, b + 2, b + 6, b + 5);
    mesh->SetQuadFaces(f + 4, b + 2, b + 3, b + 7, b + 6);
    mesh->SetQuadFaces(f + 6, b + 3, b, b + 4, b + 7);
    for (int32_t k = f; k < f + 8; k++) mesh->faces[k].texture = static_cast<int16_t>(boardTexture);
    // Every face, squares and frame alike, gets group 0 and flag 1.
    for (int32_t k = 0; k < mesh->faceCount; k++) {
        mesh->faces[k].group = 0;
        mesh->faces[k].flag = 1;
    }
    mesh->LinkFaceVertices();
    mesh->ComputeVertexNormals(-1);
    return mesh;
}

// Samples a size x size grid over the frame's extent and writes an intensity map and a
// light-direction map into two lightmap pages. It then points every vertex's uv2 and every face's
// attribute2 and attribute3 at those pages.
void BoardScene::BakeBoardLightmap(MeshObject* mesh, float s, int32_t n) {
    const int32_t size = lightmapSize;
    std::vector<uint8_t> light(static_cast<size_t>(size) * size * 4);
    std::vector<uint8_t> direction(light.size());
    g_renderer.ResetLightmaps();
    const int32_t page = g_renderer.AllocLightmap();
    // This allocation's result is not kept; the direction map is addressed as page + 1.
    g_renderer.AllocLightmap();

    const float a = -kFrameMargin * s - static_cast<float>(n) * s / 2;
    const float width = static_cast<float>(n + 2 * kFrameMargin) * s;
    // Dividing width by size - 1 puts the last sample on the far edge. For n = 8, s = 1 and size
    // 128, samples run from -7 to 7 in steps of 14 / 127; size 1 gives a single sample at the near
    // corner.
    const float step = size > 1 ? width / static_cast<float>(size - 1) : 0.0f;
    for (int32_t i = 0; i < size; i++) {
        for (int32_t j = 0; j < size; j++) {
            const Vector3 p{a + step * static_cast<float>(i), 0, a + step * static_cast<float>(j)};
            float intensity = 0;
            Vector3 sum;  // the two light directions added
            // Each light adds its y term divided by 1 + 0.0025 d squared. At the origin, the light
            // at (-10, -10, 0) gives 0.707 / 1.5 = 0.47 and the one at (5, -5, 1) gives 0.70 /
            // 1.13 = 0.62; their sum is then clamped to 1.
            for (const Vector3& l : lightPositions) {
                Vector3 dir = p.Sub(l.x, l.y, l.z);
                const float distance = dir.Length();
                dir.Normalize();
                // N = (0, -1, 0): the board faces up, towards -y.
                intensity += std::max(0.0f, dir.y) / (1.0f + kLightFalloff * distance * distance);
                sum.Set(sum.x + dir.x, sum.y + dir.y, sum.z + dir.z);
            }
            intensity = std::min(1.0f, intensity);
            // Texels are indexed row j, column i, so x runs along a row and z down the rows.
            uint8_t* l = &light[(static_cast<size_t>(j) * size + i) * 4];
            l[0] = static_cast<uint8_t>(static_cast<int>(intensity * lightmapColor.x * 255.0f));
            l[1] = static_cast<uint8_t>(static_cast<int>(intensity * lightmapColor.y * 255.0f));
            l[2] = static_cast<uint8_t>(static_cast<int>(intensity * lightmapColor.z * 255.0f));
            l[3] = 0;
            uint8_t* d = &direction[(static_cast<size_t>(j) * size + i) * 4];
            // The sum of two unit directions has components in -2..2; halving and adding 1 brings
            // them to 0..2, and scaling gives 0..254. Green holds z and blue holds the negated y.
            d[0] = static_cast<uint8_t>(static_cast<int>((sum.x * 0.5f + 1.0f) * 127.0f));
            d[1] = static_cast<uint8_t>(static_cast<int>((sum.z * 0.5f + 1.0f) * 127.0f));
            d[2] = static_cast<uint8_t>(static_cast<int>((-sum.y * 0.5f + 1.0f) * 127.0f));
            d[3] = 127;
        }
    }
    g_renderer.UpdateLightmap(page, light.data());
    g_renderer.UpdateLightmap(page + 1, direction.data());

    for (int32_t v = 0; v < mesh->vertexCount; v++) {
        MeshVertex& vertex = mesh->vertices[v];
        // uv2 maps the frame extent, -width/2 to width/2, onto 0..1, the same span the sample grid
        // covers.
        vertex.uv2.Set(vertex.position.x / width + 0.5f, vertex.position.z / width + 0.5f);
        vertex.colour.Set(1, 1, 1, 1);
    }
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        mesh->faces[f].attribute2 = page;
        mesh->faces[f].attribute3 = page + 1;
    }
}
