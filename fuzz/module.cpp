// Music modules: every input through both readers, the MOD one and the XM one, into fresh songs.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool tables = (BuildPeriodTables(), true);
    (void)tables;
    const std::vector<std::uint8_t> bytes(data, data + size);
    const char* reason = "";
    auto mod = std::make_unique<ModuleSong>();
    ReadModBytes(bytes, mod.get(), &reason);
    auto xm = std::make_unique<ModuleSong>();
    ReadXmBytes(bytes, xm.get(), &reason);
    return 0;
}
