#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/types.h"

constexpr int kScreenshotSeriesLength = 10000;

// The first name of the series prefix0000.tga, prefix0001.tga, ... whose file does not exist yet;
// false when all of them exist.
bool NextScreenshotName(const char* prefix, std::string* name);

// Whether a back buffer of this format and size can be written: R5G6B5, X1R5G5B5 or X8R8G8B8, sides
// from 1 to 65,535.
bool ScreenshotSourceValid(D3DFORMAT format, int width, int height);

// Writes the width x height pixels of a locked back buffer (rows `pitch` bytes apart) as a new
// uncompressed 24-bit TGA file, bottom row first. A file that already exists is never overwritten; false,
// and no file, when it cannot be written.
bool WriteScreenshotFile(const std::string& name, D3DFORMAT format, const std::uint8_t* bits, int pitch,
                         int width, int height);
