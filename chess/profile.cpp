/*
 * Stores player profiles as raw PlayerProfile bytes, one file per player name in the players
 * folder, and updates ratings in periods of ten games. RecordGameResult folds each local game into
 * both players' opponent mean and win and draw counts. On the tenth game of a period it replaces
 * the rating with RatingAfterPeriod's result. That result compares the period's score with the
 * expected score looked up in kExpectedScores. LoadProfile accepts a file only when IsPlausible
 * holds for what it read.
 */
#include "chess/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "chess/file_names.h"
#include "engine/trace.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/ui_text.h"
#include "platform/win32/files.h"

PlayerProfile g_playerProfiles[2];

namespace {

// A row covers rating differences up to `bound` points; `score` is what the lower-rated player is
// expected to score there.
struct ScoreRow {
    f32 bound;
    f32 score;
};

// Row 21 has no bound of its own in the rating rules; 152 lies between its neighbours.
constexpr ScoreRow kExpectedScores[] = {
    {3, 0.50f},   {10, 0.49f},    {17, 0.48f},  {24, 0.47f},  {31, 0.46f},  {39, 0.45f},  {46, 0.44f},
    {53, 0.43f},  {60, 0.42f},    {68, 0.41f},  {75, 0.40f},  {82, 0.39f},  {90, 0.38f},  {97, 0.37f},
    {105, 0.36f}, {112, 0.35f},   {120, 0.34f}, {128, 0.33f}, {136, 0.32f}, {144, 0.31f}, {152, 0.30f},
    {160, 0.29f}, {169, 0.28f},   {177, 0.27f}, {186, 0.26f}, {195, 0.25f}, {204, 0.24f}, {213, 0.23f},
    {223, 0.22f}, {233, 0.21f},   {243, 0.20f}, {253, 0.19f}, {264, 0.18f}, {275, 0.17f}, {287, 0.16f},
    {299, 0.15f}, {311, 0.14f},   {325, 0.13f}, {339, 0.12f}, {354, 0.11f}, {370, 0.10f}, {388, 0.09f},
    {407, 0.08f}, {428, 0.07f},   {452, 0.06f}, {479, 0.05f}, {512, 0.04f}, {554, 0.03f}, {613, 0.02f},
    {728, 0.01f}, {50000, 0.00f},
};
static_assert(std::size(kExpectedScores) == 51);

// Truncation towards zero that stays defined for any float a profile can hold.
i32 TruncateToInt(f32 value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return std::numeric_limits<i32>::max();
    if (value <= -2147483520.0f) return std::numeric_limits<i32>::min();
    return i32(value);
}

i16 ClampRating(i32 rating) {
    return i16(
        std::clamp<i32>(rating, std::numeric_limits<i16>::min(), std::numeric_limits<i16>::max()));
}

// What a profile file must hold to be taken: a terminated name, not empty (the file is named after
// it: a zero-filled file is no one's), and fields in their ranges.
bool IsPlausible(const PlayerProfile& p) {
    // gamesInPeriod stops at 9 because the tenth game settles the period and resets it. gamesTotal
    // stays below the i32 maximum so the next increment cannot overflow.
    return p.name[0] != '\0' && std::memchr(p.name, '\0', sizeof p.name) != nullptr && p.avatar >= 0 &&
           p.avatar <= 5 && p.strength >= -1 && p.strength <= 3 && std::isfinite(p.opponentMean) &&
           p.gamesTotal >= 0 && p.gamesTotal < std::numeric_limits<i32>::max() && p.gamesInPeriod >= 0 &&
           p.gamesInPeriod <= 9 && p.winsInPeriod >= 0 && p.drawsInPeriod >= 0 &&
           p.winsInPeriod <= p.gamesInPeriod && p.drawsInPeriod <= p.gamesInPeriod - p.winsInPeriod;
}

}  // namespace

bool SaveProfile(const PlayerProfile& profile) {
    const size_t length = strnlen(profile.name, sizeof profile.name);
    // A name that fills the whole buffer has no terminator and cannot name a file.
    if (length == sizeof profile.name) return false;
    const std::string path =
        FolderFilePath(g_folders.players, std::string_view(profile.name, length), ".dat");
    if (path.empty()) return false;
    return ReplaceFile(path, &profile, sizeof profile);
}

bool LoadProfile(PlayerProfile& into, const char* fileName) {
    const std::string path = fileName ? FolderFilePath(g_folders.players, fileName, "") : std::string();
    if (path.empty()) return false;
    std::FILE* f = OpenPath(path.c_str(), "rb");
    if (!f) {
        Trace("LoadProfile: cannot open the file");
        return false;
    }
    PlayerProfile read;
    // A short file fails here. Reading into a local leaves `into` unchanged on any failure.
    const bool complete = std::fread(&read, sizeof read, 1, f) == 1;
    std::fclose(f);
    if (!complete || !IsPlausible(read)) {
        Trace("LoadProfile: not a profile");
        return false;
    }
    into = read;
    return true;
}

void CreateDefaultProfiles() {
    const char* names[5] = {g_uiText.NOM0, g_uiText.NOM1, g_uiText.NOM2, g_uiText.NOM3, g_uiText.NOM4};
    for (int i = 0; i < 5; ++i) {
        // The name must leave room for its terminator for strcpy to fit.
        if (!names[i] || std::strlen(names[i]) >= sizeof PlayerProfile::name) {
            Trace("CreateDefaultProfiles: no name");
            continue;
        }
        PlayerProfile p{};
        std::strcpy(p.name, names[i]);
        p.rating = i == 0 ? 1500 : 1300;
        p.avatar = i == 0 ? 0 : i16(std::rand() % 6);
        p.strength = i - 1;
        SaveProfile(p);
    }
}

f32 ExpectedScore(i32 difference) {
    const f32 d = std::fabs(f32(difference));
    f32 p = kExpectedScores[std::size(kExpectedScores) - 1].score;
    for (const ScoreRow& row : kExpectedScores) {
        // Example: a difference of 100 stops at bound 105, giving p = 0.36, so the higher-rated
        // side expects 0.64 and the lower 0.36. A difference of 0 gives 0.50 each.
        if (row.bound >= d) {
            p = row.score;
            break;
        }
    }
    return difference >= 0 ? 1.0f - p : p;
}

i32 RatingAfterPeriod(const PlayerProfile& profile) {
    const i32 r = profile.rating;
    // Example: rating 1500 against a mean of 1400, with 6 wins and 2 draws in 10 games and at
    // least 30 games in total. Then s = 7, e = 0.64 and the result is 1500 + (7 - 6.4) * 15 =
    // 1509.
    const f32 k = profile.gamesTotal < 30 ? 25.0f : (r >= 2400 ? 10.0f : 15.0f);
    const f32 s = f32(profile.drawsInPeriod) * 0.5f + f32(profile.winsInPeriod);
    const f32 e = ExpectedScore(TruncateToInt(f32(r) - profile.opponentMean));
    return TruncateToInt(f32(r) + (s - e * f32(profile.gamesInPeriod)) * k);
}

bool RecordGameResult(PlayerProfile& white, PlayerProfile& black, i32 result) {
    if (IsNetworkGame(g_gameState)) return true;
    // Both ratings are taken before either profile changes, so each opponent mean uses the rating
    // from before the game.
    const f32 whiteRating = white.rating, blackRating = black.rating;
    // A running mean over the period: after two games against 1400, a third against 1700 gives (2
    // * 1400 + 1700) / 3 = 1500. Right after a reset the old mean is weighted by zero.
    white.opponentMean =
        (f32(white.gamesInPeriod) * white.opponentMean + blackRating) / f32(white.gamesInPeriod + 1);
    black.opponentMean =
        (f32(black.gamesInPeriod) * black.opponentMean + whiteRating) / f32(black.gamesInPeriod + 1);
    if (result == 1) white.winsInPeriod++;
    if (result == -1) black.winsInPeriod++;
    if (result == 0) {
        white.drawsInPeriod++;
        black.drawsInPeriod++;
    }
    for (PlayerProfile* p : {&white, &black}) {
        p->gamesTotal++;
        p->gamesInPeriod++;
        if (p->gamesInPeriod >= 10) {
            p->rating = ClampRating(RatingAfterPeriod(*p));
            p->gamesInPeriod = p->winsInPeriod = p->drawsInPeriod = 0;
        }
    }
    // White's save runs on its own line, so short-circuiting never skips Black's save. The result
    // is true only when both succeed.
    const bool whiteSaved = SaveProfile(white);
    return SaveProfile(black) && whiteSaved;
}
