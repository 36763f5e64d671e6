// The transforms the built-in effects read, and the environment effect's parameters, the same in both
// programs; each program chooses the direction of an object at its own environment centre.

#include <cmath>
#include <cstring>

#include "render_shared/effect_draw_context.h"

EffectTransforms ReadEffectTransforms(RenderDevice* device) {
    EffectTransforms t;
    device->GetTransform(D3DTS_VIEW, &t.view);
    device->GetTransform(D3DTS_WORLD, &t.world);
    device->GetTransform(D3DTS_PROJECTION, &t.projection);
    D3DXMatrixMultiply(&t.viewProj, &t.view, &t.projection);
    // A view without an inverse leaves the camera at the origin.
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &t.view))
        t.camera = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], 0};
    return t;
}

bool Normalised(float x, float y, float z, Vector3* out) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    *out = {x / length, y / length, z / length};
    return true;
}

namespace {

// (normalize(p - light), 1), or (0, 0, 0, 1) without a light or with p on it.
D3DXVECTOR4 DirectionFromLight(const Renderer& r, int slot, const Vector3& p) {
    if (slot < 0 || slot >= Renderer::kLights) return {0, 0, 0, 1};
    const LightSlot& light = r.lights[slot];
    Vector3 d;
    if (!Normalised(p.x - light.x, p.y - light.y, p.z - light.z, &d)) return {0, 0, 0, 1};
    return {d.x, d.y, d.z, 1};
}

}  // namespace

void SetEnvironmentParameters(DrawContext& c, ID3DXEffect* effect, const EffectTransforms& t,
                              const Vector3& d, bool twoLights, EffectInputTextures& inputs) {
    Renderer& r = c.r;
    RenderBaseTexture* environmentMap = inputs.Take(0);
    RenderBaseTexture* ownMap = inputs.Take(1);
    const Vector3 p = t.Position();
    D3DXVECTOR4 light{d.x, d.y, d.z, 1};
    D3DXVECTOR4 light2{0, 0, 0, 1};
    if (twoLights) {
        const int i = Renderer::NearestLight(&r, p);
        light = DirectionFromLight(r, i, p);
        light2 = DirectionFromLight(r, Renderer::NearestLightExcept(&r, i, p), p);
    }
    c.g.environmentDirection = {-d.x, -d.y, -d.z};
    Matrix4 lightFrame;
    lightFrame.SetCamera(0, 0, 0, -d.x, -d.y, -d.z, 0);
    D3DXMATRIX matLight;
    std::memcpy(matLight.m, lightFrame.m, sizeof matLight.m);

    effect->SetMatrix("matWorld", &t.world);
    effect->SetMatrix("matViewProj", &t.viewProj);
    effect->SetMatrix("matLight", &matLight);
    effect->SetVector("vecLight", &light);
    effect->SetVector("posCamera", &t.camera);
    effect->SetTexture("texMap", ownMap);
    effect->SetTexture("texEnvMap", environmentMap);
    if (twoLights) {
        const D3DXVECTOR4 ambient{r.ambient[0], r.ambient[1], r.ambient[2], 0};
        effect->SetVector("ambient", &ambient);
        effect->SetVector("vecLight2", &light2);
    }
}
