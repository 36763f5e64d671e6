// The environment-map and two-texture paths of the object drawing, through the built-in effects.

#include "engine/trace.h"
#include "render_d3d8/builtin_effects.h"
#include "render_d3d8/draw_internal.h"
#include "render_common/vertex_formats.h"

namespace {

constexpr UINT kNormalStride = 32;
// The direction of an object at its own environment centre.
constexpr Vector3 kStraightDown = {0, -1, 0};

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

    const EffectTransforms t = ReadEffectTransforms(c.device);
    EffectInputTextures inputs(r);
    const Vector3 p = t.Position();
    Vector3 d;
    if (!Normalised(p.x - g.centre.x, p.y - g.centre.y, p.z - g.centre.z, &d)) d = kStraightDown;
    SetEnvironmentParameters(c, effect, t, d, twoLights, inputs);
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
