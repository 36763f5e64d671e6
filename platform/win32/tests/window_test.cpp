/*
 * Tests the emulated Win32 window and message queue that runs on SDL, using one popup window whose
 * procedure records every message it handles into g_received, together with the cursor position
 * and layout character at that moment. Input reaches the window either through the Inject* helpers
 * or as raw SDL events pushed onto SDL's queue, and Pump drains the queue the way the game does at
 * start-up. SetUp drains leftovers and clears the record, so each test sees only the messages its
 * own steps produced, and Only filters them by message number in arrival order. Some tests also
 * open D3D9 devices or extra windows of the same class to check how back-buffer size, destruction
 * and focus change what a window receives.
 */
#include "platform/win32/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/tests/d3d9_test_device.h"
#include "platform/win32/input_injection.h"

namespace {

// Tests never open a real window or sound device, also when run by hand at a desktop.
const bool g_headless = [] {
    // The last argument 0 leaves a driver already set in the environment in place, so a run can
    // still choose another one.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

// One entry per message handled by RecordingProc, in the order the messages were dispatched.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    POINT cursor;  // GetCursorPos while the message was handled
    int32_t character;  // a key press's layout character (TakeLayoutCharacter), or kTable
};

// A key press whose character the window procedure's own table gives.
constexpr int32_t kTable = 1 << 20;

// Shared by RecordingProc and the tests. It holds messages to every window of the test class,
// which is why some tests filter by window as well as by message.
std::vector<Received> g_received;

// The cursor is read while the message is handled, so the tests can check the position the game
// would get from GetCursorPos at that moment, not only the one packed into lParam.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT cursor{-1, -1};
    GetCursorPos(&cursor);
    int32_t character = kTable;
    // Only key-down messages ask for a layout character. When TakeLayoutCharacter reports none,
    // the field stays kTable, which keeps "use the table" apart from kNoLayoutCharacter.
    if (message == WM_KEYDOWN && !TakeLayoutCharacter(static_cast<UINT>(wParam), &character)) character = kTable;
    g_received.push_back(Received{window, message, wParam, lParam, cursor, character});
    // Answering WM_SETCURSOR with a null cursor and TRUE is what the mouse test relies on when it
    // expects SDL's cursor to be hidden afterwards.
    if (message == WM_SETCURSOR) {
        SetCursor(nullptr);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The numeric value of WM_USER. It is used as a message with no system meaning, to see what
// reaches a window and in which order.
constexpr UINT kPrivateMessage = 0x0400;

class GameWindow : public ::testing::Test {
protected:
    // One window for the whole run, as in the game; it outlives repeated runs of the suite.
    static void SetUpTestSuite() {
        // Checks that the environment lambda has run before the first window is created.
        ASSERT_TRUE(g_headless);
        // Under repeated runs the window and class from the first run are reused. Registering the
        // class a second time would return 0 and fail the assertion below.
        if (s_window) return;
        WNDCLASSA windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        // Later tests create windows and register classes with this name in other letter cases,
        // which shows that class names match without regard to case.
        windowClass.lpszClassName = "Orbit Test Window";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        // The 640 x 480 size is what the size test and the back-buffer tests depend on: a 320 x
        // 240 back buffer halves every coordinate.
        s_window = CreateWindowExA(0, "Orbit Test Window", "Orbit Test Window", WS_POPUP, 0, 0, 640, 480,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(s_window, nullptr);
        // Showing and updating may queue messages. SetUp's Pump drains them before the first test
        // looks at anything.
        ShowWindow(s_window, SW_SHOWNORMAL);
        UpdateWindow(s_window);
    }

    void SetUp() override {
        ASSERT_NE(s_window, nullptr);
        // Drained before clearing, so that messages left over from the previous test, such as the
        // release injected at the end of the pump observer test, are never seen by this one.
        Pump();
        g_received.clear();
    }

    // One pass of the game's start-up drain: every waiting message is taken and dispatched.
    static void Pump() {
        MSG message;
        // Peeking first keeps the loop from blocking in GetMessageA on an empty queue. A
        // GetMessageA result of 0 means WM_QUIT, and the loop stops there, leaving later messages
        // queued.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&message, nullptr, 0, 0)) break;
            // TranslateMessage is kept so that key presses are handled as the game handles them.
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    // Returns copies of the matching entries in arrival order; the record itself is not changed.
    std::vector<Received> Only(UINT message) const {
        std::vector<Received> found;
        for (const Received& r : g_received)
            if (r.message == message) found.push_back(r);
        return found;
    }

    static HWND s_window;
};

HWND GameWindow::s_window = nullptr;

struct KeyCase {
    SDL_Scancode scancode;
    UINT virtualKey;
};

// The offscreen driver's layout is the US one: letters where they are printed, other keys by position.
TEST_F(GameWindow, PhysicalKeysArriveAsTheLayoutsCodes) {
    // Expected wParam per physical key. Some keys share a code: both shift keys give 16, both
    // Enter keys give 13, and the semicolon and slash keys both give 223.
    const KeyCase keys[] = {{SDL_SCANCODE_Q, 'Q'},
                            {SDL_SCANCODE_A, 'A'},
                            {SDL_SCANCODE_W, 'W'},
                            {SDL_SCANCODE_Z, 'Z'},
                            {SDL_SCANCODE_M, 'M'},
                            {SDL_SCANCODE_SEMICOLON, 223},
                            {SDL_SCANCODE_E, 'E'},
                            {SDL_SCANCODE_P, 'P'},
                            {SDL_SCANCODE_1, '1'},
                            {SDL_SCANCODE_2, '2'},
                            {SDL_SCANCODE_9, '9'},
                            {SDL_SCANCODE_0, '0'},
                            {SDL_SCANCODE_KP_0, 96},
                            {SDL_SCANCODE_KP_5, 101},
                            {SDL_SCANCODE_KP_9, 105},
                            {SDL_SCANCODE_KP_PERIOD, 110},
                            {SDL_SCANCODE_KP_MULTIPLY, 106},
                            {SDL_SCANCODE_KP_DIVIDE, 111},
                            {SDL_SCANCODE_F1, 112},
                            {SDL_SCANCODE_F9, 120},
                            {SDL_SCANCODE_F12, 123},
                            {SDL_SCANCODE_UP, 38},
                            {SDL_SCANCODE_DOWN, 40},
                            {SDL_SCANCODE_LEFT, 37},
                            {SDL_SCANCODE_RIGHT, 39},
                            {SDL_SCANCODE_PAGEUP, 33},
                            {SDL_SCANCODE_PAGEDOWN, 34},
                            {SDL_SCANCODE_HOME, 36},
                            {SDL_SCANCODE_END, 35},
                            {SDL_SCANCODE_ESCAPE, 27},
                            {SDL_SCANCODE_RETURN, 13},
                            {SDL_SCANCODE_KP_ENTER, 13},
                            {SDL_SCANCODE_BACKSPACE, 8},
                            {SDL_SCANCODE_TAB, 9},
                            {SDL_SCANCODE_SPACE, 32},
                            {SDL_SCANCODE_LSHIFT, 16},
                            {SDL_SCANCODE_RSHIFT, 16},
                            {SDL_SCANCODE_CAPSLOCK, 20},
                            {SDL_SCANCODE_MINUS, 219},
                            {SDL_SCANCODE_EQUALS, 187},
                            {SDL_SCANCODE_COMMA, 190},
                            {SDL_SCANCODE_PERIOD, 191},
                            {SDL_SCANCODE_SLASH, 223},
                            {SDL_SCANCODE_LEFTBRACKET, 221},
                            {SDL_SCANCODE_RIGHTBRACKET, 186},
                            {SDL_SCANCODE_APOSTROPHE, 192},
                            {SDL_SCANCODE_BACKSLASH, 220},
                            {SDL_SCANCODE_GRAVE, 222},
                            {SDL_SCANCODE_NONUSBACKSLASH, 226}};
    for (const KeyCase& key : keys) {
        // Names the failing key in the output, since all keys run inside one test.
        SCOPED_TRACE(SDL_GetScancodeName(key.scancode));
        g_received.clear();
        ASSERT_TRUE(InjectKey(s_window, key.scancode, true));
        ASSERT_TRUE(InjectKey(s_window, key.scancode, false));
        // Both the press and the release are queued before the single Pump, so exactly one message
        // of each kind is expected.
        Pump();
        const auto down = Only(WM_KEYDOWN);
        const auto up = Only(WM_KEYUP);
        ASSERT_EQ(down.size(), 1u);
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(down[0].window, s_window);
        EXPECT_EQ(down[0].wParam, key.virtualKey);
        // Bits 30 and 31 of a key-down lParam are clear: the key was up before this press, so it
        // is not a repeat.
        EXPECT_EQ(down[0].lParam & 0xC0000000, 0);
        EXPECT_EQ(up[0].wParam, key.virtualKey);
        // Bit 31 set marks the transition to released.
        EXPECT_EQ(static_cast<DWORD>(up[0].lParam) & 0x80000000u, 0x80000000u);
    }
}

TEST_F(GameWindow, TypingFindsTheKeyOfEachCode) {
    // Every code a key gives leads back to a key giving that code; the main block's key comes first.
    const auto layoutKey = [](int code) {
        // Asks for the virtual key of a scancode, given the keycode SDL's current layout assigns
        // to that scancode.
        return LayoutVirtualKey(code, SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(code)));
    };
    // Every scancode from SDL_SCANCODE_A up is tried; codes for which the layout gives no virtual
    // key are skipped.
    for (int code = SDL_SCANCODE_A; code < SDL_NUM_SCANCODES; code++) {
        const UINT key = layoutKey(code);
        if (key == 0) continue;
        // The scancode found need not equal code, because two keys can share a virtual key. It
        // must only lead back to the same virtual key.
        const int back = ScancodeOfVirtualKey(key);
        ASSERT_NE(back, 0) << key;
        EXPECT_EQ(layoutKey(back), key);
    }
    EXPECT_EQ(ScancodeOfVirtualKey('A'), SDL_SCANCODE_A);
    EXPECT_EQ(ScancodeOfVirtualKey('M'), SDL_SCANCODE_M);
    EXPECT_EQ(ScancodeOfVirtualKey(VK_RETURN), SDL_SCANCODE_RETURN);
    EXPECT_EQ(ScancodeOfVirtualKey(VK_SHIFT), SDL_SCANCODE_LSHIFT);
    // A virtual key of 0 maps to no scancode.
    EXPECT_EQ(ScancodeOfVirtualKey(0), 0);
    EXPECT_EQ(ScancodeOfVirtualKey(VK_LSHIFT), 0);  // key messages carry the generic shift code
}

TEST_F(GameWindow, KeysTheGameNeverSeesGiveNoMessage) {
    // InjectKey still reports success for left Alt; only the window sees nothing.
    ASSERT_TRUE(InjectKey(s_window, SDL_SCANCODE_LALT, true));
    ASSERT_TRUE(InjectKey(s_window, SDL_SCANCODE_LALT, false));
    Pump();
    EXPECT_TRUE(Only(WM_KEYDOWN).empty());
    EXPECT_TRUE(Only(WM_KEYUP).empty());
}

// Key events as SDL gives them under X11 on the German layout, as seen with xdotool on Xvfb: AltGr is
// the right Alt key, held as a modifier of the next press; the acute/grave dead key has no keycode,
// types no text of its own, and the letter after it carries the composed text.
SDL_Event KeyEvent(HWND window, bool down, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // The window ID ties the event to the emulated window through SdlWindowOf; an event for an
    // unknown ID has no window to go to.
    event.key.windowID = SDL_GetWindowID(SdlWindowOf(window));
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym = SDL_Keysym{scancode, sym, mod, 0};
    return event;
}
// SDL_strlcpy cuts text that does not fit the event's buffer and always ends it with a terminator.
SDL_Event TextEvent(HWND window, const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(SdlWindowOf(window));
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    return event;
}

// Events are pushed straight onto SDL's queue instead of through InjectKey, so that presses, text
// and releases arrive in exactly the order listed.
TEST_F(GameWindow, EachPressTypesTheLayoutsCharacterOrNone) {
    // The mask alone, with no scancode bits, marks a key that has no keycode.
    constexpr SDL_Keycode kDeadKey = SDLK_SCANCODE_MASK;  // no keycode
    const HWND w = s_window;
    struct Sequence {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::pair<UINT, int32_t>> presses;  // each WM_KEYDOWN: its code and character
    };
    // A press followed by text that its table already gives keeps kTable. A press whose text
    // differs gets that text's character. A dead key, or text the game cannot show, gets
    // kNoLayoutCharacter. Modifier presses always keep kTable.
    const Sequence sequences[] = {
        {"AltGr+Q types @",
         {KeyEvent(w, true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT),
          KeyEvent(w, true, SDL_SCANCODE_Q, 'q', KMOD_RALT), TextEvent(w, "@"),
          KeyEvent(w, false, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE),
          KeyEvent(w, false, SDL_SCANCODE_Q, 'q', KMOD_NONE)},
         {{'Q', '@'}}},
        {"AltGr+E types the euro sign, which the game has not",
         {KeyEvent(w, true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT),
          KeyEvent(w, true, SDL_SCANCODE_E, 'e', KMOD_RALT), TextEvent(w, "\xE2\x82\xAC"),
          KeyEvent(w, false, SDL_SCANCODE_E, 'e', KMOD_RALT),
          KeyEvent(w, false, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE)},
         {{'E', kNoLayoutCharacter}}},
        {"acute then e types e acute",
         {KeyEvent(w, true, SDL_SCANCODE_EQUALS, kDeadKey, KMOD_NONE),
          KeyEvent(w, false, SDL_SCANCODE_EQUALS, kDeadKey, KMOD_NONE),
          KeyEvent(w, true, SDL_SCANCODE_E, 'e', KMOD_NONE), TextEvent(w, "\xC3\xA9"),
          KeyEvent(w, false, SDL_SCANCODE_E, 'e', KMOD_NONE)},
         {{VK_OEM_PLUS, kNoLayoutCharacter}, {'E', -23}}},
        {"grave (shifted) then a types a grave",
         {KeyEvent(w, true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
          KeyEvent(w, true, SDL_SCANCODE_EQUALS, kDeadKey, KMOD_LSHIFT),
          KeyEvent(w, false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE),
          KeyEvent(w, false, SDL_SCANCODE_EQUALS, kDeadKey, KMOD_NONE),
          KeyEvent(w, true, SDL_SCANCODE_A, 'a', KMOD_NONE), TextEvent(w, "\xC3\xA0"),
          KeyEvent(w, false, SDL_SCANCODE_A, 'a', KMOD_NONE)},
         {{VK_SHIFT, kTable}, {VK_OEM_PLUS, kNoLayoutCharacter}, {'A', -32}}},
        {"letters typing themselves keep the table's character",
         {KeyEvent(w, true, SDL_SCANCODE_Q, 'q', KMOD_NONE), TextEvent(w, "q"),
          KeyEvent(w, false, SDL_SCANCODE_Q, 'q', KMOD_NONE),
          KeyEvent(w, true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
          KeyEvent(w, true, SDL_SCANCODE_Z, 'y', KMOD_LSHIFT), TextEvent(w, "Y"),
          KeyEvent(w, false, SDL_SCANCODE_Z, 'y', KMOD_LSHIFT),
          KeyEvent(w, false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE)},
         {{'Q', kTable}, {VK_SHIFT, kTable}, {'Y', kTable}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        g_received.clear();
        // SDL_PushEvent returns 1 when the event was queued, and anything else fails the sequence
        // before pumping.
        for (SDL_Event event : sequence.events) ASSERT_EQ(SDL_PushEvent(&event), 1);
        Pump();
        std::vector<std::pair<UINT, int32_t>> presses;
        for (const Received& r : Only(WM_KEYDOWN)) presses.emplace_back(static_cast<UINT>(r.wParam), r.character);
        EXPECT_EQ(presses, sequence.presses);
        // A release is expected for every press, including dead keys that produce no text.
        EXPECT_EQ(Only(WM_KEYUP).size(), sequence.presses.size());
    }
}

TEST_F(GameWindow, MouseMovesAndButtonsCarryTheirPositionAndFlags) {
    ASSERT_TRUE(InjectMouseMove(s_window, 123, 45));
    // The second argument selects the right button, and the third chooses press or release.
    ASSERT_TRUE(InjectMouseButton(s_window, false, true));
    ASSERT_TRUE(InjectMouseMove(s_window, 130, 50));
    ASSERT_TRUE(InjectMouseButton(s_window, false, false));
    ASSERT_TRUE(InjectMouseButton(s_window, true, true));
    ASSERT_TRUE(InjectMouseButton(s_window, true, false));
    Pump();

    const auto moves = Only(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 2u);
    // lParam packs the client position, with x in the low word and y in the high word.
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(123, 45));
    EXPECT_EQ(moves[0].cursor.x, 123);
    EXPECT_EQ(moves[0].cursor.y, 45);
    // The first move comes before the left press, so no button flag is set; the second move comes
    // while the button is held, so MK_LBUTTON is set.
    EXPECT_EQ(moves[0].wParam & MK_LBUTTON, 0u);
    EXPECT_EQ(moves[1].cursor.x, 130);
    EXPECT_EQ(moves[1].cursor.y, 50);
    EXPECT_EQ(moves[1].wParam & MK_LBUTTON, MK_LBUTTON);

    std::vector<UINT> buttons;
    for (const Received& r : g_received)
        if (r.message >= WM_LBUTTONDOWN && r.message <= WM_RBUTTONUP) buttons.push_back(r.message);
    EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
    // Button messages carry the position of the latest move: the press comes after the move to
    // 123,45, and the release after the move to 130,50.
    EXPECT_EQ(Only(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(123, 45));
    EXPECT_EQ(Only(WM_LBUTTONUP)[0].lParam, MAKELPARAM(130, 50));

    // The window procedure is asked for a cursor before each move and press.
    const auto setCursor = Only(WM_SETCURSOR);
    // Four queries, one for each of the two moves and the two presses; releases ask for none.
    ASSERT_EQ(setCursor.size(), 4u);
    // The hit-test code in the low word says the pointer is over the client area.
    EXPECT_EQ(LOWORD(setCursor[0].lParam), HTCLIENT);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

// A pointer that moved before the device existed (the first move after start-up) is moved again into
// the back buffer's pixels when the device opens, or the game's cursor would stay where it is not.
TEST_F(GameWindow, OpeningTheBackBufferMovesTheCursorToThePointer) {
    // With no back buffer set, this position is in window pixels, and the pointer is recorded
    // there.
    ASSERT_TRUE(InjectMouseMove(s_window, 320, 240));  // in window pixels
    Pump();
    g_received.clear();
    // For a 640 x 480 window, a 320 x 240 back buffer halves positions: 320,240 becomes 160,120,
    // and a move is queued to that point.
    SetFullScreenBackBuffer(s_window, 320, 240);
    Pump();
    ASSERT_EQ(Only(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(Only(WM_MOUSEMOVE)[0].lParam, MAKELPARAM(160, 120));
    POINT cursor{};
    GetCursorPos(&cursor);
    // GetCursorPos reports back-buffer pixels as well, so the cursor agrees with the queued move.
    EXPECT_EQ(cursor.x, 160);
    EXPECT_EQ(cursor.y, 120);
    // The same size again changes nothing.
    g_received.clear();
    SetFullScreenBackBuffer(s_window, 320, 240);
    Pump();
    EXPECT_TRUE(Only(WM_MOUSEMOVE).empty());
    // A size of 0 x 0 ends the scaling, and the cursor returns to window pixels, here 320,240.
    SetFullScreenBackBuffer(s_window, 0, 0);
    Pump();
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 320);
    EXPECT_EQ(cursor.y, 240);
}

TEST_F(GameWindow, FullScreenBackBufferScalesTheMouse) {
    // The window is 640 x 480; a full-screen device of 320 x 240 shows its back buffer over it.
    SetFullScreenBackBuffer(s_window, 320, 240);
    Pump();
    g_received.clear();
    // Injected in window pixels; the window receives back-buffer pixels, 160,120.
    ASSERT_TRUE(InjectMouseMove(s_window, 320, 240));
    ASSERT_TRUE(InjectMouseButton(s_window, false, true));
    ASSERT_TRUE(InjectMouseButton(s_window, false, false));
    Pump();
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 160);
    EXPECT_EQ(cursor.y, 120);
    ASSERT_EQ(Only(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(Only(WM_MOUSEMOVE)[0].lParam, MAKELPARAM(160, 120));
    // Button messages are scaled the same way as moves.
    EXPECT_EQ(Only(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(160, 120));

    // Cleared here without a Pump, so the next move is reported in window pixels again.
    SetFullScreenBackBuffer(s_window, 0, 0);
    g_received.clear();
    ASSERT_TRUE(InjectMouseMove(s_window, 320, 240));
    Pump();
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 320);
    EXPECT_EQ(cursor.y, 240);
}

TEST_F(GameWindow, FullScreenDeviceGivesTheMouseInBackBufferPixels) {
    // Installed as the D3D9 backend for this test only; it is removed at the end, before the local
    // object goes out of scope.
    NullBackend backend;
    SetD3D9Backend(&backend);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // The test parameters describe a full-screen device, because switching Windowed to TRUE below
    // is what changes the mapping.
    D3DPRESENT_PARAMETERS pp = TestPresentParameters(320, 240);
    pp.hDeviceWindow = s_window;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, s_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    auto cursorAfterMove = [](int x, int y) {
        EXPECT_TRUE(InjectMouseMove(s_window, x, y));
        Pump();
        POINT cursor{};
        GetCursorPos(&cursor);
        return std::pair<int, int>(cursor.x, cursor.y);
    };
    // Creating the full-screen device has the same effect as SetFullScreenBackBuffer(320, 240):
    // 320,240 becomes 160,120.
    EXPECT_EQ(cursorAfterMove(320, 240), std::pair(160, 120));
    // A windowed reset gives window pixels, a full-screen one the new size.
    pp.Windowed = TRUE;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(cursorAfterMove(320, 240), std::pair(320, 240));
    // Once the device is released, no scaling remains, so 100,50 stays 100,50.
    device->Release();
    EXPECT_EQ(cursorAfterMove(100, 50), std::pair(100, 50));
    d3d->Release();
    SetD3D9Backend(nullptr);
}

TEST_F(GameWindow, ADestroyedWindowOutlivesItsDevice) {
    NullBackend backend;
    SetD3D9Backend(&backend);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // The same steps run once with a device drawing into the window and once without one.
    for (bool withDevice : {true, false}) {
        SCOPED_TRACE(withDevice ? "with a device" : "without a device");
        HWND other = CreateWindowExA(0, "Orbit Test Window", "other", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                     nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        // The SDL ID is saved before destruction, because SdlWindowOf returns null afterwards.
        const Uint32 sdlId = SDL_GetWindowID(SdlWindowOf(other));
        IDirect3DDevice9* device = nullptr;
        if (withDevice) {
            D3DPRESENT_PARAMETERS pp = TestPresentParameters(64, 64);
            pp.hDeviceWindow = other;
            ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, other, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                      D3D_OK);
        }
        g_received.clear();
        ASSERT_TRUE(DestroyWindow(other));
        // WM_DESTROY is delivered during DestroyWindow itself, with no Pump needed.
        ASSERT_EQ(Only(WM_DESTROY).size(), 1u);
        // Gone for the queue either way; the SDL window stays, hidden, while a device draws into it.
        EXPECT_EQ(SdlWindowOf(other), nullptr);
        EXPECT_FALSE(PostMessageA(other, kPrivateMessage, 0, 0));
        SDL_Window* sdl = SDL_GetWindowFromID(sdlId);
        if (withDevice) {
            ASSERT_NE(sdl, nullptr);
            EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN, 0u);
            // Releasing the last device lets the hidden SDL window go as well, which the check
            // after this block confirms for both cases.
            device->Release();
        }
        EXPECT_EQ(SDL_GetWindowFromID(sdlId), nullptr);
        // Drains anything the destruction left queued, so the next pass starts empty.
        Pump();
    }
    d3d->Release();
    SetD3D9Backend(nullptr);
}

TEST_F(GameWindow, PumpObserverRunsAtEachPeekThatLeavesTheMessage) {
    // Static because the observer is a lambda with no captures, passed as a plain function
    // pointer, and it can only reach variables that need no capture.
    static int calls;
    static int pendingSeen;
    calls = 0;
    SetPumpObserver([](void* context) {
        calls++;
        // The context is &calls, so pendingSeen ends equal to the number of calls made so far.
        pendingSeen = *static_cast<int*>(context);
    }, &calls);
    ASSERT_TRUE(InjectMouseMove(s_window, 10, 10));
    ASSERT_TRUE(InjectMouseButton(s_window, false, true));
    // A click is three messages: cursor query, move and the press.
    EXPECT_EQ(PendingMessageCount(), 4);
    // The game's pump: one peek that leaves the message, then at most one message taken.
    for (int frame = 0; frame < 6; frame++) {
        MSG message;
        // Six frames for four messages: the last two peeks find nothing but still call the
        // observer, which makes six calls in total.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && GetMessageA(&message, nullptr, 0, 0))
            DispatchMessageA(&message);
    }
    // Removed before the checks, so the Pump calls in SetUp and later tests run without it.
    SetPumpObserver(nullptr, nullptr);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(pendingSeen, 6);
    EXPECT_EQ(PendingMessageCount(), 0);
    EXPECT_EQ(Only(WM_LBUTTONDOWN).size(), 1u);
    // Releases the button this test left pressed, so later tests do not start with it held.
    ASSERT_TRUE(InjectMouseButton(s_window, false, false));
    Pump();
}

TEST_F(GameWindow, WheelDeltaIsPositiveAwayFromTheUser) {
    struct {
        int notches;
        short delta;
    } cases[] = {{1, 120}, {-1, -120}, {2, 240}};
    for (const auto& c : cases) {
        g_received.clear();
        ASSERT_TRUE(InjectWheel(s_window, c.notches));
        Pump();
        const auto wheel = Only(WM_MOUSEWHEEL);
        ASSERT_EQ(wheel.size(), 1u) << c.notches;
        // The wheel delta is the signed high word of wParam.
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), c.delta) << c.notches;
    }
}

TEST_F(GameWindow, MinimizeAndRestoreArriveAsActivations) {
    ASSERT_TRUE(InjectMinimize(s_window));
    ASSERT_TRUE(InjectRestore(s_window));
    Pump();
    const auto activations = Only(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    // A minimize deactivates the window, and its high word is nonzero to mark the window as
    // minimized.
    EXPECT_NE(HIWORD(activations[0].wParam), 0);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    // A restore activates the window with the minimized word cleared.
    EXPECT_EQ(HIWORD(activations[1].wParam), 0);
    EXPECT_NE(LOWORD(activations[1].wParam), WA_INACTIVE);
}

// The release of a press made before the focus left goes to the window that has the focus then.
TEST_F(GameWindow, LosingTheFocusEndsThePressesOfBothButtons) {
    ASSERT_TRUE(InjectMouseMove(s_window, 200, 100));
    ASSERT_TRUE(InjectMouseButton(s_window, false, true));
    ASSERT_TRUE(InjectMouseButton(s_window, true, true));
    // Losing the focus while both buttons are held releases both at once, at the press position
    // 200,100, before the later move.
    ASSERT_TRUE(InjectFocus(s_window, false));
    ASSERT_TRUE(InjectFocus(s_window, true));
    ASSERT_TRUE(InjectMouseMove(s_window, 220, 100));
    Pump();

    std::vector<UINT> buttons;
    for (const Received& r : g_received)
        if (r.message >= WM_LBUTTONDOWN && r.message <= WM_RBUTTONUP) buttons.push_back(r.message);
    EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP}));
    ASSERT_EQ(Only(WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(Only(WM_LBUTTONUP)[0].lParam, MAKELPARAM(200, 100));
    const auto moves = Only(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 2u);
    // The move after the focus returns carries no button flags, because both presses were already
    // ended.
    EXPECT_EQ(moves[1].wParam & (MK_LBUTTON | MK_RBUTTON), 0u);
}

// The window system still holds a press that the focus ended, and drops the next real press as its
// repeat: back in focus, the release alone comes and stands for the whole click. A release that comes
// before the focus is back ends the old press, which is over already.
TEST_F(GameWindow, TheFirstClickAfterTheFocusEndedAPressIsWhole) {
    auto buttons = [] {
        std::vector<UINT> found;
        for (const Received& r : g_received)
            if (r.message >= WM_LBUTTONDOWN && r.message <= WM_RBUTTONUP) found.push_back(r.message);
        return found;
    };
    ASSERT_TRUE(InjectMouseMove(s_window, 200, 100));
    // First part: press, lose and regain the focus, move to 300,150, then release twice. The first
    // release becomes a whole click at 300,150, with a press and a release; the second release is
    // a plain release.
    ASSERT_TRUE(InjectMouseButton(s_window, false, true));
    ASSERT_TRUE(InjectFocus(s_window, false));
    ASSERT_TRUE(InjectFocus(s_window, true));
    ASSERT_TRUE(InjectMouseMove(s_window, 300, 150));
    ASSERT_TRUE(InjectMouseButton(s_window, false, false));
    ASSERT_TRUE(InjectMouseButton(s_window, false, false));
    Pump();
    EXPECT_EQ(buttons(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                            WM_LBUTTONUP}));
    const auto presses = Only(WM_LBUTTONDOWN);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[1].lParam, MAKELPARAM(300, 150));
    // The restored press is reported with its own button flag set, as a real press would be.
    EXPECT_EQ(presses[1].wParam & MK_LBUTTON, MK_LBUTTON);

    g_received.clear();
    // Second part: the right button is released while the focus is away. That release arrives as a
    // second release, and the click after the focus returns comes through unchanged.
    ASSERT_TRUE(InjectMouseButton(s_window, true, true));
    ASSERT_TRUE(InjectFocus(s_window, false));
    ASSERT_TRUE(InjectMouseButton(s_window, true, false));
    ASSERT_TRUE(InjectFocus(s_window, true));
    ASSERT_TRUE(InjectMouseButton(s_window, true, true));
    ASSERT_TRUE(InjectMouseButton(s_window, true, false));
    Pump();
    EXPECT_EQ(buttons(), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONUP, WM_RBUTTONDOWN,
                                            WM_RBUTTONUP}));
}

TEST_F(GameWindow, PostedQuitEndsTheLoopAfterThePostedMessages) {
    // Runs with exit codes 0 and 3, so that a zero exit code is not mistaken for an unset one.
    for (int exitCode : {0, 3}) {
        g_received.clear();
        // Posted before the quit, so it must be handled before GetMessageA reports WM_QUIT.
        ASSERT_TRUE(PostMessage(s_window, kPrivateMessage, 7, 8));
        PostQuitMessage(exitCode);
        MSG message;
        int loops = 0;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            DispatchMessageA(&message);
            // Stops the test instead of looping forever if WM_QUIT never arrives.
            ASSERT_LT(++loops, 100);
        }
        EXPECT_EQ(message.message, WM_QUIT);
        // The exit code given to PostQuitMessage arrives as WM_QUIT's wParam.
        EXPECT_EQ(static_cast<int>(message.wParam), exitCode);
        ASSERT_EQ(Only(kPrivateMessage).size(), 1u);
        EXPECT_EQ(Only(kPrivateMessage)[0].wParam, 7u);
        // Nothing remains queued once WM_QUIT has been taken.
        EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    }
}

TEST_F(GameWindow, QuitPostedToTheWindowComesBeforeWaitingInput) {
    ASSERT_TRUE(InjectKey(s_window, SDL_SCANCODE_E, true));
    // A WM_QUIT posted to the window goes ahead of the key press that was already waiting.
    ASSERT_TRUE(PostMessage(s_window, WM_QUIT, 0, 0));
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    // GetMessageA returns 0 for the posted WM_QUIT, just as it does for PostQuitMessage, and the
    // key press is still taken on the next call.
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.wParam, 0u);
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_KEYDOWN);
}

TEST_F(GameWindow, CloseDestroysTheWindowAndItsQueuedMessages) {
    // The class name is given in another case and still finds the registered class.
    HWND other = CreateWindowExA(0, "orbit test WINDOW", "second", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(SdlWindowOf(other), nullptr);
    const Uint32 otherSdlId = SDL_GetWindowID(SdlWindowOf(other));
    // The default handling of WM_CLOSE destroys the window, so the private message posted after it
    // is dropped, and only WM_CLOSE and WM_DESTROY reach the window.
    ASSERT_TRUE(PostMessage(other, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessage(other, kPrivateMessage, 0, 0));
    Pump();
    std::vector<UINT> toOther;
    for (const Received& r : g_received)
        if (r.window == other) toOther.push_back(r.message);
    EXPECT_EQ(toOther, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(SdlWindowOf(other), nullptr);
    EXPECT_FALSE(PostMessage(other, kPrivateMessage, 0, 0));
    // A second destroy of the same handle fails.
    EXPECT_FALSE(DestroyWindow(other));

    // A late event of the closed window must not reach the game's window.
    g_received.clear();
    // An SDL close event for the old window's ID arrives after the window is gone. It must find no
    // window, not fall through to s_window.
    SDL_Event late{};
    late.type = SDL_WINDOWEVENT;
    late.window.windowID = otherSdlId;
    late.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&late), 1);
    Pump();
    EXPECT_TRUE(Only(WM_CLOSE).empty());
    EXPECT_NE(SdlWindowOf(s_window), nullptr);
}

TEST_F(GameWindow, ClassesAndWindowsNeedAKnownClass) {
    WNDCLASSA again{};
    again.lpfnWndProc = RecordingProc;
    // The same name in upper case counts as already registered, so registration fails.
    again.lpszClassName = "ORBIT TEST WINDOW";
    EXPECT_EQ(RegisterClassA(&again), 0);
    // A class with no name cannot be registered.
    WNDCLASSA nameless{};
    nameless.lpfnWndProc = RecordingProc;
    EXPECT_EQ(RegisterClassA(&nameless), 0);
    EXPECT_EQ(
        CreateWindowExA(0, "no such class", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

TEST_F(GameWindow, DesktopAndWindowSizes) {
    RECT desktop{};
    // The desktop's client rectangle has some positive size under the offscreen driver.
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &desktop));
    EXPECT_GT(desktop.right, 0);
    EXPECT_GT(desktop.bottom, 0);
    RECT window{};
    ASSERT_TRUE(GetClientRect(s_window, &window));
    // The client area is the full 640 x 480 that was requested, since WS_POPUP has no border or
    // caption.
    EXPECT_EQ(window.right, 640);
    EXPECT_EQ(window.bottom, 480);
}

}  // namespace
