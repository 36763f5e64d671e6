#pragma once

#include <cstdint>

#include "engine/image.h"

// The alpha that alpha mode 6 gives to three-component pictures (low byte).
extern uint32_t g_j2kAlpha;

// Reads a JPEG 2000 picture, a bare codestream or one inside a JP2 file, of one, three or four
// components. alphaMode chooses how a three-component picture gets its alpha:
// 0 opaque, 1 transparent where r + g + b < 50, 3 128, 4 70, 5 150, 6 g_j2kAlpha, 7 transparent where black.
// A file that cannot be decoded leaves image->pixels null and traces why.
void LoadJ2kImage(const char* path, Image* image, uint32_t alphaMode);
