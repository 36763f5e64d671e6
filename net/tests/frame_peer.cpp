/*
 * Builds link frames and game messages as little-endian bytes, reads frames back from a raw peer
 * under deadlines, and collects Trace texts for tests to search. A frame is a 12-byte header
 * (length, type, 8-byte tag) followed by the payload. WaitForFrame is built on ReadFrame and skips
 * frames of other types until its deadline.
 */
#include "net/tests/frame_peer.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

// The length is written as given, so a test can make a header claim more or fewer bytes than the
// payload that follows.
Bytes FrameBytesWithLength(std::uint16_t length, std::uint16_t type, const std::string& tag, const Bytes& payload) {
    Bytes out = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8)};
    // The tag is cut or zero-padded to 8 bytes: "RAW" becomes R, A, W and five zeros.
    for (std::size_t i = 0; i < 8; i++) out.push_back(i < tag.size() ? static_cast<std::uint8_t>(tag[i]) : 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes FrameBytes(std::uint16_t type, const std::string& tag, const Bytes& payload) {
    return FrameBytesWithLength(static_cast<std::uint16_t>(payload.size()), type, tag, payload);
}

// Each value becomes four bytes, low byte first; a negative one goes out in two's complement, so
// -1 gives FF FF FF FF.
Bytes I32s(std::initializer_list<std::int32_t> values) {
    Bytes out;
    for (std::int32_t value : values)
        for (int i = 0; i < 4; i++) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::int32_t I32At(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // at() throws std::out_of_range when fewer than offset + 4 bytes exist.
    for (int i = 0; i < 4; i++) value |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
    return static_cast<std::int32_t>(value);
}

bool ReadFrame(RawConnection& peer, WireFrame& out, int timeoutMs) {
    Bytes header;
    if (!peer.ReadExact(header, 12, timeoutMs)) return false;
    out.length = static_cast<std::uint16_t>(header[0] | header[1] << 8);
    out.type = static_cast<std::uint16_t>(header[2] | header[3] << 8);
    // The tag keeps its zero bytes, so tests compare it with 8-character strings.
    out.tag.assign(header.begin() + 4, header.end());
    out.payload.clear();
    // A zero-length frame ends at its header and still counts as read.
    return out.length == 0 || peer.ReadExact(out.payload, out.length, timeoutMs);
}

bool WaitForFrame(RawConnection& peer, std::uint16_t type, WireFrame& out, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Each read gets the time left plus 1 ms, so it is never asked to wait zero; a failed or
        // timed-out read ends the whole wait.
        if (!ReadFrame(peer, out, static_cast<int>(left.count()) + 1)) return false;
        if (out.type == type) return true;
    }
    return false;
}

bool Eventually(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {
std::mutex g_traceLock;
std::vector<std::string> g_traces;
}  // namespace

// The test binary's own Trace, in place of the engine's silent one, so that drops can be seen.
void Trace(const char* text) {
    // Locked because the link's threads may trace while a test reads the texts.
    std::lock_guard lock(g_traceLock);
    // Capped at 100000 texts; a null text is kept as an empty string.
    if (g_traces.size() < 100000) g_traces.emplace_back(text ? text : "");
}

std::vector<std::string> TraceTexts() {
    std::lock_guard lock(g_traceLock);
    return g_traces;
}

bool TraceSeen(const std::string& part) {
    std::lock_guard lock(g_traceLock);
    for (const std::string& text : g_traces)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

void ClearTraces() {
    std::lock_guard lock(g_traceLock);
    g_traces.clear();
}

Bytes MoveBytes(std::int32_t side, std::int32_t piece, std::int32_t promotion, std::int32_t x, std::int32_t y,
                std::int32_t clock) {
    // Seven ints, 28 bytes, the leading 1 being the message's type value.
    return I32s({1, side, piece, promotion, x, y, clock});
}

Bytes InfoBytes(std::int32_t side, std::int32_t reply, std::int32_t timeControl, const std::string& name) {
    Bytes out = I32s({2, side, reply, timeControl});
    Bytes field(32, 0);
    // A name of 32 characters or more fills the field with no terminating zero.
    std::memcpy(field.data(), name.data(), std::min<std::size_t>(name.size(), 32));
    out.insert(out.end(), field.begin(), field.end());
    return out;
}

Bytes ChatBytes(const std::string& text) {
    // Two ints, then a 64-byte text field that is cut the same way: 72 bytes in all.
    Bytes out = I32s({3, 0});
    Bytes field(64, 0);
    std::memcpy(field.data(), text.data(), std::min<std::size_t>(text.size(), 64));
    out.insert(out.end(), field.begin(), field.end());
    return out;
}

Bytes ReadyBytes(std::int32_t side) {
    return I32s({4, side});
}
