#pragma once
// The one game window on an SDL window, its window class and procedure, the message queue fed by SDL's
// events, the cursor and the desktop size.
//
// Input reaches the window procedure as the messages Windows sends, with the virtual-key codes of the
// player's layout (virtual_keys.h). Posted messages come before input, and the quit message
// after both, as on Windows. Only the thread that created the window pumps and dispatches; any thread may
// post.

#include "platform/win32/base_types.h"
#include "platform/win32/virtual_keys.h"

struct SDL_Window;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;

// WM_ACTIVATE: low word of wParam.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
// Button and shift flags in the wParam of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr short WHEEL_DELTA = 120;
// Hit-test code in the low word of WM_SETCURSOR's lParam.
constexpr WORD HTCLIENT = 1;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int BLACK_BRUSH = 4;
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
// A look that is no idle point: the pump observer does not run.
constexpr UINT PM_NOYIELD = 2;

inline short GET_WHEEL_DELTA_WPARAM(WPARAM wParam) {
    return static_cast<short>(HIWORD(wParam));
}

HGDIOBJ GetStockObject(int object);
// 0 when the class has no name or procedure, or a class of that name (any case) exists.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// An SDL window (borderless for WS_POPUP, hidden until shown unless WS_VISIBLE); null when the class is
// unknown or no window can be made.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* parameter);
// Sends WM_DESTROY to the window procedure, drops the window's queued messages and closes the window.
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int showCommand);
BOOL UpdateWindow(HWND window);
// The desktop window's client rectangle is the desktop's size.
HWND GetDesktopWindow();
BOOL GetClientRect(HWND window, RECT* rect);
// Null hides the system cursor over the window, anything else shows it; returns the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
// Screen pixels of the last mouse message taken from the queue.
BOOL GetCursorPos(POINT* point);

// The window and range filters are not supported: every call passes null and 0.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits for a message; 0 for WM_QUIT.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
// Characters are left to the window procedure, so nothing is translated.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
// WM_CLOSE destroys the window; every other message is ignored.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A null window posts to the queue itself; a posted WM_QUIT ends GetMessageA like PostQuitMessage.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(window, message, wParam, lParam);
}
void PostQuitMessage(int exitCode);

// The SDL window behind a window handle, for the graphics facades; null for an unknown handle.
SDL_Window* SdlWindowOf(HWND window);

// A full-screen device shows its back buffer over the whole window, as the display mode it sets would
// on Windows: while one is open, mouse messages and GetCursorPos give back-buffer pixels (the window's
// pixels scaled). A width or height of 0 gives window pixels again. Called by the Direct3D facade.
void SetFullScreenBackBuffer(HWND window, int width, int height);
// A graphics device draws into the window from its creation (attached) to its release. A window
// destroyed meanwhile is gone for the message queue but its SDL window stays, hidden, until the last
// device lets it go, so that a frame still presented after a close draws into something.
void AttachDevice(HWND window, bool attached);

// For a WM_KEYDOWN of key just taken from the queue whose character is the layout's text (the digit row
// and punctuation on every layout but the French one): true once, with that character as
// WindowsCharacterOf gives it (kNoLayoutCharacter when the press typed none). False for every other key,
// whose character the window procedure's own table gives.
bool TakeLayoutCharacter(UINT key, int32_t* character);

// For tests that drive the game frame by frame: the observer runs on the pumping thread at every
// PeekMessageA that leaves the message in the queue (without PM_NOYIELD), before the queue is looked
// at. The game's message pump makes exactly one such call per frame, between one Present and the next
// frame. Null removes it.
using PumpObserver = void (*)(void* context);
void SetPumpObserver(PumpObserver observer, void* context);
// Messages not yet taken from the queue (posted, input and a pending quit), SDL's events included.
int PendingMessageCount();
