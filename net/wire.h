#pragma once

#include <cstdint>

// Byte-order hooks of the game link's frame headers and payload fields. The wire is little-endian, as
// is every machine the game runs on, so both return their argument unchanged.
inline std::uint16_t WireU16(std::uint16_t value) {
    return value;
}
inline std::uint32_t WireU32(std::uint32_t value) {
    return value;
}
