// The socket facade on BSD sockets. Every descriptor is non-blocking underneath; a "blocking" call
// waits for it through WaitForDescriptor, the threads facade's polling point, so that TerminateThread
// wakes and joins a thread waiting in any socket call. closesocket shuts the socket down at once (which
// wakes every waiter) and closes the descriptor only when no call is still inside it, so a woken or
// terminated waiter never touches a descriptor that the system has handed out again.

#include "platform/winsock/socket_calls.h"
#include "platform/winsock/test_hooks.h"
#include "platform/win32/threads.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Windows values, repeated here because this source cannot include the facade header.
constexpr int kWsaEINTR = 10004;
constexpr int kWsaEACCES = 10013;
constexpr int kWsaEFAULT = 10014;
constexpr int kWsaEINVAL = 10022;
constexpr int kWsaEMFILE = 10024;
constexpr int kWsaEWOULDBLOCK = 10035;
constexpr int kWsaEALREADY = 10037;
constexpr int kWsaENOTSOCK = 10038;
constexpr int kWsaEMSGSIZE = 10040;
constexpr int kWsaENOPROTOOPT = 10042;
constexpr int kWsaEPROTONOSUPPORT = 10043;
constexpr int kWsaEAFNOSUPPORT = 10047;
constexpr int kWsaEADDRINUSE = 10048;
constexpr int kWsaEADDRNOTAVAIL = 10049;
constexpr int kWsaENETUNREACH = 10051;
constexpr int kWsaECONNABORTED = 10053;
constexpr int kWsaECONNRESET = 10054;
constexpr int kWsaENOBUFS = 10055;
constexpr int kWsaEISCONN = 10056;
constexpr int kWsaENOTCONN = 10057;
constexpr int kWsaETIMEDOUT = 10060;
constexpr int kWsaECONNREFUSED = 10061;
constexpr int kWsaEHOSTUNREACH = 10065;
constexpr int kWsaSYSNOTREADY = 10091;
constexpr int kWsaVERNOTSUPPORTED = 10092;
constexpr int kWsaNOTINITIALISED = 10093;
constexpr int kWsaHOST_NOT_FOUND = 11001;

// Winsock values that callers of the facade pass in. WsSocket, WsSetSockOpt, WsIoctlSocket, WsRecv
// and ReadAddress compare against these and translate them to the POSIX ones.
constexpr int kWsAfInet = 2;
constexpr int kWsSockStream = 1;
constexpr int kWsSockDgram = 2;
constexpr int kWsIpprotoTcp = 6;
constexpr int kWsIpprotoUdp = 17;
constexpr int kWsSolSocket = 0xFFFF;
constexpr int kWsSoReuseAddr = 0x0004;
constexpr int kWsSoBroadcast = 0x0020;
constexpr int kWsTcpNoDelay = 0x0001;
constexpr long kWsFionbio = 0x8004667E;
constexpr int kWsMsgPeek = 0x2;
// Every failing int call returns this, with the error kept per thread in t_lastError.
constexpr int kWsSocketError = -1;

// Bytes in a Winsock IPv4 address. ReadAddress refuses shorter buffers, and WriteAddress leaves
// them untouched.
constexpr int kSockaddrSize = 16;
// A blocking wait looks at the socket's closing flag this often, besides being woken by the shutdown.
constexpr int kWaitSliceMs = 50;
// Linux would retry an unanswered connect for minutes.
constexpr int kConnectLimitMs = 10000;
// A handle keeps the slot index in its low 20 bits and the slot's generation above them. Index 3
// at generation 2 gives (2 << 20) | 3 = 2097155. The full compare in SocketUse and WsCloseSocket
// rejects a handle whose slot has been reused since.
constexpr unsigned kIndexBits = 20;
constexpr WsHandle kIndexMask = (WsHandle{1} << kIndexBits) - 1;

// One entry per socket index. After a close the entry is reset with a higher generation and can be
// handed out again.
struct SocketSlot {
    // Stays open while callsInside is above zero, even after closing is set.
    int fd = -1;
    std::uint32_t generation = 1;
    // How many calls currently hold a SocketUse on this slot.
    int callsInside = 0;
    bool used = false;
    // Set by WsCloseSocket. New SocketUse objects refuse a closing slot, and WaitReady ends when
    // it sees the flag.
    bool closing = false;
    // The Winsock mode set by WsIoctlSocket. The descriptor itself is always opened non-blocking,
    // by WsSocket and by WsAccept alike.
    bool nonBlocking = false;
    bool connecting = false;  // a non-blocking connect is under way
};

// The mutex guards every read and write of slots and startCount.
struct SocketTable {
    std::mutex mutex;
    std::vector<SocketSlot> slots;
    // Successful WsStartup calls minus WsCleanup calls. Only WsSocket, WsGetHostName and
    // WsGetHostByName check it; sockets that already exist keep working at zero.
    int startCount = 0;
};

// Never destroyed: threads that nobody stopped may still be inside a call while the process exits.
SocketTable& Table() {
    // Allocated once on first use and never deleted, so the table outlives static destruction.
    static SocketTable* table = new SocketTable;
    return *table;
}

// State behind the test hooks below: a broadcast redirect address in host order (0 for none), a
// switch that refuses broadcasts, a count of refused broadcasts, and a forced start-up failure.
std::atomic<std::uint32_t> g_broadcastRedirect{0};
std::atomic<bool> g_forbidBroadcast{false};
std::atomic<int> g_refusedBroadcasts{0};
std::atomic<bool> g_failStartup{false};

thread_local int t_lastError = 0;

// Records the error for WsGetLastError and returns the socket-error value, so a failing call can
// read "return Fail(code)".
int Fail(int error) {
    t_lastError = error;
    return kWsSocketError;
}

// Both EAGAIN and EINPROGRESS become WSAEWOULDBLOCK. Any errno not listed here becomes WSAEINVAL.
int ErrorFromErrno(int error) {
    switch (error) {
    case EAGAIN: return kWsaEWOULDBLOCK;
    case EINPROGRESS: return kWsaEWOULDBLOCK;
    case EALREADY: return kWsaEALREADY;
    case EBADF:
    case ENOTSOCK: return kWsaENOTSOCK;
    case EMSGSIZE: return kWsaEMSGSIZE;
    case EADDRINUSE: return kWsaEADDRINUSE;
    case EADDRNOTAVAIL: return kWsaEADDRNOTAVAIL;
    case ECONNRESET:
    case EPIPE: return kWsaECONNRESET;
    case ENOTCONN: return kWsaENOTCONN;
    case ETIMEDOUT: return kWsaETIMEDOUT;
    case ECONNREFUSED: return kWsaECONNREFUSED;
    case EACCES:
    case EPERM: return kWsaEACCES;
    case EISCONN: return kWsaEISCONN;
    case ENETUNREACH: return kWsaENETUNREACH;
    case EHOSTUNREACH: return kWsaEHOSTUNREACH;
    case ECONNABORTED: return kWsaECONNABORTED;
    case EMFILE:
    case ENFILE: return kWsaEMFILE;
    case ENOBUFS:
    case ENOMEM: return kWsaENOBUFS;
    case EAFNOSUPPORT: return kWsaEAFNOSUPPORT;
    case EPROTONOSUPPORT: return kWsaEPROTONOSUPPORT;
    case EFAULT: return kWsaEFAULT;
    default: return kWsaEINVAL;
    }
}

WsHandle MakeHandle(std::size_t index, std::uint32_t generation) {
    return (static_cast<WsHandle>(generation) << kIndexBits) | index;
}

// Frees the slot once it is closing and no call is inside it. Called with the table locked.
void CloseIfUnused(SocketSlot& slot) {
    // Whichever comes last closes the descriptor: WsCloseSocket, or the destructor of the last
    // SocketUse.
    if (!slot.closing || slot.callsInside > 0) return;
    close(slot.fd);
    // Resetting the slot frees it for AddSocket. The raised generation makes every handle issued
    // for the old socket fail validation.
    slot = SocketSlot{.generation = slot.generation + 1};
}

// One call's use of a socket: the descriptor stays open until the use ends, also when the calling
// thread is terminated inside the call (the stack unwinds through this destructor).
class SocketUse {
public:
    // A use is taken only on a slot that is in use, not closing, and whose generation matches the
    // handle. Otherwise Valid() is false and the slot is untouched. The descriptor and mode are
    // copied under the lock so the call can use them without holding it.
    explicit SocketUse(WsHandle handle) {
        SocketTable& table = Table();
        std::lock_guard lock(table.mutex);
        const std::size_t index = handle & kIndexMask;
        if (handle == kWsInvalidHandle || index >= table.slots.size()) return;
        SocketSlot& slot = table.slots[index];
        if (!slot.used || slot.closing || MakeHandle(index, slot.generation) != handle) return;
        slot.callsInside++;
        index_ = index;
        fd_ = slot.fd;
        // Copied at entry, so an ioctlsocket from another thread affects only the calls that start
        // after it.
        nonBlocking_ = slot.nonBlocking;
        valid_ = true;
    }
    // Releases the use under the lock. If WsCloseSocket ran meanwhile, this may be the step that
    // closes the descriptor.
    ~SocketUse() {
        if (!valid_) return;
        SocketTable& table = Table();
        std::lock_guard lock(table.mutex);
        SocketSlot& slot = table.slots[index_];
        slot.callsInside--;
        CloseIfUnused(slot);
    }
    SocketUse(const SocketUse&) = delete;
    SocketUse& operator=(const SocketUse&) = delete;

    bool Valid() const { return valid_; }
    int Fd() const { return fd_; }
    bool NonBlocking() const { return nonBlocking_; }
    // Reads the flag under the lock each time, because WsCloseSocket can set it while this use is
    // waiting.
    bool Closing() const {
        SocketTable& table = Table();
        std::lock_guard lock(table.mutex);
        return table.slots[index_].closing;
    }
    // slots is a vector that AddSocket may grow, which moves its elements. The reference is
    // therefore only sound while the table lock is held.
    SocketSlot& Slot() const { return Table().slots[index_]; }  // only with the table locked

private:
    std::size_t index_ = 0;
    int fd_ = -1;
    bool nonBlocking_ = false;
    bool valid_ = false;
};

bool Started() {
    SocketTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.startCount > 0;
}

// Takes the lowest free index, growing the table by one when every slot is used. A closing slot
// still counts as used until its last call leaves. The slot's current generation is kept, so the
// new handle differs from earlier handles at that index.
WsHandle AddSocket(int fd, bool nonBlocking) {
    SocketTable& table = Table();
    std::lock_guard lock(table.mutex);
    std::size_t index = 0;
    while (index < table.slots.size() && table.slots[index].used) index++;
    // With the index space full, the descriptor is closed here and the call fails with WSAEMFILE.
    if (index > kIndexMask) {
        close(fd);
        t_lastError = kWsaEMFILE;
        return kWsInvalidHandle;
    }
    if (index == table.slots.size()) table.slots.emplace_back();
    SocketSlot& slot = table.slots[index];
    slot.fd = fd;
    slot.used = true;
    slot.closing = false;
    slot.nonBlocking = nonBlocking;
    slot.connecting = false;
    slot.callsInside = 0;
    return MakeHandle(index, slot.generation);
}

// The wait of a blocking call: true once the descriptor is ready; false with the error set when the
// socket is being closed (WSAEINTR, as a blocking call that closesocket cancels) or the limit passes.
bool WaitReady(const SocketUse& use, short events, int limitMs) {
    // Waits in slices of at most kWaitSliceMs so the closing flag is seen even without a wake-up.
    // A negative limitMs never times out. With a limit of 10000 and 30 ms left, the last slice is
    // cut to 30 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (use.Closing()) {
            t_lastError = kWsaEINTR;
            return false;
        }
        int slice = kWaitSliceMs;
        if (limitMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                t_lastError = kWsaETIMEDOUT;
                return false;
            }
            if (left < slice) slice = static_cast<int>(left);
        }
        // Below zero is an error read from errno, zero means the slice passed, and above zero
        // means the descriptor is ready.
        const int ready = WaitForDescriptor(use.Fd(), events, slice);
        if (ready < 0) {
            t_lastError = ErrorFromErrno(errno);
            return false;
        }
        if (ready > 0) {
            // The shutdown done by WsCloseSocket also makes the descriptor ready. Checking again
            // reports WSAEINTR instead of letting the caller see the shutdown as data or end of
            // stream.
            if (use.Closing()) {
                t_lastError = kWsaEINTR;
                return false;
            }
            return true;
        }
    }
}

// Copies exactly 16 bytes whatever larger length is given. Only the Winsock IPv4 family in
// sin_family is accepted.
bool ReadAddress(const void* address, int length, sockaddr_in& out) {
    if (!address || length < kSockaddrSize) return false;
    std::memcpy(&out, address, kSockaddrSize);
    return out.sin_family == kWsAfInet;
}

// Writes nothing when the buffer or length is missing or under 16 bytes; the caller's call still
// succeeds. The padding is cleared before copying out.
void WriteAddress(const sockaddr_in& in, void* address, int* length) {
    if (!address || !length || *length < kSockaddrSize) return;
    sockaddr_in copy = in;
    std::memset(copy.sin_zero, 0, sizeof copy.sin_zero);
    std::memcpy(address, &copy, kSockaddrSize);
    *length = kSockaddrSize;
}

// The outcome of a pending connect as an errno value: 0 on success, the socket's SO_ERROR
// otherwise, or getsockopt's own errno if that call fails.
int PendingConnectResult(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

// The storage behind the returned WsHostEntry, one per thread. The entry and its lists stay valid
// until the same thread's next WsGetHostByName.
struct HostLookup {
    std::string name;
    // Four bytes per address in network order. addressList points into these and ends with a null.
    std::vector<std::array<char, 4>> addresses;
    std::vector<char*> addressList;
    // An empty alias list holding only its null terminator.
    char* aliases[1] = {nullptr};
    WsHostEntry entry{};
};

thread_local HostLookup t_hostLookup;

// Skips an address already listed, so an interface address that getaddrinfo also returns appears
// once, in the order first seen.
void AddHostAddress(HostLookup& lookup, std::uint32_t networkOrder) {
    std::array<char, 4> bytes;
    std::memcpy(bytes.data(), &networkOrder, 4);
    for (const auto& known : lookup.addresses)
        if (known == bytes) return;
    lookup.addresses.push_back(bytes);
}

// True for any 127.x.y.z address: the first octet after conversion to host order.
bool IsLoopback(std::uint32_t networkOrder) {
    return (ntohl(networkOrder) >> 24) == 127;
}

}  // namespace

// For tests. A nonzero address makes WsSendTo send limited broadcasts there instead.
void WinsockRedirectBroadcast(std::uint32_t ipv4) {
    g_broadcastRedirect = ipv4;
}

// For tests. While set, and with no redirect, broadcasts fail with WSAEACCES and are counted.
void WinsockForbidBroadcast(bool forbid) {
    g_forbidBroadcast = forbid;
}

int WinsockRefusedBroadcasts() {
    return g_refusedBroadcasts;
}

// For tests. Makes every WsStartup fail with WSASYSNOTREADY.
void WinsockFailStartup(bool fail) {
    g_failStartup = fail;
}

// The low byte of version is the major number and the high byte the minor. A major of 0 is
// refused. 0x0101 (1.1) is granted as asked. 0x0202, or any later version such as 0x0003 (3.0), is
// granted as 2.2.
int WsStartup(std::uint16_t version, WsStartupData* data) {
    if (g_failStartup) return kWsaSYSNOTREADY;
    if (!data) return kWsaEFAULT;
    const int major = version & 0xFF;
    const int minor = version >> 8;
    if (major < 1) return kWsaVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    data->wHighVersion = 0x0202;
    data->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? 0x0202 : version;
    std::snprintf(data->szDescription, sizeof data->szDescription, "BSD sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    data->iMaxSockets = 0xFFFF;
    data->iMaxUdpDg = 0xFFFF;
    SocketTable& table = Table();
    std::lock_guard lock(table.mutex);
    // Each successful start is counted; WsCleanup undoes one.
    table.startCount++;
    return 0;
}

int WsCleanup() {
    SocketTable& table = Table();
    std::lock_guard lock(table.mutex);
    if (table.startCount == 0) return Fail(kWsaNOTINITIALISED);
    table.startCount--;
    return 0;
}

int WsGetLastError() {
    return t_lastError;
}

void WsSetLastError(int error) {
    t_lastError = error;
}

// There are no blocking hooks to cancel, so this always succeeds.
int WsCancelBlockingCall() {
    return 0;
}

// Only IPv4 stream/TCP and datagram/UDP are accepted. The descriptor is non-blocking and
// close-on-exec, while the handle starts in Winsock blocking mode.
WsHandle WsSocket(int family, int type, int protocol) {
    if (!Started()) {
        t_lastError = kWsaNOTINITIALISED;
        return kWsInvalidHandle;
    }
    if (family != kWsAfInet) {
        t_lastError = kWsaEAFNOSUPPORT;
        return kWsInvalidHandle;
    }
    int posixType;
    if (type == kWsSockStream && (protocol == 0 || protocol == kWsIpprotoTcp)) {
        posixType = SOCK_STREAM;
    } else if (type == kWsSockDgram && (protocol == 0 || protocol == kWsIpprotoUdp)) {
        posixType = SOCK_DGRAM;
    } else {
        t_lastError = kWsaEPROTONOSUPPORT;
        return kWsInvalidHandle;
    }
    const int fd = ::socket(AF_INET, posixType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        t_lastError = ErrorFromErrno(errno);
        return kWsInvalidHandle;
    }
    return AddSocket(fd, false);
}

int WsBind(WsHandle socket, const void* address, int length) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    sockaddr_in in;
    if (!ReadAddress(address, length, in)) return Fail(kWsaEFAULT);
    if (::bind(use.Fd(), reinterpret_cast<const ::sockaddr*>(&in), sizeof in) != 0)
        return Fail(ErrorFromErrno(errno));
    return 0;
}

int WsListen(WsHandle socket, int backlog) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    if (::listen(use.Fd(), backlog) != 0) return Fail(ErrorFromErrno(errno));
    return 0;
}

// A connection aborted before it was taken is skipped and the next one awaited. In blocking mode
// the wait for readability has no limit. A failed wait has already set the error.
WsHandle WsAccept(WsHandle socket, void* address, int* length) {
    SocketUse use(socket);
    if (!use.Valid()) {
        t_lastError = kWsaENOTSOCK;
        return kWsInvalidHandle;
    }
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const int fd = accept4(use.Fd(), reinterpret_cast<::sockaddr*>(&peer), &peerSize,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            WriteAddress(peer, address, length);
            // As on Windows, the accepted socket inherits the listening socket's non-blocking mode.
            return AddSocket(fd, use.NonBlocking());
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN || use.NonBlocking()) {
            t_lastError = ErrorFromErrno(errno);
            return kWsInvalidHandle;
        }
        if (!WaitReady(use, POLLIN, -1)) return kWsInvalidHandle;
    }
}

int WsConnect(WsHandle socket, const void* address, int length) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    sockaddr_in in;
    if (!ReadAddress(address, length, in)) return Fail(kWsaEFAULT);
    // The repeated-connect check applies only to non-blocking handles. A blocking handle always
    // issues a fresh connect.
    if (use.NonBlocking()) {
        bool connecting;
        {
            std::lock_guard lock(Table().mutex);
            connecting = use.Slot().connecting;
        }
        if (connecting) {
            // Windows answers a repeated connect with the state of the pending one.
            pollfd fds{use.Fd(), POLLOUT, 0};
            // Not yet writable means the connect is still pending: WSAEALREADY, with connecting
            // left set.
            if (poll(&fds, 1, 0) <= 0) return Fail(kWsaEALREADY);
            const int result = PendingConnectResult(use.Fd());
            {
                std::lock_guard lock(Table().mutex);
                use.Slot().connecting = false;
            }
            // Either outcome clears connecting. Success is reported as a failure with WSAEISCONN.
            return Fail(result == 0 ? kWsaEISCONN : ErrorFromErrno(result));
        }
    }
    // The descriptor is non-blocking, so connect normally returns EINPROGRESS. In blocking mode
    // the call waits up to kConnectLimitMs for writability (a timeout gives WSAETIMEDOUT), then
    // reads the result.
    if (::connect(use.Fd(), reinterpret_cast<const ::sockaddr*>(&in), sizeof in) == 0) return 0;
    if (errno != EINPROGRESS) return Fail(ErrorFromErrno(errno));
    if (use.NonBlocking()) {
        std::lock_guard lock(Table().mutex);
        use.Slot().connecting = true;
        return Fail(kWsaEWOULDBLOCK);
    }
    if (!WaitReady(use, POLLOUT, kConnectLimitMs)) return kWsSocketError;
    const int result = PendingConnectResult(use.Fd());
    if (result != 0) return Fail(ErrorFromErrno(result));
    return 0;
}

// Flags are ignored. In blocking mode the whole buffer is sent across as many sends and waits as
// needed. In non-blocking mode the first accepted part is returned: of 1000 bytes with 600 taken,
// it returns 600. A length of 0 makes one empty send.
int WsSend(WsHandle socket, const char* data, int length, int) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    if (length < 0 || (!data && length > 0)) return Fail(kWsaEFAULT);
    int total = 0;
    while (total < length || length == 0) {
        // MSG_NOSIGNAL: a peer that has gone gives an error, never SIGPIPE.
        const ssize_t sent = ::send(use.Fd(), data + total, length - total, MSG_NOSIGNAL);
        if (sent >= 0) {
            total += static_cast<int>(sent);
            if (use.NonBlocking() || length == 0) return total;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return Fail(ErrorFromErrno(errno));
        if (use.NonBlocking()) {
            if (total > 0) return total;
            return Fail(kWsaEWOULDBLOCK);
        }
        // Blocking mode waits for writability without limit, then sends the rest.
        if (!WaitReady(use, POLLOUT, -1)) return kWsSocketError;
    }
    return total;
}

// MSG_PEEK is the only flag accepted. As with recv, 0 means the peer closed the connection.
// Blocking mode waits for readability without limit.
int WsRecv(WsHandle socket, char* data, int length, int flags) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    if (length < 0 || (!data && length > 0)) return Fail(kWsaEFAULT);
    if ((flags & ~kWsMsgPeek) != 0) return Fail(kWsaEINVAL);
    const int posixFlags = (flags & kWsMsgPeek) ? MSG_PEEK : 0;
    for (;;) {
        const ssize_t got = ::recv(use.Fd(), data, length, posixFlags);
        if (got >= 0) return static_cast<int>(got);
        if (errno == EINTR) continue;
        if (errno != EAGAIN || use.NonBlocking()) return Fail(ErrorFromErrno(errno));
        if (!WaitReady(use, POLLIN, -1)) return kWsSocketError;
    }
}

int WsSendTo(WsHandle socket, const char* data, int length, int, const void* address, int addressLength) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    if (length < 0 || (!data && length > 0)) return Fail(kWsaEFAULT);
    sockaddr_in in;
    if (!ReadAddress(address, addressLength, in)) return Fail(kWsaEFAULT);
    if (in.sin_addr.s_addr == INADDR_BROADCAST) {
        const std::uint32_t redirect = g_broadcastRedirect;
        if (redirect != 0) {
            in.sin_addr.s_addr = htonl(redirect);
        } else if (g_forbidBroadcast) {
            g_refusedBroadcasts++;
            return Fail(kWsaEACCES);
        }
    }
    for (;;) {
        const ssize_t sent = ::sendto(use.Fd(), data, length, MSG_NOSIGNAL,
                                      reinterpret_cast<const ::sockaddr*>(&in), sizeof in);
        if (sent >= 0) return static_cast<int>(sent);
        if (errno == EINTR) continue;
        if (errno != EAGAIN || use.NonBlocking()) return Fail(ErrorFromErrno(errno));
        if (!WaitReady(use, POLLOUT, -1)) return kWsSocketError;
    }
}

int WsRecvFrom(WsHandle socket, char* data, int length, int flags, void* address, int* addressLength) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    if (length < 0 || (!data && length > 0)) return Fail(kWsaEFAULT);
    if ((flags & ~kWsMsgPeek) != 0) return Fail(kWsaEINVAL);
    // MSG_TRUNC makes recvfrom return the datagram's full length, which exposes truncation. A
    // 600-byte datagram into a 512-byte buffer keeps 512 bytes, still writes the sender's address,
    // and fails with WSAEMSGSIZE.
    const int posixFlags = ((flags & kWsMsgPeek) ? MSG_PEEK : 0) | MSG_TRUNC;
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const ssize_t got = ::recvfrom(use.Fd(), data, length, posixFlags,
                                       reinterpret_cast<::sockaddr*>(&peer), &peerSize);
        if (got >= 0) {
            WriteAddress(peer, address, addressLength);
            // Windows keeps what fits and reports the datagram as too long.
            if (got > length) return Fail(kWsaEMSGSIZE);
            return static_cast<int>(got);
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN || use.NonBlocking()) return Fail(ErrorFromErrno(errno));
        if (!WaitReady(use, POLLIN, -1)) return kWsSocketError;
    }
}

// Only SO_REUSEADDR, SO_BROADCAST and TCP_NODELAY are supported. The value is read as an int when
// at least 4 bytes are given, otherwise as its first byte. It is then reduced to 0 or 1, so a
// single byte of 5 sets the option on.
int WsSetSockOpt(WsHandle socket, int level, int option, const char* value, int length) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    if (!value || length < 1) return Fail(kWsaEFAULT);
    int posixLevel;
    int posixOption;
    if (level == kWsSolSocket && option == kWsSoReuseAddr) {
        posixLevel = SOL_SOCKET;
        posixOption = SO_REUSEADDR;
    } else if (level == kWsSolSocket && option == kWsSoBroadcast) {
        posixLevel = SOL_SOCKET;
        posixOption = SO_BROADCAST;
    } else if (level == kWsIpprotoTcp && option == kWsTcpNoDelay) {
        posixLevel = IPPROTO_TCP;
        posixOption = TCP_NODELAY;
    } else {
        return Fail(kWsaENOPROTOOPT);
    }
    // Windows takes a BOOL option as an int or as a single byte.
    int on;
    if (length >= static_cast<int>(sizeof(int))) {
        std::memcpy(&on, value, sizeof on);
    } else {
        on = value[0];
    }
    on = on != 0;
    if (::setsockopt(use.Fd(), posixLevel, posixOption, &on, sizeof on) != 0)
        return Fail(ErrorFromErrno(errno));
    return 0;
}

// Only FIONBIO is supported. It changes the slot's Winsock mode only; the descriptor stays
// non-blocking. Calls already inside keep the mode they copied.
int WsIoctlSocket(WsHandle socket, long command, std::uint32_t* argument) {
    SocketUse use(socket);
    if (!use.Valid()) return Fail(kWsaENOTSOCK);
    if (command != kWsFionbio) return Fail(kWsaEINVAL);
    if (!argument) return Fail(kWsaEFAULT);
    std::lock_guard lock(Table().mutex);
    use.Slot().nonBlocking = *argument != 0;
    return 0;
}

// Validates the handle as SocketUse does, so a second close of the same handle fails with
// WSAENOTSOCK. The descriptor is closed here only if no call is inside; otherwise the last
// SocketUse closes it.
int WsCloseSocket(WsHandle socket) {
    SocketTable& table = Table();
    std::lock_guard lock(table.mutex);
    const std::size_t index = socket & kIndexMask;
    if (socket == kWsInvalidHandle || index >= table.slots.size()) return Fail(kWsaENOTSOCK);
    SocketSlot& slot = table.slots[index];
    if (!slot.used || slot.closing || MakeHandle(index, slot.generation) != socket) return Fail(kWsaENOTSOCK);
    slot.closing = true;
    // Wakes every thread waiting on the socket; fails harmlessly on a socket never connected.
    shutdown(slot.fd, SHUT_RDWR);
    CloseIfUnused(slot);
    return 0;
}

int WsGetHostName(char* name, int length) {
    if (!Started()) return Fail(kWsaNOTINITIALISED);
    if (!name || length <= 0) return Fail(kWsaEFAULT);
    if (::gethostname(name, static_cast<std::size_t>(length)) != 0) return Fail(kWsaEFAULT);
    // gethostname may leave a truncated name unterminated, so the last byte is forced to end the
    // string.
    name[length - 1] = '\0';
    return 0;
}

// For the machine's own name, non-loopback IPv4 interface addresses come first, then getaddrinfo's
// results, without duplicates. With none found, the error is WSAHOST_NOT_FOUND. The result points
// into thread-local storage.
WsHostEntry* WsGetHostByName(const char* name) {
    if (!Started()) {
        t_lastError = kWsaNOTINITIALISED;
        return nullptr;
    }
    if (!name) {
        t_lastError = kWsaEFAULT;
        return nullptr;
    }
    HostLookup& lookup = t_hostLookup;
    lookup.name = name;
    lookup.addresses.clear();

    // For the machine's own name Windows lists the interface addresses; Debian would answer 127.0.1.1.
    char ownName[256] = {};
    // One byte less than the buffer is passed, so the zeroed last byte always ends the string for
    // strcmp.
    if (::gethostname(ownName, sizeof ownName - 1) == 0 && std::strcmp(ownName, name) == 0) {
        ifaddrs* interfaces = nullptr;
        if (getifaddrs(&interfaces) == 0) {
            for (ifaddrs* it = interfaces; it; it = it->ifa_next) {
                if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
                const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
                if (!IsLoopback(in->sin_addr.s_addr)) AddHostAddress(lookup, in->sin_addr.s_addr);
            }
            freeifaddrs(interfaces);
        }
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Restricting the socket type keeps getaddrinfo from listing each address once per socket
    // type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &results) == 0) {
        for (addrinfo* it = results; it; it = it->ai_next) {
            if (it->ai_family != AF_INET || !it->ai_addr) continue;
            AddHostAddress(lookup, reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr);
        }
        freeaddrinfo(results);
    }
    if (lookup.addresses.empty()) {
        t_lastError = kWsaHOST_NOT_FOUND;
        return nullptr;
    }
    lookup.addressList.clear();
    // The pointers are taken only after every address has been added, since growing addresses
    // would move its elements.
    for (auto& address : lookup.addresses) lookup.addressList.push_back(address.data());
    lookup.addressList.push_back(nullptr);
    lookup.entry.h_name = lookup.name.data();
    lookup.entry.h_aliases = lookup.aliases;
    lookup.entry.h_addrtype = kWsAfInet;
    lookup.entry.h_length = 4;
    lookup.entry.h_addr_list = lookup.addressList.data();
    return &lookup.entry;
}

std::uint32_t WsInetAddr(const char* text) {
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    if (!text) return kNone;
    std::uint8_t octets[4];
    const char* p = text;
    for (int i = 0; i < 4; i++) {
        if (i > 0) {
            if (*p != '.') return kNone;
            p++;
        }
        int value = 0;
        int digits = 0;
        // Reading stops after a fourth digit, so an overlong part fails the digit check below
        // instead of overflowing value.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + (*p - '0');
            p++;
            digits++;
        }
        if (digits == 0 || digits > 3 || value > 255) return kNone;
        octets[i] = static_cast<std::uint8_t>(value);
    }
    if (*p != '\0') return kNone;
    std::uint32_t result;
    std::memcpy(&result, octets, 4);
    return result;
}
