// pack --zzz|--zzw IN OUT: writes the text file IN in one of the game's packed text forms.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/packed_writer.h"

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "--zzz") != 0 && std::strcmp(argv[1], "--zzw") != 0) || argv[2][0] == '-' ||
        argv[3][0] == '-') {
        std::fprintf(stderr, "usage: pack --zzz|--zzw IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    in.peek();  // a folder opens as a file here and fails only at its first read
    if (!in) {
        std::fprintf(stderr, "pack: %s: cannot be read\n", argv[2]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto bytes = PackText(text, std::strcmp(argv[1], "--zzw") == 0 ? PackedForm::Zzw : PackedForm::Zzz);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "pack: %s: cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}
