#include "engine/image.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/trace.h"

uint32_t g_imageAlpha = 255;

void TraceImageFault(const char* reader, const char* path, const char* fault) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s: %s: %s", reader, path, fault);
    Trace(text);
}

FILE* OpenImageFile(const char* reader, const char* path, size_t* size) {
    FILE* file = std::fopen(path, "rb");
    // A directory opens too; only a regular file has a size worth reading.
    struct stat info;
    if (file != nullptr && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    if (file == nullptr) {
        TraceImageFault(reader, path, "cannot open the file");
        return nullptr;
    }
    *size = static_cast<size_t>(info.st_size);
    return file;
}

bool ReadImageFile(const char* reader, const char* path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    size_t size = 0;
    FILE* file = OpenImageFile(reader, path, &size);
    if (file == nullptr) return false;
    bytes->resize(size);
    const bool ok = std::fread(bytes->data(), 1, size, file) == size;
    std::fclose(file);
    if (!ok) {
        TraceImageFault(reader, path, "cannot read the file");
        bytes->clear();
    }
    return ok;
}
