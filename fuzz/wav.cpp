// WAV files through the reader behind LoadWav: the samples it converts are freed again.
#include <cstdint>
#include <cstdlib>

#include "audio/sound.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile("effect.wav", data, size);
    std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    ReadWavFile(path.c_str(), &samples, &bytes);
    std::free(samples);
    return 0;
}
