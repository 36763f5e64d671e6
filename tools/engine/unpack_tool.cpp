// unpack FILE: writes the text of a packed-text file ("zzz", "zzw" or plain) to standard output.

#include <cstdio>
#include <string>

#include "engine/packed_text.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "unpack: usage: unpack FILE\n");
        return 1;
    }
    std::string text;
    if (!ReadPackedText(argv[1], &text)) {
        std::fprintf(stderr, "unpack: %s: cannot read, or corrupt packed text\n", argv[1]);
        return 1;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "unpack: cannot write standard output\n");
        return 1;
    }
    return 0;
}
