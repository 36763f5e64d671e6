#include "game/shell.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/options.h"
#include "game/tests/message_queue.h"
#include "game/widgets.h"
#include "game/tests/test_files.h"
#include "platform/win32/clock.h"
#include "platform/win32/input_injection.h"
#include "shared_state/input_state.h"
#include "tools/packed_writer.h"

namespace {

const bool g_headless = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

constexpr int32_t kNone = -1000;  // the table's "no character"

struct KeyRow {
    UINT key;
    bool shift;
    bool caps;
    int32_t character;  // kNone: no character is ready
};

// Presses the key with shift and caps lock as given, through the window procedure.
void Press(UINT key) {
    WindowProc(nullptr, WM_KEYDOWN, key, 0);
}
void Release(UINT key) {
    WindowProc(nullptr, WM_KEYUP, key, 0);
}

class KeyTable : public ::testing::Test {
protected:
    void SetUp() override {
        g_input = InputState{};
        ResetKeyboardState();
    }
};

TEST_F(KeyTable, KeysGiveTheLayoutsCharacters) {
    const KeyRow rows[] = {
        {'2', false, false, '2'},     {'2', true, false, -23},     {'2', false, true, -23},
        {'0', true, false, -32},      {'7', true, false, -24},     {'9', false, true, -25},
        {'3', true, false, '"'},      {'4', true, false, '\''},    {'5', true, false, '('},
        {'6', true, false, '-'},      {'1', true, false, kNone},   {'8', false, true, kNone},
        {'1', false, false, '1'},     {'A', false, false, 'A'},    {'A', true, false, 'A'},
        {219, false, false, 219},     {219, true, false, ')'},     {191, false, false, ':'},
        {191, true, false, '/'},      {187, false, false, '='},    {187, true, false, '+'},
        {110, false, false, '.'},     {110, true, false, ';'},     {190, false, false, '.'},
        {190, true, false, ';'},      {188, false, false, ','},    {188, true, false, '?'},
        {223, false, false, '!'},     {223, true, false, '!'},     {96, false, false, '0'},
        {105, true, false, '9'},      {VK_RETURN, false, false, 13}, {VK_BACK, false, false, 8},
        {VK_ESCAPE, false, false, 27}, {VK_SPACE, true, false, 32}, {VK_TAB, false, false, kNone},
        {33, false, false, kNone},    {36, false, false, kNone},   {160, false, false, kNone},
        {161, false, false, kNone},   {112, false, false, kNone},  {123, false, false, kNone},
        {106, false, false, kNone},   {134, false, false, kNone},  {135, false, false, 135},
        {37, false, false, kNone},    {38, false, false, kNone},   {39, false, false, kNone},
        {40, false, false, kNone},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "key " << row.key << " shift " << row.shift << " caps " << row.caps);
        SetUp();
        if (row.caps) {
            Press(VK_CAPITAL);
            Release(VK_CAPITAL);
        }
        if (row.shift) Press(VK_SHIFT);
        Press(row.key);
        if (row.character == kNone) {
            EXPECT_EQ(g_input.characterReady, 0);
        } else {
            EXPECT_EQ(g_input.characterReady, 1);
            EXPECT_EQ(g_input.character, row.character);
        }
        Release(row.key);
        if (row.shift) Release(VK_SHIFT);
    }
}

TEST_F(KeyTable, CapsLockTogglesAndShiftLastsWhileHeld) {
    Press(VK_CAPITAL);
    EXPECT_EQ(g_input.character, 20);
    Release(VK_CAPITAL);
    Press('2');
    EXPECT_EQ(g_input.character, -23);
    Release('2');
    Press(VK_CAPITAL);  // off again
    Release(VK_CAPITAL);
    Press('2');
    EXPECT_EQ(g_input.character, '2');
    EXPECT_EQ(g_input.shifted, 0);
    Release('2');

    Press(VK_LSHIFT);  // either shift key's own code counts
    Press('2');
    EXPECT_EQ(g_input.character, -23);
    EXPECT_EQ(g_input.keyDown['2'], 1);
    Release('2');
    EXPECT_EQ(g_input.keyDown['2'], 0);
    Release(VK_LSHIFT);
    Press('2');
    EXPECT_EQ(g_input.character, '2');
}

TEST_F(KeyTable, StepsComeFromArrowsAndWheelAndLastOneMessage) {
    Press(VK_UP);
    EXPECT_EQ(g_input.step, -1);
    WindowProc(nullptr, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(g_input.step, 0);
    Press(VK_DOWN);
    EXPECT_EQ(g_input.step, 1);
    WindowProc(nullptr, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA)), 0);
    EXPECT_EQ(g_input.step, -1);
    WindowProc(nullptr, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(g_input.step, 1);
    g_input.leftPressTaken = 1;  // the last press was taken
    WindowProc(nullptr, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(g_input.leftButton, 1);
    EXPECT_EQ(g_input.leftPressTaken, 0);
    EXPECT_EQ(g_input.step, 0);
    WindowProc(nullptr, WM_LBUTTONUP, 0, 0);
    WindowProc(nullptr, WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(g_input.leftButton, 0);
    EXPECT_EQ(g_input.rightButton, 1);
    EXPECT_EQ(WindowProc(nullptr, WM_SETCURSOR, 0, 0), TRUE);
}

TEST(StripLineBreaks, RemovesEveryBreak) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {{"", ""}, {"abc", "abc"}, {"a\r\nb\n", "ab"}, {"\r\n\r\n", ""}, {"\nx\ry z", "xy z"}};
    for (const auto& row : rows) {
        char text[64];
        std::strcpy(text, row.in);
        StripLineBreaks(text);
        EXPECT_STREQ(text, row.out);
    }
}

TEST(Title, PlainPackedAndDamagedFiles) {
    const auto folder = TestFolder();
    const std::string longLine(600, 'x');
    const std::string title = "Orbit Chess 3D";
    auto damaged = PackText(title + "\n", PackedForm::Zzz);
    damaged.resize(damaged.size() - 3);
    auto lying = PackText(title + "\n", PackedForm::Zzw);
    lying[4] = 0xFF;  // an unpacked size far beyond the stream
    lying[7] = 0x7F;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string title;
        bool read;
    } rows[] = {
        {"plain", std::vector<uint8_t>{'O', 'r', 'b', 'i', 't', '\n', 's', 'e', 'c', 'o', 'n', 'd'}, "Orbit", true},
        {"crlf", std::vector<uint8_t>{'A', ' ', 'B', '\r', '\n'}, "A B", true},
        {"zzz", PackText(title + "\r\nsecond line\n", PackedForm::Zzz), title, true},
        {"zzw", PackText(title + "\nsecond line\n", PackedForm::Zzw), title, true},
        {"long", std::vector<uint8_t>(longLine.begin(), longLine.end()), std::string(511, 'x'), true},
        {"long-zzz", PackText(longLine, PackedForm::Zzz), std::string(511, 'x'), true},
        {"damaged", damaged, kDefaultTitle, false},
        {"lying", lying, kDefaultTitle, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFileBytes(folder / row.name, row.bytes);
        char read[kTitleSize];
        std::memset(read, '?', sizeof read);
        EXPECT_EQ(ReadTitleFile((folder / row.name).c_str(), read), row.read);
        EXPECT_EQ(std::string(read), row.title);
    }
    char read[kTitleSize];
    EXPECT_FALSE(ReadTitleFile((folder / "missing").c_str(), read));
    EXPECT_STREQ(read, kDefaultTitle);
}

TEST(Timer, ElapsedTicksCountSeventeenMilliseconds) {
    SetVirtualClock(true);
    StartTimer();
    AdvanceVirtualClock(170.0);
    EXPECT_NEAR(ElapsedTicks(), 10.0, 1e-5);
    EXPECT_EQ(ElapsedTicks(), 0.0);  // each call starts the next measure
    AdvanceVirtualClock(17.0 * 288);
    EXPECT_NEAR(ElapsedTicks(), 288.0, 1e-4);
    SetVirtualClock(false);
}

TEST(Activation, MusicPausesWhenMinimizedAndResumesWhenActivated) {
    static int pauses, resumes;
    static bool running;
    pauses = resumes = 0;
    running = true;
    g_musicControl = MusicControl{[] { pauses++; }, [] { resumes++; }, [] { return running; }};
    g_options.soundSystem = 1;
    WindowProc(nullptr, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    WindowProc(nullptr, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    EXPECT_EQ(pauses, 2);  // each report pauses once more
    WindowProc(nullptr, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(resumes, 1);
    running = false;
    WindowProc(nullptr, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(resumes, 1);
    g_options.soundSystem = 0;
    running = true;
    WindowProc(nullptr, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    WindowProc(nullptr, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(resumes, 1);
    g_options = GameOptions{};
    g_musicControl = MusicControl{};
}

// The game window itself, opened once as WinMain opens it, on the offscreen desktop.
class GameWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(g_headless);
        if (!g_mainWindow) {
            ASSERT_TRUE(OpenGameWindow(nullptr, SW_SHOWNORMAL));
        }
    }
    void SetUp() override {
        ASSERT_NE(g_mainWindow, nullptr);
        DrainMessages();
        g_input = InputState{};
        ResetKeyboardState();
    }
    void TearDown() override { g_quitSeen = 0; }
};

TEST_F(GameWindow, CoversTheDesktop) {
    RECT desktop{}, window{};
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &desktop));
    ASSERT_TRUE(GetClientRect(g_mainWindow, &window));
    EXPECT_EQ(window.right, desktop.right);
    EXPECT_EQ(window.bottom, desktop.bottom);
    EXPECT_EQ(g_desktopWidth, std::max<int32_t>(desktop.right, 800));
    EXPECT_FLOAT_EQ(g_desktopAspect, static_cast<float>(desktop.right) / desktop.bottom * 0.8f);
    // The window asks for a cursor before a move: the system's is never shown over it.
    SDL_ShowCursor(SDL_ENABLE);
    ASSERT_TRUE(InjectMouseMove(g_mainWindow, 5, 5));
    DrainMessages();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(GameWindow, OneMessageEachPumpStep) {
    ASSERT_TRUE(InjectMouseMove(g_mainWindow, 40, 30));  // cursor query, then the move
    ASSERT_TRUE(InjectWheel(g_mainWindow, 1));
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_input.mouseX, 0);
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_input.mouseX, 40);
    EXPECT_EQ(g_input.mouseY, 30);
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_input.step, -1);
    EXPECT_TRUE(PumpMessage());  // nothing waiting
    EXPECT_EQ(g_input.step, 0);
}

TEST_F(GameWindow, F12EndsEveryLaterPump) {
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_F12, true));
    EXPECT_TRUE(PumpMessage());  // the key; it posts the quit
    EXPECT_FALSE(PumpMessage());
    // Whatever loop pumps next ends too: the quit is never lost.
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_F12, false));
    EXPECT_FALSE(PumpMessage());
    EXPECT_EQ(g_quitSeen, 1);
    DrainMessages();
}

// Escape held down and a letter typed while the board loads (no pump runs then) are forgotten before
// the main menu's first frame; F12 pressed then still ends the program.
TEST_F(GameWindow, KeysOfTheStartUpAreForgottenButAQuitIsKept) {
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_ESCAPE, true));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_Q, true, "q"));
    ForgetStartUpKeys();
    EXPECT_EQ(g_input.keyDown[VK_ESCAPE], 0);
    EXPECT_EQ(g_input.keyDown['Q'], 0);
    EXPECT_EQ(g_input.characterReady, 0);
    EXPECT_TRUE(PumpMessage());
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_ESCAPE, false));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_Q, false));
    DrainMessages();

    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_F12, true));
    ForgetStartUpKeys();
    EXPECT_EQ(g_quitSeen, 1);
    EXPECT_FALSE(PumpMessage());
}

TEST_F(GameWindow, QuitWithAnotherCodeDoesNotEndTheLoop) {
    PostMessage(g_mainWindow, WM_QUIT, 1, 0);
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_quitSeen, 0);
}

TEST_F(GameWindow, TypingThroughTheFacade) {
    // The offscreen driver's layout is the US one: shift and the "2" key type "@", the layout's own
    // character, and the "Q" key types a q.
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_LSHIFT, true));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_2, true, "@"));
    EXPECT_TRUE(PumpMessage());  // the shift key's own code
    g_input.characterReady = 0;
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_input.character, '@');
    EXPECT_EQ(g_input.characterReady, 1);
    EXPECT_EQ(g_input.keyDown['2'], 1);
    g_input.characterReady = 0;
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_2, false));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_LSHIFT, false));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_Q, true, "q"));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_Q, false));
    for (int i = 0; i < 4; i++) PumpMessage();
    EXPECT_EQ(g_input.character, 'Q');
    EXPECT_EQ(g_input.shifted, 0);
    // A digit key whose text never came (a dead key, say) types nothing.
    g_input.characterReady = 0;
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_SLASH, true));
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_input.characterReady, 0);
}

// The accented letters the names take, typed with no key of their own (an input method, a compose
// key, a US keyboard): each reaches the text entry once, in order, and a key press's own text still
// types only its key.
TEST_F(GameWindow, TextWithoutAKeyIsTyped) {
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_LSHIFT, true));
    ASSERT_TRUE(InjectText(g_mainWindow, "\xC3\xA9"));
    ASSERT_TRUE(InjectText(g_mainWindow, "\xC3\xA8\xC3\xA7\xE2\x82\xAC\xC3\xA0"));  // the euro sign is none
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_Q, true, "q"));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_Q, false));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_LSHIFT, false));
    char typed[32] = {};
    int length = 0;
    for (int frame = 0; frame < 20; frame++) {
        ASSERT_TRUE(PumpMessage());
        if (!g_input.characterReady) continue;
        g_input.characterReady = 0;
        TextEntryKey(g_input.character, &length, typed, 16);
    }
    EXPECT_STREQ(typed, "\xE9\xE8\xE7\xE0Q");  // shifted
    EXPECT_EQ(g_input.keyDown[VK_PACKET], 0);
}

// A character lives for the frame it arrives in: typed while no field is open (the click that opens a
// dialog not handled yet), it is gone when a field opens in a later frame; an open field still takes
// every key, one a frame.
TEST_F(GameWindow, ACharacterNoFieldTakesInItsFrameIsDropped) {
    char typed[8] = {};
    int length = 0;
    auto frame = [&](bool fieldOpen) {
        ASSERT_TRUE(PumpMessage());
        if (!fieldOpen || !g_input.characterReady) return;
        g_input.characterReady = 0;
        TextEntryKey(g_input.character, &length, typed, 6);
    };
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_X, true, "x"));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_X, false));
    frame(false);
    EXPECT_EQ(g_input.characterReady, 1);  // a field open in this frame would have taken it
    for (int i = 0; i < 3; i++) frame(true);
    EXPECT_STREQ(typed, "");

    for (const char* key : {"a", "b"}) {
        ASSERT_TRUE(InjectKey(g_mainWindow, SDL_GetScancodeFromKey(key[0]), true, key));
        ASSERT_TRUE(InjectKey(g_mainWindow, SDL_GetScancodeFromKey(key[0]), false));
    }
    for (int i = 0; i < 4; i++) frame(true);
    EXPECT_STREQ(typed, "ab");
}

// Keys typed faster than the frames: a whole line waits in the queue before the first frame, and a
// screen that takes one character a frame, as the chat does, gets it whole, one key a frame.
TEST_F(GameWindow, ABurstOfKeysArrivesWholeOneKeyAFrame) {
    const char* const line = "hi there";
    for (const char* c = line; *c; c++) {
        const char text[2] = {*c, 0};
        const int scancode = *c == ' ' ? SDL_SCANCODE_SPACE : SDL_GetScancodeFromKey(*c);
        ASSERT_TRUE(InjectKey(g_mainWindow, scancode, true, text));
        ASSERT_TRUE(InjectKey(g_mainWindow, scancode, false));
    }
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_RETURN, true));
    ASSERT_TRUE(InjectKey(g_mainWindow, SDL_SCANCODE_RETURN, false));
    char typed[32] = {};
    int length = 0;
    bool entered = false;
    int frames = 0;
    const int keys = static_cast<int>(std::strlen(line)) + 1;
    while (!entered && frames < 4 * keys) {
        ASSERT_TRUE(PumpMessage());
        frames++;
        if (!g_input.characterReady) continue;
        g_input.characterReady = 0;
        entered = TextEntryKey(g_input.character, &length, typed, 30);
    }
    EXPECT_TRUE(entered);
    EXPECT_STREQ(typed, line);
    // One frame a key, where one message a frame took two.
    EXPECT_LE(frames, keys);
}

}  // namespace
