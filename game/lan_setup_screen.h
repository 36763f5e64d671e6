#pragma once

#include <cstdint>
#include <string>

#include "chess/profile.h"
#include "net/net_link.h"

// The LAN set-up screen (screen state 17): host or join a game on the local network.
void LanSetupScreen();
// Leaving the screen: a game opened on the network is closed, as the waiting box's button closes it, so
// that nobody joins it while its host is elsewhere; the player dialog is closed, and the next visit
// enters the screen afresh.
void LeaveLanSetupScreen();

inline constexpr int32_t kLanAddressMaximum = 16;
inline constexpr int32_t kLanMessageFrames = 150;

struct LanSetupState {
    uint8_t entered = 0;        // 0 until the first frame after (re)entering has initialised the screen
    uint8_t waiting = 0;        // 1 while this machine hosts and waits for the other player
    uint32_t directAddress = 0; // 1: join the typed address, no discovery
    char address[512] = {};
    int32_t addressLength = 0;
    PlayerProfile lanProfile{};
    // "YOURIPNAME" with the host name and address, resolved once on entry: resolving blocks.
    std::string hostLine;
};

extern LanSetupState g_lanSetup;

// The game port a LAN game listens on and connects to, and the bounds of the joining side's waits;
// tests point them at free ports and shorten them. The discovery port is g_lanDiscovery.port.
inline uint32_t g_lanGamePort = kNetDefaultPort;
inline int32_t g_lanDiscoveryWaitMs = 1000;
inline int32_t g_lanJoinWaitMs = 10000;
