#pragma once
// The device types of this program's renderer under the names that the code written once for both
// renderers uses (render_d3d9/shared/). Each renderer puts its own interface/ folder on the include path.

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "render_d3d9/texture_object.h"

using RenderDevice = IDirect3DDevice9;

class ID3DXEffect;

// The effect's first valid technique made current, through this program's effect library.
void SelectFirstValidTechnique(ID3DXEffect* effect);

// The flags under which the lightmapped builder writes a vertex colour: 0x20 brings the alpha along,
// 0x2 the colour alone.
constexpr std::uint32_t kBuilderRgbaColourFlag = 0x20;
constexpr std::uint32_t kBuilderRgbColourFlag = 0x2;
