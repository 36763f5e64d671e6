#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// A decoded picture. Rows run top to bottom without padding: red, green, blue, alpha per pixel, or one
// byte per pixel when isGrey is set. The caller owns pixels and frees it with free(); a reader that
// fails leaves pixels null.
struct Image {
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hasAlpha = 0;  // 1 when the alpha came from the file
    uint32_t isGrey = 0;
};

// The most pixels either reader takes in a picture, many times the largest the game shows: a few
// bytes of header could otherwise claim gigabytes (a JPEG 2000 codestream that codes no samples, a
// PNG whose image data repeat one byte).
inline constexpr uint64_t kMostImagePixels = uint64_t{4096} * 4096;

// The alpha that the PNG reader's alpha modes 1, 6 and 7 give (low byte).
extern uint32_t g_imageAlpha;

// Shared by the readers: a trace line "reader: path: fault"; a regular file opened for reading with
// its size (null, traced, when it cannot be opened); the whole file read into bytes (false, traced,
// when it cannot be read).
void TraceImageFault(const char* reader, const char* path, const char* fault);
FILE* OpenImageFile(const char* reader, const char* path, size_t* size);
bool ReadImageFile(const char* reader, const char* path, std::vector<uint8_t>* bytes);
