#include "platform/win32/window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/x11_window_watch.h"

namespace {

constexpr std::uintptr_t kDesktopId = 0x10;
constexpr std::uintptr_t kFirstWindowId = 0x100;
constexpr ATOM kFirstAtom = 0xC000;

struct WindowRecord {
    SDL_Window* sdl = nullptr;
    WNDPROC procedure = nullptr;
    int backBufferWidth = 0;  // non-zero while a full-screen device shows its back buffer here
    int backBufferHeight = 0;
    int devices = 0;  // graphics devices drawing into the SDL window
    bool pointerSeen = false;  // the pointer's last place over the window, in window pixels
    int pointerX = 0;
    int pointerY = 0;
};

struct QueuedInput {
    MSG message;
    bool layoutText = false;  // a key press whose character is the layout's text
    int32_t character = kNoLayoutCharacter;
};

struct WindowSystem {
    std::mutex mutex;  // guards everything below; never held while a window procedure runs
    bool videoReady = false;
    std::map<std::string, WNDPROC> classes;  // by lower-case name
    std::map<std::uintptr_t, WindowRecord> windows;
    // Windows destroyed while a device still drew into them: hidden, closed when the last device goes.
    std::map<std::uintptr_t, WindowRecord> orphans;
    std::uintptr_t nextWindowId = kFirstWindowId;
    std::deque<MSG> posted;
    std::deque<QueuedInput> input;
    bool frenchLayout = false;
    bool typingKeyJustPressed = false;  // the last event was the press of a key that types text
    // The layout character of the key message last taken from the queue, for TakeLayoutCharacter.
    QueuedInput taken{};
    bool quitPending = false;
    int quitCode = 0;
    POINT cursor = {0, 0};
    HCURSOR cursorShown = nullptr;
    bool leftDown = false;
    bool rightDown = false;
    // A press ended by a focus loss is still held in SDL's own button state, which then drops the next
    // real press as a repeat; once the focus is back, the release that follows stands for the click.
    bool leftEndedByFocus = false;
    bool rightEndedByFocus = false;
    bool focusBackSinceEnded = false;
    bool shiftDown = false;
    PumpObserver observer = nullptr;
    void* observerContext = nullptr;
};

WindowSystem g_windowSystem;

std::uintptr_t IdOf(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}
HWND HandleOf(std::uintptr_t id) {
    return reinterpret_cast<HWND>(id);
}

std::string Lower(const char* text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Caller holds the lock.
bool EnsureVideo(WindowSystem& system) {
    if (!system.videoReady) system.videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return system.videoReady;
}

WindowRecord* FindWindow(WindowSystem& system, HWND window) {
    auto it = system.windows.find(IdOf(window));
    return it == system.windows.end() ? nullptr : &it->second;
}

HWND WindowOfSdlId(WindowSystem& system, Uint32 sdlId) {
    for (auto& [id, record] : system.windows)
        if (SDL_GetWindowID(record.sdl) == sdlId) return HandleOf(id);
    // Events without a window go to the first window, the game's only one; those of a window already
    // destroyed go nowhere.
    if (sdlId != 0 || system.windows.empty()) return nullptr;
    return HandleOf(system.windows.begin()->first);
}

// Window pixels as the game sees them: back-buffer pixels while a full-screen device is open.
POINT ClientPoint(WindowSystem& system, HWND window, int x, int y) {
    WindowRecord* record = FindWindow(system, window);
    if (!record || record->backBufferWidth <= 0 || record->backBufferHeight <= 0) return POINT{x, y};
    int width = 0, height = 0;
    SDL_GetWindowSize(record->sdl, &width, &height);
    if (width <= 0 || height <= 0) return POINT{x, y};
    return POINT{static_cast<LONG>(int64_t(x) * record->backBufferWidth / width),
                 static_cast<LONG>(int64_t(y) * record->backBufferHeight / height)};
}

POINT ScreenPoint(WindowSystem& system, HWND window, POINT client) {
    WindowRecord* record = FindWindow(system, window);
    // A full-screen back buffer is the whole screen.
    if (!record || record->backBufferWidth > 0) return client;
    int left = 0, top = 0;
    SDL_GetWindowPosition(record->sdl, &left, &top);
    return POINT{left + client.x, top + client.y};
}

WPARAM MouseFlags(const WindowSystem& system) {
    return (system.leftDown ? MK_LBUTTON : 0) | (system.rightDown ? MK_RBUTTON : 0) |
           (system.shiftDown ? MK_SHIFT : 0);
}

void Queue(WindowSystem& system, HWND window, UINT message, WPARAM wParam, LPARAM lParam, POINT point) {
    if (!window) return;
    system.input.push_back(QueuedInput{MSG{window, message, wParam, lParam, SDL_GetTicks(), point}});
}

LPARAM PackPoint(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
}

void TranslateKey(WindowSystem& system, const SDL_Event& event) {
    const int scancode = event.key.keysym.scancode;
    // keysym.sym is the key's unshifted character on the player's layout.
    const int layoutKey = event.key.keysym.sym;
    const UINT key = LayoutVirtualKey(scancode, layoutKey);
    if (key == 0) return;
    const bool down = event.type == SDL_KEYDOWN;
    if (key == VK_SHIFT) system.shiftDown = down;
    // Repeat count 1; bit 30 the key's previous state, bit 31 set on release.
    DWORD flags = 1;
    if (!down)
        flags |= 0xC0000000u;
    else if (event.key.repeat)
        flags |= 0x40000000u;
    const HWND window = WindowOfSdlId(system, event.key.windowID);
    Queue(system, window, down ? WM_KEYDOWN : WM_KEYUP, key, static_cast<LPARAM>(flags), system.cursor);
    // Its character comes with the text event that follows; a dead key's press types none.
    const bool altGr = (event.key.keysym.mod & (KMOD_RALT | KMOD_MODE)) != 0;
    if (down && window && TypesLayoutText(scancode, layoutKey, system.frenchLayout, altGr))
        system.input.back().layoutText = true;
}

// Text that no key press of this batch typed (an input method, a compose sequence, a key the layout
// has no position for) comes as Windows sends it: one VK_PACKET press and release per character.
void QueuePacketCharacters(WindowSystem& system, const SDL_Event& event) {
    const HWND window = WindowOfSdlId(system, event.text.windowID);
    if (!window) return;
    const char* text = event.text.text;
    while (*text) {
        const auto lead = static_cast<unsigned char>(*text);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char one[5] = {};
        for (size_t i = 0; i < length && text[i]; i++) one[i] = text[i];
        text += std::strlen(one);
        const int32_t character = WindowsCharacterOf(one);
        if (character == kNoLayoutCharacter) continue;
        Queue(system, window, WM_KEYDOWN, VK_PACKET, 1, system.cursor);
        system.input.back().layoutText = true;
        system.input.back().character = character;
        Queue(system, window, WM_KEYUP, VK_PACKET, static_cast<LPARAM>(0xC0000001u), system.cursor);
    }
}

void TranslateText(WindowSystem& system, const SDL_Event& event, bool afterKeyPress) {
    if (!afterKeyPress) return QueuePacketCharacters(system, event);
    // The text belongs to the key press just queued, if it waits for one, or if it is not what the
    // table would make of the key (a letter composed with the dead key before it): never another letter.
    if (system.input.empty()) return;
    QueuedInput& last = system.input.back();
    if (last.message.message != WM_KEYDOWN || last.character != kNoLayoutCharacter) return;
    if (!last.layoutText && !TextReplacesTableCharacter(static_cast<UINT>(last.message.wParam), event.text.text))
        return;
    last.layoutText = true;
    last.character = WindowsCharacterOf(event.text.text);
}

void TranslateMotion(WindowSystem& system, const SDL_Event& event) {
    const HWND window = WindowOfSdlId(system, event.motion.windowID);
    if (WindowRecord* record = FindWindow(system, window)) {
        record->pointerSeen = true;
        record->pointerX = event.motion.x;
        record->pointerY = event.motion.y;
    }
    const POINT client = ClientPoint(system, window, event.motion.x, event.motion.y);
    const POINT point = ScreenPoint(system, window, client);
    Queue(system, window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE),
          point);
    Queue(system, window, WM_MOUSEMOVE, MouseFlags(system), PackPoint(client.x, client.y), point);
}

void TranslateButton(WindowSystem& system, const SDL_Event& event) {
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    const bool left = event.button.button == SDL_BUTTON_LEFT;
    if (!left && event.button.button != SDL_BUTTON_RIGHT) return;
    bool& held = left ? system.leftDown : system.rightDown;
    bool& endedByFocus = left ? system.leftEndedByFocus : system.rightEndedByFocus;
    const UINT press = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    const UINT release = left ? WM_LBUTTONUP : WM_RBUTTONUP;
    const bool wholeClick = !down && !held && endedByFocus && system.focusBackSinceEnded;
    endedByFocus = false;

    const HWND window = WindowOfSdlId(system, event.button.windowID);
    const POINT client = ClientPoint(system, window, event.button.x, event.button.y);
    const POINT point = ScreenPoint(system, window, client);
    if (down || wholeClick) {
        held = true;
        Queue(system, window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, press),
              point);
        Queue(system, window, press, MouseFlags(system), PackPoint(client.x, client.y), point);
    }
    if (!down) {
        held = false;
        Queue(system, window, release, MouseFlags(system), PackPoint(client.x, client.y), point);
    }
}

void TranslateWheel(WindowSystem& system, const SDL_Event& event) {
    int notches = event.wheel.y;
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    if (notches == 0) return;
    // Positive: turned away from the user.
    const int delta = std::clamp(notches * WHEEL_DELTA, -32768, 32767);
    const HWND window = WindowOfSdlId(system, event.wheel.windowID);
    Queue(system, window, WM_MOUSEWHEEL,
          MAKEWPARAM(static_cast<WORD>(MouseFlags(system)), static_cast<WORD>(static_cast<short>(delta))),
          PackPoint(system.cursor.x, system.cursor.y), system.cursor);
}

// A button let go while another window has the focus is never reported to this one: the press ends
// with the focus, or the game would go on dragging or clicking with no button held.
void ReleaseButtons(WindowSystem& system, HWND window) {
    const WindowRecord* record = FindWindow(system, window);
    const POINT client =
        record ? ClientPoint(system, window, record->pointerX, record->pointerY) : POINT{0, 0};
    system.focusBackSinceEnded = false;
    if (system.leftDown) {
        system.leftDown = false;
        system.leftEndedByFocus = true;
        Queue(system, window, WM_LBUTTONUP, MouseFlags(system), PackPoint(client.x, client.y), system.cursor);
    }
    if (system.rightDown) {
        system.rightDown = false;
        system.rightEndedByFocus = true;
        Queue(system, window, WM_RBUTTONUP, MouseFlags(system), PackPoint(client.x, client.y), system.cursor);
    }
}

void TranslateWindowEvent(WindowSystem& system, const SDL_Event& event) {
    const HWND window = WindowOfSdlId(system, event.window.windowID);
    switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            Queue(system, window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, system.cursor);
            return;
        case SDL_WINDOWEVENT_RESTORED:
            Queue(system, window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0, system.cursor);
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            system.focusBackSinceEnded = true;
            Queue(system, window, WM_ACTIVATEAPP, TRUE, 0, system.cursor);
            Queue(system, window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0, system.cursor);
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Queue(system, window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0, system.cursor);
            Queue(system, window, WM_ACTIVATEAPP, FALSE, 0, system.cursor);
            ReleaseButtons(system, window);
            return;
        case SDL_WINDOWEVENT_CLOSE:
            Queue(system, window, WM_CLOSE, 0, 0, system.cursor);
            return;
        default:
            return;
    }
}

// Printable keys and the numeric pad type text; the controls, modifiers, arrows and function keys none.
bool MayTypeText(const SDL_Keysym& key) {
    if (key.scancode >= SDL_SCANCODE_KP_DIVIDE && key.scancode <= SDL_SCANCODE_KP_PERIOD) return true;
    return key.sym >= SDLK_SPACE && key.sym != SDLK_DELETE && (key.sym & SDLK_SCANCODE_MASK) == 0;
}

void TranslateEvent(WindowSystem& system, const SDL_Event& event) {
    // A key press's text follows it straight away in the window system's events.
    const bool afterKeyPress = system.typingKeyJustPressed;
    system.typingKeyJustPressed = event.type == SDL_KEYDOWN && MayTypeText(event.key.keysym);
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return TranslateKey(system, event);
        case SDL_TEXTINPUT: return TranslateText(system, event, afterKeyPress);
        case SDL_MOUSEMOTION: return TranslateMotion(system, event);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return TranslateButton(system, event);
        case SDL_MOUSEWHEEL: return TranslateWheel(system, event);
        case SDL_WINDOWEVENT: return TranslateWindowEvent(system, event);
        case SDL_QUIT:
            // The desktop's close request or an interrupt signal: close the window as its close box would.
            if (!system.windows.empty())
                Queue(system, HandleOf(system.windows.begin()->first), WM_CLOSE, 0, 0, system.cursor);
            return;
        default:
            return;
    }
}

// Caller holds the lock.
void TakeSdlEvents(WindowSystem& system) {
    if (!system.videoReady) return;
    SDL_PumpEvents();
    system.frenchLayout = IsFrenchLayout(SDL_GetKeyFromScancode(SDL_SCANCODE_1));
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        TranslateEvent(system, event);
    // A window destroyed from outside is closed as its close box would close it.
    for (auto& [id, record] : system.windows)
        if (TakeLostX11Window(record.sdl)) Queue(system, HandleOf(id), WM_CLOSE, 0, 0, system.cursor);
}

bool IsMouseMessage(UINT message) {
    return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL;
}

}  // namespace

HGDIOBJ GetStockObject(int object) {
    static int blackBrush;
    return object == BLACK_BRUSH ? &blackBrush : nullptr;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    const auto [it, added] =
        system.classes.emplace(Lower(windowClass->lpszClassName), windowClass->lpfnWndProc);
    if (!added) return 0;
    return static_cast<ATOM>(kFirstAtom + system.classes.size() - 1);
}

HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*) {
    if (!className) return nullptr;
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    auto cls = system.classes.find(Lower(className));
    if (cls == system.classes.end() || !EnsureVideo(system)) return nullptr;
    Uint32 flags = (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    // The graphics facades draw into this window with OpenGL; a window without it still serves input.
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, std::max(width, 1), std::max(height, 1),
                                       flags | SDL_WINDOW_OPENGL);
    if (!sdl)
        sdl = SDL_CreateWindow(title ? title : "", x, y, std::max(width, 1), std::max(height, 1), flags);
    if (!sdl) return nullptr;
    WatchX11Window(sdl);
    const std::uintptr_t id = system.nextWindowId++;
    system.windows[id] = WindowRecord{sdl, cls->second};
    return HandleOf(id);
}

BOOL DestroyWindow(HWND window) {
    WindowSystem& system = g_windowSystem;
    WNDPROC procedure;
    {
        std::lock_guard lock(system.mutex);
        WindowRecord* record = FindWindow(system, window);
        if (!record) return FALSE;
        procedure = record->procedure;
    }
    procedure(window, WM_DESTROY, 0, 0);
    std::lock_guard lock(system.mutex);
    auto it = system.windows.find(IdOf(window));
    if (it == system.windows.end()) return TRUE;  // the procedure destroyed it already
    // A device may still present into it (a close during the intro): it stays, hidden, until released.
    if (it->second.devices > 0) {
        SDL_HideWindow(it->second.sdl);
        system.orphans[it->first] = it->second;
    } else {
        SDL_DestroyWindow(it->second.sdl);
        UnwatchX11Window(it->second.sdl);
    }
    system.windows.erase(it);
    auto forWindow = [window](const MSG& message) { return message.hwnd == window; };
    std::erase_if(system.posted, forWindow);
    std::erase_if(system.input, [window](const QueuedInput& queued) { return queued.message.hwnd == window; });
    return TRUE;
}

BOOL ShowWindow(HWND window, int showCommand) {
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    WindowRecord* record = FindWindow(system, window);
    if (!record) return FALSE;
    const bool wasVisible = (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN) != 0;
    if (showCommand == SW_HIDE)
        SDL_HideWindow(record->sdl);
    else
        SDL_ShowWindow(record->sdl);
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    return FindWindow(system, window) ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
    return HandleOf(kDesktopId);
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    int width = 0, height = 0;
    if (IdOf(window) == kDesktopId) {
        SDL_DisplayMode mode;
        if (!EnsureVideo(system) || SDL_GetDesktopDisplayMode(0, &mode) != 0) return FALSE;
        width = mode.w;
        height = mode.h;
    } else {
        WindowRecord* record = FindWindow(system, window);
        if (!record) return FALSE;
        SDL_GetWindowSize(record->sdl, &width, &height);
    }
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    const HCURSOR previous = system.cursorShown;
    system.cursorShown = cursor;
    if (EnsureVideo(system)) SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
    return previous;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    *point = system.cursor;
    return TRUE;
}

BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    if (!message) return FALSE;
    WindowSystem& system = g_windowSystem;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!remove && !(removeFlags & PM_NOYIELD)) {
        PumpObserver observer;
        void* context;
        {
            std::lock_guard lock(system.mutex);
            observer = system.observer;
            context = system.observerContext;
        }
        // Outside the lock: the observer may post, inject or peek itself.
        if (observer) observer(context);
    }
    std::lock_guard lock(system.mutex);
    if (!system.posted.empty()) {
        *message = system.posted.front();
        if (remove) system.posted.pop_front();
        return TRUE;
    }
    if (system.input.empty()) TakeSdlEvents(system);
    if (!system.input.empty()) {
        *message = system.input.front().message;
        if (remove) {
            system.taken = system.input.front();
            system.input.pop_front();
            if (IsMouseMessage(message->message)) system.cursor = message->pt;
        }
        return TRUE;
    }
    if (system.quitPending) {
        *message =
            MSG{nullptr, WM_QUIT, static_cast<WPARAM>(system.quitCode), 0, SDL_GetTicks(), system.cursor};
        if (remove) system.quitPending = false;
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (!message) return -1;
    while (!PeekMessageA(message, window, filterMin, filterMax, PM_REMOVE)) {
        bool video;
        {
            std::lock_guard lock(g_windowSystem.mutex);
            video = g_windowSystem.videoReady;
        }
        // Short waits: a message posted by another thread does not wake SDL.
        if (video)
            SDL_WaitEventTimeout(nullptr, 5);
        else
            SDL_Delay(5);
    }
    return message->message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (!message) return 0;
    WNDPROC procedure;
    {
        std::lock_guard lock(g_windowSystem.mutex);
        WindowRecord* record = FindWindow(g_windowSystem, message->hwnd);
        if (!record) return 0;
        procedure = record->procedure;
    }
    return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    if (window && !FindWindow(system, window)) return FALSE;
    system.posted.push_back(MSG{window, message, wParam, lParam, SDL_GetTicks(), system.cursor});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    std::lock_guard lock(g_windowSystem.mutex);
    g_windowSystem.quitPending = true;
    g_windowSystem.quitCode = exitCode;
}

SDL_Window* SdlWindowOf(HWND window) {
    std::lock_guard lock(g_windowSystem.mutex);
    WindowRecord* record = FindWindow(g_windowSystem, window);
    return record ? record->sdl : nullptr;
}

void SetFullScreenBackBuffer(HWND window, int width, int height) {
    if (!window) return;
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    WindowRecord* record = FindWindow(system, window);
    if (!record) return;
    const bool on = width > 0 && height > 0;
    const int oldWidth = record->backBufferWidth, oldHeight = record->backBufferHeight;
    record->backBufferWidth = on ? width : 0;
    record->backBufferHeight = on ? height : 0;
    if (record->backBufferWidth == oldWidth && record->backBufferHeight == oldHeight) return;
    // The pointer's place in the game's pixels changed with them: a move taken before (the first one
    // after start-up, before the device existed) would leave the game's cursor where the pointer is
    // not. As Windows does when a window changes under the pointer, a move to where it is follows.
    TakeSdlEvents(system);  // moves already made come first
    if (!record->pointerSeen) return;
    const POINT client = ClientPoint(system, window, record->pointerX, record->pointerY);
    const POINT point = ScreenPoint(system, window, client);
    Queue(system, window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE),
          point);
    Queue(system, window, WM_MOUSEMOVE, MouseFlags(system), PackPoint(client.x, client.y), point);
}

bool TakeLayoutCharacter(UINT key, int32_t* character) {
    std::lock_guard lock(g_windowSystem.mutex);
    QueuedInput& taken = g_windowSystem.taken;
    if (!taken.layoutText || taken.message.message != WM_KEYDOWN || taken.message.wParam != key) return false;
    taken.layoutText = false;
    if (character) *character = taken.character;
    return true;
}

void SetPumpObserver(PumpObserver observer, void* context) {
    std::lock_guard lock(g_windowSystem.mutex);
    g_windowSystem.observer = observer;
    g_windowSystem.observerContext = observer ? context : nullptr;
}

int PendingMessageCount() {
    WindowSystem& system = g_windowSystem;
    std::lock_guard lock(system.mutex);
    TakeSdlEvents(system);
    return static_cast<int>(system.posted.size() + system.input.size()) + (system.quitPending ? 1 : 0);
}

void AttachDevice(HWND window, bool attached) {
    if (!window) return;
    std::lock_guard lock(g_windowSystem.mutex);
    if (WindowRecord* record = FindWindow(g_windowSystem, window)) {
        record->devices = std::max(0, record->devices + (attached ? 1 : -1));
        return;
    }
    auto orphan = g_windowSystem.orphans.find(IdOf(window));
    if (orphan == g_windowSystem.orphans.end() || attached) return;
    if (--orphan->second.devices > 0) return;
    SDL_DestroyWindow(orphan->second.sdl);
    UnwatchX11Window(orphan->second.sdl);
    g_windowSystem.orphans.erase(orphan);
}
