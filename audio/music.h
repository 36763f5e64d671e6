#pragma once
// The music player's threads: a mixing thread renders chunks of the current song, a streaming thread
// copies each into a looping sound buffer behind the play cursor.

#include <atomic>
#include <cstdint>

#include "platform/dsound/dsound.h"
#include "platform/win32/base_types.h"

constexpr DWORD kStreamFrames = 28224;
constexpr DWORD kStreamBytes = kStreamFrames * 4;  // 640 ms
constexpr DWORD kChunkBytes = 14112;               // 80 ms
constexpr DWORD kStreamStartBytes = kStreamBytes / 2;

struct MusicThreads {
    IDirectSoundBuffer* streamBuffer = nullptr;
    DWORD writeCursor = 0;
    std::atomic<std::int32_t> running{0};
    std::atomic<std::int32_t> stopRequest{0};
    std::atomic<std::int32_t> renderRequest{0};
    std::atomic<std::int32_t> chunkReady{0};
    std::atomic<std::int32_t> exitCount{0};
    std::atomic<std::int32_t> streamPlaying{0};
    HANDLE streamThread = nullptr;
    HANDLE mixThread = nullptr;
    int pauseDepth = 0;
};
extern MusicThreads g_musicThreads;

IDirectSoundBuffer* CreateStreamBuffer(DWORD frames);
void StreamWrite(const void* source, DWORD bytes);
// Starts the threads on the current song; without a sound device or a stream buffer it starts nothing.
void MusicStart();
// Always returns: the threads are woken from a pause, asked to stop, waited for a bounded time and
// ended. The songs are freed and their slots emptied.
void MusicStop();
// Also stops the stream buffer, which would otherwise repeat its last 640 ms while the threads wait.
void MusicPause();
void MusicResume();
DWORD MusicStreamThread(void* parameter);
DWORD MusicMixThread(void* parameter);
