/*
 * Decodes text files that may be packed, choosing by the first four bytes. Plain files pass
 * through unchanged, "zzw" files go through UnpackBuffer, and "zzz" files go through InflateRaw
 * into a string sized from the header. ReadPackedText loads the whole file and hands its bytes to
 * DecodePackedText. Every failure traces a reason and returns false.
 */
#include "engine/packed_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/inflate.h"
#include "engine/services.h"
#include "engine/trace.h"
#include "platform/win32/files.h"

namespace {

constexpr size_t kHeaderSize = 12;
// DEFLATE expands by at most 1032:1 (a 258-byte match in two bits); a larger claim is corrupt.
constexpr uint64_t kMaxExpansion = 1032;

uint32_t ReadU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

bool DecodePackedText(std::span<const uint8_t> file, std::string* text) {
    bool zzz = file.size() >= 4 && std::memcmp(file.data(), "zzz", 4) == 0;
    bool zzw = file.size() >= 4 && std::memcmp(file.data(), "zzw", 4) == 0;
    if (!zzz && !zzw) {
        text->assign(file.begin(), file.end());
        return true;
    }
    if (file.size() < kHeaderSize) {
        Trace("packed text: header truncated");
        return false;
    }
    uint32_t unpackedSize = ReadU32(file.data() + 4);
    uint32_t packedSize = ReadU32(file.data() + 8);
    // The packed stream must lie inside the file, and the unpacked claim may not exceed what that
    // stream could produce: 100 packed bytes allow at most 103,264.
    if (packedSize > file.size() - kHeaderSize || unpackedSize > packedSize * kMaxExpansion + 64) {
        Trace("packed text: sizes do not fit the file");
        return false;
    }
    const uint8_t* packed = file.data() + kHeaderSize;
    if (zzw) {
        // The returned buffer is copied into the text and then released with free.
        PackedBlock block = {1, packedSize, unpackedSize, packed};
        uint8_t* result = UnpackBuffer(&block);
        if (!result) {
            Trace("packed text: corrupt stream");
            return false;
        }
        text->assign(reinterpret_cast<const char*>(result), unpackedSize);
        std::free(result);
        return true;
    }
    // One byte past the claimed size holds the trailing newline.
    text->assign(unpackedSize + 1, '\n');
    g_inflate.outputLimit = unpackedSize;
    uint32_t produced = InflateRaw(packed, packedSize, reinterpret_cast<uint8_t*>(text->data()), 0);
    // A stream that yields more or fewer bytes than claimed counts as corrupt, and the
    // half-written text is cleared.
    if (produced != unpackedSize) {
        Trace("packed text: corrupt stream");
        text->clear();
        return false;
    }
    (*text)[unpackedSize] = '\n';
    return true;
}

bool ReadPackedText(const char* path, std::string* text) {
    if (!FileExists(path)) {
        Trace("packed text: cannot open file");
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        Trace("packed text: cannot read file");
        return false;
    }
    return DecodePackedText(bytes, text);
}
