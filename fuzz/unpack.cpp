// Packed blocks through UnpackBuffer: the first byte is the filter mode (5 to 7 are unknown),
// the next two the unpacked size (little-endian), the rest the raw DEFLATE stream. Larger sizes only
// make each run slower: the filters treat every size alike.
#include <cstdint>
#include <cstdlib>

#include "engine/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 3;
    if (size < kHead) return 0;
    const uint32_t unpacked = data[1] | uint32_t{data[2]} << 8;
    const PackedBlock block{data[0] & 7u, static_cast<uint32_t>(size - kHead), unpacked, data + kHead};
    std::free(UnpackBuffer(&block));
    return 0;
}
