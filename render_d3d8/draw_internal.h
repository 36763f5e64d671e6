#pragma once
// What the drawing of the current object shares with its layered form: the context, draws, pass loop
// and effect paths both renderers declare, which draw either the whole object or one layer.

#include "render_shared/effect_draw_context.h"
