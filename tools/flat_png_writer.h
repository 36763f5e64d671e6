#pragma once
// A PNG writer of its own for large flat pictures such as a rendered help page: long runs of one colour
// and rows that repeat the row above. Its deflate coder looks for just those two repetitions, each at a
// glance (a run is a match one pixel back, a repeated row an Up-filtered row of zeros), and codes with the
// fixed Huffman code, so it takes a small part of a general compressor's time; its files come out a little
// larger than zlib's fastest level.

#include <cstdint>
#include <functional>
#include <string>

// readRow(y, pixels) writes the width pixels of row y, each R, G, B, A from its lowest byte, and returns
// false; or, when row y is known to repeat row y - 1, it may return true and write nothing. channels 3
// stores RGB (the A bytes are left out), 4 RGBA. False when it cannot be written.
bool WriteFlatPng(const std::string& path, int width, int height, int channels,
                  const std::function<bool(int y, uint32_t* pixels)>& readRow);
