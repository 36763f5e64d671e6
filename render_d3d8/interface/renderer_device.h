#pragma once
// The device types of this program's renderer under the names that the code written once for both
// renderers uses (render_d3d9/shared/). Each renderer puts its own interface/ folder on the include path.

#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "render_d3d8/texture_object.h"

using RenderDevice = IDirect3DDevice8;

namespace d3dx8 {
class ID3DXEffect;
}
using d3dx8::ID3DXEffect;

// The effect's first valid technique made current, through this program's effect library.
void SelectFirstValidTechnique(ID3DXEffect* effect);

// The flags under which the lightmapped builder writes a vertex colour: 0x2 brings the alpha along;
// there is no colour without it.
constexpr std::uint32_t kBuilderRgbaColourFlag = 0x2;
constexpr std::uint32_t kBuilderRgbColourFlag = 0;
