#include "engine/inflate.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/trace.h"

InflateState g_inflate;

namespace {

// A table entry: bits 0-7 the bits to consume (code and extra bits; for a subtable link, the
// subtable's index bits), bits 8-11 the code length, bits 12-15 flags, bits 16-31 the value (literal,
// length or distance base, code-length symbol, subtable offset).
constexpr uint32_t kLiteral = 0x1000;
constexpr uint32_t kSubtable = 0x2000;
constexpr uint32_t kEndOfBlock = 0x4000;
constexpr uint32_t kInvalid = 0x8000;
constexpr uint32_t kExceptional = kSubtable | kEndOfBlock | kInvalid;

constexpr uint32_t Entry(uint32_t value, uint32_t extraBits) {
    return (value << 16) | extraBits;
}

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct StaticEntries {
    uint32_t litLen[288];
    uint32_t dist[32];
    uint32_t precode[19];

    constexpr StaticEntries() : litLen(), dist(), precode() {
        for (int s = 0; s < 256; s++) litLen[s] = Entry(s, 0) | kLiteral;
        litLen[256] = kEndOfBlock;
        for (int s = 257; s < 286; s++) litLen[s] = Entry(kLengthBase[s - 257], kLengthExtra[s - 257]);
        // Symbols 286 and 287 and distances 30 and 31 have fixed codes but no meaning.
        litLen[286] = litLen[287] = kInvalid;
        for (int s = 0; s < 30; s++) dist[s] = Entry(kDistBase[s], kDistExtra[s]);
        dist[30] = dist[31] = kInvalid;
        for (int s = 0; s < 19; s++) precode[s] = Entry(s, 0);
    }
};
constexpr StaticEntries kStatic;

uint32_t ReverseBits(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; i++) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// Builds the decoding table of a canonical prefix code from its code lengths (0 = unused). An
// over-subscribed code is rejected; bit patterns that an incomplete code leaves unused decode as
// kInvalid.
bool BuildTable(const uint8_t* lengths, int count, const uint32_t* entries, int mainBits, uint32_t* table,
                int capacity) {
    int lengthCount[16] = {};
    for (int s = 0; s < count; s++) lengthCount[lengths[s]]++;
    lengthCount[0] = 0;
    int left = 1;
    for (int length = 1; length <= 15; length++) {
        left = (left << 1) - lengthCount[length];
        if (left < 0) return false;
    }
    uint32_t nextCode[16] = {};
    uint32_t code = 0;
    for (int length = 1; length <= 15; length++) {
        code = (code + lengthCount[length - 1]) << 1;
        nextCode[length] = code;
    }

    const int mainSize = 1 << mainBits;
    const uint32_t mainMask = mainSize - 1;
    uint16_t reversed[288];
    uint8_t longest[1 << kLitLenMainBits];
    uint16_t prefixes[288];
    int prefixCount = 0;
    for (int s = 0; s < count; s++) {
        int length = lengths[s];
        if (length == 0) continue;
        reversed[s] = static_cast<uint16_t>(ReverseBits(nextCode[length]++, length));
        if (length > mainBits) {
            uint32_t prefix = reversed[s] & mainMask;
            bool seen = false;
            for (int i = 0; i < prefixCount && !seen; i++) seen = prefixes[i] == prefix;
            if (!seen) {
                prefixes[prefixCount++] = static_cast<uint16_t>(prefix);
                longest[prefix] = 0;
            }
            if (length > longest[prefix]) longest[prefix] = static_cast<uint8_t>(length);
        }
    }
    // A complete code covers every entry; only an incomplete one leaves entries to mark invalid.
    if (left > 0) {
        for (int i = 0; i < mainSize; i++) table[i] = kInvalid;
    }
    int size = mainSize;
    for (int i = 0; i < prefixCount; i++) {
        int prefix = prefixes[i];
        int subBits = longest[prefix] - mainBits;
        if (size + (1 << subBits) > capacity) return false;
        table[prefix] = Entry(size, subBits) | kSubtable;
        if (left > 0) {
            for (int j = 0; j < (1 << subBits); j++) table[size + j] = kInvalid;
        }
        size += 1 << subBits;
    }
    for (int s = 0; s < count; s++) {
        uint32_t length = lengths[s];
        if (length == 0) continue;
        uint32_t entry = entries[s] + (length << 8) + length;
        if (static_cast<int>(length) <= mainBits) {
            for (uint32_t i = reversed[s]; i < static_cast<uint32_t>(mainSize); i += 1u << length) {
                table[i] = entry;
            }
        } else {
            uint32_t link = table[reversed[s] & mainMask];
            uint32_t base = link >> 16, subSize = 1u << (link & 0xFF);
            for (uint32_t i = reversed[s] >> mainBits; i < subSize; i += 1u << (length - mainBits)) {
                table[base + i] = entry;
            }
        }
    }
    return true;
}

void BuildFixedTables() {
    uint8_t lengths[288];
    for (int s = 0; s < 144; s++) lengths[s] = 8;
    for (int s = 144; s < 256; s++) lengths[s] = 9;
    for (int s = 256; s < 280; s++) lengths[s] = 7;
    for (int s = 280; s < 288; s++) lengths[s] = 8;
    BuildTable(lengths, 288, kStatic.litLen, kLitLenMainBits, g_inflate.fixedLitLenTable, kLitLenTableSize);
    for (int s = 0; s < 32; s++) lengths[s] = 5;
    BuildTable(lengths, 32, kStatic.dist, kDistMainBits, g_inflate.fixedDistTable, kDistTableSize);
    g_inflate.fixedTablesBuilt = true;
}

inline uint64_t LoadLittleEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline uint64_t LowBits(uint64_t v, uint32_t n) {
    return v & ((uint64_t(1) << n) - 1);
}

// Input bits, least significant first, held in a 64-bit buffer. Past the end of the input the buffer
// is filled with zero bytes, which are counted: a stream that consumes any of them is truncated.
struct BitReader {
    const uint8_t* in;
    const uint8_t* end;
    uint64_t bits = 0;
    uint32_t count = 0;
    uint32_t overread = 0;

    // Fills the buffer to at least 57 bits while 8 input bytes are left. The top bytes that a load
    // brings in but does not count are the same bytes the next load puts there.
    inline void RefillFast() {
        bits |= LoadLittleEndian64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
    }

    // The same near the end of the input; false once the stream has certainly run past it.
    bool Refill() {
        if (end - in >= 8) {
            RefillFast();
            return true;
        }
        while (count <= 56) {
            if (in < end) {
                bits |= uint64_t(*in++) << count;
            } else if (++overread > 8) {
                return false;
            }
            count += 8;
        }
        return true;
    }

    inline void Consume(uint32_t n) {
        bits >>= n;
        count -= n;
    }

    // Reads n bits (n at most 25); Refill must have been called.
    inline uint32_t Take(uint32_t n) {
        uint32_t v = static_cast<uint32_t>(LowBits(bits, n));
        Consume(n);
        return v;
    }

    bool Truncated() const { return overread * 8 > count; }

    // Drops the bits up to the next byte boundary and hands the rest of the buffer back to the
    // input; false when the stream has already run past its end.
    bool AlignToByte() {
        Consume(count & 7);
        if (Truncated()) return false;
        in -= count / 8 - overread;
        bits = 0;
        count = 0;
        overread = 0;
        return true;
    }
};

enum class BlockResult { kDone, kLimit, kError };

bool ReadDynamicTables(BitReader& reader) {
    if (!reader.Refill()) return false;
    uint32_t litLenCount = reader.Take(5) + 257;
    uint32_t distCount = reader.Take(5) + 1;
    uint32_t precodeCount = reader.Take(4) + 4;
    if (litLenCount > 286 || distCount > 30) return false;

    uint8_t precodeLengths[19] = {};
    // Nineteen lengths take 57 bits, one more than a refill promises.
    for (uint32_t i = 0; i < precodeCount; i++) {
        if (reader.count < 3 && !reader.Refill()) return false;
        precodeLengths[kPrecodeOrder[i]] = reader.Take(3);
    }
    if (!BuildTable(precodeLengths, 19, kStatic.precode, kPrecodeBits, g_inflate.precodeTable,
                    1 << kPrecodeBits)) {
        return false;
    }

    uint8_t* lengths = g_inflate.lengths;
    uint32_t total = litLenCount + distCount;
    for (uint32_t i = 0; i < total;) {
        if (!reader.Refill()) return false;
        uint32_t entry = g_inflate.precodeTable[LowBits(reader.bits, kPrecodeBits)];
        if (entry & kInvalid) return false;
        reader.Consume(entry & 0xFF);
        uint32_t symbol = entry >> 16;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        uint32_t repeat;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + reader.Take(2);
        } else if (symbol == 17) {
            repeat = 3 + reader.Take(3);
        } else {
            repeat = 11 + reader.Take(7);
        }
        if (repeat > total - i) return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    // Without an end-of-block code the block could never end.
    if (lengths[256] == 0) return false;

    uint8_t distLengths[32] = {};
    std::memcpy(distLengths, lengths + litLenCount, distCount);
    std::memset(lengths + litLenCount, 0, 288 - litLenCount);
    return BuildTable(lengths, 288, kStatic.litLen, kLitLenMainBits, g_inflate.litLenTable,
                      kLitLenTableSize) &&
           BuildTable(distLengths, 32, kStatic.dist, kDistMainBits, g_inflate.distTable, kDistTableSize);
}

inline uint32_t Lookup(const uint32_t* table, uint64_t bits, int mainBits) {
    uint32_t entry = table[LowBits(bits, mainBits)];
    if (entry & kSubtable) {
        entry = table[(entry >> 16) + LowBits(bits >> mainBits, entry & 0xFF)];
    }
    return entry;
}

// Copies a match of length bytes from distance back, in 16-byte steps where the distance allows and
// 8-byte ones otherwise; may write up to kCopySlack - 1 bytes past the match, which the caller leaves
// room for.
constexpr size_t kCopySlack = 16;

inline void CopyMatchFast(uint8_t* out, uint32_t distance, uint32_t length) {
    uint8_t* end = out + length;
    if (distance == 1) {
        uint8_t chunk[16];
        std::memset(chunk, out[-1], sizeof chunk);
        do {
            std::memcpy(out, chunk, 16);
            out += 16;
        } while (out < end);
        return;
    }
    if (distance >= 16) {
        const uint8_t* from = out - distance;
        do {
            uint8_t chunk[16];
            std::memcpy(chunk, from, 16);
            std::memcpy(out, chunk, 16);
            from += 16;
            out += 16;
        } while (out < end);
        return;
    }
    if (distance < 8) {
        // The repeated pattern also repeats at the first multiple of its period that is at least
        // 8; once that many bytes lie behind, whole words can be copied.
        uint32_t period = distance * ((8 + distance - 1) / distance);
        const uint8_t* from = out - distance;
        uint32_t head = length < 8 ? length : 8;
        for (uint32_t i = 0; i < head; i++) out[i] = from[i];
        if (length <= 8) return;
        out += 8;
        from = out - period;
        do {
            uint64_t chunk;
            std::memcpy(&chunk, from, 8);
            std::memcpy(out, &chunk, 8);
            from += 8;
            out += 8;
        } while (out < end);
        return;
    }
    const uint8_t* from = out - distance;
    do {
        uint64_t chunk;
        std::memcpy(&chunk, from, 8);
        std::memcpy(out, &chunk, 8);
        from += 8;
        out += 8;
    } while (out < end);
}

// Decodes the symbols of one compressed block. The fast loop runs while the output has room for
// three literals and the longest match plus copy slack and the input has two 8-byte loads left;
// the careful loop finishes the block.
BlockResult DecodeCompressedBlock(BitReader& reader, const uint32_t* litLenTable, const uint32_t* distTable,
                                  uint8_t* output, uint32_t& position, uint32_t limit) {
    uint8_t* out = output + position;
    uint8_t* const outLimit = output + limit;
    constexpr size_t kOutRoom = 3 + 258 + kCopySlack;
    constexpr size_t kInRoom = 16;
    const uint64_t litLenMask = (1u << kLitLenMainBits) - 1;

    while (static_cast<size_t>(outLimit - out) >= kOutRoom &&
           reader.end - reader.in >= static_cast<ptrdiff_t>(kInRoom)) {
        reader.RefillFast();
        uint32_t entry = litLenTable[reader.bits & litLenMask];
        if (entry & kLiteral) {
            // Up to three literals fit in one refill (15 bits each).
            reader.Consume(entry & 0xFF);
            *out++ = static_cast<uint8_t>(entry >> 16);
            entry = litLenTable[reader.bits & litLenMask];
            if (entry & kLiteral) {
                reader.Consume(entry & 0xFF);
                *out++ = static_cast<uint8_t>(entry >> 16);
                entry = litLenTable[reader.bits & litLenMask];
                if (entry & kLiteral) {
                    reader.Consume(entry & 0xFF);
                    *out++ = static_cast<uint8_t>(entry >> 16);
                    continue;
                }
            }
            // A length and a distance take up to 48 bits.
            if (reader.count < 48) reader.RefillFast();
        }
        if (entry & kSubtable) {
            entry = litLenTable[(entry >> 16) + LowBits(reader.bits >> kLitLenMainBits, entry & 0xFF)];
            if (entry & kLiteral) {
                reader.Consume(entry & 0xFF);
                *out++ = static_cast<uint8_t>(entry >> 16);
                continue;
            }
        }
        if (entry & kExceptional) {
            if (entry & kEndOfBlock) {
                reader.Consume(entry & 0xFF);
                position = static_cast<uint32_t>(out - output);
                return BlockResult::kDone;
            }
            return BlockResult::kError;
        }
        uint64_t saved = reader.bits;
        reader.Consume(entry & 0xFF);
        uint32_t length =
            (entry >> 16) + static_cast<uint32_t>(LowBits(saved, entry & 0xFF) >> ((entry >> 8) & 0xF));
        entry = Lookup(distTable, reader.bits, kDistMainBits);
        if (entry & kExceptional) return BlockResult::kError;
        saved = reader.bits;
        reader.Consume(entry & 0xFF);
        uint32_t distance =
            (entry >> 16) + static_cast<uint32_t>(LowBits(saved, entry & 0xFF) >> ((entry >> 8) & 0xF));
        if (distance > static_cast<size_t>(out - output)) return BlockResult::kError;
        CopyMatchFast(out, distance, length);
        out += length;
    }

    for (;;) {
        if (out >= outLimit) {
            position = limit;
            return BlockResult::kLimit;
        }
        if (!reader.Refill()) return BlockResult::kError;
        uint32_t entry = Lookup(litLenTable, reader.bits, kLitLenMainBits);
        if (entry & kLiteral) {
            reader.Consume(entry & 0xFF);
            *out++ = static_cast<uint8_t>(entry >> 16);
            continue;
        }
        if (entry & kExceptional) {
            if (entry & kEndOfBlock) {
                reader.Consume(entry & 0xFF);
                position = static_cast<uint32_t>(out - output);
                return BlockResult::kDone;
            }
            return BlockResult::kError;
        }
        uint64_t saved = reader.bits;
        reader.Consume(entry & 0xFF);
        uint32_t length =
            (entry >> 16) + static_cast<uint32_t>(LowBits(saved, entry & 0xFF) >> ((entry >> 8) & 0xF));
        // At least 37 bits are left for the distance's 28.
        entry = Lookup(distTable, reader.bits, kDistMainBits);
        if (entry & kExceptional) return BlockResult::kError;
        saved = reader.bits;
        reader.Consume(entry & 0xFF);
        uint32_t distance =
            (entry >> 16) + static_cast<uint32_t>(LowBits(saved, entry & 0xFF) >> ((entry >> 8) & 0xF));
        if (distance > static_cast<size_t>(out - output)) return BlockResult::kError;
        if (length > static_cast<size_t>(outLimit - out)) length = static_cast<uint32_t>(outLimit - out);
        const uint8_t* from = out - distance;
        for (uint32_t i = 0; i < length; i++) out[i] = from[i];
        out += length;
    }
}

BlockResult CopyStoredBlock(BitReader& reader, uint8_t* output, uint32_t& position, uint32_t limit) {
    if (!reader.AlignToByte() || reader.end - reader.in < 4) return BlockResult::kError;
    uint32_t length = reader.in[0] | (reader.in[1] << 8);
    uint32_t complement = reader.in[2] | (reader.in[3] << 8);
    if ((length ^ complement) != 0xFFFF) return BlockResult::kError;
    reader.in += 4;
    // A block longer than the room left is cut at the limit, as a compressed block is.
    uint32_t room = limit - position;
    uint32_t copied = length < room ? length : room;
    if (static_cast<size_t>(reader.end - reader.in) < copied) return BlockResult::kError;
    std::memcpy(output + position, reader.in, copied);
    reader.in += copied;
    position += copied;
    return copied < length ? BlockResult::kLimit : BlockResult::kDone;
}

}  // namespace

uint32_t InflateRaw(const uint8_t* input, size_t inputLength, uint8_t* output, uint32_t start) {
    const uint32_t limit = g_inflate.outputLimit;
    uint32_t position = start;
    BitReader reader{input, input + inputLength};
    for (;;) {
        if (position >= limit) return reader.Truncated() ? kInflateError : position;
        if (!reader.Refill()) return kInflateError;
        uint32_t isFinal = reader.Take(1);
        uint32_t type = reader.Take(2);
        BlockResult result;
        if (type == 0) {
            result = CopyStoredBlock(reader, output, position, limit);
        } else if (type == 1) {
            if (!g_inflate.fixedTablesBuilt) BuildFixedTables();
            result = DecodeCompressedBlock(reader, g_inflate.fixedLitLenTable, g_inflate.fixedDistTable,
                                           output, position, limit);
        } else if (type == 2) {
            if (!ReadDynamicTables(reader)) return kInflateError;
            result = DecodeCompressedBlock(reader, g_inflate.litLenTable, g_inflate.distTable, output,
                                           position, limit);
        } else {
            return kInflateError;
        }
        if (result == BlockResult::kError || reader.Truncated()) return kInflateError;
        if (result == BlockResult::kLimit) return position;
        if (isFinal) return position;
    }
}

uint32_t InflateZlib(const uint8_t* input, size_t inputLength, uint8_t* output, uint32_t start) {
    // Method 8 with a window of at most 32 KiB, a valid check value, and no preset dictionary.
    if (inputLength < 2) return kInflateError;
    uint32_t cmf = input[0], flags = input[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flags) % 31 != 0 || (flags & 0x20)) {
        return kInflateError;
    }
    return InflateRaw(input + 2, inputLength - 2, output, start);
}

void InflateResetNodes() {}

uint8_t* UnpackBuffer(const PackedBlock* block) {
    uint32_t n = block->unpackedSize;
    if (block->filterMode > 4) {
        Trace("UnpackBuffer: unknown filter mode");
        return nullptr;
    }
    auto* result = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!result) {
        Trace("UnpackBuffer: out of memory");
        return nullptr;
    }
    std::vector<uint8_t> work;
    uint8_t* inflated = result;
    if (block->filterMode != 0) {
        work.resize(n);
        inflated = work.data();
    }
    g_inflate.outputLimit = n;
    uint32_t produced = InflateRaw(block->packedData, block->packedSize, inflated, 0);
    if (produced != n) {
        Trace(produced == kInflateError ? "UnpackBuffer: corrupt packed data"
                                        : "UnpackBuffer: packed data too short");
        std::free(result);
        return nullptr;
    }
    const uint8_t* a = inflated;
    uint8_t* r = result;
    switch (block->filterMode) {
        case 1: {
            // Two planes: the even bytes, then the odd ones. An odd size leaves its last byte after
            // both planes; it belongs at the end.
            uint32_t half = n / 2;
            for (uint32_t i = 0; i < half; i++) {
                r[2 * i] = a[i];
                r[2 * i + 1] = a[i + half];
            }
            if (n & 1) r[n - 1] = a[n - 1];
            for (uint32_t i = 2; i < n; i++) r[i] = static_cast<uint8_t>(r[i] + r[i - 2]);
            break;
        }
        case 2:
        case 3:
        case 4: {
            static constexpr uint32_t kStride[5] = {0, 0, 1, 4, 3};
            uint32_t stride = kStride[block->filterMode];
            for (uint32_t i = 0; i < n; i++)
                r[i] = static_cast<uint8_t>(a[i] + (i >= stride ? r[i - stride] : 0));
            break;
        }
        default:
            break;
    }
    return result;
}
