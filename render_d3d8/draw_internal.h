#pragma once
// What the drawing of the current object shares with its layered form: beside the context, draws and
// pass loop both renderers share, the effect paths that draw either the whole object or one layer.

#include "render_shared/effect_draw_context.h"

// The built-in effect paths: false when an effect could not be made or has no technique, and the
// whole call stops before the stage restore. A batch of null draws the whole object.
bool DrawEnvironment(DrawContext& c, const RenderBatch* batch);
bool DrawTwoTexture(DrawContext& c, const RenderBatch* batch);
bool DrawShadowVolume(DrawContext& c);
// The layered path (geometry with batched set): false when the call stops before the stage restore.
bool DrawLayered(DrawContext& c);
