#pragma once

#include <string>

#include "platform/d3d8/d3d8.h"

constexpr int kScreenshotSeriesLength = 10000;

// The first name of the series prefix0000.tga, prefix0001.tga, ... whose file does not exist yet;
// false when all of them exist.
bool NextScreenshotName(const char* prefix, std::string* name);

// Writes the width x height top-left part of a lockable back buffer in R5G6B5, X1R5G5B5 or X8R8G8B8 as
// a new uncompressed 24-bit TGA file, bottom row first, under the next name of the series. False, and
// no file, when the surface cannot be locked, the format is another one or the file cannot be written.
bool WriteScreenshot(IDirect3DSurface8* backBuffer, D3DFORMAT format, int width, int height,
                     const char* prefix);
