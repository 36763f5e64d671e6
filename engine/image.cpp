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

bool ReadImageFile(const char* reader, const char* path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    FILE* file = std::fopen(path, "rb");
    bool ok = file != nullptr;
    if (ok) {
        // A directory opens too; only a regular file has a size worth reading.
        struct stat info;
        ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
        if (ok) {
            bytes->resize(static_cast<size_t>(info.st_size));
            ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
        }
        std::fclose(file);
    }
    if (!ok) {
        TraceImageFault(reader, path, "cannot read the file");
        bytes->clear();
    }
    return ok;
}
