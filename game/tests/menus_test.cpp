// The menus and options screens on the null device: the start rule of the new-game menu, the time
// control, the ranking list, and the option cycles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "chess/dialogs.h"
#include "chess/profile.h"
#include "game/game_dialogs.h"
#include "game/menus.h"
#include "game/options.h"
#include "game/options_screens.h"
#include "game/run_game.h"
#include "game/tests/test_files.h"
#include "game/tests/ui_fixture.h"
#include "game/themes.h"
#include "game/widgets.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/ui_text.h"

namespace {

class MenuTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PlainFont(10, 20);
        g_uiText = UiText{};
        g_uiText.JOUER = "Play";
        for (const char* UiText::*time : {&UiText::TIME1, &UiText::TIME2, &UiText::TIME3, &UiText::TIME4, &UiText::TIME5,
                                          &UiText::TIME6, &UiText::TIME7})
            g_uiText.*time = "minutes";
        g_uiText.RETOUR = "Back";
        g_gameState = GameState{};
        g_screenState = kScreenNewGame;
        g_loadDialogState = LoadDialogState::kClosed;
        g_playerDialogState = PlayerDialogState::kClosed;
    }
    void TearDown() override {
        g_uiText = UiText{};
        g_screenState = kScreenMainMenu;
        UiTest::TearDown();
    }
    // A click on the item at a virtual y.
    void ClickAt(float virtualY) {
        Mouse(width / 2, static_cast<int>(virtualY * static_cast<float>(height) / 1024.0f));
        g_input.PressLeftButton();
    }
    void Profiles(int32_t white, int32_t black) {
        g_playerProfiles[0] = PlayerProfile{};
        g_playerProfiles[1] = PlayerProfile{};
        std::strcpy(g_playerProfiles[0].name, "W");
        std::strcpy(g_playerProfiles[1].name, "B");
        g_playerProfiles[0].strength = white;
        g_playerProfiles[1].strength = black;
    }
};

TEST_F(MenuTest, PlayNeedsAHumanAndGivesEachSideItsKind) {
    struct Case {
        int32_t white, black;
        int32_t state, kindWhite, kindBlack;
    };
    const Case cases[] = {
        {-1, -1, kScreenStartGame, 0, 0},
        {-1, 0, kScreenStartGame, 0, 1},
        {2, -1, kScreenStartGame, 3, 0},
        {0, 1, kScreenNewGame, 0, 1},  // two computers: nothing happens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.white << " " << c.black);
        Profiles(c.white, c.black);
        g_gameState = GameState{};
        g_screenState = kScreenNewGame;
        ClickAt(512);
        NewGameMenu();
        EXPECT_EQ(g_screenState, c.state);
        EXPECT_FALSE(ClickWaiting());
        if (c.state == kScreenStartGame) {
            EXPECT_EQ(g_gameState.playerKind[0], c.kindWhite);
            EXPECT_EQ(g_gameState.playerKind[1], c.kindBlack);
            EXPECT_STREQ(g_gameState.playerName[0], "W");
            EXPECT_STREQ(g_gameState.playerName[1], "B");
        }
    }
}

TEST_F(MenuTest, TimeControlCyclesAndTheStrongestComputerHasNoLimit) {
    Profiles(-1, 0);
    for (uint32_t expected : {1u, 2u, 3u, 4u, 5u, 6u, 0u}) {
        ClickAt(602);
        NewGameMenu();
        EXPECT_EQ(g_gameState.timeControl, expected);
    }
    Profiles(-1, 3);
    for (int frame = 0; frame < 3; frame++) {
        ClickAt(602);
        NewGameMenu();
        EXPECT_EQ(g_gameState.timeControl, 6u);
    }
}

TEST_F(MenuTest, WhereTwoItemsOverlapTheLowerOneTakesTheClick) {
    Profiles(-1, -1);
    // A font this tall makes JOUER's box reach into the next item's.
    g_font.glyphHeight = 80;
    Mouse(width / 2, static_cast<int>(530.0f * static_cast<float>(height) / 1024.0f));
    g_input.PressLeftButton();
    NewGameMenu();
    EXPECT_EQ(g_screenState, kScreenNewGame);
    EXPECT_EQ(g_playerDialogState, PlayerDialogState::kOpen);
    EXPECT_EQ(g_playerDialogTarget, PlayerDialogTarget::kWhite);
    g_playerDialogState = PlayerDialogState::kClosed;
}

// The options file in the test's own folder, the options at their defaults with resolution 2 on a
// 1024-wide screen (the running width matches it: leaving the options resets nothing), and the shadows
// item's texts; the options, the width and the folders are put back after.
struct OptionsInTestFolder {
    std::filesystem::path folder = TestFolder();
    GameOptions savedOptions = g_options;
    int savedWidth = g_renderer.screenWidth;

    OptionsInTestFolder() {
        g_folders.optionsFile = (folder / "OPTIONS.DAT").string();
        g_options = GameOptions{};
        g_options.resolution = 2;
        g_renderer.screenWidth = 1024;
        g_uiText.SHADOWS_ON = "Shadows on";
        g_uiText.SHADOWS_OFF = "Shadows off";
    }
    ~OptionsInTestFolder() {
        g_renderer.screenWidth = savedWidth;
        g_options = savedOptions;
        g_folders = GameFolders{};
    }
};

// An option the disk refuses to keep: the file holds what it held, and the message panel says so
// over the screen, taking the next click, on either options screen.
TEST_F(MenuTest, AnOptionsFileTheDiskRefusesIsNamedAndKeptAsItWas) {
    const OptionsInTestFolder options;
    const std::filesystem::path& folder = options.folder;
    ASSERT_TRUE(SaveOptions(g_folders.optionsFile.c_str()));
    const auto before = ReadFileBytes(folder / "OPTIONS.DAT");
    // A folder where the file's temporary copy goes makes every write fail.
    std::filesystem::create_directories(folder / "OPTIONS.DAT.tmp" / "in-the-way");

    struct Screen {
        const char* name;
        void (*frame)();
        float shadowsY;
    };
    const Screen screens[] = {{"menus", [] { OptionsMenu(); }, 632}, {"game", [] { InGameOptionsMenu(); }, 662}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        g_screenState = kScreenOptions;
        const int32_t shadows = g_options.shadows;
        ClickAt(screen.shadowsY);
        screen.frame();
        EXPECT_EQ(g_options.shadows, 1 - shadows);
        quads.clear();
        ClickAt(screen.shadowsY);
        screen.frame();
        // The message panel, 650 x 80 at s = 0.625 less its frame, took the click.
        EXPECT_TRUE(std::any_of(quads.begin(), quads.end(), [](const DrawnQuad& q) {
            return std::abs(q.Width() - 404.25f) < 0.01f && std::abs(q.Height() - 48.0f) < 0.01f;
        }));
        EXPECT_EQ(g_options.shadows, 1 - shadows);
        EXPECT_FALSE(ClickWaiting());
        EXPECT_EQ(g_screenState, kScreenOptions);
        EXPECT_EQ(ReadFileBytes(folder / "OPTIONS.DAT"), before);
        // Closed, the screen takes clicks again.
        ClickAt(screen.shadowsY);
        screen.frame();
        EXPECT_EQ(g_options.shadows, shadows);
        ClickAt(screen.shadowsY);
        screen.frame();
    }
}

TEST_F(MenuTest, InGameOptionsShowTheFullScreenItemOnlyWithRenderTargets) {
    const OptionsInTestFolder options;
    const std::filesystem::path& folder = options.folder;
    g_uiText.FULL_ON = "Full on";
    g_uiText.FULL_OFF = "Full off";

    g_renderer.renderTargetSupport = 0;
    ClickAt(782);
    EXPECT_FALSE(InGameOptionsMenu());
    EXPECT_EQ(g_options.fullScreenEffect, 0);

    g_renderer.renderTargetSupport = 1;
    ClickAt(782);
    EXPECT_TRUE(InGameOptionsMenu());
    EXPECT_EQ(g_options.fullScreenEffect, 1);
    ClickAt(812);
    EXPECT_FALSE(InGameOptionsMenu());

    // A toggle is in the file at once: shadows off clears bit 0 of byte 15.
    ClickAt(662);
    EXPECT_TRUE(InGameOptionsMenu());
    EXPECT_EQ(g_options.shadows, 0);
    const auto bytes = ReadFileBytes(folder / "OPTIONS.DAT");
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[15], 0x0E);
    EXPECT_EQ(bytes[24], 1);

    g_renderer.renderTargetSupport = 0;
}

TEST(Ranking, HumansOnlyHighestFirstAtMostTwenty) {
    const std::filesystem::path folder = TestFolder();
    g_folders.players = folder.string() + "/";
    auto write = [](const std::string& name, int rating, int strength) {
        PlayerProfile p{};
        std::snprintf(p.name, sizeof p.name, "%s", name.c_str());
        p.rating = static_cast<int16_t>(rating);
        p.strength = strength;
        ASSERT_TRUE(SaveProfile(p));
    };
    for (int i = 0; i < 23; i++) write("h" + std::to_string(i), 1000 + 10 * i, -1);
    write("computer", 3000, 2);
    write(std::string(100, 'x'), 900, -1);
    BeginPlayerList();
    const auto ranking = BuildRanking();
    ASSERT_EQ(ranking.size(), 20u);
    EXPECT_EQ(ranking.front().name, "h22");
    EXPECT_EQ(ranking.front().rating, 1220);
    EXPECT_EQ(ranking.back().name, "h3");
    for (size_t i = 1; i < ranking.size(); i++) EXPECT_GE(ranking[i - 1].rating, ranking[i].rating);
    g_folders = GameFolders{};
}

// A long player's name on the new-game menu keeps its item within the screen, even hovered and drawn
// larger, at the smallest screen size.
TEST_F(MenuTest, ALongPlayersNameKeepsItsItemOnTheScreen) {
    renderer->EndFrame();
    ASSERT_EQ(renderer->InitDevice(640, 480, 1), 1);
    renderer->SetFullViewport();
    ASSERT_TRUE(renderer->BeginFrame());
    g_uiText.UNJOUEUR = "White:";
    Profiles(-1, -1);
    std::snprintf(g_playerProfiles[0].name, sizeof g_playerProfiles[0].name, "%s", std::string(200, 'W').c_str());
    Mouse(320, static_cast<int>(542 * 480 / 1024));
    quads.clear();
    NewGameMenu();
    renderer->Flush2D();
    const float s = 0.5f;
    int glyphs = 0;
    for (const DrawnQuad& q : quads)
        if (q.Height() == 1.2f * 20 * s) {
            glyphs++;
            EXPECT_GE(q.x0, 0.0f);
            EXPECT_LE(q.x1, 640.0f);
        }
    EXPECT_GT(glyphs, 20);
}

// The longest name the ranking keeps stays inside its column, between the panel's left edge and the
// rating band, at the smallest and largest screen sizes.
TEST_F(MenuTest, ARankedNameKeepsInsideItsColumn) {
    const std::filesystem::path folder = TestFolder();
    g_folders.players = folder.string() + "/";
    PlayerProfile p{};
    std::snprintf(p.name, sizeof p.name, "%s", std::string(63, 'W').c_str());
    p.rating = 900;
    p.strength = -1;
    ASSERT_TRUE(SaveProfile(p));
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 1024}}) {
        SCOPED_TRACE(w);
        renderer->EndFrame();
        ASSERT_EQ(renderer->InitDevice(w, h, 1), 1);
        renderer->SetFullViewport();
        ASSERT_TRUE(renderer->BeginFrame());
        const float s = static_cast<float>(w) / 1280.0f, fy = static_cast<float>(h) / 1024.0f;
        BeginPlayerList();
        ResetRanking();
        quads.clear();
        RankingScreen();
        renderer->Flush2D();
        ASSERT_EQ(ShownRanking().size(), 1u);
        // The first entry's glyphs: its name's, then the five of "900 / 0".
        const float rowTop = std::floor(316 * fy - 10 * fy);
        std::vector<DrawnQuad> row;
        for (const DrawnQuad& q : quads)
            if (q.Height() == 20 * s && q.y0 == rowTop) row.push_back(q);
        ASSERT_GT(row.size(), 6u + 5u);
        const float bandLeft = static_cast<float>(w * 2 / 3) - 70 * s;
        for (size_t i = 0; i + 5 < row.size(); i++) {
            EXPECT_GE(row[i].x0, static_cast<float>(w / 4));
            EXPECT_LE(row[i].x1, bandLeft);
        }
    }
    ResetRanking();
    g_folders = GameFolders{};
}

TEST(OptionCycles, ResolutionStaysWithinTheDesktop) {
    struct Case {
        int32_t from, desktop, to;
    };
    const Case cases[] = {{0, 1024, 1}, {1, 1024, 2}, {2, 1024, 0}, {2, 1280, 3}, {3, 1280, 0},
                          {0, 800, 1},  {1, 800, 0},  {7, 1024, 0}, {-3, 1024, 0}};
    for (const Case& c : cases) EXPECT_EQ(NextResolution(c.from, c.desktop), c.to) << c.from << " " << c.desktop;
}

TEST(OptionCycles, ThemesSkipUnsetOnesAndWrapAtTheCount) {
    const ThemeTable saved = g_themes;
    g_themes = ThemeTable{};
    EXPECT_EQ(NextTheme(0), 0);  // no theme at all
    for (int t : {0, 2}) {
        g_themes.dir[t] = "d";
        g_themes.name[t] = "n";
        g_themes.high[t] = "h";
        g_themes.low[t] = "l";
    }
    ASSERT_EQ(ThemeCount(), 3);
    EXPECT_EQ(NextTheme(0), 2);
    EXPECT_EQ(NextTheme(2), 0);
    g_themes = saved;
}

}  // namespace
