#pragma once
// The 2D batch is shared by both renderers; this path stays for the code that already names it.
#include "render_d3d9/common/batch2d.h"
