#pragma once
// Test helpers: link frames as bytes, a raw peer that reads them, waits with deadlines, and the
// collected Trace texts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsock/tests/posix_peer.h"

using Bytes = std::vector<std::uint8_t>;

struct WireFrame {
    std::uint16_t length = 0;
    std::uint16_t type = 0;
    std::string tag;  // 8 bytes
    Bytes payload;
};

Bytes FrameBytes(std::uint16_t type, const std::string& tag, const Bytes& payload);
Bytes FrameBytesWithLength(std::uint16_t length, std::uint16_t type, const std::string& tag, const Bytes& payload);
Bytes I32s(std::initializer_list<std::int32_t> values);
Bytes Concat(std::initializer_list<Bytes> parts);
// Reads one frame within the time.
bool ReadFrame(RawConnection& peer, WireFrame& out, int timeoutMs);
// Reads frames until one of the type arrives (true) or the time runs out.
bool WaitForFrame(RawConnection& peer, std::uint16_t type, WireFrame& out, int timeoutMs);
std::int32_t I32At(const Bytes& bytes, std::size_t offset);

// Polls the condition every millisecond until it holds or the time runs out.
bool Eventually(const std::function<bool()>& condition, int timeoutMs = 3000);

std::vector<std::string> TraceTexts();
bool TraceSeen(const std::string& part);
void ClearTraces();

// Game messages as bytes.
Bytes MoveBytes(std::int32_t side, std::int32_t piece, std::int32_t promotion, std::int32_t x, std::int32_t y,
                std::int32_t clock);
Bytes InfoBytes(std::int32_t side, std::int32_t reply, std::int32_t timeControl, const std::string& name);
Bytes ChatBytes(const std::string& text);
Bytes ReadyBytes(std::int32_t side);
inline const std::string kGameTag("KORVA2\0\0", 8);
