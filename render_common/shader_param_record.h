#pragma once

#include <cstdint>

// The record a shader load hangs on its compiler state; nothing reads it after it is made.
struct ShaderParamRecord {
    static constexpr int kNameSize = 132;

    std::uint32_t id = 0;
    char name[kNameSize] = {};

    // A longer name is cut to fit.
    ShaderParamRecord(std::uint32_t recordId, const char* recordName);
};
