#pragma once

#include <cstdint>

// While non-zero, the engine writes progress lines through Log3D. Nothing turns it on.
extern uint8_t g_debugLog;
// Set until the first Log3D call, which starts a new log.
extern uint8_t g_logFirstCall;
// The first device created; later devices do not replace it. The engine links into both programs, so the
// pointer is opaque here: each renderer casts it back to its own device type.
extern void* g_device;

// Appends the text and a newline to "lib3d_log.txt" in the working folder; the first line of a run
// truncates the file. A log that cannot be opened drops the line.
void Log3D(const char* text);
// 1 when path names a file that can be opened for reading, else 0 (folders included).
int FileExists(const char* path);
void SetGlobalDevice(void* device);
