#pragma once

// The two interface sounds. Start-up hands the sound system's player in once sound output runs;
// until then, and while the sound options are off, nothing plays.
enum class InterfaceSound { Click = 0, Move = 1 };
extern void (*g_playInterfaceSound)(InterfaceSound sound);

void PlayClickSound();
void PlayMoveSound();
