// The environment-map and two-texture paths of the object drawing, through the built-in effects.

#include <cmath>
#include <cstring>

#include "engine/trace.h"
#include "render_d3d8/builtin_effects.h"
#include "render_d3d8/draw_internal.h"
#include "render_common/vertex_formats.h"

namespace {

constexpr int kNormalFormat = 5;  // position, normal, one coordinate set: what the shaders read
constexpr UINT kNormalStride = 32;
// The direction of an object at its own environment centre, and of a light it sits on.
constexpr Vector3 kStraightDown = {0, -1, 0};

bool Normalised(float x, float y, float z, Vector3* out) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    *out = {x / length, y / length, z / length};
    return true;
}

// (normalize(p - light), 1), or (0, 0, 0, 1) without a light or with p on it.
D3DXVECTOR4 DirectionFromLight(const Renderer& r, int slot, const Vector3& p) {
    if (slot < 0 || slot >= Renderer::kLights) return {0, 0, 0, 1};
    const LightSlot& light = r.lights[slot];
    Vector3 d;
    if (!Normalised(p.x - light.x, p.y - light.y, p.z - light.z, &d)) return {0, 0, 0, 1};
    return {d.x, d.y, d.z, 1};
}

}  // namespace

// Only the 32-byte normal format carries what the environment shaders read; any other is drawn plain.
bool DrawEnvironment(DrawContext& c, const RenderBatch* batch) {
    Renderer& r = c.r;
    RenderGeometry& g = c.g;
    if (g.formatId != kNormalFormat) {
        Trace("environment drawing: the geometry has no normals in the 32-byte format; drawn plain");
        c.device->SetIndices(g.indexBuffer, 0);
        DrawWholeOrBatch(c, batch);
        return true;
    }
    if (!CreateEnvironmentEffects(r)) return false;
    const bool twoLights = r.options.Get("Env Mapping") == 1;
    const int slot = twoLights ? kEnvironmentEffect2 : kEnvironmentEffect1;
    ID3DXEffect* effect = r.effects[slot];
    D3DXTECHNIQUE_DESC technique{};
    if (FAILED(effect->FindNextValidTechnique(nullptr, &technique))) {
        Trace("environment drawing: no technique this device can draw");
        return false;
    }
    effect->SetTechnique(technique.Name);

    D3DXMATRIX world, view, projection, viewProj, inverse;
    c.device->GetTransform(D3DTS_WORLD, &world);
    c.device->GetTransform(D3DTS_VIEW, &view);
    c.device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&viewProj, &view, &projection);
    EffectInputTextures inputs(r);
    IDirect3DBaseTexture8* environmentMap = inputs.Take(0);
    IDirect3DBaseTexture8* ownMap = inputs.Take(1);
    // A view without an inverse leaves the camera at the origin.
    D3DXVECTOR4 camera{0, 0, 0, 0};
    if (D3DXMatrixInverse(&inverse, nullptr, &view))
        camera = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], 0};

    const Vector3 p{world.m[3][0], world.m[3][1], world.m[3][2]};
    Vector3 d;
    if (!Normalised(p.x - g.centre.x, p.y - g.centre.y, p.z - g.centre.z, &d)) d = kStraightDown;
    D3DXVECTOR4 light{d.x, d.y, d.z, 1};
    D3DXVECTOR4 light2{0, 0, 0, 1};
    if (twoLights) {
        const int i = Renderer::NearestLight(&r, p);
        light = DirectionFromLight(r, i, p);
        light2 = DirectionFromLight(r, Renderer::NearestLightExcept(&r, i, p), p);
    }
    g.environmentDirection = {-d.x, -d.y, -d.z};
    Matrix4 lightFrame;
    lightFrame.SetCamera(0, 0, 0, -d.x, -d.y, -d.z, 0);
    D3DXMATRIX matLight;
    std::memcpy(matLight.m, lightFrame.m, sizeof matLight.m);

    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProj);
    effect->SetMatrix("matLight", &matLight);
    effect->SetVector("vecLight", &light);
    effect->SetVector("posCamera", &camera);
    effect->SetTexture("texMap", ownMap);
    effect->SetTexture("texEnvMap", environmentMap);
    if (twoLights) {
        const D3DXVECTOR4 ambient{r.ambient[0], r.ambient[1], r.ambient[2], 0};
        effect->SetVector("ambient", &ambient);
        effect->SetVector("vecLight2", &light2);
    }
    c.device->SetStreamSource(0, g.vertexBuffer, kNormalStride);
    c.device->SetVertexShader(VertexFvf(kNormalFormat));
    c.device->SetIndices(g.indexBuffer, 0);
    PassLoop(c, effect, [&] { DrawWholeOrBatch(c, batch); });
    return true;
}

bool DrawTwoTexture(DrawContext& c, const RenderBatch* batch) {
    if (!CreateTwoTextureEffects(c.r)) return false;
    DrawTwoTextureEffect(c, batch);
    return true;
}
