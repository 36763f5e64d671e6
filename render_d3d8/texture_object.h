#pragma once
// The texture object is written once for both renderers; this path stays for the code that names it.
#include "render_shared/texture_object.h"
