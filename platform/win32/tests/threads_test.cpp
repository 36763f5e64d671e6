/*
 * Tests the Windows thread calls in threads.h. CreateThread starts a procedure, and SuspendThread
 * and ResumeThread keep a nesting count and return the count from before the call. A suspended
 * thread parks inside Sleep or WaitForDescriptor, which IsThreadParked reports. TerminateThread
 * ends a running, sleeping, blocked or suspended thread by unwinding its stack, as the UnwindMark
 * destructors show, and returns only after it has ended; the handle then fails every call. The
 * worker procedures loop forever and count their progress in atomics, which the main thread polls
 * through WaitUntil.
 */
#include "platform/win32/threads.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Waits for a condition that another thread brings about; the limit only keeps a broken build from
// hanging.
template <typename Condition>
bool WaitUntil(Condition condition) {
    // 20 seconds is far beyond any expected wait; polling every millisecond keeps the tests quick.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// passes counts loop turns, unwound is set by the UnwindMark on the thread's stack, and sleepMs is
// the Sleep length for each turn.
struct SleeperState {
    std::atomic<int> passes{0};
    std::atomic<bool> unwound{false};
    DWORD sleepMs = 1;
};

// Sets its flag when destroyed, so a test can see that ending a thread ran the destructors on its
// stack.
struct UnwindMark {
    std::atomic<bool>& flag;
    ~UnwindMark() { flag = true; }
};

// Never returns; only TerminateThread ends it.
DWORD Sleeper(void* parameter) {
    auto& state = *static_cast<SleeperState*>(parameter);
    UnwindMark mark{state.unwound};
    for (;;) {
        ++state.passes;
        Sleep(state.sleepMs);
    }
}

TEST(Threads, SuspendParksASleepingThreadUntilResumed) {
    SleeperState state;
    HANDLE thread = CreateThread(nullptr, 0, Sleeper, &state, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The first pass shows the thread is running before it is suspended.
    ASSERT_TRUE(WaitUntil([&] { return state.passes > 0; }));

    EXPECT_EQ(SuspendThread(thread), 0u);
    // Suspension takes effect only when the thread reaches a parking point, so passes is read only
    // after IsThreadParked is true.
    ASSERT_TRUE(WaitUntil([&] { return IsThreadParked(thread); }));
    const int parkedAt = state.passes;
    // 30 ms would be about 30 turns at 1 ms each, yet a parked thread must make none.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(state.passes, parkedAt);

    // ResumeThread returns the count before the call, 1 here, and the thread runs again.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_TRUE(WaitUntil([&] { return state.passes > parkedAt; }));

    // TerminateThread returns after the thread has unwound, so unwound is already true and passes
    // no longer changes.
    EXPECT_EQ(TerminateThread(thread, 0), TRUE);
    EXPECT_TRUE(state.unwound);
    const int endedAt = state.passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(state.passes, endedAt);
    // The handle is gone; using it again fails instead of touching a dead thread.
    EXPECT_EQ(SuspendThread(thread), 0xFFFFFFFFu);
    EXPECT_EQ(ResumeThread(thread), 0xFFFFFFFFu);
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST), FALSE);
    EXPECT_EQ(TerminateThread(thread, 0), FALSE);
}

TEST(Threads, SuspensionsNestAndEachResumeUndoesOne) {
    SleeperState state;
    HANDLE thread = CreateThread(nullptr, 0, Sleeper, &state, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST), TRUE);
    EXPECT_EQ(SuspendThread(thread), 0u);
    // The second suspension returns 1; the count now stands at 2.
    EXPECT_EQ(SuspendThread(thread), 1u);
    ASSERT_TRUE(WaitUntil([&] { return IsThreadParked(thread); }));
    const int parkedAt = state.passes;

    // The first resume returns 2 and brings the count to 1, so the thread stays parked.
    EXPECT_EQ(ResumeThread(thread), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(IsThreadParked(thread));
    EXPECT_EQ(state.passes, parkedAt);

    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_TRUE(WaitUntil([&] { return state.passes > parkedAt; }));
    // A resume without a suspension changes nothing.
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(TerminateThread(thread, 0), TRUE);
}

TEST(Threads, TerminateWakesALongSleepAndEndsASuspendedThread) {
    SleeperState longSleep;
    // A ten-minute sleep must be cut short by TerminateThread. passes staying at 1 shows that no
    // second turn ran.
    longSleep.sleepMs = 600'000;
    HANDLE sleeping = CreateThread(nullptr, 0, Sleeper, &longSleep, 0, nullptr);
    ASSERT_NE(sleeping, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return longSleep.passes > 0; }));
    EXPECT_EQ(TerminateThread(sleeping, 0), TRUE);
    EXPECT_TRUE(longSleep.unwound);
    EXPECT_EQ(longSleep.passes, 1);

    SleeperState suspended;
    HANDLE parked = CreateThread(nullptr, 0, Sleeper, &suspended, 0, nullptr);
    ASSERT_NE(parked, nullptr);
    SuspendThread(parked);
    ASSERT_TRUE(WaitUntil([&] { return IsThreadParked(parked); }));
    EXPECT_EQ(TerminateThread(parked, 0), TRUE);
    EXPECT_TRUE(suspended.unwound);
}

// pastExit would be set only if ExitThread returned to its caller.
struct ExitingState {
    std::atomic<int> exitCount{0};
    std::atomic<bool> unwound{false};
    std::atomic<bool> pastExit{false};
};

DWORD CountsOutAndExits(void* parameter) {
    auto& state = *static_cast<ExitingState*>(parameter);
    {
        UnwindMark mark{state.unwound};
        ++state.exitCount;
        // ExitThread unwinds the thread from here, so mark is destroyed and the code after this
        // block never runs.
        ExitThread(0);
    }
    state.pastExit = true;
    return 0;
}

TEST(Threads, ExitThreadEndsTheThreadAndALaterTerminateStillJoins) {
    ExitingState state;
    HANDLE thread = CreateThread(nullptr, 0, CountsOutAndExits, &state, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return state.exitCount == 1; }));
    // The thread has already ended through ExitThread, yet TerminateThread still returns TRUE
    // after joining it.
    EXPECT_EQ(TerminateThread(thread, 0), TRUE);
    EXPECT_TRUE(state.unwound);
    EXPECT_FALSE(state.pastExit);
}

TEST(Threads, CreateThreadWithoutAProcedureFails) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

// socket is the reader's end of the pair; waits counts entries into the wait and bytesRead sums
// what recv returned.
struct ReaderState {
    int socket = -1;
    std::atomic<int> waits{0};
    std::atomic<int> bytesRead{0};
    std::atomic<bool> unwound{false};
};

DWORD SocketReader(void* parameter) {
    auto& state = *static_cast<ReaderState*>(parameter);
    UnwindMark mark{state.unwound};
    for (;;) {
        ++state.waits;
        // A timeout of -1 waits without limit; the result is tested for the POLLIN bit.
        if (WaitForDescriptor(state.socket, POLLIN, -1) & POLLIN) {
            char buffer[64];
            // MSG_DONTWAIT keeps recv from blocking, so the next turn always returns to
            // WaitForDescriptor.
            const ssize_t n = recv(state.socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) state.bytesRead += static_cast<int>(n);
        }
    }
}

class BlockedReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_), 0);
        state_.socket = sockets_[0];
        thread_ = CreateThread(nullptr, 0, SocketReader, &state_, 0, nullptr);
        ASSERT_NE(thread_, nullptr);
        // A first wait shows the reader has reached its loop before any test acts on it.
        ASSERT_TRUE(WaitUntil([&] { return state_.waits > 0; }));
    }
    void TearDown() override {
        // Tests that terminate the thread themselves set thread_ to nullptr, so it is not
        // terminated twice.
        if (thread_) TerminateThread(thread_, 0);
        close(sockets_[0]);
        close(sockets_[1]);
    }
    int sockets_[2] = {-1, -1};
    ReaderState state_;
    HANDLE thread_ = nullptr;
};

TEST_F(BlockedReader, TerminateWakesTheReadWithoutReading) {
    EXPECT_EQ(TerminateThread(thread_, 0), TRUE);
    // Cleared so TearDown does not terminate a handle that no longer works.
    thread_ = nullptr;
    EXPECT_TRUE(state_.unwound);
    EXPECT_EQ(state_.bytesRead, 0);
    // The socket is untouched and still usable.
    ASSERT_EQ(send(sockets_[1], "abc", 3, 0), 3);
    char buffer[4];
    EXPECT_EQ(recv(sockets_[0], buffer, sizeof buffer, 0), 3);
}

TEST_F(BlockedReader, DataArrivingWhileSuspendedIsReadOnlyAfterResume) {
    EXPECT_EQ(SuspendThread(thread_), 0u);
    // Data sent after the suspension is not read while the thread is parked.
    ASSERT_EQ(send(sockets_[1], "hello", 5, 0), 5);
    ASSERT_TRUE(WaitUntil([&] { return IsThreadParked(thread_); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(state_.bytesRead, 0);

    // After the resume, the reader's wait sees the queued data, and it reads all 5 bytes.
    EXPECT_EQ(ResumeThread(thread_), 1u);
    EXPECT_TRUE(WaitUntil([&] { return state_.bytesRead == 5; }));
}

TEST(Threads, DescriptorWaitOnTheMainThreadTimesOutAndSeesData) {
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    // On a thread not made by CreateThread, a timeout with no data gives 0, data gives the POLLIN
    // bit, and a bad descriptor gives -1.
    EXPECT_EQ(WaitForDescriptor(sockets[0], POLLIN, 1), 0);
    ASSERT_EQ(send(sockets[1], "x", 1, 0), 1);
    EXPECT_TRUE(WaitForDescriptor(sockets[0], POLLIN, 10'000) & POLLIN);
    EXPECT_EQ(WaitForDescriptor(-1, POLLIN, -1), -1);
    close(sockets[0]);
    close(sockets[1]);
}

}  // namespace
