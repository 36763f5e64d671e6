/*
 * Runs the music on two threads around one looping DirectSound ring of kStreamBytes. The streaming
 * thread starts the ring, waits until half of it has played, then writes each mixed chunk behind
 * the play cursor and asks for the next one. The mixing thread answers each request by running
 * MixFrames into the player's output chunk. renderRequest and chunkReady pass that chunk back and
 * forth, so one thread touches it at a time. MusicStart prepares the player and the ring before it
 * creates the threads; MusicStop wakes, stops and ends the threads before it frees the songs and
 * buffers.
 */
#include "audio/music.h"

#include <chrono>
#include <cstring>

#include "audio/module_player.h"
#include "audio/sound.h"
#include "engine/trace.h"
#include "platform/win32/threads.h"

MusicThreads g_musicThreads;

namespace {

// The streaming thread polls at this interval while running is 0. kAfterWriteMs lets it sleep
// through most of an 80 ms chunk's playing time after each write.
constexpr DWORD kStreamIdleMs = 10;
constexpr DWORD kAfterWriteMs = 70;
// How long the streaming thread waits for a play cursor that does not move (a failed Play), and how long
// MusicStop waits for the threads to count out before ending them anyway.
constexpr auto kCursorPatience = std::chrono::seconds(2);
constexpr auto kStopPatience = std::chrono::seconds(2);

// 16-bit stereo PCM at 44.1 kHz is 4 bytes a frame and 176400 bytes a second, so a 14112-byte
// chunk lasts 80 ms.
WAVEFORMATEX g_streamFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

MusicThreads& T() {
    return g_musicThreads;
}

bool Stopping() {
    return T().stopRequest.load() != 0;
}

// Waits until the buffer has played half its ring since Play, counting bytes across wraps.
void WaitForHalfRing() {
    // The play cursor wraps, so each reading adds the forward distance from the last one modulo
    // the ring. With a ring of 112896 bytes, a move from 110000 to 5000 adds 7896. The loop gives
    // up after kCursorPatience or on a stop request, so a ring that never plays cannot hold the
    // thread.
    const auto limit = std::chrono::steady_clock::now() + kCursorPatience;
    DWORD last = 0, played = 0;
    while (played < kStreamStartBytes && !Stopping()) {
        DWORD play = 0;
        T().streamBuffer->GetCurrentPosition(&play, nullptr);
        played += (play + kStreamBytes - last) % kStreamBytes;
        last = play;
        if (played >= kStreamStartBytes) break;
        if (std::chrono::steady_clock::now() > limit) {
            Trace("music: the stream buffer's play cursor does not move");
            break;
        }
        Sleep(1);
    }
}

}  // namespace

// Builds the ring at frames times 4 bytes in the stereo format and zero-fills it, so it plays
// silence until the first chunk lands. GETCURRENTPOSITION2 asks for the accurate play cursor that
// StreamWrite and WaitForHalfRing measure. Returns null without a device or when creation fails.
IDirectSoundBuffer* CreateStreamBuffer(DWORD frames) {
    if (!g_soundDevice) return nullptr;
    DSBUFFERDESC description = {kDsBufferDescSize32, DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STATIC, frames * 4, 0,
                                &g_streamFormat, {}};
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(g_soundDevice->CreateSoundBuffer(&description, &buffer, nullptr))) return nullptr;
    void* part = nullptr;
    DWORD bytes = 0;
    if (SUCCEEDED(buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        FillWords(part, 0, bytes);
        buffer->Unlock(part, bytes, nullptr, 0);
    }
    T().writeCursor = 0;
    return buffer;
}

// Waits until the gap from the write cursor forward to the play cursor is at least four times the
// write. For a 14112-byte chunk that is 56448 bytes, half the ring. Equal cursors count as a whole
// free ring. A stop request during the wait returns without writing or moving the cursor.
void StreamWrite(const void* source, DWORD bytes) {
    IDirectSoundBuffer* buffer = T().streamBuffer;
    for (;;) {
        DWORD play = 0;
        buffer->GetCurrentPosition(&play, nullptr);
        const DWORD write = T().writeCursor;
        const DWORD free = write < play ? play - write : play - write + kStreamBytes;
        if (free >= 4 * bytes) break;
        if (Stopping()) return;
        Sleep(1);
    }
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    // A lost buffer is restored and locked once more; if that lock also fails, the copy is
    // skipped.
    HRESULT result = buffer->Lock(T().writeCursor, bytes, &part1, &bytes1, &part2, &bytes2, 0);
    if (result == DSERR_BUFFERLOST) {
        buffer->Restore();
        result = buffer->Lock(T().writeCursor, bytes, &part1, &bytes1, &part2, &bytes2, 0);
    }
    if (SUCCEEDED(result)) {
        CopyBytes(part1, source, bytes1);
        // Lock splits a write that wraps the ring: part1 runs to the ring's end and part2 starts
        // at its beginning. part2 receives no more than what remains of the source.
        if (part2) {
            const DWORD rest = bytes2 < bytes - bytes1 ? bytes2 : bytes - bytes1;
            CopyBytes(part2, static_cast<const std::uint8_t*>(source) + bytes1, rest);
        }
        buffer->Unlock(part1, bytes1, part2, bytes2);
    }
    // The cursor moves on by the full write even when the lock failed.
    T().writeCursor = (T().writeCursor + bytes) % kStreamBytes;
}

// This thread mixes the first chunk itself, before Play, because no render request has gone to the
// mixing thread yet. Once half the ring has played, chunkReady lets the loop write that chunk
// behind the play cursor. Each later write sets renderRequest, so the mixing thread fills the next
// chunk while this one plays.
DWORD MusicStreamThread(void*) {
    if (T().running) MixFrames(kChunkFrames);
    T().streamBuffer->Play(0, 0, DSBPLAY_LOOPING);
    // MusicResume restarts the ring only once this is set; before that, this thread's own Play
    // starts it.
    T().streamPlaying = 1;
    T().writeCursor = 0;
    WaitForHalfRing();
    T().chunkReady = 1;
    while (!Stopping()) {
        if (T().running) {
            while (T().chunkReady == 0 && !Stopping()) Sleep(1);
            if (Stopping()) break;
            StreamWrite(g_modulePlayer.outputChunk, kChunkBytes);
            T().chunkReady = 0;
            T().renderRequest = 1;
            Sleep(kAfterWriteMs);
        } else {
            Sleep(kStreamIdleMs);
        }
    }
    // Counting out lets MusicStop see that the thread has left its loop.
    T().exitCount++;
    return 0;
}

// Clears the request before setting chunkReady, so the streaming thread only sees a chunk that is
// finished.
DWORD MusicMixThread(void*) {
    while (!Stopping()) {
        if (T().renderRequest == 1) {
            MixFrames(kChunkFrames);
            T().renderRequest = 0;
            T().chunkReady = 1;
        }
        Sleep(1);
    }
    T().exitCount++;
    return 0;
}

// Does nothing while either thread exists. Every flag is reset and stopRequest is cleared before
// the threads are created, so neither thread starts with state from an earlier run. Any pending
// song switch is dropped.
void MusicStart() {
    MusicThreads& t = T();
    if (t.streamThread || t.mixThread) return;
    if (!PreparePlayer()) {
        Trace("music: out of memory for the mixer");
        return;
    }
    t.streamBuffer = CreateStreamBuffer(kStreamFrames);
    if (!t.streamBuffer) {
        Trace("music: no stream buffer, so no music");
        ReleasePlayer();
        return;
    }
    t.running = 0;
    // A request left by an earlier run would have the mixing thread render beside the first chunk.
    t.renderRequest = 0;
    t.chunkReady = 0;
    t.streamPlaying = 0;
    t.pauseDepth = 0;
    t.running = 1;
    t.stopRequest = 0;
    g_modulePlayer.switchRequest = -1;
    t.streamThread = CreateThread(nullptr, 0, MusicStreamThread, nullptr, 0, nullptr);
    SetThreadPriority(t.streamThread, THREAD_PRIORITY_HIGHEST);
    t.mixThread = CreateThread(nullptr, 0, MusicMixThread, nullptr, 0, nullptr);
    SetThreadPriority(t.mixThread, THREAD_PRIORITY_HIGHEST);
}

void MusicStop() {
    MusicThreads& t = T();
    // Suspended threads never count out.
    for (HANDLE thread : {t.streamThread, t.mixThread}) {
        if (!thread) continue;
        // ResumeThread returns the suspend count before the call. Repeating until it returns 1 or
        // 0 brings the count to zero, however deeply MusicPause calls were nested.
        while (ResumeThread(thread) > 1) {
        }
    }
    t.pauseDepth = 0;
    t.exitCount = 0;
    t.stopRequest = 1;
    const int threads = (t.streamThread ? 1 : 0) + (t.mixThread ? 1 : 0);
    const auto limit = std::chrono::steady_clock::now() + kStopPatience;
    while (t.exitCount < threads && std::chrono::steady_clock::now() < limit) Sleep(1);
    if (t.streamThread) TerminateThread(t.streamThread, 0);
    if (t.mixThread) TerminateThread(t.mixThread, 0);
    t.streamThread = t.mixThread = nullptr;

    if (g_songSlots.loaded) {
        for (int i = 0; i < g_songSlots.count; i++) {
            FreeModule(g_songSlots.songs[i]);
            g_songSlots.songs[i] = nullptr;
        }
    }
    // Emptied slots: a start without new loads plays nothing instead of freed songs.
    g_songSlots.count = 0;
    g_songSlots.current = nullptr;
    g_songSlots.loaded = 0;
    // The ring is released only after the threads have ended, because the streaming thread locks
    // and writes it.
    if (t.streamBuffer) t.streamBuffer->Release();
    t.streamBuffer = nullptr;
    ReleasePlayer();
    t.running = 0;
}

// Each call suspends both threads once more and adds a level to pauseDepth. Only the first call
// stops the ring, which would otherwise keep looping its contents.
void MusicPause() {
    MusicThreads& t = T();
    if (!t.streamThread) return;
    SuspendThread(t.streamThread);
    SuspendThread(t.mixThread);
    if (t.pauseDepth++ == 0 && t.streamBuffer) t.streamBuffer->Stop();
}

// Each call undoes one pause and restores the threads' priority. The ring plays again only when
// the last pause is undone and the streaming thread had already started it; otherwise that thread
// calls Play itself once it runs.
void MusicResume() {
    MusicThreads& t = T();
    if (!t.streamThread) return;
    ResumeThread(t.streamThread);
    ResumeThread(t.mixThread);
    SetThreadPriority(t.streamThread, THREAD_PRIORITY_HIGHEST);
    SetThreadPriority(t.mixThread, THREAD_PRIORITY_HIGHEST);
    if (t.pauseDepth > 0 && --t.pauseDepth == 0 && t.streamBuffer && t.streamPlaying) {
        t.streamBuffer->Play(0, 0, DSBPLAY_LOOPING);
    }
}
