#pragma once

// The lobby screen (screen state 6): log in to the lobby server, chat, and open or join a party.
void LobbyScreen();
