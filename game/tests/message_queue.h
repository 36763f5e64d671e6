#pragma once
// The window messages that earlier cases left waiting, for the fixtures whose code pumps them.

#include "game/shell.h"
#include "platform/win32/window.h"

// Takes every waiting message, the quits that earlier cases left (F12 in the key table posts one)
// included, and forgets any quit seen.
inline void DrainMessages() {
    for (int i = 0; i < 10000 && PendingMessageCount() > 0; i++) {
        g_quitSeen = 0;
        PumpMessage();
    }
    g_quitSeen = 0;
}
