#pragma once
// Writes 8-bit PNG files for the data generators (build tools may use libpng; the game reads them with
// its own reader).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// channels: 1 grey, 3 RGB, 4 RGBA; rows top to bottom without padding. False when it cannot be written.
bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels);

// The same, with each row written into `row` (width x channels bytes) by fillRow(y, row) as it is
// stored, so that no whole picture need be held in memory.
bool WritePngRows(const std::string& path, int width, int height, int channels,
                  const std::function<void(int y, uint8_t* row)>& fillRow);
