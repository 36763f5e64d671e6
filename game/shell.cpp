#include "game/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/packed_text.h"
#include "engine/trace.h"
#include "game/options.h"
#include "platform/win32/clock.h"
#include "platform/win32/threads.h"
#include "shared_state/input_state.h"
#include "shared_state/start_texts.h"

HWND g_mainWindow = nullptr;
HINSTANCE g_instance = nullptr;
uint8_t g_quitSeen = 0;
MusicControl g_musicControl;

namespace {

constexpr int kMinimumDesktopWidth = 800;
constexpr float kDesktopAspectFactor = 0.8f;
constexpr int kStartupDrainPasses = 50;
constexpr float kTicksPerMillisecond = 0.05882353f;  // one tick is 17 ms

// Private to the window procedure.
uint8_t g_capsLock = 0;
uint8_t g_shiftState = 0;
bool g_pumping = false;  // a frame's pump is dispatching
// The waiting character came in a frame's pump, which gave it that frame; one dispatched outside any
// frame (by the start-up drain) waits for the first.
bool g_characterTypedInAFrame = false;

LARGE_INTEGER g_timerFrequency{};
LARGE_INTEGER g_timerLast{};

constexpr int32_t kNoCharacter = -1;
// Windows-1252 letters, held as signed bytes.
constexpr int32_t kAGrave = -32;
constexpr int32_t kEAcute = -23;
constexpr int32_t kEGrave = -24;
constexpr int32_t kCCedilla = -25;

// The shifted digit row of the French layout.
constexpr int32_t kShiftedDigits[10] = {kAGrave, kNoCharacter, kEAcute, '"', '\'',
                                        '(',     '-',          kEGrave, kNoCharacter, kCCedilla};

// The character of a key press after the layout's table; kNoCharacter when the key gives none.
int32_t LayoutCharacter(UINT key, bool shifted) {
    if (key >= '0' && key <= '9') return shifted ? kShiftedDigits[key - '0'] : static_cast<int32_t>(key);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return static_cast<int32_t>('0' + (key - VK_NUMPAD0));
    switch (key) {
        case VK_OEM_4:
            return shifted ? ')' : static_cast<int32_t>(VK_OEM_4);
        case VK_OEM_2:
            return shifted ? '/' : ':';
        case VK_OEM_PLUS:
            return shifted ? '+' : '=';
        case VK_DECIMAL:
        case VK_OEM_PERIOD:
            return shifted ? ';' : '.';
        case VK_OEM_COMMA:
            return shifted ? '?' : ',';
        case VK_OEM_8:
            return '!';
        case VK_TAB:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        // The arrows too: left as their codes they would type "%&'(" into names and chat.
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_LSHIFT:
        case VK_RSHIFT:
            return kNoCharacter;
        default:
            return static_cast<int32_t>(key);
    }
}

uint8_t ShiftKeysDown() {
    return (g_input.keyDown[VK_SHIFT] || g_input.keyDown[VK_LSHIFT] || g_input.keyDown[VK_RSHIFT]) ? 1 : 0;
}

void OnKeyDown(UINT key) {
    if (key == VK_UP) g_input.step = -1;
    if (key == VK_DOWN) g_input.step = +1;
    if (key >= 256) return;
    g_input.keyDown[key] = 1;
    if (key == VK_F12) PostMessage(g_mainWindow, WM_QUIT, 0, 0);

    // The numeric pad's operator keys and F1 to F23 give no character, the decimal point excepted.
    bool ready = !(key >= VK_MULTIPLY && key <= 134 && key != VK_DECIMAL);
    g_shiftState = ShiftKeysDown();
    if (g_shiftState) g_input.shifted = 1;

    int32_t character = static_cast<int32_t>(key);
    if (key == VK_CAPITAL) {
        g_capsLock = g_capsLock ? 0 : 1;
    } else if (ready) {
        // The digit row and punctuation type the player's layout's characters, except on the French
        // layout, whose characters are the table's.
        int32_t typed = kNoLayoutCharacter;
        character = TakeLayoutCharacter(key, &typed) ? typed : LayoutCharacter(key, g_input.shifted != 0);
        if (character == kNoCharacter || character == kNoLayoutCharacter) {
            character = static_cast<int32_t>(key);
            ready = false;
        }
    }
    g_input.character = character;
    g_input.characterReady = ready ? 1 : 0;
    g_characterTypedInAFrame = g_pumping;
}

void OnKeyUp(UINT key) {
    if (key < 256) g_input.keyDown[key] = 0;
    g_shiftState = ShiftKeysDown();
    if (g_shiftState) g_input.shifted = 1;
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP;
}

// Key messages waiting behind a key message are handled in the same pump step as long as none can
// overwrite what the screens have not read yet: the step ends with a typed character, an arrow's step,
// or a key pressed in this step going up or down again. So typing keeps pace with slow frames, one key
// a frame, where one message a frame fell behind.
void TakeFollowingKeys(const MSG& first) {
    bool pressed[256] = {};
    MSG message = first;
    while (IsKeyMessage(message.message)) {
        if (message.message == WM_KEYDOWN && message.wParam < 256) pressed[message.wParam] = true;
        if (g_input.characterReady || g_input.step != 0) return;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD)) return;
        if (!IsKeyMessage(message.message) || message.wParam >= 256 || pressed[message.wParam]) return;
        if (!GetMessageA(&message, nullptr, 0, 0)) return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Takes and dispatches every waiting message.
void DrainMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&message, nullptr, 0, 0)) {
            if (message.wParam == 0) g_quitSeen = 1;
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

void ResetKeyboardState() {
    g_capsLock = 0;
    g_shiftState = 0;
}

void StripLineBreaks(char* text) {
    if (!text) return;
    char* out = text;
    for (const char* in = text; *in; in++)
        if (*in != '\r' && *in != '\n') *out++ = *in;
    *out = '\0';
}

bool ReadTitleFile(const char* path, char (&title)[kTitleSize]) {
    std::string text;
    // Packed or plain, the file is read whole and bounded: a packed header cannot make us allocate
    // or write more than the file holds.
    if (!ReadPackedText(path, &text)) {
        Trace("title file unreadable, using the built-in title");
        std::snprintf(title, kTitleSize, "%s", kDefaultTitle);
        return false;
    }
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const size_t length = std::min<size_t>(end, kTitleSize - 1);
    std::memcpy(title, text.data(), length);
    title[length] = '\0';
    return true;
}

bool OpenGameWindow(HINSTANCE instance, int showCommand) {
    ReadTitleFile(kTitleFile, g_windowTitle);

    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = g_windowTitle;
    RegisterClassA(&windowClass);

    RECT desktop{};
    // Without a desktop size (or with a zero height) the defaults stay: no division by zero.
    if (GetClientRect(GetDesktopWindow(), &desktop) && desktop.right > 0 && desktop.bottom > 0) {
        g_desktopWidth = std::max<int32_t>(desktop.right, kMinimumDesktopWidth);
        g_desktopAspect = static_cast<float>(desktop.right) / static_cast<float>(desktop.bottom) *
                          kDesktopAspectFactor;
    } else {
        Trace("desktop size unknown");
        desktop = RECT{0, 0, g_desktopWidth, static_cast<LONG>(g_desktopWidth * 3 / 4)};
    }

    g_mainWindow = CreateWindowExA(0, g_windowTitle, g_windowTitle, WS_POPUP, 0, 0, desktop.right,
                                   desktop.bottom, nullptr, nullptr, instance, nullptr);
    if (!g_mainWindow) return false;
    g_instance = instance;
    ShowWindow(g_mainWindow, showCommand);
    UpdateWindow(g_mainWindow);

    std::memset(g_input.keyDown, 0, sizeof g_input.keyDown);
    for (int pass = 0; pass < kStartupDrainPasses; pass++) {
        DrainMessages();
        Sleep(1);
    }
    return true;
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_input.step = 0;
    g_input.shifted = (g_capsLock || g_shiftState) ? 1 : 0;
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            OnActivate(HIWORD(wParam) != 0 ? 1 : 0, LOWORD(wParam) != 0 ? 1 : 0);
            return 0;
        case WM_ACTIVATEAPP:
            return 0;
        case WM_SETCURSOR:
            // The screens draw their own cursor.
            SetCursor(nullptr);
            return TRUE;
        case WM_MOUSEMOVE: {
            POINT cursor{};
            if (GetCursorPos(&cursor)) {
                g_input.mouseX = cursor.x;
                g_input.mouseY = cursor.y;
            }
            break;
        }
        case WM_LBUTTONDOWN:
            g_input.PressLeftButton();
            break;
        case WM_LBUTTONUP:
            g_input.ReleaseLeftButton();
            break;
        case WM_RBUTTONDOWN:
            g_input.rightButton = 1;
            break;
        case WM_RBUTTONUP:
            g_input.rightButton = 0;
            break;
        case WM_MOUSEWHEEL: {
            const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
            if (delta > 0) g_input.step = -1;
            if (delta < 0) g_input.step = +1;
            break;
        }
        case WM_KEYDOWN:
            OnKeyDown(static_cast<UINT>(wParam));
            break;
        case WM_KEYUP:
            OnKeyUp(static_cast<UINT>(wParam));
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool PumpMessage() {
    g_input.step = 0;
    // Each frame pumps once: a character typed in the last frame that no field took is dropped, or it
    // would land in whatever field opens next.
    if (g_characterTypedInAFrame) g_input.characterReady = 0;
    // Every quit the program posts means the end: once one is taken, every later loop ends too, so a
    // quit taken by the intro's or the pictures' pump is not lost.
    if (g_quitSeen) return false;
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return true;
    if (!GetMessageA(&message, nullptr, 0, 0)) {
        if (message.wParam != 0) return true;
        g_quitSeen = 1;
        return false;
    }
    TranslateMessage(&message);
    g_pumping = true;
    DispatchMessageA(&message);
    TakeFollowingKeys(message);
    g_pumping = false;
    return true;
}

void ForgetStartUpKeys() {
    DrainMessages();
    std::fill(std::begin(g_input.keyDown), std::end(g_input.keyDown), 0);
    g_input.characterReady = 0;
}

void StartTimer() {
    QueryPerformanceFrequency(&g_timerFrequency);
    QueryPerformanceCounter(&g_timerLast);
}

double ElapsedTicks() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    if (g_timerFrequency.QuadPart <= 0) QueryPerformanceFrequency(&g_timerFrequency);
    const int64_t thousandths = (now.QuadPart - g_timerLast.QuadPart) * 1000;
    g_timerLast = now;
    return static_cast<double>(thousandths) / static_cast<double>(g_timerFrequency.QuadPart) *
           kTicksPerMillisecond;
}

void OnActivate(uint8_t minimized, uint8_t activated) {
    if (g_options.soundSystem != 1) return;
    if (minimized && g_musicControl.pause) g_musicControl.pause();
    if (activated && g_musicControl.running && g_musicControl.running() && g_musicControl.resume)
        g_musicControl.resume();
}
