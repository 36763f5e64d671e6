#pragma once

// A small DEFLATE writer for hand-made streams: any code lengths, any header fields, any symbols,
// including the malformed ones that no real encoder produces.

#include <cstdint>
#include <vector>

struct DeflateWriter {
    std::vector<uint8_t> bytes;
    uint64_t pending = 0;
    int pendingBits = 0;

    void Bits(uint32_t value, int count) {
        pending |= uint64_t(value) << pendingBits;
        pendingBits += count;
        while (pendingBits >= 8) {
            bytes.push_back(static_cast<uint8_t>(pending));
            pending >>= 8;
            pendingBits -= 8;
        }
    }
    // Huffman codes go out most significant bit first.
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; i--) Bits((code >> i) & 1, 1);
    }
    void AlignToByte() {
        if (pendingBits > 0) Bits(0, 8 - pendingBits);
    }
    std::vector<uint8_t> Finish() {
        AlignToByte();
        return bytes;
    }

    static std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
        int count[16] = {};
        for (int l : lengths) count[l]++;
        count[0] = 0;
        uint32_t next[16] = {}, code = 0;
        for (int l = 1; l < 16; l++) {
            code = (code + count[l - 1]) << 1;
            next[l] = code;
        }
        std::vector<uint32_t> codes(lengths.size());
        for (size_t s = 0; s < lengths.size(); s++) {
            if (lengths[s]) codes[s] = next[lengths[s]]++;
        }
        return codes;
    }
};

// One compressed block's codes and the symbols written with them.
struct HuffmanBlock {
    std::vector<int> litLenLengths;  // up to 288
    std::vector<int> distLengths;    // up to 32
    std::vector<uint32_t> litLenCodes, distCodes;

    void Prepare() {
        litLenCodes = DeflateWriter::CanonicalCodes(litLenLengths);
        distCodes = DeflateWriter::CanonicalCodes(distLengths);
    }
    void Symbol(DeflateWriter& w, int symbol) const { w.Code(litLenCodes[symbol], litLenLengths[symbol]); }
    void Match(DeflateWriter& w, int length, int distance) const {
        static const int lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int distBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const int distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        int l = 28;
        while (l > 0 && lengthBase[l] > length) l--;
        Symbol(w, 257 + l);
        w.Bits(length - lengthBase[l], lengthExtra[l]);
        int d = 29;
        while (d > 0 && distBase[d] > distance) d--;
        w.Code(distCodes[d], distLengths[d]);
        w.Bits(distance - distBase[d], distExtra[d]);
    }
};

// Code-length symbols as written: a symbol 0..18 and the value of its extra bits.
struct CodeLengthOp {
    int symbol;
    int extra = 0;
};

// A dynamic block header with the given counts and code-length symbols. The code-length code gives
// symbols 0..12 four bits and 13..18 five (a complete code).
inline void WriteDynamicHeader(DeflateWriter& w, bool isFinal, int hlit, int hdist,
                               const std::vector<CodeLengthOp>& ops) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<int> preLengths(19);
    for (int s = 0; s < 19; s++) preLengths[s] = s < 13 ? 4 : 5;
    std::vector<uint32_t> preCodes = DeflateWriter::CanonicalCodes(preLengths);
    w.Bits(isFinal, 1);
    w.Bits(2, 2);
    w.Bits(hlit, 5);
    w.Bits(hdist, 5);
    w.Bits(15, 4);
    for (int i = 0; i < 19; i++) w.Bits(preLengths[order[i]], 3);
    static const int extraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (const CodeLengthOp& op : ops) {
        w.Code(preCodes[op.symbol], preLengths[op.symbol]);
        w.Bits(op.extra, extraBits[op.symbol]);
    }
}

// The plain code-length sequence of a block (every length written as itself).
inline std::vector<CodeLengthOp> PlainLengths(const HuffmanBlock& block, int litLenCount, int distCount) {
    std::vector<CodeLengthOp> ops;
    for (int s = 0; s < litLenCount; s++) ops.push_back({block.litLenLengths[s]});
    for (int s = 0; s < distCount; s++) ops.push_back({block.distLengths[s]});
    return ops;
}
