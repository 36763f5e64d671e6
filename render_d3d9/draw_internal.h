#pragma once
// What the drawing of the current object shares with the built-in effect paths, beside the context,
// draws and pass loop both renderers share.

#include <cstdint>

#include "render_shared/effect_draw_context.h"

constexpr std::uint32_t kDrawBumpUnlit = 0x20000;

// The tweening declaration (with the second coordinate set) or the effect tweening declaration, made
// on first use; null when the device refuses it.
IDirect3DVertexDeclaration9* TweeningDeclaration(Renderer& r, bool withSecondUv);

// Lightmap and bump geometry of format 7, batch by batch over the blend kinds firstKind to lastKind.
bool DrawLightmapBump(DrawContext& c, int firstKind, int lastKind);
// The same for format 9 through the joined bump effect; drawn is false when no technique of it can be
// drawn, and the caller then draws the batches the plain way.
bool DrawJoinedBump(DrawContext& c, int firstKind, int lastKind, bool* drawn);
