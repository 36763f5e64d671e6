#pragma once
// A raw peer for the socket tests, on plain POSIX sockets in a source of its own (the facade header and
// the POSIX headers cannot meet in one source). Loopback only.

#include <cstdint>
#include <string>
#include <vector>

// A port that nothing listens on right now (bound to port 0, read back, closed).
int FreeTcpPort();
int FreeUdpPort();

class RawConnection {
public:
    RawConnection() = default;
    explicit RawConnection(int fd) : fd_(fd) {}
    RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    RawConnection& operator=(RawConnection&& other) noexcept;
    ~RawConnection();

    bool Connect(int port, int timeoutMs = 2000);
    bool IsOpen() const { return fd_ >= 0; }
    // False when the peer is gone or the bytes did not all go within the time.
    bool Send(const std::vector<std::uint8_t>& bytes, int timeoutMs = 10000);
    bool Send(const std::string& bytes);
    // Appends whatever arrives within the time to `out`; false when the peer closed (after the bytes).
    bool Receive(std::vector<std::uint8_t>& out, int timeoutMs);
    // Exactly n bytes within the time, else false.
    bool ReadExact(std::vector<std::uint8_t>& out, std::size_t n, int timeoutMs);
    // True when the peer closes (or resets) the connection within the time.
    bool WaitClosed(int timeoutMs);
    void Close();
    // Closes with a reset instead of an orderly close.
    void Reset();

private:
    int fd_ = -1;
};

class RawListener {
public:
    ~RawListener();
    bool Listen(int port, int backlog = 5);
    RawConnection Accept(int timeoutMs);
    void Close();

private:
    int fd_ = -1;
};

class RawUdp {
public:
    ~RawUdp();
    bool Bind(int port);
    // One datagram within the time, or an empty vector.
    std::vector<std::uint8_t> Receive(int timeoutMs);
    bool SendTo(int port, const std::vector<std::uint8_t>& bytes);

private:
    int fd_ = -1;
};

// Opens connections to the port that the listener will never accept, until a further connect would
// wait; returns them so that they stay open.
std::vector<RawConnection> FillBacklog(int port, int count);
