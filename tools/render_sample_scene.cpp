#include "tools/render_sample_scene.h"

#include <cmath>
#include <vector>


namespace {

constexpr int kTextureSize = 16;
constexpr float kPi = 3.14159265f;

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
    static const float kSides[6][3][3] = {
        // normal, u axis, v axis (unit box); u x v is the normal, so the sides wind clockwise
        {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    g.flags = 0x8D;
    g.CreateSingle(24, 36);
    g.LockVertices();
    g.LockIndices();
    for (int s = 0; s < 6; s++) {
        const Vector3 n{kSides[s][0][0], kSides[s][0][1], kSides[s][0][2]};
        const Vector3 u{kSides[s][1][0] * half.x, kSides[s][1][1] * half.y, kSides[s][1][2] * half.z};
        const Vector3 v{kSides[s][2][0] * half.x, kSides[s][2][1] * half.y, kSides[s][2][2] * half.z};
        const Vector3 middle{n.x * half.x, n.y * half.y, n.z * half.z};
        const Vector3 origin = Add(middle, Add(Scaled(u, -1), Scaled(v, -1)));
        const Vector3 worldNormal = Rotate(n, yaw, pitch);
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; k++) {
            const Vector3 local = Add(origin, Add(Scaled(u, 2 * uvs[k][0]), Scaled(v, 2 * uvs[k][1])));
            const Vector3 world = Add(centre, Rotate(local, yaw, pitch));
            g.SetVertexPosition(4 * s + k, world.x, world.y, world.z);
            g.SetVertexNormal(4 * s + k, worldNormal.x, worldNormal.y, worldNormal.z);
            g.SetVertexUv(4 * s + k, uvs[k][0], uvs[k][1]);
        }
        const auto base = static_cast<std::uint16_t>(4 * s);
        // Clockwise seen from outside, the default front face.
        g.SetTriangle(2 * s, base, static_cast<std::uint16_t>(base + 1),
                      static_cast<std::uint16_t>(base + 2));
        g.SetTriangle(2 * s + 1, base, static_cast<std::uint16_t>(base + 2),
                      static_cast<std::uint16_t>(base + 3));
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

}  // namespace

void SampleCheckerColour(float u, float v, int rgb[3]) {
    const bool light = ((static_cast<int>(u * 4) + static_cast<int>(v * 4)) & 1) == 0;
    rgb[0] = 255;
    rgb[1] = light ? 255 : 64;
    rgb[2] = light ? 255 : 64;
}

void SampleProject(const Renderer& r, Vector3 p, float* x, float* y) {
    *x = static_cast<float>(r.screenWidth) / 2 + r.projectionDistance * p.x / p.z;
    *y = static_cast<float>(r.screenHeight) / 2 - r.projectionDistance * p.y / p.z;
}

bool SampleScene::Build(Renderer& r) {
    if (!r.device) return false;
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
    if (!r.textures->Get(kCheckerTexture) || !r.textures->Get(kPlainTexture)) return false;
    // No highlights, so each flat side has one colour from the diffuse term alone.
    TextureMaterial* material = r.GetTextureMaterial(kCheckerTexture);
    TextureMaterial::SetColor3(material, 0, 0, 0, 1);
    TextureMaterial* orange = r.GetTextureMaterial(kPlainTexture);
    TextureMaterial::SetColor1(orange, 1.0f, 0.5f, 0.1f, 1);
    TextureMaterial::SetColor2(orange, 1.0f, 0.5f, 0.1f, 1);
    TextureMaterial::SetColor3(orange, 0, 0, 0, 1);

    FillBox(cube, {0.6f, 0.3f, 6.0f}, {1, 1, 1}, 35 * kPi / 180, -25 * kPi / 180, this);
    FillBox(block, {-2.2f, -1.2f, 7.0f}, {0.5f, 0.8f, 0.5f}, 20 * kPi / 180, 0, nullptr);
    Vector3 direction{0.4f, -0.6f, 1.0f};
    direction.Normalize();
    lightDirection = direction;

    // Over the cube's centre.
    float cx = 0, cy = 0;
    SampleProject(r, {0.6f, 0.3f, 6.0f}, &cx, &cy);
    quadSize = 24;
    quadX = cx - quadSize / 2 + 40;
    quadY = cy - quadSize / 2 + 40;
    return cube.vertexBuffer && block.vertexBuffer;
}

bool SampleScene::DrawFrame(Renderer& r) {
    if (!r.BeginFrame()) return false;
    r.Clear();
    r.SetProjection();
    r.specularEnabled = 0;
    r.SetState(10, 1);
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
    r.currentObject = nullptr;

    r.SetState(10, 0);
    r.SetState(5, 0);
    r.DrawQuad2D(quadX, quadY, quadSize, quadSize, 0, 0, 1, 1, 0, 0.5f, 1);
    r.DrawQuad2D(20, 20, 60, 30, 0, 0, 1, 1, 0, 1, 0);
    r.DrawLine2D(20, 70, 300, 70, 1, 1, 0);
    r.DrawLine2D(20, 80, 300, 120, 0, 1, 1);
    r.EndFrame();
    r.Present();
    return true;
}

void SampleScene::Release() {
    cube.Release();
    block.Release();
}
