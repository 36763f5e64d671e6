#pragma once
// The renderer a sample build draws through: the one of the main program, or the older program's when the
// target defines RENDER_SAMPLE_D3D8. The two renderers share their type names and never link together.

#if defined(RENDER_SAMPLE_D3D8)
#include "render_d3d8/render_geometry.h"
#include "render_d3d8/renderer.h"
#include "render_d3d8/screenshot.h"
#include "render_d3d9/shared/texture_manager.h"
#include "render_d3d8/texture_object.h"
constexpr const char* kRenderSampleProgram = "render-sample-d3d8";
#else
#include "render_d3d9/render_geometry.h"
#include "render_d3d9/renderer.h"
#include "render_d3d9/screenshot.h"
#include "render_d3d9/shared/texture_manager.h"
#include "render_d3d9/texture_object.h"
constexpr const char* kRenderSampleProgram = "render-sample";
#endif
