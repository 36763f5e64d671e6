#pragma once
// What tests and tools may change in the DirectSound facade: which output it opens, which devices it
// lists, which calls fail, and a tap on everything it mixes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DSoundOutput {
    Automatic,  // SDL audio; the null device when SDL cannot open one
    Null,       // a thread that consumes 44,100 frames a second and plays nothing
    Manual,     // no thread: DSoundTestRender moves the cursors
};

struct DSoundProfile {
    DSoundOutput output = DSoundOutput::Automatic;
    bool listDevices = false;  // when set, enumeration lists these instead of the system's
    std::vector<std::string> devices;
    bool failCreate = false;
    bool failCooperativeLevel = false;
};

// Takes effect for devices created afterwards.
void DSoundSetProfile(const DSoundProfile& profile);
// Manual output: mixes `frames` stereo frames into out (2 samples a frame; may be null) and moves every
// playing buffer on by that much. Returns false when the manual output is not open.
bool DSoundTestRender(std::size_t frames, std::int16_t* out);
// Every live buffer is lost: Lock and Play fail with DSERR_BUFFERLOST until Restore.
void DSoundTestLoseBuffers();
int DSoundLiveBuffers();
// Every mixed block, as interleaved stereo frames, on the audio thread. Null removes the tap.
using DSoundCaptureSink = void (*)(const std::int16_t* frames, std::size_t count, void* context);
void DSoundSetCapture(DSoundCaptureSink sink, void* context);
// Which output the last created device opened: "sdl", "null", "manual" or "none".
const char* DSoundOutputName();
