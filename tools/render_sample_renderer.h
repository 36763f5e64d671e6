#pragma once
// The renderer a sample build draws through: the one whose interface/ folder the target's renderer
// library puts on the include path. The two renderers share their type names and never link together.

#include "renderer_interface.h"

#if defined(RENDER_SAMPLE_D3D8)
constexpr const char* kRenderSampleProgram = "render-sample-d3d8";
#else
constexpr const char* kRenderSampleProgram = "render-sample";
#endif
