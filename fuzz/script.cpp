// The interface script, plain or packed, read into the game's own table as at start-up. Values left
// by one input are replaced by the next, as a script read again replaces them.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "game/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile("script.txt", data, size);
    ReadScript(GameScriptTable(), path.c_str());
    return 0;
}
