// JPEG 2000 codestreams and JP2 files through the engine's reader; the input's size picks the alpha mode.
#include <cstdint>
#include <cstdlib>

#include "engine/j2k.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile("picture.jp2", data, size);
    Image image;
    LoadJ2kImage(path.c_str(), &image, static_cast<uint32_t>(size % 8));
    std::free(image.pixels);
    return 0;
}
