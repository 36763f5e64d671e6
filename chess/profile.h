// Player profiles: one file per player with the rating and the counters of the current rating
// period, and the Elo-style rating update every ten games.
#pragma once

#include <cstdint>

#include "chess/position.h"

// The file is exactly this record, little-endian.
struct PlayerProfile {
    char name[1024];  // NUL-terminated; the file is named after it
    i16 rating;
    i16 avatar;    // picture 0..5
    f32 opponentMean;  // running mean of the opponents' ratings over the current period
    i32 gamesTotal;
    i32 gamesInPeriod;  // 0..9 between periods
    i32 winsInPeriod;
    i32 drawsInPeriod;
    i32 strength;  // computer strength 0..3, -1 for a human
};
static_assert(sizeof(PlayerProfile) == 1052);

// White's and Black's profiles of the running game.
extern PlayerProfile g_playerProfiles[2];

// Writes the profile to "<players folder><name>.dat", replacing the file. False, writing nothing,
// when the name cannot be a file name or the file cannot be written.
bool SaveProfile(const PlayerProfile& profile);
// Reads the profile file `fileName` (extension included) of the players folder. False, leaving
// `into` unchanged, when the file is missing, short or not a profile.
bool LoadProfile(PlayerProfile& into, const char* fileName);
// Writes the profiles of the default human player ("NOM0") and of the computer players of
// strengths 0 to 3 ("NOM1" to "NOM4").
void CreateDefaultProfiles();

// The expected score of the player whose rating is `difference` above the opponent's.
f32 ExpectedScore(i32 difference);
// The rating after the current period's games are counted in; the profile is not changed.
i32 RatingAfterPeriod(const PlayerProfile& profile);
// Counts a finished game (result 1 White won, -1 Black won, 0 draw) into both profiles and saves
// them; games against a remote player are not rated. False when a profile file could not be written:
// it then holds what it held before.
bool RecordGameResult(PlayerProfile& white, PlayerProfile& black, i32 result);
