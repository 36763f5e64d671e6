// inflate [--zlib] [--limit N]: decodes a raw DEFLATE stream (a zlib stream with --zlib) from standard
// input to standard output with the engine's decoder, stopping at N output bytes (default 64 MiB).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/inflate.h"

// Prints the message with the tool's prefix and gives 1, the exit status of every failure.
static int Fail(const char* message) {
    std::fprintf(stderr, "inflate: %s\n", message);
    return 1;
}

int main(int argc, char** argv) {
    bool zlib = false;
    // 64 MiB.
    uint32_t limit = 64u << 20;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--zlib") == 0) {
            zlib = true;
        } else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            unsigned long long value = std::strtoull(argv[++i], &end, 10);
            // Rejects an empty value or trailing text, a leading minus (which strtoull would
            // accept and wrap), and any value from kInflateError up, since that value marks a
            // failed decode.
            if (errno || *end || end == argv[i] || argv[i][0] == '-' || value >= kInflateError) {
                return Fail("--limit takes a byte count below 4 GiB");
            }
            limit = static_cast<uint32_t>(value);
        } else {
            return Fail("usage: inflate [--zlib] [--limit N] < stream > data");
        }
    }

    std::vector<uint8_t> input;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) input.insert(input.end(), chunk, chunk + n);
    if (std::ferror(stdin)) return Fail("cannot read standard input");

    // At least one byte is allocated, so a limit of 0 still has a buffer to point to.
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[limit ? limit : 1]);
    if (!output) return Fail("cannot allocate the output buffer");
    // The limit reaches the decoder through g_inflate, not as an argument.
    g_inflate.outputLimit = limit;
    uint32_t produced = zlib ? InflateZlib(input.data(), input.size(), output.get(), 0)
                             : InflateRaw(input.data(), input.size(), output.get(), 0);
    if (produced == kInflateError) return Fail("corrupt or truncated stream");
    if (std::fwrite(output.get(), 1, produced, stdout) != produced || std::fflush(stdout) != 0) {
        return Fail("cannot write standard output");
    }
    return 0;
}
