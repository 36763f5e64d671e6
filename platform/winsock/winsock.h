#pragma once
// Windows Sockets 1.1: the calls, records and constants that the game's network code uses, with the
// Windows values. SOCKET values are handles into the facade's own table, never raw descriptors, so a
// stale one fails with WSAENOTSOCK instead of reaching a descriptor the system has reused.
//
// Every name here also exists in the C library, so a source includes either this header or the POSIX
// socket headers, never both.

#include <sys/types.h>

#include <cstdint>

#include "platform/win32/base_types.h"
#include "platform/winsock/socket_calls.h"

// u_char, u_short and u_long come from <sys/types.h>, which most headers pull in; its u_long is wider
// than the Windows one, so the records below hold 32-bit fields and ioctlsocket reads its argument as
// a flag only.
using SOCKET = WsHandle;
using WSADATA = WsStartupData;
using hostent = WsHostEntry;

constexpr SOCKET INVALID_SOCKET = kWsInvalidHandle;
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_BROADCAST = 0x0020;
constexpr int TCP_NODELAY = 0x0001;
constexpr long FIONBIO = 0x8004667E;
constexpr int MSG_PEEK = 0x2;
constexpr std::uint32_t INADDR_ANY = 0x00000000;
constexpr std::uint32_t INADDR_NONE = 0xFFFFFFFF;

constexpr int WSAEINTR = 10004;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;

constexpr WORD MAKEWORD(BYTE low, BYTE high) {
    return static_cast<WORD>(low | (high << 8));
}

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        std::uint32_t S_addr;
    } S_un;
};
#define s_addr S_un.S_addr

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr) == 16);

#define h_addr h_addr_list[0]

inline int WSAStartup(WORD version, WSADATA* data) {
    return WsStartup(version, data);
}
inline int WSACleanup() {
    return WsCleanup();
}
inline int WSAGetLastError() {
    return WsGetLastError();
}
inline int WSACancelBlockingCall() {
    return WsCancelBlockingCall();
}
inline SOCKET socket(int family, int type, int protocol) {
    return WsSocket(family, type, protocol);
}
inline int bind(SOCKET s, const sockaddr* address, int length) {
    return WsBind(s, address, length);
}
inline int listen(SOCKET s, int backlog) {
    return WsListen(s, backlog);
}
inline SOCKET accept(SOCKET s, sockaddr* address, int* length) {
    return WsAccept(s, address, length);
}
inline int connect(SOCKET s, const sockaddr* address, int length) {
    return WsConnect(s, address, length);
}
inline int send(SOCKET s, const char* data, int length, int flags) {
    return WsSend(s, data, length, flags);
}
inline int recv(SOCKET s, char* data, int length, int flags) {
    return WsRecv(s, data, length, flags);
}
inline int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int toLength) {
    return WsSendTo(s, data, length, flags, to, toLength);
}
inline int recvfrom(SOCKET s, char* data, int length, int flags, sockaddr* from, int* fromLength) {
    return WsRecvFrom(s, data, length, flags, from, fromLength);
}
inline int setsockopt(SOCKET s, int level, int option, const char* value, int length) {
    return WsSetSockOpt(s, level, option, value, length);
}
inline int ioctlsocket(SOCKET s, long command, u_long* argument) {
    std::uint32_t value = argument ? (*argument != 0) : 0;
    return WsIoctlSocket(s, command, argument ? &value : nullptr);
}
inline int closesocket(SOCKET s) {
    return WsCloseSocket(s);
}
inline int gethostname(char* name, int length) {
    return WsGetHostName(name, length);
}
inline hostent* gethostbyname(const char* name) {
    return WsGetHostByName(name);
}
inline std::uint32_t inet_addr(const char* text) {
    return WsInetAddr(text);
}
inline u_short htons(u_short value) {
    return static_cast<u_short>((value >> 8) | (value << 8));
}
