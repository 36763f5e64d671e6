#pragma once
// A PNG writer of its own for large flat pictures such as a rendered help page: long runs of one colour
// and rows that repeat the row above. Its deflate coder looks for just those two repetitions, each at a
// glance (a run is a match one pixel back, a repeated row an Up-filtered row of zeros), and codes with the
// fixed Huffman code, so it takes a small part of a general compressor's time; its files come out larger
// than zlib's fastest level (two and a half times on the largest help page).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A row is given as runs: a word n < 2^31 followed by n pixels, or kFlatPngRun + n followed by one pixel
// that stands n times, each pixel R, G, B, A from its lowest byte, the counts adding up to the width.
constexpr uint32_t kFlatPngRun = 0x80000000u;

// readRow(y, scratch) returns row y's runs, kept in scratch or elsewhere until the next call; or null when
// row y (> 0) is known to repeat row y - 1. channels 3 stores RGB (the A bytes are left out), 4 RGBA. False
// when it cannot be written or a row's runs do not add up to the width.
bool WriteFlatPng(const std::string& path, int width, int height, int channels,
                  const std::function<const uint32_t*(int y, std::vector<uint32_t>* scratch)>& readRow);

// The CRC-32 of PNG chunks and zlib, crc32(crc, data, size) as zlib's: 16 bytes at a time by carry-less
// multiplication where the processor has it.
uint32_t FlatPngCrc32(uint32_t crc, const uint8_t* data, size_t size);
