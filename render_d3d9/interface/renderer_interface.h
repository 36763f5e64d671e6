#pragma once
// Everything the code written once for both renderers may call, as this program's renderer declares it.

#include "platform/d3dx/d3dx9.h"
#include "render_d3d9/render_geometry.h"
#include "render_d3d9/renderer.h"
#include "render_d3d9/shared/resource_registry.h"
#include "render_d3d9/shared/screenshot.h"
#include "render_d3d9/shared/texture_manager.h"
#include "render_d3d9/shared/texture_object.h"
#include "renderer_device.h"
