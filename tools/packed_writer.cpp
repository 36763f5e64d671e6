/*
 * Builds the bytes of a packed text file. PackText takes either the text itself or, for the zzw
 * form, the text run through ZzwFilter, and compresses it with RawDeflate. It then puts a 12-byte
 * header in front: the three-letter tag, a zero byte, and the unpacked and packed sizes as
 * little-endian u32 values.
 */
#include "tools/packed_writer.h"

#include <zlib.h>

namespace {

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data) {
    z_stream z{};
    // Window bits of -15 give a raw DEFLATE stream with no zlib header or checksum.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst-case output size, so the single Z_FINISH call below has room to
    // end the stream.
    std::vector<uint8_t> out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The filter the "zzw" form undoes: each byte as its difference from the byte two places before, then
// the even bytes followed by the odd ones (an odd last byte stays last).
std::vector<uint8_t> ZzwFilter(std::string_view text) {
    const size_t n = text.size();
    std::vector<uint8_t> diff(n);
    // The subtraction wraps modulo 256, and the first two bytes have nothing to subtract. For five
    // bytes the output order is d0 d2 d1 d3 d4.
    for (size_t i = 0; i < n; i++)
        diff[i] = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) - (i >= 2 ? static_cast<uint8_t>(text[i - 2]) : 0));
    std::vector<uint8_t> planes(n);
    for (size_t i = 0; i < n / 2; i++) {
        planes[i] = diff[2 * i];
        planes[i + n / 2] = diff[2 * i + 1];
    }
    if (n & 1) planes[n - 1] = diff[n - 1];
    return planes;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    // Writes the low byte first, so 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> PackText(std::string_view text, PackedForm form) {
    const std::vector<uint8_t> payload =
        form == PackedForm::Zzw ? ZzwFilter(text) : std::vector<uint8_t>(text.begin(), text.end());
    const std::vector<uint8_t> stream = RawDeflate(payload);
    std::vector<uint8_t> file = {'z', 'z', static_cast<uint8_t>(form == PackedForm::Zzw ? 'w' : 'z'), 0};
    PutU32(file, static_cast<uint32_t>(text.size()));
    PutU32(file, static_cast<uint32_t>(stream.size()));
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}
