#include "platform/winsock/tests/posix_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// Both the port and the loopback address are put in network order; port 0 lets bind pick any free
// port.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Returns -1 when socket, bind or getsockname fails. The socket is closed before returning, so the
// port is known to be free only at the moment it is read.
int FreePort(int type) {
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0) return -1;
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Clamps to 0 once the deadline has passed, so poll then checks without waiting; a negative
// timeout would make poll wait forever.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

int FreeTcpPort() {
    return FreePort(SOCK_STREAM);
}

int FreeUdpPort() {
    return FreePort(SOCK_DGRAM);
}

// Closes any descriptor already held here first, so moving into a live connection does not leak
// it; a self-move changes nothing.
RawConnection& RawConnection::operator=(RawConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

RawConnection::~RawConnection() {
    Close();
}

// A non-blocking connect usually returns EINPROGRESS. The POLLOUT wait bounds it by timeoutMs, and
// SO_ERROR tells whether the handshake succeeded: a refused port also becomes writable, but with
// ECONNREFUSED. Any failure leaves the connection closed.
bool RawConnection::Connect(int port, int timeoutMs) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    sockaddr_in address = Loopback(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            Close();
            return false;
        }
        pollfd fds{fd_, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        if (poll(&fds, 1, timeoutMs) != 1 || getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
            error != 0) {
            Close();
            return false;
        }
    }
    // Nagle is turned off so that small test messages go out at once.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// Loops until every byte is written. A short write or EAGAIN waits on POLLOUT with what is left of
// one deadline shared by the whole loop. MSG_NOSIGNAL makes a send to a reset peer fail with EPIPE
// instead of raising SIGPIPE.
bool RawConnection::Send(const std::vector<std::uint8_t>& bytes, int timeoutMs) {
    std::size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A zero return, EAGAIN or EINTR falls through to the wait; any other error means the peer
        // is gone.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd fds{fd_, POLLOUT, 0};
        if (poll(&fds, 1, Remaining(deadline)) <= 0) return false;
    }
    return fd_ >= 0;
}

bool RawConnection::Send(const std::string& bytes) {
    return Send(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Only the first readiness wait is bounded by timeoutMs. After that it drains what is already
// buffered without waiting and returns true at EAGAIN. A timeout with nothing received is still
// true; only end-of-stream or a hard error gives false.
bool RawConnection::Receive(std::vector<std::uint8_t>& out, int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd fds{fd_, POLLIN, 0};
    if (poll(&fds, 1, timeoutMs) <= 0) return true;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        return false;
    }
}

// Asks recv for no more than is still missing, so bytes after the nth stay queued for the next
// read. End-of-stream before n bytes, or a spent deadline, gives false. For example, with n = 10,
// 6 bytes followed by a close return false and leave those 6 bytes in out.
bool RawConnection::ReadExact(std::vector<std::uint8_t>& out, std::size_t n, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    out.clear();
    while (fd_ >= 0 && out.size() < n) {
        pollfd fds{fd_, POLLIN, 0};
        if (poll(&fds, 1, Remaining(deadline)) <= 0) return false;
        std::uint8_t buffer[4096];
        const std::size_t want = std::min(sizeof buffer, n - out.size());
        const ssize_t got = recv(fd_, buffer, want, 0);
        if (got > 0) {
            out.insert(out.end(), buffer, buffer + got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
    }
    return out.size() == n;
}

// Reads and discards any data still arriving. recv returning 0 (an orderly close) or a hard error
// such as ECONNRESET counts as closed. A descriptor that is already closed locally also returns
// true.
bool RawConnection::WaitClosed(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        pollfd fds{fd_, POLLIN, 0};
        if (poll(&fds, 1, Remaining(deadline)) <= 0) return false;
        std::uint8_t buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return true;
}

void RawConnection::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// SO_LINGER on with a zero time makes close send an RST instead of a FIN, so the peer's later
// sends fail with a reset.
void RawConnection::Reset() {
    if (fd_ < 0) return;
    linger hard{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
}

RawListener::~RawListener() {
    Close();
}

// SO_REUSEADDR lets a port that was just freed be bound again even while it is in TIME_WAIT.
bool RawListener::Listen(int port, int backlog) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = Loopback(port);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, backlog) != 0) {
        Close();
        return false;
    }
    return true;
}

// Returns a closed connection on timeout or when not listening. accept4 passes SOCK_NONBLOCK so
// the accepted descriptor follows the same poll-driven rules as one from Connect. A failing
// accept4 gives -1, which also reads as closed.
RawConnection RawListener::Accept(int timeoutMs) {
    if (fd_ < 0) return RawConnection();
    pollfd fds{fd_, POLLIN, 0};
    if (poll(&fds, 1, timeoutMs) <= 0) return RawConnection();
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK);
    return RawConnection(fd);
}

void RawListener::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

RawUdp::~RawUdp() {
    if (fd_ >= 0) close(fd_);
}

bool RawUdp::Bind(int port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    sockaddr_in address = Loopback(port);
    return bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Reads one datagram; a datagram longer than 2048 bytes comes back cut to that size.
std::vector<std::uint8_t> RawUdp::Receive(int timeoutMs) {
    std::vector<std::uint8_t> out;
    pollfd fds{fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&fds, 1, timeoutMs) <= 0) return out;
    std::uint8_t buffer[2048];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got > 0) out.assign(buffer, buffer + got);
    return out;
}

// True only when the whole datagram went out in one sendto.
bool RawUdp::SendTo(int port, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in address = Loopback(port);
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
           static_cast<ssize_t>(bytes.size());
}

// Each connect is non-blocking, so its result is ignored while the handshake goes on in the
// background. The descriptors are kept in the returned connections so the queued handshakes stay
// alive.
std::vector<RawConnection> FillBacklog(int port, int count) {
    std::vector<RawConnection> connections;
    for (int i = 0; i < count; i++) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = Loopback(port);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        connections.emplace_back(fd);
    }
    // Give the handshakes time to fill the accept queue.
    usleep(50 * 1000);
    return connections;
}
