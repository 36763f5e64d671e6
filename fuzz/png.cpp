// PNG pictures through the engine's reader; the input's size picks the alpha mode.
#include <cstdint>
#include <cstdlib>

#include "engine/png.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile("picture.png", data, size);
    Image image;
    LoadPngImage(path.c_str(), &image, static_cast<uint8_t>(size % 8));
    std::free(image.pixels);
    return 0;
}
