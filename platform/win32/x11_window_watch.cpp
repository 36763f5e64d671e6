#include "platform/win32/x11_window_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <cstring>

namespace {

constexpr int kWatchedWindows = 8;

struct Watched {
    std::atomic<unsigned long> xWindow{0};  // 0: free slot
    std::atomic<bool> lost{false};
    bool reported = false;      // touched on the window thread only, as is sdl
    SDL_Window* sdl = nullptr;
};

std::array<Watched, kWatchedWindows> g_watched;
XErrorHandler g_previousHandler = nullptr;
std::atomic<bool> g_handlerInstalled{false};

// Runs inside whatever Xlib call met the error, on any thread: it only reads and sets atomics.
int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        for (Watched& watched : g_watched)
            if (watched.xWindow.load() != 0 && watched.xWindow.load() == error->resourceid) {
                watched.lost.store(true);
                return 0;
            }
    }
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

unsigned long XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

}  // namespace

void WatchX11Window(SDL_Window* window) {
    const unsigned long xWindow = XWindowOf(window);
    if (xWindow == 0) return;
    for (Watched& watched : g_watched) {
        if (watched.xWindow.load() != 0) continue;
        watched.sdl = window;
        watched.reported = false;
        watched.lost.store(false);
        watched.xWindow.store(xWindow);
        break;
    }
    if (!g_handlerInstalled.exchange(true)) g_previousHandler = XSetErrorHandler(OnXError);
}

void UnwatchX11Window(SDL_Window* window) {
    for (Watched& watched : g_watched) {
        if (watched.sdl != window || watched.xWindow.load() == 0) continue;
        watched.sdl = nullptr;
        // A lost window's id stays watched: requests already on their way still fail on it.
        if (!watched.lost.load()) watched.xWindow.store(0);
    }
}

bool TakeLostX11Window(SDL_Window* window) {
    for (Watched& watched : g_watched) {
        if (watched.sdl != window || watched.reported || !watched.lost.load()) continue;
        watched.reported = true;
        return true;
    }
    return false;
}
