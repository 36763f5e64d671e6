// xwin wait TITLE SECONDS | shot TITLE FILE.png | destroy TITLE | gone TITLE SECONDS
//      | colour TITLE X Y W H R G B TOLERANCE FRACTION SECONDS
// The X window of a program under test, found by its title on $DISPLAY: wait for it to be mapped, save
// its pixels as PNG, destroy it from outside (as a window manager or xkill would), wait until no such
// window is left, or wait until at least FRACTION of the region's pixels lie within TOLERANCE (each
// channel) of the colour. Exit 0, 1 on a timeout or a missing window, 2 on bad usage.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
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

// The RGB pixels of a part of the window; empty when it cannot be read.
std::vector<uint8_t> Pixels(Display* display, Window window, int x, int y, int width, int height) {
    XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; row++)
        for (int column = 0; column < width; column++) {
            const unsigned long pixel = XGetPixel(image, column, row);
            uint8_t* out = &rgb[(static_cast<size_t>(row) * width + column) * 3];
            out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = static_cast<uint8_t>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    XDestroyImage(image);
    return rgb;
}

bool Shot(Display* display, Window window, const char* path) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    const std::vector<uint8_t> rgb = Pixels(display, window, 0, 0, attributes.width, attributes.height);
    return !rgb.empty() && WritePng(path, attributes.width, attributes.height, 3, rgb);
}

// argv: X Y W H R G B TOLERANCE FRACTION SECONDS.
bool WaitForColour(Display* display, const char* title, char** argv) {
    int v[8];
    for (int i = 0; i < 8; i++) v[i] = std::atoi(argv[i]);
    const double fraction = std::atof(argv[8]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[9]));
    if (v[2] <= 0 || v[3] <= 0) return false;
    for (;;) {
        const Window window = FindTitled(display, DefaultRootWindow(display), title);
        const std::vector<uint8_t> rgb = window ? Pixels(display, window, v[0], v[1], v[2], v[3]) : std::vector<uint8_t>{};
        size_t near = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (std::abs(rgb[i] - v[4]) <= v[7] && std::abs(rgb[i + 1] - v[5]) <= v[7] && std::abs(rgb[i + 2] - v[6]) <= v[7])
                near++;
        if (!rgb.empty() && near >= fraction * (rgb.size() / 3)) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: xwin wait|gone TITLE SECONDS | shot TITLE FILE.png | destroy TITLE\n"
                 "       | colour TITLE X Y W H R G B TOLERANCE FRACTION SECONDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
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
    } else if (command == "colour" && argc == 13) {
        result = WaitForColour(display, title, argv + 3) ? 0 : 1;
        if (result) std::fprintf(stderr, "xwin: the colour never showed in \"%s\"\n", title);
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
