#pragma once
// Test hooks of the socket facade, so that no test ever sends a broadcast onto a real network and the
// start-up failure paths can be reached.

#include <cstdint>

// A sendto 255.255.255.255:P goes to ipv4:P instead (host order, e.g. 0x7F000001); 0 turns it off.
void WinsockRedirectBroadcast(std::uint32_t ipv4);
// While on, a broadcast that is not redirected fails with WSAEACCES and is counted.
void WinsockForbidBroadcast(bool forbid);
int WinsockRefusedBroadcasts();
// While on, WSAStartup fails.
void WinsockFailStartup(bool fail);
