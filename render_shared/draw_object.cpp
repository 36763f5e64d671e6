// Renderer::DrawCurrentObject, the same in both programs: the object's counts, its streams, stage 0,
// the drawing path its flags and format choose, and the stage restore after it. The streams and the
// paths are each program's own.

#include "render_shared/effect_draw_context.h"

namespace {

// The path by flags and format, first match wins; false when the call stops before the restore.
bool DrawByPath(DrawContext& c) {
    const RenderGeometry& g = c.g;
    if (g.batched) return DrawBatches(c);
    if (g.flags & kGeometryEffect) {
        DrawOwnEffect(c);
        return true;
    }
    if (g.flags & kDrawShadowVolume) return DrawShadowVolume(c);
    if (g.formatId == kTwoTextureFormat || g.formatId == kLightmappedFormat) return DrawTwoTexture(c, nullptr);
    if (g.flags & kDrawEnvironment) return DrawEnvironment(c, nullptr);
    DrawPlain(c);
    return true;
}

}  // namespace

void Renderer::DrawCurrentObject() {
    RenderGeometry* object = currentObject;
    if (!object || !device) return;
    if (!BeginObjectDraw(*this, *object)) return;
    DrawContext c{*this, *object, device, options.Get(kOptionStencilAtEnd) != 0};
    if (!SetObjectStreams(c)) return;
    SetStageZero(c);
    if (!DrawByPath(c)) return;
    // A tweened object's declaration is not left to the next object.
    if (object->formatId == kNormalFormat && !(object->flags & kDrawShadowVolume) && (object->flags & kGeometryFrames))
        ClearVertexDeclaration(device);
    RestoreStages(device);
}
