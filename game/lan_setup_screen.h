#pragma once

// The LAN set-up screen (screen state 17): host or join a game on the local network.
void LanSetupScreen();
