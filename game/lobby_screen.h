#pragma once
// The lobby screen (screen state 6): log in to the lobby server, chat, and open or join a party.

#include <cstdint>

inline constexpr int kLobbyEntrySize = 512;
inline constexpr int kLobbyNickMaximum = 8;
inline constexpr int kLobbyPasswordMaximum = 32;
inline constexpr int kLobbyChatMaximum = 128;
inline constexpr int kLobbyMessageFrames = 400;
inline constexpr std::uint32_t kLobbyFirstGamePort = 2121;
inline constexpr std::uint32_t kLobbyLastGamePort = 2131;
// How long the screen waits for the game link (naming, the other player's arrival) before it gives up.
inline constexpr int kLobbyLinkWaitMs = 10000;

struct LobbySetupState {
    std::uint8_t entered = 0;
    std::uint8_t loggedIn = 0;
    std::uint8_t hosting = 0;
    // The nick's text is g_netPlayerName itself.
    int nickLength = 0;
    char password[kLobbyEntrySize] = {};
    int passwordLength = 0;
    char chatEntry[kLobbyEntrySize] = {};
    int chatLength = 0;
    std::int32_t roomScroll = 0;
    char lobbyRoom[kLobbyEntrySize] = {};
    bool popupOpen = false;
    int popupMember = -1;
    char popupNick[kLobbyEntrySize] = {};
    float popupX = 0.0f, popupY = 0.0f;
    std::int32_t blink = 0;
    // The host name and address shown on the screen, looked up once when the screen is entered.
    char hostName[kLobbyEntrySize] = {};
    char localAddress[kLobbyEntrySize] = {};
};

extern LobbySetupState g_lobbySetup;
// The bound of the screen's waits on the game link; tests shorten it.
extern int g_lobbyLinkWaitMs;

// One frame of the screen.
void LobbyScreen();
// Leaving the screen (its EXIT tool or Escape): the link of a party this machine hosts is stopped and
// the player logged out, which ends the party on the lobby; the next visit enters the screen afresh.
void LeaveLobbyScreen();
// True when the nick is one of the words of the saves folder's "LOGINS.TXT".
bool IsRememberedLogin(const char* nick);
// Appends the nick and a newline to "LOGINS.TXT" (after the end of a last line that was cut short).
void RememberLogin(const char* nick);
// As many "*" as the text has characters, in a buffer of its own.
const char* MaskPassword(const char* text);
