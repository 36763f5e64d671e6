#pragma once

#include "render_common/screenshot_file.h"
#include "renderer_device.h"

// Writes the width x height top-left part of a lockable back buffer in R5G6B5, X1R5G5B5 or X8R8G8B8 as
// a new uncompressed 24-bit TGA file, bottom row first, under the next name of the series. False, and
// no file, when the surface cannot be locked, the format is another one or the file cannot be written.
bool WriteScreenshot(RenderSurface* backBuffer, D3DFORMAT format, int width, int height, const char* prefix);
