/*
 * Plays interface sounds through the handed-in player only when a player is set and both sound
 * options equal 1.
 */
#include "game/sounds.h"

#include "game/options.h"

void (*g_playInterfaceSound)(InterfaceSound sound) = nullptr;

namespace {
void Play(InterfaceSound sound) {
    if (g_options.soundSystem == 1 && g_options.soundEffects == 1 && g_playInterfaceSound) g_playInterfaceSound(sound);
}
}  // namespace

void PlayClickSound() {
    Play(InterfaceSound::Click);
}

void PlayMoveSound() {
    Play(InterfaceSound::Move);
}
