#pragma once
// The menu screens the main loop shows over the turning board: each call draws one frame of its
// screen and changes the screen (ChangeScreen) when an item is clicked.

#include <cstdint>
#include <string>
#include <vector>

void MainMenu();
void NewGameMenu();
void CreditsScreen();
void NetworkMenu();
void RankingScreen();

// The main menu's items that have no place of their own, and the new-game menu's load item.
inline constexpr float kMultiplayerItemY = 632.0f;
inline constexpr float kScoresItemY = 692.0f;
inline constexpr float kLoadGameItemY = 662.0f;
inline constexpr int32_t kRankingSize = 20;

struct RankingEntry {
    std::string name;  // cut to 63 characters
    int32_t rating = 0;
    int32_t games = 0;
};

// The ranking of the human profiles of the player list: highest rating first, at most 20.
std::vector<RankingEntry> BuildRanking();
// Makes the ranking screen build its list again on its next frame.
void ResetRanking();
// The list the ranking screen shows.
const std::vector<RankingEntry>& ShownRanking();
