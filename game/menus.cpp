/*
 * Draws the main, new-game, network, credits and ranking menus, each called once per frame while
 * its screen is shown. Every menu tests its items with ItemHit in drawing order and acts on the
 * last hovered item once the click is taken, mostly through ChangeScreen. The new-game menu also
 * drives the load and player dialogs; while one is open, it hides the menu's items. The ranking is
 * built from the listed profile files on its first frame and kept until ResetRanking.
 */
#include "game/menus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "chess/dialogs.h"
#include "chess/profile.h"
#include "chess/record.h"
#include "game/font.h"
#include "game/game_dialogs.h"
#include "game/run_game.h"
#include "game/sounds.h"
#include "game/widgets.h"
#include "renderer_interface.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/start_texts.h"
#include "shared_state/ui_text.h"

namespace {

// A profile of this strength is a human player.
constexpr int32_t kHumanStrength = -1;
// A side of this strength forces the time control to kNoTimeLimit in NewGameMenu.
constexpr int32_t kStrongestComputer = 3;
constexpr uint32_t kNoTimeLimit = 6;
// Ranking names are cut to at most 63 bytes.
constexpr size_t kRankingNameLength = 63;
constexpr float kRankingNameMargin = 8.0f;
constexpr float kPlayerItemMargin = 16.0f;
constexpr float kHoveredItemZoom = 1.2f;  // as the menu items draw the one under the mouse

// g_rankingBuilt guards g_ranking, so the profile files are read once per build and not on every
// frame.
bool g_rankingBuilt = false;
std::vector<RankingEntry> g_ranking;

// Items are tested in order and the last one under the mouse takes the click, with the click sound.
struct ItemHit {
    int item = -1;
    // MenuItem draws the item and reports whether the pointer is over it; a later hovered item
    // replaces an earlier one.
    void Test(int id, const char* text, float virtualY) {
        if (MenuItem(text, virtualY)) item = id;
    }
    // Takes the click only when some item is hovered, so a click elsewhere stays waiting.
    bool Take() const {
        return item >= 0 && TakeClick();
    }
};

const char* Text(const char* entry) {
    return UiTextOr(entry);
}

// Refuses when neither side is human. Otherwise each side's kind and name come from its profile,
// the name cut to 511 characters.
void StartGame() {
    const PlayerProfile* profiles = g_playerProfiles;
    if (profiles[0].strength != kHumanStrength && profiles[1].strength != kHumanStrength) return;
    for (int side = 0; side < 2; side++) {
        g_gameState.playerKind[side] =
            profiles[side].strength == kHumanStrength ? kHumanPlayer : ComputerKind(profiles[side].strength);
        std::snprintf(g_gameState.playerName[side], sizeof g_gameState.playerName[side], "%.511s", profiles[side].name);
    }
    ChangeScreen(kScreenStartGame);
}

// A side's item of the new-game menu: its label and the player's name, the name cut so that the item,
// hovered and so drawn larger, keeps within the screen.
std::string PlayerItem(const char* label, const char* name) {
    // For example, a screen 1280 wide at UI scale 1 with a label and space 100 wide leaves
    // 1280-32-120 = 1128 pixels for the name at scale 1.2.
    const std::string start = std::string(Text(label)) + " ";
    const float scale = kHoveredItemZoom * UiScale();
    const float room = static_cast<float>(UiRenderer().screenWidth) - 2 * kPlayerItemMargin * UiScale() -
                       static_cast<float>(g_font.TextWidth(start.c_str())) * scale;
    return start + FitMiddle(name, room, scale);
}

}  // namespace

void MainMenu() {
    // The enum values only identify items; where each one is drawn comes from its own height.
    enum { kPlay, kOptions, kHelp, kCredits, kMultiplayer, kScores, kQuit };
    ItemHit hit;
    hit.Test(kPlay, Text(g_uiText.JOUER), 512);
    hit.Test(kOptions, Text(g_uiText.OPTIONS), 542);
    hit.Test(kHelp, Text(g_uiText.DOC), 572);
    hit.Test(kCredits, Text(g_uiText.INFOS), 602);
    hit.Test(kMultiplayer, Text(g_uiText.MULTIPLAYER), kMultiplayerItemY);
    hit.Test(kScores, Text(g_uiText.SCORES), kScoresItemY);
    hit.Test(kQuit, Text(g_uiText.QUITTER), 662);
    // Without a hovered item, nothing happens and any click stays waiting.
    if (!hit.Take()) return;
    switch (hit.item) {
        case kPlay: ChangeScreen(kScreenNewGame); break;
        case kOptions: ChangeScreen(kScreenOptions); break;
        case kHelp: ChangeScreen(kScreenHelp); break;
        case kCredits: ChangeScreen(kScreenCredits); break;
        case kMultiplayer: ChangeScreen(kScreenNetworkMenu); break;
        case kScores:
            BeginPlayerList();
            ChangeScreen(kScreenRanking);
            break;
        // Sets g_quitRequested only; the screen does not change.
        case kQuit: g_quitRequested = 1; break;
    }
}

void NewGameMenu() {
    enum { kPlay, kWhite, kBlack, kTime, kLoad, kBack };
    const bool loadWasOpen = g_loadDialogState == LoadDialogState::kOpen;
    const bool playerWasOpen = g_playerDialogState == PlayerDialogState::kOpen;
    // While a dialog is open, the menu's items are neither drawn nor tested, so clicks go to the
    // dialog alone.
    if (!loadWasOpen && !playerWasOpen) {
        const std::string white = PlayerItem(g_uiText.UNJOUEUR, g_playerProfiles[0].name);
        const std::string black = PlayerItem(g_uiText.DEUXJOUEURS, g_playerProfiles[1].name);
        const char* times[kTimeControlCount] = {g_uiText.TIME1, g_uiText.TIME2, g_uiText.TIME3, g_uiText.TIME4,
                                                g_uiText.TIME5, g_uiText.TIME6, g_uiText.TIME7};
        // An out-of-range time control shows the last text, and the next click then steps on from
        // there.
        const uint32_t control = std::min<uint32_t>(g_gameState.timeControl, kTimeControlCount - 1);
        ItemHit hit;
        hit.Test(kPlay, Text(g_uiText.JOUER), 512);
        hit.Test(kWhite, white.c_str(), 542);
        hit.Test(kBlack, black.c_str(), 572);
        hit.Test(kTime, Text(times[control]), 602);
        hit.Test(kLoad, Text(g_uiText.CHARGERPARTIE), kLoadGameItemY);
        hit.Test(kBack, Text(g_uiText.RETOUR), 632);
        if (hit.Take()) {
            switch (hit.item) {
                case kPlay: StartGame(); break;
                case kWhite: OpenPlayerDialog(PlayerDialogTarget::kWhite); break;
                case kBlack: OpenPlayerDialog(PlayerDialogTarget::kBlack); break;
                case kTime: g_gameState.timeControl = (control + 1) % kTimeControlCount; break;
                case kLoad: OpenLoadGameDialog(); break;
                case kBack: ChangeScreen(kScreenMainMenu); break;
            }
        }
    }

    if (g_loadDialogState == LoadDialogState::kOpen) {
        LoadGameDialog();
        // A load dialog that closed with a game loaded goes straight to resuming that game.
        if (g_loadDialogState == LoadDialogState::kClosed && g_gameLoaded) ChangeScreen(kScreenResumeGame);
    }
    if (g_playerDialogState == PlayerDialogState::kOpen) {
        PlayerDialog();
        // A cancelled dialog leaves the side's profile as it was.
        if (g_playerDialogState == PlayerDialogState::kClosed) {
            LoadProfile(g_playerProfiles[PlayerDialogSide()], g_playerDialogFile);
        }
    }
    // Runs on every frame, so a side of kStrongestComputer overrides any time chosen with the time
    // item.
    if (g_playerProfiles[0].strength == kStrongestComputer || g_playerProfiles[1].strength == kStrongestComputer)
        g_gameState.timeControl = kNoTimeLimit;
    // kBackedOut lasts one frame and then returns to closed.
    if (g_playerDialogState == PlayerDialogState::kBackedOut) g_playerDialogState = PlayerDialogState::kClosed;
    // Records this frame's pointer as the previous one for the next frame.
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
}

void CreditsScreen() {
    char title[600];
    // The title text is followed by a fixed suffix; the buffer holds 600 bytes, and snprintf cuts
    // anything longer.
    std::snprintf(title, sizeof title, "%s v2.0", g_windowTitle);
    DrawCenteredLine(title, 452);
    DrawCenteredLine("---", 482);
    static const char* const kCredits[6] = {
        "A 3D chess game",
        "Written by the Orbit Chess 3D developers",
        "Board, pieces, pictures, sounds and music made by our own tools",
        "Chess engine and opening book of our own",
        "Drawn with OpenGL through our own Direct3D layer",
        "Thank you for playing",
    };
    // The six lines are drawn 30 virtual units apart from 512 down.
    for (int line = 0; line < 6; line++) DrawCenteredLine(kCredits[line], 512.0f + 30.0f * static_cast<float>(line));
    DrawCenteredLine("---", 692);
    DrawCenteredLine("The Freetype Project", 722);
    DrawCenteredLine("Portions of this software are copyright", 752);
    DrawCenteredLine("The FreeType Project (www.freetype.org). All rights reserved.", 782);
    DrawCenteredLine("---", 812);
    DrawCenteredLine("J2000 Library", 842);
    DrawCenteredLine("JPEG 2000 pictures are decoded with OpenJPEG", 872);
    DrawCenteredLine("Copyright the OpenJPEG authors, BSD licence", 902);
    ItemHit hit;
    // Back is the screen's only item and returns to the main menu.
    hit.Test(0, Text(g_uiText.RETOUR), 962);
    if (hit.Take()) ChangeScreen(kScreenMainMenu);
}

void NetworkMenu() {
    enum { kInternet, kLan, kBack };
    ItemHit hit;
    hit.Test(kInternet, Text(g_uiText.INTERNETGAME), 512);
    hit.Test(kLan, Text(g_uiText.LANGAME), 542);
    hit.Test(kBack, Text(g_uiText.RETOUR), 572);
    if (!hit.Take()) return;
    switch (hit.item) {
        case kInternet: ChangeScreen(kScreenLobby); break;
        case kLan: ChangeScreen(kScreenLanSetup); break;
        case kBack: ChangeScreen(kScreenMainMenu); break;
    }
}

// Loads each listed profile, skips files that fail to load and profiles that are not human,
// stable-sorts by rating from high to low so equal ratings keep file order, and keeps the first
// kRankingSize.
std::vector<RankingEntry> BuildRanking() {
    std::vector<RankingEntry> entries;
    for (int i = 0; i < g_fileList.count; i++) {
        // A fresh profile for each file, so fields of an earlier file never carry over.
        PlayerProfile scratch{};
        if (!LoadProfile(scratch, g_fileList.names[i])) continue;
        if (scratch.strength != kHumanStrength) continue;
        RankingEntry entry;
        // strnlen caps the name at 63 bytes even when the profile's name has no terminator within
        // them.
        entry.name.assign(scratch.name, strnlen(scratch.name, kRankingNameLength));
        // The shown rating is RatingAfterPeriod's value, not a stored field.
        entry.rating = RatingAfterPeriod(scratch);
        entry.games = scratch.gamesTotal;
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RankingEntry& a, const RankingEntry& b) { return a.rating > b.rating; });
    if (entries.size() > static_cast<size_t>(kRankingSize)) entries.resize(kRankingSize);
    return entries;
}

// The next RankingScreen frame reads the profiles again.
void ResetRanking() {
    g_rankingBuilt = false;
    g_ranking.clear();
}

const std::vector<RankingEntry>& ShownRanking() {
    return g_ranking;
}

// Builds the ranking on the first frame after ResetRanking, then draws the cached entries.
void RankingScreen() {
    if (!g_rankingBuilt) {
        g_ranking = BuildRanking();
        g_rankingBuilt = true;
    }
    Renderer& r = UiRenderer();
    const int w = r.screenWidth, h = r.screenHeight;
    const float s = UiScale(), fy = UiScaleY();
    DrawCenteredLine(Text(g_uiText.SCORES), 196);
    r.SetState(kStateBlending, kBlendAdditive);
    r.BindTexture(kWhiteSlot);
    // Three translucent additive quads: the panel, its header band and the rating column band 140
    // scaled units wide.
    r.DrawQuad2DAlpha(static_cast<float>(w / 4), 226 * fy, static_cast<float>(w / 2), static_cast<float>(h * 2 / 3), 0, 0, 1,
                      1, 1, 1, 1, 0.25f);
    r.DrawQuad2DAlpha(static_cast<float>(w / 4), 226 * fy, static_cast<float>(w / 2), 50 * fy, 0, 0, 1, 1, 1, 1, 1, 0.25f);
    r.DrawQuad2DAlpha(static_cast<float>(w * 2 / 3) - 70 * s, 226 * fy, 140 * s, static_cast<float>(h * 2 / 3), 0, 0, 1, 1, 1,
                      1, 1, 0.25f);
    r.SetState(kStateBlending, kBlendAlpha);
    const float nameX = static_cast<float>(w) * 0.4333333f;
    const float ratingX = static_cast<float>(w * 2 / 3);
    DrawCenteredLineAt(Text(g_uiText.NOM0), 256, nameX);
    DrawCenteredLineAt(Text(g_uiText.ELO), 256, ratingX);
    // A name keeps inside its column: between the panel's left edge and the rating band.
    const float nameRoom = 2.0f * std::min(nameX - static_cast<float>(w / 4),
                                           static_cast<float>(w * 2 / 3) - 70 * s - nameX) - 2 * kRankingNameMargin * s;
    for (size_t i = 0; i < g_ranking.size(); i++) {
        // Rows run 30 virtual units apart from 316 down.
        const float y = 316.0f + 30.0f * static_cast<float>(i);
        DrawCenteredLineAt(FitMiddle(g_ranking[i].name.c_str(), nameRoom, s).c_str(), y, nameX);
        char line[64];
        // Each row shows the rating and the total games played.
        std::snprintf(line, sizeof line, "%d / %d", g_ranking[i].rating, g_ranking[i].games);
        DrawCenteredLineAt(line, y, ratingX);
    }
    ItemHit hit;
    hit.Test(0, Text(g_uiText.RETOUR), 946);
    if (hit.Take()) ChangeScreen(kScreenMainMenu);
}
