// imgdump FILE [--raw OUT]: loads a .png, .jp2 or .j2k picture with the engine's readers (alpha mode 0)
// and prints "WIDTH HEIGHT CHANNELS"; --raw also writes the pixels as the Image record holds them.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/image.h"
#include "engine/j2k.h"
#include "engine/png.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "imgdump: %s\n", message.c_str());
    return 1;
}

// A dot inside a folder name does not count as an extension. For example, "a.b/file" gives "", and
// "x/P.PNG" gives "png".
std::string LowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* rawPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        // --raw takes the next word only if it does not start with '-'. Otherwise it falls through
        // to the usage.
        if (std::strcmp(argv[i], "--raw") == 0 && i + 1 < argc && argv[i + 1][0] != '-') {
            rawPath = argv[++i];
        } else if (input == nullptr && argv[i][0] != '-') {
            input = argv[i];
        } else {
            // A second file name or an unknown option clears input, which leads to the usage.
            input = nullptr;
            break;
        }
    }
    if (input == nullptr) return Fail("usage: imgdump FILE [--raw OUT]");

    Image image;
    std::string extension = LowerExtension(input);
    if (extension == "png") {
        // The loader's result is not used here. A failed load shows up as null pixels below.
        LoadPngImage(input, &image, 0);
    } else if (extension == "jp2" || extension == "j2k") {
        LoadJ2kImage(input, &image, 0);
    } else {
        return Fail(std::string(input) + ": not a .png, .jp2 or .j2k file");
    }
    if (image.pixels == nullptr) return Fail(std::string(input) + ": cannot read the picture");

    // A grey picture holds one byte a pixel, and any other picture holds four.
    const unsigned channels = image.isGrey ? 1 : 4;
    std::printf("%u %u %u\n", image.width, image.height, channels);
    int status = 0;
    if (rawPath != nullptr) {
        // size_t{image.width} makes the whole product be worked out in size_t.
        const size_t size = size_t{image.width} * image.height * channels;
        FILE* out = std::fopen(rawPath, "wb");
        bool written = out != nullptr && std::fwrite(image.pixels, 1, size, out) == size;
        // The close must succeed as well, because a buffered write can fail only when it is
        // flushed.
        if (out != nullptr) written = std::fclose(out) == 0 && written;
        if (!written) status = Fail(std::string(rawPath) + ": cannot write the pixels");
    }
    std::free(image.pixels);
    return status;
}
