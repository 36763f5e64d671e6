#pragma once
// The socket calls behind the Winsock facade, under names of their own and with plain types, so that
// this header can be included both by the facade header and by the source that includes the POSIX
// headers (whose names clash with the Winsock ones).

#include <cstddef>
#include <cstdint>

using WsHandle = std::uintptr_t;

inline constexpr WsHandle kWsInvalidHandle = ~WsHandle{0};

// The facade's host entry, laid out as the Winsock one.
struct WsHostEntry {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

// The facade's start-up record, laid out as the Winsock one.
struct WsStartupData {
    std::uint16_t wVersion;
    std::uint16_t wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

int WsStartup(std::uint16_t version, WsStartupData* data);
int WsCleanup();
int WsGetLastError();
void WsSetLastError(int error);
int WsCancelBlockingCall();

WsHandle WsSocket(int family, int type, int protocol);
int WsBind(WsHandle socket, const void* address, int length);
int WsListen(WsHandle socket, int backlog);
WsHandle WsAccept(WsHandle socket, void* address, int* length);
int WsConnect(WsHandle socket, const void* address, int length);
int WsSend(WsHandle socket, const char* data, int length, int flags);
int WsRecv(WsHandle socket, char* data, int length, int flags);
int WsSendTo(WsHandle socket, const char* data, int length, int flags, const void* address, int addressLength);
int WsRecvFrom(WsHandle socket, char* data, int length, int flags, void* address, int* addressLength);
int WsSetSockOpt(WsHandle socket, int level, int option, const char* value, int length);
int WsIoctlSocket(WsHandle socket, long command, std::uint32_t* argument);
int WsCloseSocket(WsHandle socket);
int WsGetHostName(char* name, int length);
WsHostEntry* WsGetHostByName(const char* name);
std::uint32_t WsInetAddr(const char* text);
