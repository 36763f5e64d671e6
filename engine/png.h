#pragma once

#include <cstdint>

#include "engine/image.h"

// Reads a PNG picture of 8-bit samples without interlacing: grey, RGB, palette or RGBA. alphaMode
// chooses how an RGB picture gets its alpha (the others keep theirs):
// 0 opaque, 1 transparent where r + g + b < 10 else g_imageAlpha, 2 a ramp over the luminance,
// 3 128, 4 70, 5 150, 6 g_imageAlpha, 7 magenta (within 2) becomes transparent black, else g_imageAlpha.
// A file that cannot be decoded leaves image->pixels null and traces why; when only the header could be
// read, width, height and the flags are those of the header.
void LoadPngImage(const char* path, Image* image, uint8_t alphaMode);
