/*
 * Process-wide helpers: a text log whose first line in a run truncates the file, a file-exists
 * test, and a device pointer that keeps the first value set.
 */
#include "engine/services.h"

#include <cstdio>

#include "platform/win32/files.h"

uint8_t g_debugLog = 0;
uint8_t g_logFirstCall = 1;
void* g_device = nullptr;

void Log3D(const char* text) {
    FILE* file = OpenPath("lib3d_log.txt", g_logFirstCall ? "w" : "a");
    g_logFirstCall = 0;
    if (!file) return;
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
}

int FileExists(const char* path) {
    return path && PathIsFile(path) ? 1 : 0;
}

void SetGlobalDevice(void* device) {
    if (!g_device) g_device = device;
}
