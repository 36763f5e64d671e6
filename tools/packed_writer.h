#pragma once
// Writes the packed text forms the game reads: "zzz" and a zero byte, u32 unpacked size, u32 packed
// size, then raw DEFLATE of the text ("zzz") or of the text under the "zzw" byte filter.

#include <cstdint>
#include <string_view>
#include <vector>

enum class PackedForm { Zzz, Zzw };

std::vector<uint8_t> PackText(std::string_view text, PackedForm form);
