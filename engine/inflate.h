#pragma once

#include <cstddef>
#include <cstdint>

// The engine's own DEFLATE (RFC 1951) decoder. One stream is decoded at a time: the state is the
// single global g_inflate, whose outputLimit the caller sets before each decode.

inline constexpr uint32_t kInflateError = 0xFFFFFFFFu;

// Decoding tables: a main table indexed by the next bits of the stream, with subtables for the
// longer codes. Sized for the worst case of a complete or incomplete prefix code.
inline constexpr int kLitLenMainBits = 11;
inline constexpr int kDistMainBits = 8;
inline constexpr int kPrecodeBits = 7;
inline constexpr int kLitLenTableSize = (1 << kLitLenMainBits) + 288 * (1 << (15 - kLitLenMainBits));
inline constexpr int kDistTableSize = (1 << kDistMainBits) + 32 * (1 << (15 - kDistMainBits));

struct InflateState {
    // Output position (from the start of the output buffer) at which decoding stops.
    uint32_t outputLimit = 0;

    uint8_t lengths[288 + 32];
    uint32_t precodeTable[1 << kPrecodeBits];
    uint32_t litLenTable[kLitLenTableSize];
    uint32_t distTable[kDistTableSize];
    uint32_t fixedLitLenTable[kLitLenTableSize];
    uint32_t fixedDistTable[kDistTableSize];
    bool fixedTablesBuilt = false;
};

extern InflateState g_inflate;

// Decodes the raw DEFLATE stream in input[0, inputLength) into output, writing from position start
// until the final block ends or the position reaches g_inflate.outputLimit; returns the position
// reached. Corrupt or truncated input returns kInflateError. Nothing is read outside the input and
// nothing is written at or past the limit; bytes between the returned position and the limit may
// be overwritten.
uint32_t InflateRaw(const uint8_t* input, size_t inputLength, uint8_t* output, uint32_t start);
// The same for a zlib (RFC 1950) stream: checks the two header bytes, decodes the raw stream behind
// them; the checksum trailer is not read.
uint32_t InflateZlib(const uint8_t* input, size_t inputLength, uint8_t* output, uint32_t start);
// Resets nothing: the decoder builds its tables per block in fixed storage and keeps no node pool
// between decodes, so no caller needs it.
void InflateResetNodes();

// A raw DEFLATE block to unpack, and the byte filter to undo afterwards:
// 0 none, 1 two planes of alternate bytes coded as differences at stride 2, 2/3/4 differences at
// stride 1/4/3.
struct PackedBlock {
    uint32_t filterMode;
    uint32_t packedSize;
    uint32_t unpackedSize;
    const uint8_t* packedData;
};

// Inflates the block (packedSize bytes of input) into a new malloc'd buffer of unpackedSize bytes
// (at least one byte is allocated) and undoes its filter; the caller frees it. Returns nullptr when
// the stream is corrupt, truncated or shorter than unpackedSize, or the filter mode is unknown.
uint8_t* UnpackBuffer(const PackedBlock* block);
