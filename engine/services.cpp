#include "engine/services.h"

#include <sys/stat.h>

#include <cstdio>

uint8_t g_debugLog = 0;
uint8_t g_logFirstCall = 1;
void* g_device = nullptr;

void Log3D(const char* text) {
    FILE* file = std::fopen("lib3d_log.txt", g_logFirstCall ? "w" : "a");
    g_logFirstCall = 0;
    if (!file) return;
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
}

int FileExists(const char* path) {
    // On Linux a folder opens for reading too; it is not a file.
    struct stat info;
    if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

void SetGlobalDevice(void* device) {
    if (!g_device) g_device = device;
}
