#pragma once
// The texture manager is written once for both renderers; this path stays for the code that already names it.
#include "render_d3d9/shared/texture_manager.h"
