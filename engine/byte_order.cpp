/*
 * Returns values unchanged; a compile-time check ensures the machine is little-endian.
 */
#include "engine/byte_order.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "files are read and written as little-endian");

uint32_t ByteOrderU32(uint32_t value) {
    return value;
}
