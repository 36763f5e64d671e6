/*
 * Tests DecodePackedText and ReadPackedText against packed files assembled here: a four-byte
 * magic, the unpacked size and the stream size as little-endian 32-bit words, then a raw deflate
 * stream. The "zzz" form holds the text itself, the "zzw" form a delta-coded, plane-split copy,
 * and input without a valid magic comes back unchanged.
 */
#include "engine/packed_text.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RawDeflate(const Bytes& data) {
    z_stream z = {};
    // Window bits of -15 give a raw deflate stream with no zlib header or checksum; the buffer is
    // large enough for a single Z_FINISH call.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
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

void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes PackedFile(const char* magic, const Bytes& payload, uint32_t unpackedSize) {
    Bytes stream = RawDeflate(payload);
    // Copying four bytes of the literal takes its terminating zero as the fourth magic byte.
    Bytes file(magic, magic + 4);
    PutU32(file, unpackedSize);
    PutU32(file, static_cast<uint32_t>(stream.size()));
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// The "zzw" form: even bytes then odd bytes, each as differences from the byte two places before.
Bytes ZzwPayload(const std::string& text) {
    size_t n = text.size();
    Bytes diff(n);
    // Each byte minus the byte two places earlier, modulo 256, the first two kept as they are; for
    // "abcd" the differences are a, b, c - a, d - b and the planes a, c - a, b, d - b.
    for (size_t i = 0; i < n; i++) diff[i] = static_cast<uint8_t>(text[i] - (i >= 2 ? text[i - 2] : 0));
    Bytes planes(n);
    for (size_t i = 0; i < n / 2; i++) {
        planes[i] = diff[2 * i];
        planes[i + n / 2] = diff[2 * i + 1];
    }
    // An odd length leaves the last difference alone at the end.
    if (n & 1) planes[n - 1] = diff[n - 1];
    return planes;
}

const std::string kScript = "TITLE=Orbit Chess 3D\nNOM0=Player\nNOM1=Computer\n[themes]\nmarble\nwood\n";

TEST(PackedText, DecodesEachForm) {
    std::string text;
    ASSERT_TRUE(
        DecodePackedText(PackedFile("zzz", Bytes(kScript.begin(), kScript.end()), kScript.size()), &text));
    // The "zzz" form comes back with a newline added, the "zzw" form without.
    EXPECT_EQ(text, kScript + "\n");

    // Even and odd lengths both round-trip.
    for (std::string sample : {kScript, kScript + "!"}) {
        ASSERT_TRUE(DecodePackedText(PackedFile("zzw", ZzwPayload(sample), sample.size()), &text));
        EXPECT_EQ(text, sample);
    }

    Bytes plain(kScript.begin(), kScript.end());
    ASSERT_TRUE(DecodePackedText(plain, &text));
    EXPECT_EQ(text, kScript);

    // The magic's fourth byte must be zero.
    Bytes notPacked = PackedFile("zzz", plain, kScript.size());
    notPacked[3] = 'z';
    ASSERT_TRUE(DecodePackedText(notPacked, &text));
    // With a nonzero fourth byte the file counts as plain text and is returned whole; two bytes
    // are too short for a header and are returned as well.
    EXPECT_EQ(text.size(), notPacked.size());
    ASSERT_TRUE(DecodePackedText(Bytes{'z', 'z'}, &text));
    EXPECT_EQ(text, "zz");
}

TEST(PackedText, FailsOnBadPackedFiles) {
    Bytes good = PackedFile("zzz", Bytes(kScript.begin(), kScript.end()), kScript.size());
    // Ten bytes cut into the twelve-byte header.
    Bytes truncatedHeader(good.begin(), good.begin() + 10);
    Bytes truncatedStream(good.begin(), good.end() - 3);
    Bytes hugeSize = good;
    // Byte 7 is the top byte of the unpacked size.
    hugeSize[7] = 0x7F;
    Bytes corrupt = good;
    corrupt[12] ^= 0xFF;
    corrupt[13] ^= 0x5A;
    // Declaring five bytes more than the stream inflates to must fail in both forms.
    Bytes shortText = PackedFile("zzz", Bytes(kScript.begin(), kScript.end()), kScript.size() + 5);
    Bytes shortZzw = PackedFile("zzw", ZzwPayload(kScript), kScript.size() + 5);
    std::string text;
    for (const Bytes& file : {truncatedHeader, truncatedStream, hugeSize, corrupt, shortText, shortZzw}) {
        EXPECT_FALSE(DecodePackedText(file, &text));
    }
}

TEST(PackedText, ReadsFiles) {
    // The process id keeps the file name apart from other runs.
    auto path = std::filesystem::temp_directory_path() / ("packed-text-" + std::to_string(getpid()) + ".txt");
    Bytes file = PackedFile("zzw", ZzwPayload(kScript), kScript.size());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    std::string text;
    EXPECT_TRUE(ReadPackedText(path.c_str(), &text));
    EXPECT_EQ(text, kScript);
    std::filesystem::remove(path);
    EXPECT_FALSE(ReadPackedText(path.c_str(), &text));
    // A removed file and a directory both fail.
    EXPECT_FALSE(ReadPackedText(std::filesystem::temp_directory_path().c_str(), &text));
}

}  // namespace
