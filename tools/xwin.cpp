// xwin wait TITLE SECONDS | shot TITLE FILE.png | destroy TITLE | gone TITLE SECONDS: the X window of a
// program under test, found by its title on $DISPLAY: wait for it to be mapped, save its pixels as PNG,
// destroy it from outside (as a window manager or xkill would), or wait until no such window is left.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/png_writer.h"

namespace {

Window FindTitled(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool same = std::strcmp(name, title) == 0;
        XFree(name);
        if (same) return window;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; i++) found = FindTitled(display, children[i], title);
    if (children) XFree(children);
    return found;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;  // a window may vanish between the lookup and the query
}

// Polls every 50 ms until the window is mapped (or gone, when gone is set) or the time runs out.
bool WaitFor(Display* display, const char* title, double seconds, bool gone) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const Window window = FindTitled(display, DefaultRootWindow(display), title);
        const bool shown = window && Viewable(display, window);
        if (gone ? !window : shown) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool Shot(Display* display, Window window, const char* path) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(attributes.width) * attributes.height * 3);
    for (int y = 0; y < attributes.height; y++)
        for (int x = 0; x < attributes.width; x++) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &rgb[(static_cast<size_t>(y) * attributes.width + x) * 3];
            out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = static_cast<uint8_t>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    XDestroyImage(image);
    return WritePng(path, attributes.width, attributes.height, 3, rgb);
}

int Usage() {
    std::fprintf(stderr, "usage: xwin wait|gone TITLE SECONDS | shot TITLE FILE.png | destroy TITLE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return Usage();
    const std::string command = argv[1];
    const char* title = argv[2];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xwin: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    int result = 1;
    if ((command == "wait" || command == "gone") && argc == 4) {
        result = WaitFor(display, title, std::atof(argv[3]), command == "gone") ? 0 : 1;
        if (result) std::fprintf(stderr, "xwin: timed out waiting for \"%s\"\n", title);
    } else if (command == "shot" && argc == 4) {
        const Window window = FindTitled(display, DefaultRootWindow(display), title);
        result = window && Shot(display, window, argv[3]) ? 0 : 1;
        if (result) std::fprintf(stderr, "xwin: no picture of \"%s\"\n", title);
    } else if (command == "destroy" && argc == 3) {
        const Window window = FindTitled(display, DefaultRootWindow(display), title);
        if (window) {
            XDestroyWindow(display, window);
            XSync(display, False);
            result = 0;
        } else {
            std::fprintf(stderr, "xwin: no window \"%s\"\n", title);
        }
    } else {
        XCloseDisplay(display);
        return Usage();
    }
    XCloseDisplay(display);
    return result;
}
