/*
 * Drives the menu screens and frame loops on the null device, the way the main loop runs them.
 * Screen names are checked to parse back to their screen by text and by number. Each menu screen
 * is then entered from the main menu and left twice, once by Escape and once by its own Back. A
 * snapshot struct compares both results, field by field, with the main menu's state. Last, each
 * frame loop a player can press F9 in must write exactly one screenshot and take the key. Fixtures
 * move the working and runtime folders, open the renderer, and restore every global they touch in
 * TearDown.
 */
#include "game/screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "chess/profile.h"
#include "game/backdrop.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/font.h"
#include "game/game_dialogs.h"
#include "game/game_screen.h"
#include "game/game_screen_state.h"
#include "game/help_screens.h"
#include "game/intro.h"
#include "game/lan_setup_screen.h"
#include "game/lobby_screen.h"
#include "game/menus.h"
#include "game/network_screens.h"
#include "game/options.h"
#include "game/options_screens.h"
#include "game/run_game.h"
#include "game/script.h"
#include "game/tests/message_queue.h"
#include "game/tests/test_files.h"
#include "helpviewer/panel.h"
#include "net/net_link.h"
#include "platform/d3d9/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/virtual_keys.h"
#include "renderer_interface.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

namespace {

// Scenario scripts name screens by name or by number; each screen's name reads back as that screen.
TEST(ScreenNames, EveryScreenReadsBackByNameAndByNumber) {
    // Screen 5 is left out of the list because it has no name, as the last check shows.
    for (const ScreenState screen :
         {kScreenMainMenu, kScreenNewGame, kScreenStartGame, kScreenOptions, kScreenCredits, kScreenLobby,
          kScreenResumeGame, kScreenNetworkMenu, kScreenLanSetup, kScreenRanking, kScreenHelp}) {
        const std::string name = ScreenName(screen);
        ASSERT_NE(name, "unknown") << screen;
        ScreenState byName = kScreenMainMenu, byNumber = kScreenMainMenu;
        EXPECT_TRUE(ScreenFromText(name, &byName));
        EXPECT_EQ(byName, screen) << name;
        // The number form is the enum value written in decimal.
        EXPECT_TRUE(ScreenFromText(std::to_string(static_cast<int>(screen)), &byNumber));
        EXPECT_EQ(byNumber, screen) << name;
    }
    // Each rejected text must leave the output alone, so kept stays kScreenHelp through the loop.
    ScreenState kept = kScreenHelp;
    // "5" names no screen. "nowhere", "", "16x" and "-1" are neither a name nor an accepted
    // number. "Help" is not what ScreenName gives for the help screen, so names must match
    // exactly.
    for (const char* text : {"5", "nowhere", "", "16x", "Help", "-1"}) {
        EXPECT_FALSE(ScreenFromText(text, &kept)) << text;
        EXPECT_EQ(kept, kScreenHelp);
    }
    EXPECT_STREQ(ScreenName(static_cast<ScreenState>(5)), "unknown");
}

namespace leaving {

namespace fs = std::filesystem;

// What leaving a screen for the main menu may leave behind: the main menu, closed dialogs, no list
// kept, no screen entered, no login or link, the help's panel released, the device at the chosen
// resolution.
struct MenusState {
    ScreenState screen;
    LoadDialogState load;
    PlayerDialogState player;
    std::string fileNotice;
    // Only the shown ranking's size is kept, and zero means no list is held.
    size_t ranking;
    int lanEntered, lanWaiting, linkStarted;
    int lobbyEntered, loggedIn, hosting;
    int helpFirstEntry;
    // Only the width is compared, against the kResolutions entry for g_options.resolution, so that
    // option has to be a valid index when Now runs.
    bool deviceAtChosenResolution;
    // Defaulted equality compares every field, so Escape and Back have to agree on all of them.
    bool operator==(const MenusState&) const = default;
};

// Lets gtest print both states in full when an equality check fails.
std::ostream& operator<<(std::ostream& out, const MenusState& m) {
    return out << "screen " << ScreenName(m.screen) << ", load " << static_cast<int>(m.load) << ", player "
               << static_cast<int>(m.player) << ", notice '" << m.fileNotice << "', ranking " << m.ranking
               << ", lan entered " << m.lanEntered << " waiting " << m.lanWaiting << ", link "
               << m.linkStarted << ", lobby entered " << m.lobbyEntered << " logged in " << m.loggedIn
               << " hosting " << m.hosting << ", help first entry " << m.helpFirstEntry
               << ", device at the chosen resolution " << m.deviceAtChosenResolution;
}

// A snapshot of the globals that the leave step is expected to reset.
MenusState Now() {
    return MenusState{g_screenState,
                      g_loadDialogState,
                      g_playerDialogState,
                      DialogFileNotice(),
                      ShownRanking().size(),
                      g_lanSetup.entered,
                      g_lanSetup.waiting,
                      g_netLink.started,
                      g_lobbySetup.entered,
                      g_lobbySetup.loggedIn,
                      g_lobbySetup.hosting,
                      g_helpFirstEntry,
                      g_renderer.screenWidth == static_cast<int>(kResolutions[g_options.resolution].width)};
}

// One frame of the menus as the main loop runs it.
void Frame() {
    MenuScreensFrame();
    // Copying the position into previous after each frame makes the next frame see a mouse that
    // has not moved.
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
}
// One click takes two frames: one with the button down and one after release.
void ClickAt(int x, int y) {
    g_input.mouseX = x;
    g_input.mouseY = y;
    g_input.PressLeftButton();
    Frame();
    g_input.ReleaseLeftButton();
    Frame();
}
// A menu item at a virtual y, in the middle of the screen at the device's size.
void ClickItem(float virtualY) {
    // Virtual y is on a 1024-high scale, so item 512 on the 600-high device lands at pixel y 300.
    ClickAt(g_renderer.screenWidth / 2,
            static_cast<int>(virtualY * static_cast<float>(g_renderer.screenHeight) / 1024.0f));
}
void RightClick() {
    // The right button is held for exactly one frame, which is how the help screen is left.
    g_input.rightButton = 1;
    Frame();
    g_input.rightButton = 0;
}

// The menus run as the main loop runs them, on the null device at 800 x 600, with the game's own texts.
class LeavingScreens : public ::testing::Test {
protected:
    // Builds the layout the screens read: a help page under html/, a Players folder holding one
    // profile, the test folder as the working folder, and the runtime folder for data and the
    // game's script texts.
    void SetUp() override {
        savedFolder_ = fs::current_path();
        savedRuntime_ = RuntimeFolder();
        folder_ = TestFolder();
        fs::create_directories(folder_ / "html");
        std::ofstream(folder_ / "html" / "index.html") << "<html><body><p>Help</p></body></html>";
        fs::create_directories(folder_ / "Players");
        fs::current_path(folder_);
        SetRuntimeFolder(ORBIT_RUNTIME_DIR);
        ASSERT_TRUE(
            ReadScript(GameScriptTable(), (std::string(ORBIT_RUNTIME_DIR) + "/data/txt/script.txt").c_str()));
        g_folders.players = (folder_ / "Players").string() + "/";
        g_folders.optionsFile = (folder_ / "OPTIONS.DAT").string();
        PlayerProfile ann{};
        std::strcpy(ann.name, "Ann");
        // Strength -1 is what the ranking test uses for a human profile.
        ann.strength = -1;
        ASSERT_TRUE(SaveProfile(ann));

        SetD3D9Backend(&backend_);
        ASSERT_EQ(g_renderer.InitDevice(800, 600, 1), 1);
        g_renderer.SetFullViewport();
        // A frame is begun here and only ended in TearDown, so every Frame call draws inside it.
        ASSERT_TRUE(g_renderer.BeginFrame());
        g_font = GlyphStripFont{};
        g_font.renderer = &g_renderer;
        g_font.glyphHeight = 20;
        // Every glyph is fixed at 10 x 20, so item boxes, and with them the click positions below,
        // do not depend on any font file.
        for (GlyphPlace& g : g_font.glyphs) g.width = 10;
        savedOptions_ = g_options;
        // Matching the option to the open device makes deviceAtChosenResolution true in the main
        // menu's snapshot.
        g_options.resolution = 1;  // 800 x 600, as the device is opened
        savedDesktopWidth_ = g_desktopWidth;
        g_desktopWidth = 1024;  // the resolution item steps from 800 x 600 to 1024 x 768
        g_input = InputState{};
        StartOnMainMenu();
    }
    void TearDown() override {
        // Dialogs, help panel, LAN and lobby state, and ranking are reset before the return to the
        // main menu, so a case that failed partway through a screen leaves nothing for the next
        // test.
        CloseMenuDialogs();
        g_htmlPanel.Release();
        g_helpFirstEntry = 1;
        g_lanSetup = LanSetupState{};
        g_lobbySetup = LobbySetupState{};
        ResetRanking();
        StartOnMainMenu();
        g_options = savedOptions_;
        g_desktopWidth = savedDesktopWidth_;
        FreeTheme();
        g_font = GlyphStripFont{};
        // Ends the frame begun in SetUp before the device is shut down.
        g_renderer.EndFrame();
        g_renderer.Shutdown();
        SetD3D9Backend(nullptr);
        g_input = InputState{};
        g_uiText = UiText{};
        g_folders = GameFolders{};
        fs::current_path(savedFolder_);
        SetRuntimeFolder(savedRuntime_);
    }

    NullBackend backend_;
    fs::path folder_, savedFolder_;
    std::string savedRuntime_;
    GameOptions savedOptions_{};
    int32_t savedDesktopWidth_ = 1024;
};

// At 800 x 600 the player dialog's Back is at (480, 440).
void PlayerDialogBack() {
    ClickAt(480, 440);
}

struct Way {
    const char* screen;
    ScreenState state;
    void (*enter)();  // from the main menu, leaving something for the screen's leave step to undo
    void (*back)();   // a player's way to the screen's Back item and the click on it
};

// Each enter starts from the main menu, and every y goes through ClickItem, so the positions
// depend on the menu layout at 800 x 600 with the 10 x 20 glyphs.
const Way kWays[] = {
    {"new game with the player dialog open", kScreenNewGame,
     [] {
         ClickItem(512);
         ClickItem(542);
     },
     [] {
         // The open player dialog is closed by its own Back first, and only then is the screen's
         // Back item clicked.
         PlayerDialogBack();
         ClickItem(632);
     }},
    {"credits", kScreenCredits, [] { ClickItem(602); }, [] { ClickItem(962); }},
    {"network menu", kScreenNetworkMenu, [] { ClickItem(632); }, [] { ClickItem(572); }},
    {"LAN set-up with the player dialog open", kScreenLanSetup,
     [] {
         ClickItem(632);
         ClickItem(542);
         ClickItem(572);
     },
     [] {
         PlayerDialogBack();
         ClickItem(692);
     }},
    {"lobby", kScreenLobby,
     [] {
         ClickItem(632);
         ClickItem(512);
     },
     [] { ClickAt(720, 390); }},  // the EXIT tool
    {"ranking with its list built", kScreenRanking, [] { ClickItem(692); }, [] { ClickItem(946); }},
    {"help with its page open", kScreenHelp, [] { ClickItem(572); }, RightClick},
    // Last, as leaving it opens the device at another size.
    {"options with another resolution chosen", kScreenOptions,
     [] {
         ClickItem(542);
         ClickItem(572);
     },
     [] { ClickItem(752); }},
};

TEST_F(LeavingScreens, EscapeAndBackLeaveEveryScreenAlike) {
    // The main menu's snapshot, taken before any screen is entered, is the state both ways of
    // leaving must reach.
    const MenusState mainMenu = Now();
    ASSERT_EQ(mainMenu.screen, kScreenMainMenu);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.screen);
        way.enter();
        ASSERT_EQ(g_screenState, way.state);
        // Checks that entering changed the snapshot, so the equalities below are not met just by
        // staying on the main menu.
        ASSERT_NE(Now(), mainMenu) << "nothing for the leave step to undo";
        // Escape is held for a single frame. The screen must clear the key itself, which the next
        // check confirms, or the key would carry into later frames.
        g_input.keyDown[VK_ESCAPE] = 1;
        Frame();
        const MenusState byEscape = Now();
        EXPECT_EQ(g_input.keyDown[VK_ESCAPE], 0);

        // The screen is entered again, so Back starts from the same kind of state that Escape did.
        way.enter();
        ASSERT_EQ(g_screenState, way.state);
        way.back();
        const MenusState byBack = Now();

        // Both ways must end in the same state, and that state must be the main menu's.
        EXPECT_EQ(byEscape, byBack);
        EXPECT_EQ(byEscape, mainMenu);
    }
}

}  // namespace leaving

namespace screenshots {

namespace fs = std::filesystem;

// Every frame loop a player can press F9 in, on the null device, each with the frame it runs: F9
// held for one frame writes one screenshot into the captures folder and the key is taken.
class ScreenshotOnF9 : public ::testing::Test {
protected:
    void SetUp() override {
        savedFolder_ = fs::current_path();
        savedRuntime_ = RuntimeFolder();
        captures_ = TestFolder();
        // The working folder is the runtime folder itself, so relative data paths resolve.
        // Screenshots go to a fresh test folder so they can be counted there.
        fs::current_path(ORBIT_RUNTIME_DIR);
        SetRuntimeFolder(ORBIT_RUNTIME_DIR);
        g_folders.captures = captures_.string() + "/";
        SetD3D9Backend(&backend_);
        ASSERT_EQ(g_renderer.InitDevice(320, 240, 1), 1);
        g_renderer.SetFullViewport();
        g_font = GlyphStripFont{};
        g_font.renderer = &g_renderer;
        // Clears messages left by earlier tests, quits included, so the loops here do not see
        // them.
        DrainMessages();
        g_input = InputState{};
        // With the virtual clock, time moves only when the test moves it, as the intro pass does
        // by 17.0 each time.
        SetVirtualClock(true);
    }
    void TearDown() override {
        SetVirtualClock(false);
        g_font = GlyphStripFont{};
        g_renderer.Shutdown();
        SetD3D9Backend(nullptr);
        g_input = InputState{};
        g_folders = GameFolders{};
        fs::current_path(savedFolder_);
        SetRuntimeFolder(savedRuntime_);
    }
    int Screenshots() const {
        int count = 0;
        // Only names starting with "screenshot" are counted, so other files in the folder do not
        // affect the count.
        for (const fs::directory_entry& entry : fs::directory_iterator(captures_))
            if (entry.path().filename().string().starts_with("screenshot")) count++;
        return count;
    }

    NullBackend backend_;
    fs::path captures_, savedFolder_;
    std::string savedRuntime_;
};

void StartGame() {
    g_gameState = GameState{};
    // Both sides get kind 0, the kind the new-game menu gives a human profile.
    g_gameState.playerKind[0] = 0;
    g_gameState.playerKind[1] = 0;
    g_gameState.receivedMove.side = -1;
    g_gameScreen = GameScreenState{};
    g_camera = OrbitCamera{};
    // The camera is set before GameScreenResetGame: distance 6 and pitch -1.0471976, which is
    // minus a third of pi.
    g_camera.distance = 6.0f;
    g_camera.pitch = -1.0471976f;
    GameScreenResetGame();
}
void EndGame() {
    // The help panel is released before the game state is cleared.
    g_htmlPanel.Release();
    g_gameState = GameState{};
    g_gameScreen = GameScreenState{};
    GameScreenResetGame();
}

struct FrameLoop {
    const char* name;
    void (*enter)();
    void (*frame)();  // one pass as its loop runs it
    void (*leave)();
};

// Each frame call is one pass of its loop. The exception is the start-up pages, whose
// ShowStartupPages call runs its own loop until Escape ends it.
const FrameLoop kFrameLoops[] = {
    {"intro", InitIntro,
     [] {
         AdvanceVirtualClock(17.0);
         RunIntroFrame();
     },
     FreeIntro},
    {"start-up pages",
     [] {
         g_startupPages[0] = "data/gfx/page1";
         // Only page 0 is set, so the start-up loop shows a single page.
         for (int page = 1; page < kStartupPageCount; page++) g_startupPages[page] = nullptr;
         SetRenderer(&g_backdrop, &g_renderer);
         g_backdrop.SetFirstSlot(450);
     },
     [] {
         g_input.keyDown[VK_ESCAPE] = 1;  // hurries the page out: the loop ends a few frames later
         ShowStartupPages();
     },
     [] {
         g_startupPages[0] = nullptr;
         SetRenderer(&g_backdrop, nullptr);
     }},
    {"game screen", StartGame, GameScreenFrame, EndGame},
    {"in-game help",
     [] {
         StartGame();
         g_gameScreen.helpShown = 1;
     },
     GameScreenFrame, EndGame},
};

TEST_F(ScreenshotOnF9, EveryFrameLoopWritesOneScreenshotAndTakesTheKey) {
    for (const FrameLoop& loop : kFrameLoops) {
        SCOPED_TRACE(loop.name);
        loop.enter();
        const int before = Screenshots();
        // F9 is down for exactly one pass, so a loop that captured twice, or did not capture,
        // changes the count by something other than one.
        g_input.keyDown[VK_F9] = 1;
        loop.frame();
        EXPECT_EQ(Screenshots(), before + 1);
        // A key left down would keep capturing in the following passes.
        EXPECT_EQ(g_input.keyDown[VK_F9], 0);
        loop.leave();
        // Input is reset between loops so that a key left by one loop does not reach the next.
        g_input = InputState{};
    }
}

}  // namespace screenshots

}  // namespace
