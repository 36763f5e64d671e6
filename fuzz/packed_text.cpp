// Text files that may be packed ("zzz", "zzw") or plain.
#include <cstdint>
#include <span>
#include <string>

#include "engine/packed_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text;
    DecodePackedText(std::span<const uint8_t>(data, size), &text);
    return 0;
}
