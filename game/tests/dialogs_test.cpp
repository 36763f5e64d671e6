// The game dialogs driven frame by frame on the null device: typing limits, the save and PGN
// buttons, names longer than the typing limit, the player dialog's choices, and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "chess/profile.h"
#include "chess/record.h"
#include "chess/savegame.h"
#include "game/chess_clock.h"
#include "game/game_dialogs.h"
#include "game/tests/test_files.h"
#include "game/tests/ui_fixture.h"
#include "game/widgets.h"
#include "platform/win32/clock.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/ui_text.h"

namespace {

class DialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PlainFont(10, 20);
        folder = TestFolder();
        std::filesystem::create_directories(folder / "Saves");
        std::filesystem::create_directories(folder / "Players");
        g_folders.saves = (folder / "Saves").string() + "/";
        g_folders.players = (folder / "Players").string() + "/";
        g_moveHistory.historyLength = 0;
        g_moveHistory.currentPly = 0;
        g_gameState = GameState{};
        g_playerProfiles[0] = PlayerProfile{};
        g_playerProfiles[1] = PlayerProfile{};
    }
    void TearDown() override {
        g_folders = GameFolders{};
        UiTest::TearDown();
    }

    // One frame with the mouse at (x, y) and, when press, the left button down.
    template <typename Dialog>
    void Frame(Dialog dialog, int x, int y, bool press) {
        Mouse(x, y);
        g_input.previousMouseX = x;
        g_input.previousMouseY = y;
        if (press)
            g_input.PressLeftButton();
        else
            g_input.ReleaseLeftButton();
        dialog();
    }
    template <typename Dialog>
    void Type(Dialog dialog, const char* text) {
        for (const char* c = text; *c; c++) {
            g_input.character = static_cast<unsigned char>(*c);
            g_input.characterReady = 1;
            Frame(dialog, 0, 0, false);
        }
    }

    // A player's name typed with Shift held, as a capital starts it, and Select pressed.
    void SelectTypedPlayer(const char* name);

    std::filesystem::path folder;
};

// At 800 x 600 the save dialog's corner is (306, 190) and its buttons' row is y 390 to 410.
constexpr int kSaveX = 337, kPgnX = 400, kBackX = 462, kButtonsY = 400;
constexpr int kRowX = 330, kRow0Y = 217;

TEST_F(DialogTest, SaveDialogKeepsTenCharactersAndSavesOnlyANamedGame) {
    OpenSaveGameDialog();
    ASSERT_EQ(g_saveDialogState, SaveDialogState::kOpen);
    EXPECT_FLOAT_EQ(g_dialogPanel.x, 306.25f);
    EXPECT_FLOAT_EQ(g_dialogPanel.y, 190.0f);

    // Enter and the save button with no name write nothing.
    Type(SaveGameDialog, "\r");
    Frame(SaveGameDialog, kSaveX, kButtonsY, true);
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kOpen);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "Saves"));

    Type(SaveGameDialog, "abcdefghijk");
    EXPECT_STREQ(g_typedName, "abcdefghij");
    Type(SaveGameDialog, "\b\b\b\b\b\b\b\b");
    EXPECT_STREQ(g_typedName, "ab");
    Frame(SaveGameDialog, kSaveX, kButtonsY, true);
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kSaved);
    const auto saved = ReadFileBytes(folder / "Saves" / "ab.sav");
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved[0], 0xEC);
    EXPECT_EQ(saved[1], 0x03);
}

TEST_F(DialogTest, EnterSavesAndPgnClosesTheDialog) {
    OpenSaveGameDialog();
    Type(SaveGameDialog, "g1\r");
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kSaved);
    EXPECT_TRUE(std::filesystem::exists(folder / "Saves" / "g1.sav"));

    OpenSaveGameDialog();
    EXPECT_STREQ(g_typedName, "");
    Type(SaveGameDialog, "g1");
    Frame(SaveGameDialog, kPgnX, kButtonsY, true);
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kClosed);
    const auto pgn = ReadFileBytes(folder / "Saves" / "g1.pgn");
    EXPECT_NE(std::string(pgn.begin(), pgn.end()).find("[White"), std::string::npos);

    OpenSaveGameDialog();
    Frame(SaveGameDialog, kBackX, kButtonsY, true);
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kClosed);
}

TEST_F(DialogTest, AListedNameLongerThanTheTypingLimitIsKeptWhole) {
    const std::string longName(100, 'n');
    WriteFileText(folder / "Saves" / (longName + ".sav"), "x");
    OpenSaveGameDialog();
    ASSERT_EQ(g_fileList.count, 1);
    Frame(SaveGameDialog, kRowX, kRow0Y, true);
    EXPECT_EQ(std::string(g_typedName), longName);
    // Typing is refused past the limit, deleting still works.
    Type(SaveGameDialog, "z\b");
    EXPECT_EQ(std::string(g_typedName), longName.substr(0, 99));
}

// Every list row's first glyph starts inside the list panel, clear of its 2-pixel frame edge, in all
// three dialogs.
TEST_F(DialogTest, ListRowsStartClearOfTheFrameEdge) {
    WriteFileText(folder / "Saves" / "g01.sav", "x");
    WriteFileText(folder / "Players" / "Anna.dat", "x");
    const float s = 800.0f / 1280.0f;
    const float glyphHeight = 20 * s;
    struct Case {
        void (*open)();
        void (*frame)();
    };
    const Case cases[] = {{OpenLoadGameDialog, LoadGameDialog},
                          {OpenSaveGameDialog, SaveGameDialog},
                          {[] { OpenPlayerDialog(PlayerDialogTarget::kWhite); }, PlayerDialog}};
    for (const Case& c : cases) {
        c.open();
        ASSERT_EQ(g_fileList.count, 1);
        quads.clear();
        Frame(c.frame, 0, 0, false);
        renderer->Flush2D();
        const float rowTop = g_dialogPanel.y + 32 * s;
        float firstGlyph = 1e9f;
        for (const DrawnQuad& q : quads)
            if (q.Height() == glyphHeight && q.y0 == std::floor(rowTop)) firstGlyph = std::min(firstGlyph, q.x0);
        ASSERT_LT(firstGlyph, 1e9f);
        EXPECT_GE(firstGlyph, g_dialogPanel.x + 2 + 2 * s);
    }
}

// A listed name wider than the list keeps inside the list panel in all three dialogs, and, chosen, inside
// the typed name's bar with the end of it (where the caret is) in view.
TEST_F(DialogTest, LongListedNamesKeepInsideTheListAndTheTypedBar) {
    const std::string longName(100, 'n');
    WriteFileText(folder / "Saves" / (longName + ".sav"), "x");
    PlayerProfile profile{};
    std::snprintf(profile.name, sizeof profile.name, "%s", longName.c_str());
    profile.strength = -1;
    ASSERT_TRUE(SaveProfile(profile));
    const float s = 800.0f / 1280.0f;
    const float glyphHeight = 20 * s;
    struct Case {
        void (*open)();
        void (*frame)();
        float width, listWidth;
        bool typed;
    };
    const Case cases[] = {{OpenLoadGameDialog, LoadGameDialog, 300, 252, false},
                          {OpenSaveGameDialog, SaveGameDialog, 300, 252, true},
                          {[] { OpenPlayerDialog(PlayerDialogTarget::kWhite); }, PlayerDialog, 512, 464, true}};
    for (const Case& c : cases) {
        c.open();
        ASSERT_EQ(g_fileList.count, 1);
        // The glyphs drawn on a text line starting at dialog y `top`: their count and rightmost edge.
        auto line = [&](float top) {
            int glyphs = 0;
            float right = 0;
            for (const DrawnQuad& q : quads)
                if (q.Height() == glyphHeight && q.y0 == std::floor(g_dialogPanel.y + top * s)) {
                    glyphs++;
                    right = std::max(right, q.x1);
                }
            return std::pair{glyphs, right};
        };
        quads.clear();
        Frame(c.frame, 0, 0, false);
        renderer->Flush2D();
        const auto [rowGlyphs, rowRight] = line(32);
        EXPECT_GT(rowGlyphs, 5);
        EXPECT_LE(rowRight, g_dialogPanel.x + c.listWidth * s);
        if (!c.typed) continue;
        Frame(c.frame, static_cast<int>(g_dialogPanel.x + 50 * s), static_cast<int>(g_dialogPanel.y + 40 * s), true);
        ASSERT_EQ(std::string(g_typedName), longName);
        quads.clear();
        Frame(c.frame, 0, 0, false);
        renderer->Flush2D();
        const auto [barGlyphs, barRight] = line(294);
        EXPECT_GT(barGlyphs, 5);
        EXPECT_LE(barRight, g_dialogPanel.x + c.width * s);
    }
}

// Listed names too wide for the list that differ only at their end stay told apart: the rows keep the
// names' ends. The digit 1 is drawn narrower here, so that the rows' glyphs show which name is which.
TEST_F(DialogTest, LongListedNamesThatShareTheirStartStayApart) {
    const std::string start(100, 'n');
    WriteFileText(folder / "Saves" / (start + "_10.sav"), "x");
    WriteFileText(folder / "Saves" / (start + "_11.sav"), "x");
    g_font.glyphs[1].width = 4;
    g_font.characterMap[static_cast<unsigned char>('1')] = 1;
    OpenLoadGameDialog();
    ASSERT_EQ(g_fileList.count, 2);
    quads.clear();
    Frame(LoadGameDialog, 0, 0, false);
    renderer->Flush2D();
    const float s = 800.0f / 1280.0f;
    std::vector<float> rows[2];
    for (const DrawnQuad& q : quads)
        for (int row = 0; row < 2; row++)
            if (q.Height() == 20 * s && q.y0 == std::floor(g_dialogPanel.y + (32 + 24 * row) * s))
                rows[row].push_back(q.Width());
    ASSERT_FALSE(rows[0].empty());
    EXPECT_NE(rows[0], rows[1]);
}

// Each dialog opens centred on the back buffer at its drawn size (its corner may fall between pixels),
// its list from the first row, with no drag left over from the dialog dragged before it.
TEST_F(DialogTest, EachDialogOpensCentredAtItsDrawnSizeAndUndragged) {
    struct Case {
        const char* name;
        void (*open)();
        int width, height;
        float x, y;
    };
    const Case cases[] = {
        {"load", OpenLoadGameDialog, 800, 600, 306.25f, 200.0f},
        {"save", OpenSaveGameDialog, 800, 600, 306.25f, 190.0f},
        {"player", [] { OpenPlayerDialog(PlayerDialogTarget::kWhite); }, 800, 600, 240.0f, 149.375f},
        {"load", OpenLoadGameDialog, 640, 480, 245.0f, 160.0f},
        {"save", OpenSaveGameDialog, 1024, 768, 392.0f, 243.2f},
        {"player", [] { OpenPlayerDialog(PlayerDialogTarget::kBlack); }, 1280, 1024, 384.0f, 271.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width));
        renderer->EndFrame();
        ASSERT_EQ(renderer->InitDevice(c.width, c.height, 1), 1);
        renderer->SetFullViewport();
        ASSERT_TRUE(renderer->BeginFrame());
        g_dialogPanel = DialogPanel{1.0f, 2.0f, 1};
        g_listFirstRow = 5;
        c.open();
        EXPECT_FLOAT_EQ(g_dialogPanel.x, c.x);
        EXPECT_FLOAT_EQ(g_dialogPanel.y, c.y);
        EXPECT_EQ(g_dialogPanel.dragging, 0);
        EXPECT_EQ(g_listFirstRow, 0);
    }
    g_loadDialogState = LoadDialogState::kClosed;
    g_saveDialogState = SaveDialogState::kClosed;
    g_playerDialogState = PlayerDialogState::kClosed;
}

TEST_F(DialogTest, ClicksOutsideEveryBoxAreTakenAndDoNothing) {
    OpenSaveGameDialog();
    Frame(SaveGameDialog, 10, 10, true);
    EXPECT_FALSE(ClickWaiting());
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kOpen);
}

TEST_F(DialogTest, TheTitleBarDragsTheDialogWithoutPressingAnything) {
    OpenSaveGameDialog();
    // Title bar: y 190 to 210.
    Frame(SaveGameDialog, 400, 200, true);
    for (int step = 1; step <= 4; step++) {
        g_input.previousMouseX = g_input.mouseX;
        g_input.previousMouseY = g_input.mouseY;
        Mouse(400 + 10 * step, 200 + 5 * step);
        g_input.PressLeftButton();
        SaveGameDialog();
    }
    EXPECT_FLOAT_EQ(g_dialogPanel.x, 346.25f);
    EXPECT_FLOAT_EQ(g_dialogPanel.y, 210.0f);
    EXPECT_TRUE(ClickWaiting());
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kOpen);
    // Dragged far off: the title bar stays on the screen.
    g_input.previousMouseX = 0;
    g_input.previousMouseY = 0;
    Mouse(5000, 5000);
    SaveGameDialog();
    EXPECT_LE(g_dialogPanel.x, 800.0f - 20.0f);
    EXPECT_LE(g_dialogPanel.y, 600.0f - 20.0f);
}

// At 800 x 600 the player dialog's corner is (240, 149): Select (320, 440), Back (480, 440).
constexpr int kSelectX = 320, kPlayerBackX = 480, kPlayerButtonsY = 440;

void DialogTest::SelectTypedPlayer(const char* name) {
    g_input.shifted = 1;
    Type(PlayerDialog, name);
    g_input.shifted = 0;
    Frame(PlayerDialog, kSelectX, kPlayerButtonsY, true);
}

TEST_F(DialogTest, PlayerDialogChoices) {
    struct Case {
        const char* typed;
        bool existing;  // Alice.dat exists with rating 1600
        PlayerDialogState state;
        const char* file;
        int rating;  // of the file afterwards, 0 when none
    };
    const Case cases[] = {
        {"", false, PlayerDialogState::kBackedOut, "", 0},
        {"Zoe", false, PlayerDialogState::kClosed, "Zoe.dat", 1500},
        {"Alice", true, PlayerDialogState::kClosed, "Alice.dat", 1600},
        {"a/b", false, PlayerDialogState::kOpen, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::filesystem::remove_all(folder / "Players");
        std::filesystem::create_directories(folder / "Players");
        if (c.existing) {
            PlayerProfile alice{};
            std::strcpy(alice.name, "Alice");
            alice.rating = 1600;
            alice.strength = -1;
            ASSERT_TRUE(SaveProfile(alice));
        }
        OpenPlayerDialog(PlayerDialogTarget::kBlack);
        SelectTypedPlayer(c.typed);
        EXPECT_EQ(g_playerDialogState, c.state);
        if (c.state == PlayerDialogState::kClosed) {
            EXPECT_STREQ(g_playerDialogFile, c.file);
        }
        if (c.rating) {
            PlayerProfile read{};
            ASSERT_TRUE(LoadProfile(read, c.file));
            EXPECT_EQ(read.rating, c.rating);
            EXPECT_EQ(read.strength, -1);
        }
    }
}

// A listed profile clicked and its name then edited: SELECT chooses the name the bar shows (made anew,
// or the listed one of that name), never the profile clicked before.
TEST_F(DialogTest, AListedNameEditedChoosesTheNameTheBarShows) {
    constexpr int kPlayerRowX = 300, kAliceRowY = 175;
    struct Case {
        const char* edit;  // typed after Alice's row was clicked
        const char* file;
    };
    const Case cases[] = {{"ia", "Aliceia.dat"}, {"\b\b\b\b\bBob", "Bob.dat"}, {"x\b", "Alice.dat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(folder / "Players");
        std::filesystem::create_directories(folder / "Players");
        for (const char* name : {"Alice", "Bob"}) {
            PlayerProfile profile{};
            std::strcpy(profile.name, name);
            profile.rating = 1600;
            profile.strength = -1;
            ASSERT_TRUE(SaveProfile(profile));
        }
        OpenPlayerDialog(PlayerDialogTarget::kWhite);
        ASSERT_EQ(g_fileList.count, 2);
        Frame(PlayerDialog, kPlayerRowX, kAliceRowY, true);
        ASSERT_STREQ(g_typedName, "Alice");
        SelectTypedPlayer(c.edit);
        EXPECT_EQ(g_playerDialogState, PlayerDialogState::kClosed);
        EXPECT_STREQ(g_playerDialogFile, c.file);
        EXPECT_TRUE(std::filesystem::exists(folder / "Players" / c.file));
    }
}

TEST_F(DialogTest, PlayerDialogBackLeavesWithoutAChoice) {
    OpenPlayerDialog(PlayerDialogTarget::kWhite);
    Type(PlayerDialog, "bob");
    Frame(PlayerDialog, kPlayerBackX, kPlayerButtonsY, true);
    EXPECT_EQ(g_playerDialogState, PlayerDialogState::kBackedOut);
    EXPECT_EQ(g_playerDialogStarted, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "Players" / "bob.dat"));
}

// A save, a PGN export or a new profile that the disk refuses is named on the message panel, which
// holds the dialog until a click closes it; the game saved before under that name is kept whole. The
// refusal is made by a folder standing where the file's temporary copy is written.
TEST_F(DialogTest, FilesTheDiskRefusesAreNamedAndWhatWasSavedBeforeIsKept) {
    OpenSaveGameDialog();
    Type(SaveGameDialog, "g1\r");
    ASSERT_EQ(g_saveDialogState, SaveDialogState::kSaved);
    const auto before = ReadFileBytes(folder / "Saves" / "g1.sav");
    for (const char* blocked : {"g1.sav.tmp", "g1.pgn.tmp"}) {
        std::filesystem::create_directories(folder / "Saves" / blocked / "in-the-way");
    }
    g_moveHistory.historyLength = 2;

    OpenSaveGameDialog();
    Type(SaveGameDialog, "g1\r");
    EXPECT_EQ(DialogFileNotice(), "g1: this file could not be written.");
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kOpen);
    // The closing click on the save button saves nothing; the next one tries again.
    Frame(SaveGameDialog, kSaveX, kButtonsY, true);
    EXPECT_EQ(DialogFileNotice(), "");
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kOpen);
    Frame(SaveGameDialog, kPgnX, kButtonsY, true);
    EXPECT_EQ(DialogFileNotice(), "g1: this file could not be written.");
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kOpen);
    EXPECT_EQ(ReadFileBytes(folder / "Saves" / "g1.sav"), before);
    EXPECT_FALSE(std::filesystem::exists(folder / "Saves" / "g1.pgn"));

    std::filesystem::create_directories(folder / "Players" / "Zoe.dat.tmp" / "in-the-way");
    OpenPlayerDialog(PlayerDialogTarget::kWhite);
    EXPECT_EQ(DialogFileNotice(), "");
    SelectTypedPlayer("Zoe");
    EXPECT_EQ(DialogFileNotice(), "Zoe: this file could not be written.");
    EXPECT_EQ(g_playerDialogState, PlayerDialogState::kOpen);
    EXPECT_STREQ(g_playerDialogFile, "");
    EXPECT_FALSE(std::filesystem::exists(folder / "Players" / "Zoe.dat"));
    g_playerDialogState = PlayerDialogState::kClosed;
    g_saveDialogState = SaveDialogState::kClosed;
}

// A damaged profile or saved game, or a saved game whose player's profile is damaged, is named on the
// message panel, whose closing click does nothing else; nothing is chosen, loaded or written over. A
// zero-filled profile is damaged too: no one's.
// A game saved with its record full had ended as a draw, counted then: loaded, it is not counted again.
TEST_F(DialogTest, AGameLoadedWithAFullRecordIsOver) {
    std::strcpy(g_gameState.playerName[0], "Alice");
    std::strcpy(g_gameState.playerName[1], "Bob");
    g_playerProfiles[0].strength = g_playerProfiles[1].strength = -1;
    const MoveRecord shuffle[4] = {{0, 14, 0, 5, 5}, {1, 14, 0, 5, 2}, {0, 14, 0, 6, 7}, {1, 14, 0, 6, 0}};
    for (uint32_t k = 0; k < kMaxHistoryLength; k++) ASSERT_TRUE(AppendMoveRecord(shuffle[k % 4]));
    ASSERT_TRUE(WriteSavedGame((folder / "Saves" / "full.sav").string().c_str()));
    g_moveHistory.historyLength = g_moveHistory.currentPly = 0;
    OpenLoadGameDialog();
    ASSERT_EQ(g_fileList.count, 1);
    Frame(LoadGameDialog, 380, 227, true);  // row 0 of the dialog at (306, 200)
    EXPECT_EQ(g_gameLoaded, 1);
    EXPECT_EQ(g_moveHistory.currentPly, kMaxHistoryLength);
    EXPECT_EQ(g_gameState.resultRecorded, 1);
    g_gameLoaded = 0;
    g_moveHistory.historyLength = g_moveHistory.currentPly = 0;
}

// A game saved during a turn loads with the clock that turn showed, not the one it started with.
TEST_F(DialogTest, AGameSavedDuringATurnLoadsWithTheTimeItsClockShowed) {
    std::strcpy(g_gameState.playerName[0], "Alice");
    std::strcpy(g_gameState.playerName[1], "Bob");
    g_playerProfiles[0].strength = g_playerProfiles[1].strength = -1;
    g_gameState.timeControl = 3;
    g_gameState.clockUsed[0] = 200;
    g_gameState.clockUsed[1] = 90;
    StartTurnClock();
    AdvanceCalendar(25);
    const uint32_t shown = g_gameState.clockUsed[0] + static_cast<uint32_t>(TurnClockElapsed());
    OpenSaveGameDialog();
    Type(SaveGameDialog, "mid\r");
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kSaved);
    EXPECT_EQ(g_gameState.clockUsed[0], 200u);

    g_gameState.clockUsed[0] = g_gameState.clockUsed[1] = 0;
    OpenLoadGameDialog();
    ASSERT_EQ(g_fileList.count, 1);
    Frame(LoadGameDialog, 380, 227, true);
    ASSERT_EQ(g_gameLoaded, 1);
    EXPECT_EQ(g_gameState.clockUsed[0] + static_cast<uint32_t>(TurnClockElapsed()), shown);
    EXPECT_EQ(g_gameState.clockUsed[1], 90u);
    AdvanceCalendar(-25);
    g_gameLoaded = 0;
}

TEST_F(DialogTest, DamagedFilesAreNamedAndNeitherChosenNorLoadedNorWrittenOver) {
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> damaged = {
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'}},
        {"zero-filled", std::vector<uint8_t>(sizeof(PlayerProfile), 0)},
    };
    // Row 0 of the player dialog (corner (240, 149), rows 15 pixels high) and of the load dialog
    // (corner (306, 200)).
    constexpr int kPlayerRowY = 175, kLoadRowY = 227;
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(folder / "Players");
        WriteFileBytes(folder / "Players" / "Broken.dat", bytes);
        OpenPlayerDialog(PlayerDialogTarget::kWhite);
        ASSERT_EQ(g_fileList.count, 1);
        Frame(PlayerDialog, 300, kPlayerRowY, true);
        EXPECT_EQ(DialogFileNotice(), "Broken: this file is damaged.");
        EXPECT_STREQ(g_playerDialogFile, "");
        EXPECT_STREQ(g_typedName, "");
        quads.clear();
        Frame(PlayerDialog, kSelectX, kPlayerButtonsY, true);
        // The message panel was drawn over the dialog: 650 x 80 at s = 0.625, less its frame.
        EXPECT_TRUE(std::any_of(quads.begin(), quads.end(), [](const DrawnQuad& q) {
            return std::abs(q.Width() - 404.25f) < 0.01f && std::abs(q.Height() - 48.0f) < 0.01f;
        }));
        EXPECT_EQ(DialogFileNotice(), "");
        EXPECT_EQ(g_playerDialogState, PlayerDialogState::kOpen);
        // Typed, the name is refused the same way, and the file is not replaced by a new profile.
        SelectTypedPlayer("Broken");
        EXPECT_EQ(DialogFileNotice(), "Broken: this file is damaged.");
        EXPECT_EQ(g_playerDialogState, PlayerDialogState::kOpen);
        EXPECT_EQ(ReadFileBytes(folder / "Players" / "Broken.dat"), bytes);
        Frame(PlayerDialog, kSelectX, kPlayerButtonsY, true);
        Frame(PlayerDialog, kPlayerBackX, kPlayerButtonsY, true);
        EXPECT_EQ(g_playerDialogState, PlayerDialogState::kBackedOut);
    }

    WriteFileText(folder / "Saves" / "bad.sav", "not a saved game");
    g_gameState.gameStart = kGameUnderWay;
    g_moveHistory.historyLength = 3;
    OpenLoadGameDialog();
    ASSERT_EQ(g_fileList.count, 1);
    Frame(LoadGameDialog, 380, kLoadRowY, true);
    EXPECT_EQ(DialogFileNotice(), "bad: this file is damaged.");
    EXPECT_EQ(g_loadDialogState, LoadDialogState::kOpen);
    EXPECT_EQ(g_gameLoaded, 0);
    EXPECT_EQ(g_gameState.gameStart, kGameUnderWay);
    EXPECT_EQ(g_moveHistory.historyLength, 3u);
    // The closing click lands on the row again and does not try it a second time.
    Frame(LoadGameDialog, 380, kLoadRowY, true);
    EXPECT_EQ(DialogFileNotice(), "");
    EXPECT_EQ(g_loadDialogState, LoadDialogState::kOpen);
    // The notice stood over the dialog without moving it.
    EXPECT_FLOAT_EQ(g_dialogPanel.x, 306.25f);
    EXPECT_FLOAT_EQ(g_dialogPanel.y, 200.0f);

    // A sound saved game whose player's profile is damaged: refused, and the game, its record and
    // the profiles stay as they were, so that no result is counted into another player's profile.
    std::strcpy(g_gameState.playerName[0], "Ghost");
    std::strcpy(g_gameState.playerName[1], "Bob");
    g_playerProfiles[0].strength = g_playerProfiles[1].strength = -1;
    g_moveHistory.historyLength = 0;
    ASSERT_TRUE(WriteSavedGame((folder / "Saves" / "ghost.sav").string().c_str()));
    WriteFileText(folder / "Players" / "Ghost.dat", "damaged");
    std::strcpy(g_gameState.playerName[0], "Alice");
    std::strcpy(g_playerProfiles[0].name, "Alice");
    g_playerProfiles[0].rating = 1600;
    g_moveHistory.historyLength = 3;
    OpenLoadGameDialog();
    ASSERT_EQ(g_fileList.count, 2);
    Frame(LoadGameDialog, 380, kLoadRowY + 15, true);
    EXPECT_EQ(DialogFileNotice(), "Ghost: this file is damaged.");
    EXPECT_EQ(g_loadDialogState, LoadDialogState::kOpen);
    EXPECT_EQ(g_gameLoaded, 0);
    EXPECT_STREQ(g_gameState.playerName[0], "Alice");
    EXPECT_STREQ(g_playerProfiles[0].name, "Alice");
    EXPECT_EQ(g_playerProfiles[0].rating, 1600);
    EXPECT_EQ(g_moveHistory.historyLength, 3u);
    const std::vector<uint8_t> damagedGhost = {'d', 'a', 'm', 'a', 'g', 'e', 'd'};
    EXPECT_EQ(ReadFileBytes(folder / "Players" / "Ghost.dat"), damagedGhost);
    g_loadDialogState = LoadDialogState::kClosed;
    g_playerDialogState = PlayerDialogState::kClosed;
}

}  // namespace
