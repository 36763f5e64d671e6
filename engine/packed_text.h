#pragma once

#include <cstdint>
#include <span>
#include <string>

// Text files that may be packed: "zzz" or "zzw" and a zero byte, u32 unpacked size, u32 packed size
// (little-endian) and a raw DEFLATE stream. "zzz" holds the text itself, "zzw" the text under
// filter mode 1 of UnpackBuffer. Any other file is plain text.

// The text of the file's bytes: a "zzz" text gets a newline after it, a plain file is returned as
// it is. False, with a Trace, for a packed file that is truncated or corrupt.
bool DecodePackedText(std::span<const uint8_t> file, std::string* text);
// The same for the file at path; false also when it cannot be read.
bool ReadPackedText(const char* path, std::string* text);
