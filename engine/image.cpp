/*
 * Shared file helpers for the image readers: faults become one traced line, a file opens only if
 * its size fits in size_t, and a whole read leaves the vector empty on any failure.
 */
#include "engine/image.h"

#include <cstdint>
#include <cstdio>

#include "engine/trace.h"
#include "platform/win32/files.h"

uint32_t g_imageAlpha = 255;

void TraceImageFault(const char* reader, const char* path, const char* fault) {
    char text[1024];
    // Longer text is cut at 1023 characters rather than overflowing.
    std::snprintf(text, sizeof text, "%s: %s: %s", reader, path, fault);
    Trace(text);
}

FILE* OpenImageFile(const char* reader, const char* path, size_t* size) {
    std::uint64_t fileSize = 0;
    FILE* file = OpenFileToRead(path, &fileSize);
    // A size beyond size_t cannot be held in memory, so it fails like an unopenable file, closing
    // it first.
    if (file == nullptr || fileSize > SIZE_MAX) {
        if (file) std::fclose(file);
        TraceImageFault(reader, path, "cannot open the file");
        return nullptr;
    }
    *size = static_cast<size_t>(fileSize);
    return file;
}

bool ReadImageFile(const char* reader, const char* path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    size_t size = 0;
    FILE* file = OpenImageFile(reader, path, &size);
    if (file == nullptr) return false;
    bytes->resize(size);
    // A short read, such as a file shrinking meanwhile, counts as failure.
    const bool ok = std::fread(bytes->data(), 1, size, file) == size;
    std::fclose(file);
    if (!ok) {
        TraceImageFault(reader, path, "cannot read the file");
        bytes->clear();
    }
    return ok;
}
