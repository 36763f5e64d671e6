// The engine's DEFLATE decoder, checked against zlib. The first byte picks raw or zlib form (bit 0)
// and the output limit (the other bits, 1 to 128 KiB); the rest is the stream. Where zlib decodes a raw
// stream up to its end or to the limit, ours must give the same bytes.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/inflate.h"

namespace {

constexpr uint32_t kLimitStep = 1024;

// zlib's decode of the raw stream into limit bytes: the length it reached, or -1 where it found the
// stream corrupt or truncated before either end.
long ZlibRaw(const uint8_t* input, size_t size, std::vector<uint8_t>& output) {
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) std::abort();
    z.next_in = const_cast<uint8_t*>(input);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&z, Z_FINISH);
    const long reached = static_cast<long>(z.total_out);
    inflateEnd(&z);
    if (status == Z_STREAM_END) return reached;
    // Stopped by the full output, not by a fault it has seen.
    if (status == Z_BUF_ERROR && z.avail_out == 0) return reached;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool zlib = data[0] & 1;
    const uint32_t limit = ((data[0] >> 1) + 1) * kLimitStep;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    std::vector<uint8_t> output(limit);
    g_inflate.outputLimit = limit;
    InflateResetNodes();
    const uint32_t reached =
        zlib ? InflateZlib(stream, length, output.data(), 0) : InflateRaw(stream, length, output.data(), 0);
    if (reached != kInflateError && reached > limit) std::abort();
    if (zlib) return 0;

    std::vector<uint8_t> expected(limit);
    const long zlibReached = ZlibRaw(stream, length, expected);
    if (zlibReached < 0) return 0;
    if (reached != static_cast<uint32_t>(zlibReached)) std::abort();
    if (std::memcmp(output.data(), expected.data(), reached) != 0) std::abort();
    return 0;
}
