#pragma once
// Threads, and the sleeps and descriptor waits that are their polling points.
//
// A thread made by CreateThread is never stopped in the middle of what it does. SuspendThread and
// TerminateThread only leave a request that the thread honours at its next polling point: a Sleep, or a
// WaitForDescriptor that the socket layer uses for every blocking read or accept. A suspended thread parks
// there until it is resumed; a terminated one ends there, its stack unwound, and TerminateThread wakes it
// out of any sleep or descriptor wait and joins it. A thread that never reaches a polling point cannot be
// terminated, and polling points must not be reached from inside a noexcept function.

#include "platform/win32/base_types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

// security, stackSize and flags are ignored; threadId may be null. Null when the thread cannot start.
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);
// Accepted for a live handle; scheduling is left to the system.
BOOL SetThreadPriority(HANDLE thread, int priority);
// Both return the previous suspend count, or 0xFFFFFFFF for an unknown handle. Suspensions nest.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
// Stops the thread at its next polling point (waking it from a wait), joins it and forgets the handle.
// From the thread itself this is ExitThread.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
// Ends the calling thread, unwinding its stack.
[[noreturn]] void ExitThread(DWORD exitCode);

// A polling point: sleeps, then parks while the thread is suspended.
void Sleep(DWORD milliseconds);

// A polling point around poll(2) on one descriptor: returns its revents, 0 on timeout (a negative
// timeout waits without limit), -1 on error. TerminateThread wakes the wait; a suspension that arrives
// during the wait parks the thread after it, before the caller acts on the descriptor.
int WaitForDescriptor(int fd, short events, int timeoutMs);

// For tests: true while the thread is parked in a polling point by a suspension.
bool IsThreadParked(HANDLE thread);
