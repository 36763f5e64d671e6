/*
 * Tests the engine's raw and zlib inflate against zlib. Streams zlib encodes across sizes, levels,
 * strategies and mixed block types must decode byte for byte. Streams built bit by bit with
 * DeflateWriter cover cases an encoder seldom or never emits: 15-bit codes, repeats crossing into
 * the distance lengths, and malformed headers and blocks. Inflate wraps every engine call by
 * setting g_inflate.outputLimit and copying the input into an exactly sized buffer, while
 * ZlibInflate first confirms that the hand-made streams are valid. The last tests cover
 * UnpackBuffer, which inflates a PackedBlock and then undoes the filter its mode selects.
 */
#include "engine/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/deflate_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// zlib as the reference encoder: windowBits -15 gives a raw stream, 15 a zlib stream.
Bytes Deflate(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY, int windowBits = -15,
              int memLevel = 8) {
    // zlib failures are reported through EXPECT. The output buffer is deflateBound plus slack, so
    // a single Z_FINISH call ends the stream, and the buffer is then cut to total_out.
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib as the reference decoder of hand-made raw streams.
Bytes ZlibInflate(const Bytes& stream, size_t limit) {
    // limit sizes the output. A stream that is invalid, or does not end within limit bytes, fails
    // the test here, so each hand-made stream is known to be valid before the engine decodes it.
    z_stream z = {};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(limit);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Decodes into a buffer of exactly limit bytes, so that any write past the limit is caught by the
// sanitizer build; the input is copied to an exactly sized buffer for the same reason.
struct Decoded {
    // Either kInflateError or the number of bytes written.
    uint32_t result;
    Bytes output;
};

// The engine takes its limit from g_inflate.outputLimit, so that global is set before each call,
// and writing starts at position 0. An empty input still gets a one-byte allocation while length 0
// is passed, and on error the output keeps all limit bytes.
Decoded Inflate(const Bytes& stream, uint32_t limit, bool zlib = false) {
    Bytes input(stream);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size() ? input.size() : 1]);
    std::copy(input.begin(), input.end(), exact.get());
    Bytes output(limit);
    g_inflate.outputLimit = limit;
    uint32_t result = zlib ? InflateZlib(exact.get(), input.size(), output.data(), 0)
                           : InflateRaw(exact.get(), input.size(), output.data(), 0);
    if (result != kInflateError) output.resize(result);
    return {result, output};
}

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes data(n);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    return data;
}

// Text-like data: words from a small vocabulary, so that matches of every length and distance occur.
Bytes TextBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"knight",  "bishop", "rook",      "queen", "king",  "pawn",
                                  "castles", "e4",     "checkmate", "the",   "board", "of",
                                  "\n",      "  ",     "1.",        "Nf3",   "d5"};
    std::mt19937 rng(seed);
    Bytes data;
    while (data.size() < n) {
        const char* w = words[rng() % std::size(words)];
        data.insert(data.end(), w, w + strlen(w));
        // Six words in seven are followed by a space and the rest by a comma; the final resize may
        // cut the last word.
        data.push_back(rng() % 7 ? ' ' : ',');
    }
    data.resize(n);
    return data;
}

// Bytes from a skewed distribution with long runs, which gives long codes and long matches.
Bytes SkewedBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    // A geometric distribution with p = 0.35 makes byte 0 the most common and larger values ever
    // rarer. About one draw in 16 is repeated 0 to 599 times, and a run of 0 adds nothing.
    std::geometric_distribution<int> symbol(0.35);
    Bytes data;
    while (data.size() < n) {
        uint8_t b = static_cast<uint8_t>(symbol(rng));
        size_t run = rng() % 16 == 0 ? rng() % 600 : 1;
        data.insert(data.end(), run, b);
    }
    data.resize(n);
    return data;
}

void ExpectRoundTrip(const Bytes& data, const Bytes& stream, const std::string& what) {
    // The limit equals the data size, so the decoder must produce exactly that many bytes, checked
    // by count and by content.
    Decoded d = Inflate(stream, static_cast<uint32_t>(data.size()));
    ASSERT_NE(d.result, kInflateError) << what;
    ASSERT_EQ(d.result, data.size()) << what;
    ASSERT_TRUE(d.output == data) << what;
}

TEST(Inflate, MatchesZlibAcrossSizesLevelsAndData) {
#ifdef ORBIT_SANITIZED
    // The 1 MiB case is left out of sanitized builds.
    const size_t sizes[] = {0, 1, 2, 7, 100, 1000, 4095, 40000, 150001};
#else
    const size_t sizes[] = {0, 1, 2, 7, 100, 1000, 4095, 40000, 150001, 1 << 20};
#endif
    uint32_t seed = 1;
    for (size_t size : sizes) {
        for (int kind = 0; kind < 3; kind++) {
            Bytes data = kind == 0   ? RandomBytes(size, seed)
                         : kind == 1 ? TextBytes(size, seed)
                                     : SkewedBytes(size, seed);
            // Each data set gets its own seed, so every size and kind gives different bytes.
            seed++;
            for (int level = 0; level <= 9; level++) {
                // Only the 1 MiB input exceeds 200000 bytes, and it is encoded at levels 0, 3, 6
                // and 9 only.
                if (size > 200000 && level % 3 != 0) continue;
                ExpectRoundTrip(data, Deflate(data, level),
                                "size " + std::to_string(size) + " kind " + std::to_string(kind) + " level " +
                                    std::to_string(level));
            }
        }
    }
}

TEST(Inflate, MatchesZlibWithEveryStrategyAndSmallWindows) {
    Bytes data = SkewedBytes(70000, 7);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int strategy : strategies) {
        // Every strategy runs with window bits -15 and -9 and with memLevel 1 and 9, so the
        // decoder sees streams made under both small and default window and memory settings.
        for (int windowBits : {-15, -9}) {
            for (int memLevel : {1, 9}) {
                ExpectRoundTrip(
                    data, Deflate(data, 6, strategy, windowBits, memLevel),
                    "strategy " + std::to_string(strategy) + " window " + std::to_string(windowBits));
            }
        }
    }
}

// Stored, fixed and dynamic blocks in one stream, changing the parameters between chunks.
TEST(Inflate, DecodesMixedBlockTypesInOneStream) {
    Bytes data = TextBytes(90000, 3);
    Bytes random = RandomBytes(20000, 4);
    // The random bytes fill positions 30000 to 50000, which the chunk table encodes at level 0.
    // The total comes to 110000, the end of the last chunk.
    data.insert(data.begin() + 30000, random.begin(), random.end());
    z_stream z = {};
    ASSERT_EQ(deflateInit2(&z, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes stream(deflateBound(&z, data.size()) + 4096);
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    const struct {
        size_t end;
        int level, strategy;
    } chunks[] = {{10000, 0, Z_DEFAULT_STRATEGY}, {30000, 6, Z_FIXED}, {50000, 0, Z_DEFAULT_STRATEGY},
                  {70000, 9, Z_DEFAULT_STRATEGY}, {80000, 1, Z_FIXED}, {110000, 5, Z_DEFAULT_STRATEGY}};
    size_t begin = 0;
    for (const auto& chunk : chunks) {
        // deflateParams switches level and strategy before each chunk: level 0 yields stored
        // blocks and Z_FIXED yields fixed ones. Z_FULL_FLUSH ends each chunk's blocks, and only
        // the last chunk finishes the stream.
        ASSERT_EQ(deflateParams(&z, chunk.level, chunk.strategy), Z_OK);
        z.next_in = data.data() + begin;
        z.avail_in = static_cast<uInt>(chunk.end - begin);
        ASSERT_EQ(deflate(&z, chunk.end == data.size() ? Z_FINISH : Z_FULL_FLUSH),
                  chunk.end == data.size() ? Z_STREAM_END : Z_OK);
        begin = chunk.end;
    }
    stream.resize(z.total_out);
    deflateEnd(&z);
    ExpectRoundTrip(data, stream, "mixed");
}

TEST(Inflate, DecodesZlibStreams) {
    Bytes data = TextBytes(50000, 9);
    // windowBits 15 wraps the raw data in a zlib header and trailer.
    Bytes stream = Deflate(data, 6, Z_DEFAULT_STRATEGY, 15);
    Decoded d = Inflate(stream, static_cast<uint32_t>(data.size()), true);
    ASSERT_EQ(d.result, data.size());
    EXPECT_TRUE(d.output == data);

    // Wrong method, failing header check, preset dictionary, missing header.
    for (auto header : {Bytes{0x79, 0x9C}, Bytes{0x78, 0x9D}, Bytes{0x78, 0xBB}, Bytes{0x78}}) {
        Bytes bad = stream;
        std::copy(header.begin(), header.end(), bad.begin());
        if (header.size() == 1) bad = header;
        // Each bad header overwrites the first bytes of a valid stream, and the one-byte case
        // replaces the whole stream. For example, 0x78 0xBB read as a 16-bit value is 30907 = 31 ×
        // 997, so the header check holds, but the 0x20 bit of the second byte asks for a preset
        // dictionary; 0x79 carries method 9 in its low nibble instead of 8.
        EXPECT_EQ(Inflate(bad, static_cast<uint32_t>(data.size()), true).result, kInflateError);
    }
}

TEST(Inflate, StopsExactlyAtTheOutputLimit) {
    Bytes data = TextBytes(100000, 11);
    for (int level : {0, 1, 6, 9}) {
        Bytes stream = Deflate(data, level);
        // For level 0, limits around 65535 and 65536 fall near the largest stored block length,
        // while 1, 2 and 257 cut inside the first blocks. The decoder must stop with exactly limit
        // bytes that match the data's prefix.
        for (uint32_t limit : {1u, 2u, 100u, 257u, 4000u, 65535u, 65536u, 99999u}) {
            Decoded d = Inflate(stream, limit);
            ASSERT_EQ(d.result, limit) << "level " << level << " limit " << limit;
            ASSERT_TRUE(std::equal(d.output.begin(), d.output.end(), data.begin())) << "limit " << limit;
        }
        // A larger limit than the data ends with the final block.
        EXPECT_EQ(Inflate(stream, 200000).result, data.size());
    }
}

TEST(Inflate, EmptyInputAndEmptyStreams) {
    // With limit 10 an empty input fails, but with limit 0 the decoder returns 0 without needing
    // any input. The stored case next is 0x01 (final bit 1, type 0), then LEN 0 and NLEN 0xFFFF.
    EXPECT_EQ(Inflate({}, 10).result, kInflateError);
    EXPECT_EQ(Inflate({}, 0).result, 0u);
    // One final stored block of length 0.
    EXPECT_EQ(Inflate({0x01, 0x00, 0x00, 0xFF, 0xFF}, 10).result, 0u);
    // zlib's empty stream: one final fixed block holding only the end-of-block code.
    Bytes empty = Deflate({}, 6);
    EXPECT_EQ(Inflate(empty, 10).result, 0u);

    // The start position is where writing begins; the result is the position reached.
    Bytes stream = Deflate({'a', 'b', 'c'}, 6);
    Bytes output(8, 'x');
    g_inflate.outputLimit = 8;
    // Start position 5 in an 8-byte buffer with limit 8: the three bytes go to indices 5 to 7, the
    // result is 8, and the first five bytes stay untouched.
    EXPECT_EQ(InflateRaw(stream.data(), stream.size(), output.data(), 5), 8u);
    EXPECT_EQ(std::string(output.begin(), output.end()), "xxxxxabc");
}

// A literal then a match of distance 1 and length 10 repeats the byte; a match cut by the limit.
TEST(Inflate, OverlappingMatchesRepeatTheirBytes) {
    HuffmanBlock block;
    block.litLenLengths.assign(288, 0);
    // The canonical codes from these lengths are 0 for 'q', 10 for end-of-block, 110 for symbol
    // 264 and 111 for symbol 285. Symbol 264 has base length 10 and 285 has base 258, and neither
    // takes extra bits.
    block.litLenLengths['q'] = 1;
    block.litLenLengths[256] = 2;
    block.litLenLengths[264] = 3;  // length 10
    block.litLenLengths[285] = 3;  // length 258
    block.distLengths.assign(32, 0);
    block.distLengths[0] = 1;  // distance 1
    block.distLengths[2] = 1;  // distance 3
    block.Prepare();
    DeflateWriter w;
    // HLIT 29 and HDIST 2 declare 286 literal/length lengths and 3 distance lengths, which matches
    // the PlainLengths counts.
    WriteDynamicHeader(w, true, 29, 2, PlainLengths(block, 286, 3));
    block.Symbol(w, 'q');
    // One q, then ten bytes copied from one byte back, each copy reading a byte just written,
    // gives 11. Two more literals make 13, and the 258-byte match at distance 3 brings the total
    // to 271.
    block.Match(w, 10, 1);
    block.Symbol(w, 'q');
    block.Symbol(w, 'q');
    block.Match(w, 258, 3);
    block.Symbol(w, 256);
    Bytes stream = w.Finish();

    Bytes expected(271, 'q');
    EXPECT_TRUE(ZlibInflate(stream, 1000) == expected);
    Decoded d = Inflate(stream, 1000);
    ASSERT_EQ(d.result, 271u);
    EXPECT_TRUE(d.output == expected);
    // A limit of 6 stops inside the first match, after the literal and five copied bytes.
    Decoded cut = Inflate(stream, 6);
    EXPECT_EQ(cut.result, 6u);
    EXPECT_TRUE(cut.output == Bytes(6, 'q'));
}

// Codes of every length up to 15 bits, the longest ones for a literal, a length and end-of-block.
TEST(Inflate, DecodesFifteenBitCodes) {
    HuffmanBlock block;
    block.litLenLengths.assign(288, 0);
    // Lengths 1 to 13 for 'a' to 'm', 14 for symbol 285 and 15 for 'z' and end-of-block form a
    // complete code. The sum 2^-1 + ... + 2^-13 leaves 2^-13 free, which 2^-14 + 2 × 2^-15 fills
    // exactly.
    for (int s = 0; s <= 12; s++) block.litLenLengths['a' + s] = s + 1;
    block.litLenLengths[285] = 14;
    block.litLenLengths['z'] = 15;
    block.litLenLengths[256] = 15;
    block.distLengths.assign(32, 0);
    block.distLengths[0] = 1;
    block.distLengths[29] = 1;
    block.Prepare();
    DeflateWriter w;
    // HDIST 29 declares all 30 distance lengths, so distance symbol 29 gets its one-bit code
    // beside symbol 0.
    WriteDynamicHeader(w, true, 29, 29, PlainLengths(block, 286, 30));
    Bytes expected;
    for (int i = 0; i < 300; i++) {
        // The fourteen symbols repeat in turn, with 'z' as the fourteenth. The 300th symbol is 'f'
        // (299 mod 14 = 5), which the match at distance 1 then repeats 258 times.
        int s = i % 14;
        int symbol = s == 13 ? 'z' : 'a' + s;
        block.Symbol(w, symbol);
        expected.push_back(static_cast<uint8_t>(symbol));
    }
    block.Match(w, 258, 1);
    expected.insert(expected.end(), 258, expected.back());
    block.Symbol(w, 256);
    Bytes stream = w.Finish();
    EXPECT_TRUE(ZlibInflate(stream, 1000) == expected);
    Decoded d = Inflate(stream, 1000);
    ASSERT_EQ(d.result, expected.size());
    EXPECT_TRUE(d.output == expected);
}

// The code-length code lengths of a header with all nineteen of them take 57 bits: they must decode
// whatever bit position the block header starts at.
TEST(Inflate, DynamicHeadersDecodeAtEveryBitOffset) {
    HuffmanBlock fixed;
    // These are the fixed code's lengths: 8 bits for 0 to 143 and 280 to 287, 9 for 144 to 255, 7
    // for 256 to 279, and 5 for every distance.
    fixed.litLenLengths.assign(288, 8);
    for (int s = 144; s < 256; s++) fixed.litLenLengths[s] = 9;
    for (int s = 256; s < 280; s++) fixed.litLenLengths[s] = 7;
    fixed.distLengths.assign(32, 5);
    fixed.Prepare();
    HuffmanBlock dynamic;
    dynamic.litLenLengths.assign(288, 0);
    // 256 nine-bit literals take half the code space and two two-bit codes take the other half, so
    // the code is complete.
    for (int s = 0; s < 256; s++) dynamic.litLenLengths[s] = 9;
    dynamic.litLenLengths[256] = 2;
    dynamic.litLenLengths[257] = 2;
    dynamic.distLengths.assign(32, 0);
    dynamic.distLengths[0] = 1;
    dynamic.distLengths[1] = 1;
    dynamic.Prepare();
    for (int shift = 0; shift < 8; shift++) {
        DeflateWriter w;
        Bytes expected;
        // A non-final fixed block comes first, made of 3 header bits, shift nine-bit literals and
        // a 7-bit end-of-block. The dynamic header therefore starts at bit 10 + 9 × shift, which
        // is 2 + shift mod 8, so it takes every bit offset as shift runs from 0 to 7.
        w.Bits(0, 1);
        w.Bits(1, 2);
        for (int i = 0; i < shift; i++) {
            fixed.Symbol(w, 200);
            expected.push_back(200);
        }
        fixed.Symbol(w, 256);
        // HLIT 1 and HDIST 1 declare 258 and 2 lengths, and this dynamic block ends the stream.
        WriteDynamicHeader(w, true, 1, 1, PlainLengths(dynamic, 258, 2));
        for (int i = 0; i < 40; i++) {
            dynamic.Symbol(w, 'a' + i % 26);
            expected.push_back(static_cast<uint8_t>('a' + i % 26));
        }
        dynamic.Symbol(w, 256);
        Bytes stream = w.Finish();
        ASSERT_TRUE(ZlibInflate(stream, 100) == expected) << "shift " << shift;
        Decoded d = Inflate(stream, 100);
        ASSERT_EQ(d.result, expected.size()) << "shift " << shift;
        EXPECT_TRUE(d.output == expected) << "shift " << shift;
    }
}

// Code-length repeat 16 running from the last literal/length lengths into the distance lengths.
TEST(Inflate, RepeatCodeMayCrossIntoDistanceLengths) {
    HuffmanBlock block;
    block.litLenLengths.assign(288, 0);
    for (int s = 0; s < 256; s++) block.litLenLengths[s] = 9;
    block.litLenLengths[256] = 2;
    block.litLenLengths[257] = 2;  // length 3
    block.distLengths = {2, 2, 2, 2};
    block.Prepare();
    // One literal 9, then 42 repeats of 16 with extra 3 (six copies each), give 253 nines; the
    // repeat with extra 0 adds three more, making 256.
    std::vector<CodeLengthOp> ops = {{9}};
    for (int i = 0; i < 42; i++) ops.push_back({16, 3});
    ops.push_back({16, 0});
    ops.push_back({2});
    ops.push_back({16, 0});  // lengths of 257, distance 0 and distance 1
    ops.push_back({2});
    ops.push_back({2});
    DeflateWriter w;
    // HDIST 3 declares four distance lengths, so the 262 lengths written are 258 literal/length
    // lengths plus four.
    WriteDynamicHeader(w, true, 1, 3, ops);
    block.Symbol(w, 'x');
    block.Symbol(w, 'y');
    // From x y, length 3 at distance 2 copies x y x, then length 3 at distance 4 copies y x y;
    // these use distance symbols 1 and 3.
    block.Match(w, 3, 2);
    block.Match(w, 3, 4);
    block.Symbol(w, 256);
    Bytes stream = w.Finish();
    Bytes expected = {'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y'};
    EXPECT_TRUE(ZlibInflate(stream, 100) == expected);
    Decoded d = Inflate(stream, 100);
    ASSERT_EQ(d.result, expected.size());
    EXPECT_TRUE(d.output == expected);
}

// Builds a final fixed block: 'a', the chosen literal/length symbol, its 5-bit distance code when
// distSymbol is not negative, then end-of-block. Symbol 257 is length 3 with no extra bits. After
// one byte of output, distance symbol 1 (distance 2) reaches before the start.
Bytes FixedBlockWith(int litLenSymbol, int distSymbol) {
    HuffmanBlock fixed;
    fixed.litLenLengths.assign(288, 8);
    for (int s = 144; s < 256; s++) fixed.litLenLengths[s] = 9;
    for (int s = 256; s < 280; s++) fixed.litLenLengths[s] = 7;
    fixed.distLengths.assign(32, 5);
    fixed.Prepare();
    DeflateWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    fixed.Symbol(w, 'a');
    fixed.Symbol(w, litLenSymbol);
    if (distSymbol >= 0) w.Code(fixed.distCodes[distSymbol], 5);
    fixed.Symbol(w, 256);
    return w.Finish();
}

TEST(Inflate, RejectsMalformedStreams) {
    HuffmanBlock valid;
    valid.litLenLengths.assign(288, 0);
    // 'a' and end-of-block get one bit each, and the only distance gets length 1. HLIT 0 and HDIST
    // 0 declare 257 and 1 lengths, so plain holds 258 ops and decodes to one byte.
    valid.litLenLengths['a'] = 1;
    valid.litLenLengths[256] = 1;
    valid.distLengths = {1};
    valid.Prepare();
    auto dynamic = [&](int hlit, int hdist, std::vector<CodeLengthOp> ops) {
        DeflateWriter w;
        WriteDynamicHeader(w, true, hlit, hdist, ops);
        valid.Symbol(w, 'a');
        valid.Symbol(w, 256);
        return w.Finish();
    };
    std::vector<CodeLengthOp> plain = PlainLengths(valid, 257, 1);
    ASSERT_EQ(Inflate(dynamic(0, 0, plain), 10).result, 1u);

    std::vector<CodeLengthOp> overSubscribed = plain;
    // Op indexes match symbols, so giving 'b' a one-bit length leaves three one-bit codes. In
    // noEndOfBlock the code stays complete but has no symbol 256.
    overSubscribed['b'] = {1};
    std::vector<CodeLengthOp> noEndOfBlock = plain;
    noEndOfBlock[256] = {0};
    noEndOfBlock['b'] = {1};
    std::vector<CodeLengthOp> repeatFirst = {{16, 0}};
    // Each 18 with extra 127 writes 138 zeros, 414 in all against 258 declared lengths. A 16
    // written first has no earlier length to repeat.
    std::vector<CodeLengthOp> runsPast = {{18, 127}, {18, 127}, {18, 127}};

    struct Case {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"HLIT beyond 286 codes", dynamic(30, 0, plain)},
        {"HDIST beyond 30 codes", dynamic(0, 30, plain)},
        {"over-subscribed code", dynamic(0, 0, overSubscribed)},
        {"no end-of-block code", dynamic(0, 0, noEndOfBlock)},
        {"repeat with no previous length", dynamic(0, 0, repeatFirst)},
        {"code lengths past their count", dynamic(0, 0, runsPast)},
        {"fixed literal/length 286", FixedBlockWith(286, 0)},
        {"fixed literal/length 287", FixedBlockWith(287, 0)},
        {"fixed distance 30", FixedBlockWith(257, 30)},
        {"distance before the output", FixedBlockWith(257, 1)},
        {"reserved block type", {0x07, 0x00}},
        {"stored length complement wrong", {0x01, 0x03, 0x00, 0xFC, 0xF0, 'a', 'b', 'c'}},
        {"stored block past the input", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}},
    };
    // HLIT 30 and HDIST 30 declare 287 and 31 lengths, one past each limit, and 0x07 gives final
    // bit 1 with block type 3. The stored cases have LEN 3 with NLEN 0xF0FC instead of 0xFFFC, and
    // LEN 5 followed by only two bytes.
    for (const Case& c : cases) EXPECT_EQ(Inflate(c.stream, 1000).result, kInflateError) << c.name;

    // A bit pattern that an incomplete code leaves unused.
    HuffmanBlock incomplete = valid;
    // Two-bit codes for 'a' and end-of-block use only 00 and 01, so the 11 written next matches no
    // symbol.
    incomplete.litLenLengths['a'] = 2;
    incomplete.litLenLengths[256] = 2;
    incomplete.Prepare();
    DeflateWriter w;
    WriteDynamicHeader(w, true, 0, 0, PlainLengths(incomplete, 257, 1));
    incomplete.Symbol(w, 'a');
    w.Code(3, 2);
    EXPECT_EQ(Inflate(w.Finish(), 1000).result, kInflateError);
}

TEST(Inflate, StoredBlockIsCutAtTheLimit) {
    // A final stored block with LEN 5 and NLEN 0xFFFA; at limit 3 the copy stops after abc.
    Bytes stream = {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b', 'c', 'd', 'e'};
    Decoded d = Inflate(stream, 3);
    EXPECT_EQ(d.result, 3u);
    EXPECT_EQ(std::string(d.output.begin(), d.output.end()), "abc");
}

TEST(Inflate, TruncatedStreamsFail) {
    for (int level : {0, 1, 9}) {
        Bytes data = TextBytes(5000, 21);
        Bytes stream = Deflate(data, level);
        // Every prefix shorter than the whole stream, starting with the empty one, must fail.
        for (size_t cut = 0; cut < stream.size(); cut++) {
            Bytes prefix(stream.begin(), stream.begin() + cut);
            // A limit above the size makes the decoder read up to the final end-of-block code.
            ASSERT_EQ(Inflate(prefix, static_cast<uint32_t>(data.size()) + 1).result, kInflateError)
                << "level " << level << " cut " << cut;
        }
    }
}

// Corrupted streams may decode to anything or fail, but never read or write out of bounds (the
// sanitizer build checks that) nor hang.
TEST(Inflate, CorruptedStreamsStayInBounds) {
    Bytes data = SkewedBytes(20000, 31);
    std::mt19937 rng(5);
#ifdef ORBIT_SANITIZED
    const int rounds = 300;
#else
    const int rounds = 2000;
#endif
    for (int level : {1, 6, 9}) {
        // Level 1 with Z_FIXED brings fixed blocks under test alongside the dynamic ones.
        Bytes stream = Deflate(data, level, level == 1 ? Z_FIXED : Z_DEFAULT_STRATEGY);
        for (int round = 0; round < rounds; round++) {
            Bytes bad = stream;
            int flips = 1 + rng() % 4;
            // Each XOR with 1 to 255 changes the byte it hits. One round in four also cuts the
            // stream to a shorter length, which may be empty.
            for (int i = 0; i < flips; i++) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            if (rng() % 4 == 0) bad.resize(rng() % bad.size());
            // The limit is the data size or 300 more, and any result that is not an error must
            // stay within it.
            uint32_t limit = static_cast<uint32_t>(data.size()) + (rng() % 2 ? 0 : 300);
            Decoded d = Inflate(bad, limit);
            EXPECT_TRUE(d.result == kInflateError || d.result <= limit);
        }
    }
    // Pure noise.
    for (int round = 0; round < rounds; round++) {
        // Each round draws noise of 1 to 600 bytes from a fresh seed.
        Bytes noise = RandomBytes(1 + rng() % 600, rng());
        Decoded d = Inflate(noise, 5000);
        EXPECT_TRUE(d.result == kInflateError || d.result <= 5000);
    }
}

// The modes as this test expects them: 0 keeps bytes as they are, 1 stores byte planes of stride-2
// differences, and 2, 3 and 4 store stride-1, stride-4 and stride-3 differences. Each filtered
// buffer is deflated, and UnpackBuffer must restore plain.
TEST(UnpackBuffer, UndoesEachFilter) {
    // 16-bit values stored as a low-byte plane and a high-byte plane, each as differences at stride 2.
    const uint16_t values[] = {1000, 1003, 990, 65535, 0, 42, 7, 30000};
    const uint32_t n = 16;
    Bytes plain(n);
    for (int i = 0; i < 8; i++) {
        plain[2 * i] = values[i] & 0xFF;
        plain[2 * i + 1] = values[i] >> 8;
    }
    auto encodeStride = [&](const Bytes& in, int stride) {
        Bytes out(in.size());
        // Each byte minus the byte one stride earlier, modulo 256; the first stride bytes stay as
        // they are.
        for (size_t i = 0; i < in.size(); i++) out[i] = in[i] - (i >= size_t(stride) ? in[i - stride] : 0);
        return out;
    };
    Bytes diff2 = encodeStride(plain, 2);
    Bytes planes(n);
    // The differences at even positions fill the first half and those at odd positions fill the
    // second.
    for (uint32_t i = 0; i < n / 2; i++) {
        planes[i] = diff2[2 * i];
        planes[i + n / 2] = diff2[2 * i + 1];
    }
    struct {
        uint32_t mode;
        Bytes filtered;
    } cases[] = {{0, plain},
                 {1, planes},
                 {2, encodeStride(plain, 1)},
                 {3, encodeStride(plain, 4)},
                 {4, encodeStride(plain, 3)}};
    for (const auto& c : cases) {
        Bytes stream = Deflate(c.filtered, 6);
        // Here the PackedBlock fields are mode, compressed size, unpacked size and data, and the
        // result is released with free.
        PackedBlock block = {c.mode, static_cast<uint32_t>(stream.size()), n, stream.data()};
        uint8_t* result = UnpackBuffer(&block);
        ASSERT_NE(result, nullptr) << "mode " << c.mode;
        EXPECT_TRUE(Bytes(result, result + n) == plain) << "mode " << c.mode;
        std::free(result);
    }
}

TEST(UnpackBuffer, OddSizesAndShortBlocks) {
    // Mode 1 with an odd size: the last byte follows both planes and is restored like the others.
    Bytes plain = {10, 20, 13, 25, 19, 31, 40};
    // Planes: even differences {10, 3, 6}, odd differences {20, 5, 6}, then the last even one.
    Bytes planes = {10, 3, 6, 20, 5, 6, 21};
    Bytes stream = Deflate(planes, 6);
    // The odd differences are 20, 25 - 20 = 5 and 31 - 25 = 6, and the trailing byte is 40 - 19 =
    // 21.
    PackedBlock block = {1, static_cast<uint32_t>(stream.size()), 7, stream.data()};
    uint8_t* result = UnpackBuffer(&block);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(Bytes(result, result + 7) == plain);
    std::free(result);

    // Sizes below the stride keep their bytes.
    for (uint32_t mode : {1u, 2u, 3u, 4u}) {
        Bytes tiny = {200, 100};
        Bytes s = Deflate(tiny, 6);
        // Mode 2 gets one byte and the other modes two, so no byte has a predecessor one stride
        // back and each must come out as stored; only r[0] is checked.
        PackedBlock b = {mode, static_cast<uint32_t>(s.size()), mode == 2 ? 1u : 2u, s.data()};
        uint8_t* r = UnpackBuffer(&b);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r[0], 200);
        std::free(r);
    }
}

TEST(UnpackBuffer, FailsOnBadBlocks) {
    Bytes data = TextBytes(3000, 2);
    Bytes stream = Deflate(data, 6);
    // Mode 5 is unknown, 3001 asks for one byte more than the stream holds, and half the
    // compressed size truncates the stream.
    PackedBlock unknownMode = {5, static_cast<uint32_t>(stream.size()), 3000, stream.data()};
    EXPECT_EQ(UnpackBuffer(&unknownMode), nullptr);
    PackedBlock tooShort = {0, static_cast<uint32_t>(stream.size()), 3001, stream.data()};
    EXPECT_EQ(UnpackBuffer(&tooShort), nullptr);
    PackedBlock truncated = {0, static_cast<uint32_t>(stream.size() / 2), 3000, stream.data()};
    EXPECT_EQ(UnpackBuffer(&truncated), nullptr);
    PackedBlock empty = {0, 0, 0, nullptr};
    // A block with no data and size 0 still returns an allocation, which must be freed.
    uint8_t* r = UnpackBuffer(&empty);
    EXPECT_NE(r, nullptr);
    std::free(r);
}

}  // namespace
