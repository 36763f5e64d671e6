#pragma once
// The game link's frames on the wire: a 12-byte header (length, type, an 8-byte tag) and at most 480
// bytes of payload, and the byte-order hooks of their fields.

#include <cstdint>

inline constexpr int kNetMaxPayload = 480;
inline constexpr int kNetHeaderSize = 12;
inline constexpr int kNetTagSize = 8;

// Byte-order hooks of the game link's frame headers and payload fields. The wire is little-endian, as
// is every machine the game runs on, so both return their argument unchanged.
inline std::uint16_t WireU16(std::uint16_t value) {
    return value;
}
inline std::uint32_t WireU32(std::uint32_t value) {
    return value;
}
