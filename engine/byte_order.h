#pragma once

#include <cstdint>

// The byte-order hook of saved games, game messages and the opening book: files and frames are
// little-endian, as is every machine the game runs on, so it returns its argument unchanged.
uint32_t ByteOrderU32(uint32_t value);
