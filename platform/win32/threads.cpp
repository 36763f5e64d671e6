/*
 * Emulates the Win32 thread calls on top of std::thread and pthreads. CreateThread files a
 * ThreadRecord in a process-wide registry under a numeric id that also serves as the handle, and
 * the new thread keeps a raw pointer to its own record in t_current. Suspension and termination
 * are cooperative: SuspendThread and TerminateThread only change the record's count and flags, and
 * the thread acts on them at polling points inside Sleep and WaitForDescriptor, parking while
 * suspended or exiting through pthread_exit when stopped. TerminateThread wakes a thread blocked
 * in poll through the record's eventfd, then joins it.
 */
#include "platform/win32/threads.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Returned by SuspendThread and ResumeThread for an unknown handle, which is the Win32 failure
// value for suspend counts.
constexpr DWORD kBadCount = 0xFFFFFFFF;
// Once the count reaches this value, SuspendThread stops increasing it but still returns it.
constexpr int kMaxSuspendCount = 127;

// Shared by the registry, by TerminateThread while it joins, and by the thread itself through
// t_current. The mutex guards suspendCount, stopRequested and parked.
struct ThreadRecord {
    DWORD id = 0;
    LPTHREAD_START_ROUTINE start = nullptr;
    void* parameter = nullptr;
    std::thread thread;
    int wakeFd = -1;  // written once on termination, so that a descriptor wait returns

    std::mutex mutex;
    // Notified when the count drops to zero, when a stop is requested and when the thread parks.
    std::condition_variable changed;
    int suspendCount = 0;
    bool stopRequested = false;
    // True only while the thread is waiting inside PollingPoint; IsThreadParked reports it.
    bool parked = false;

    ~ThreadRecord() {
        if (wakeFd >= 0) close(wakeFd);
    }
};

// Keys are thread ids stored as integers, equal to the numeric value of the handles that
// CreateThread returns.
struct ThreadRegistry {
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<ThreadRecord>> threads;
    DWORD nextId = 1;

    // The shared_ptr that is returned keeps the record alive after the lock is released, even if
    // another caller removes it meanwhile.
    std::shared_ptr<ThreadRecord> Find(HANDLE handle) {
        std::lock_guard lock(mutex);
        auto it = threads.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == threads.end() ? nullptr : it->second;
    }
    // Removal under the lock means that of two concurrent callers only one gets the record.
    std::shared_ptr<ThreadRecord> Take(HANDLE handle) {
        std::lock_guard lock(mutex);
        auto it = threads.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == threads.end()) return nullptr;
        auto record = it->second;
        threads.erase(it);
        return record;
    }
};

// Never destroyed: threads that nobody terminated may still be running while the process exits.
ThreadRegistry& Registry() {
    static ThreadRegistry* registry = new ThreadRegistry;
    return *registry;
}

// Null on threads that CreateThread did not start, such as the main thread. On those, Sleep is a
// plain sleep and WaitForDescriptor polls only the given descriptor.
thread_local ThreadRecord* t_current = nullptr;

[[noreturn]] void EndCurrentThread() {
    // pthread_exit unwinds the stack, so the destructors of the thread's own objects run.
    pthread_exit(nullptr);
}

// Suspension and stop requests take effect only here. The loop checks again after every wake, so a
// spurious wake does not end a suspension.
void PollingPoint(ThreadRecord& record) {
    std::unique_lock lock(record.mutex);
    while (record.suspendCount > 0 && !record.stopRequested) {
        record.parked = true;
        record.changed.notify_all();
        record.changed.wait(lock);
    }
    record.parked = false;
    if (record.stopRequested) {
        // Unlocked first so that the exit never runs with the record's mutex held.
        lock.unlock();
        EndCurrentThread();
    }
}

}  // namespace

// The security, stack size and flag arguments are ignored, so a new thread always starts running
// at once.
HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, void* parameter, DWORD, DWORD* threadId) {
    if (!start) return nullptr;
    auto record = std::make_shared<ThreadRecord>();
    record->start = start;
    record->parameter = parameter;
    record->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Fails before registration, so no id is used up and the record is freed along with its
    // unopened descriptor.
    if (record->wakeFd < 0) return nullptr;
    {
        ThreadRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        // Ids start at 1, so a valid handle is never null and a null return always means failure.
        record->id = registry.nextId++;
        registry.threads[record->id] = record;
    }
    // The thread holds only a raw pointer; the registry entry keeps the record alive, and after
    // Take, TerminateThread holds it until the join has finished.
    record->thread = std::thread([raw = record.get()] {
        t_current = raw;
        raw->start(raw->parameter);
    });
    if (threadId) *threadId = record->id;
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(record->id));
}

BOOL SetThreadPriority(HANDLE thread, int) {
    // The priority is ignored; the call succeeds only for known handles.
    return Registry().Find(thread) ? TRUE : FALSE;
}

DWORD SuspendThread(HANDLE thread) {
    auto record = Registry().Find(thread);
    if (!record) return kBadCount;
    std::lock_guard lock(record->mutex);
    const int previous = record->suspendCount;
    // For example, the first call returns 0 and leaves the count at 1. At the cap, the count stays
    // at 127 and 127 is returned.
    if (previous < kMaxSuspendCount) ++record->suspendCount;
    return static_cast<DWORD>(previous);
}

DWORD ResumeThread(HANDLE thread) {
    auto record = Registry().Find(thread);
    if (!record) return kBadCount;
    std::lock_guard lock(record->mutex);
    const int previous = record->suspendCount;
    // The parked thread is woken only when the count reaches zero. A thread that is not suspended
    // returns 0 and nothing changes.
    if (previous > 0 && --record->suspendCount == 0) record->changed.notify_all();
    return static_cast<DWORD>(previous);
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    {
        auto record = Registry().Find(thread);
        if (!record) return FALSE;
        // A thread terminating itself simply ends here, and its record stays registered.
        if (record.get() == t_current) ExitThread(exitCode);
    }
    // Taken out of the registry first, so that only one caller ever joins the thread.
    auto record = Registry().Take(thread);
    if (!record) return FALSE;
    {
        std::lock_guard lock(record->mutex);
        record->stopRequested = true;
        record->changed.notify_all();
    }
    const std::uint64_t one = 1;
    // Adds 1 to the eventfd counter, which wakes a poll in WaitForDescriptor; the result is not
    // used.
    [[maybe_unused]] ssize_t written = write(record->wakeFd, &one, sizeof one);
    // The join lasts until the thread reaches a polling point or its start routine returns. A
    // thread that never calls Sleep or WaitForDescriptor is joined only when its routine returns.
    if (record->thread.joinable()) record->thread.join();
    return TRUE;
}

void ExitThread(DWORD) {
    EndCurrentThread();
}

void Sleep(DWORD milliseconds) {
    ThreadRecord* record = t_current;
    const auto duration = std::chrono::milliseconds(milliseconds);
    if (!record) {
        if (milliseconds == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(duration);
        return;
    }
    // Checked before and after the wait, so a suspension requested during the sleep takes effect
    // once the sleep ends.
    PollingPoint(*record);
    {
        // With 0 milliseconds the deadline is already reached, and the wait returns at once.
        const auto deadline = std::chrono::steady_clock::now() + duration;
        std::unique_lock lock(record->mutex);
        // The predicate ends the sleep early on a stop request, which the following PollingPoint
        // turns into the thread's exit.
        record->changed.wait_until(lock, deadline, [record] { return record->stopRequested; });
    }
    PollingPoint(*record);
}

int WaitForDescriptor(int fd, short events, int timeoutMs) {
    if (fd < 0) return -1;
    ThreadRecord* record = t_current;
    if (record) PollingPoint(*record);
    // The second slot is the thread's wake descriptor. It is polled only on threads that
    // CreateThread started, since the count passed to poll is 1 otherwise.
    pollfd fds[2] = {{fd, events, 0}, {record ? record->wakeFd : -1, POLLIN, 0}};
    // With a negative timeout this deadline is never used, and poll waits without limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int ready;
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // After an interrupted poll, only the time remaining is waited. For example, with 100
            // ms given and 40 ms gone, the retry waits 60 ms.
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        ready = poll(fds, record ? 2 : 1, wait);
        if (ready >= 0 || errno != EINTR) break;
    }
    // When a stop woke the poll, the thread ends here instead of returning.
    if (record) PollingPoint(*record);
    if (ready < 0) return -1;
    // Only the events of the given descriptor are returned, and 0 means the timeout passed.
    return fds[0].revents;
}

bool IsThreadParked(HANDLE thread) {
    auto record = Registry().Find(thread);
    // An unknown handle counts as not parked.
    if (!record) return false;
    std::lock_guard lock(record->mutex);
    return record->parked;
}
