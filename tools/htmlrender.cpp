// htmlrender [--width W] [--height H] [--blur] [--crop] PAGE OUT.png: renders a help page through the
// viewer's own code (its folder is the base folder) and writes the canvas as an RGB picture (the page is
// opaque on screen), or with --blur as RGBA with the panel's softened alpha. --crop cuts the picture at
// the page's height. Prints the page's numbers and one line a link with its rectangle.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "helpviewer/page_render.h"
#include "platform/win32/files.h"
#include "tools/flat_png_writer.h"

namespace {

// A size given whole, or 0, which the bounds refuse: "100x" is no 100.
int WholeNumber(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end == text || *end != '\0' || value < 0 || value > 1000000 ? 0 : static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1024, height = 10000;
    bool blur = false, crop = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
            width = WholeNumber(argv[++i]);
        } else if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc) {
            height = WholeNumber(argv[++i]);
        } else if (std::strcmp(argv[i], "--blur") == 0) {
            blur = true;
        } else if (std::strcmp(argv[i], "--crop") == 0) {
            crop = true;
        } else if (argv[i][0] == '-') {
            files.clear();  // an option it does not know: the usage, never a picture under its name
            break;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2 || width < 64 || height < 64 || width > 8192 || height > 20000) {
        std::fprintf(stderr, "usage: htmlrender [--width W] [--height H] [--blur] [--crop] PAGE OUT.png\n");
        return 1;
    }
    UseRuntimeBesideProgram();
    const std::string path = files[0];
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    HtmlViewer viewer;
    const RenderedPage page = RenderPage(viewer, folder, name, width, height, blur);
    if (!page.opened) {
        std::fprintf(stderr, "htmlrender: cannot read %s\n", files[0]);
        return 1;
    }
    std::printf("height %d nodes %d fonts %d images %d/%d time-ms %.1f glyph-loads %llu\n", page.pageHeight,
                page.nodeCount, page.fontCount, page.imagesLoaded, page.imageCount, page.milliseconds,
                static_cast<unsigned long long>(page.glyphLoads));
    for (const HtmlLink* link : viewer.links)
        std::printf("link %d %d %d %d \"%s\"\n", link->x, link->y, link->width, link->height, link->GetTarget());

    const int rows = crop ? std::max(1, std::min(page.pageHeight, height)) : height;
    static_assert(kFlatPngRun == kCanvasRun, "the writer takes the canvas's packed rows as they are");
    const bool written = WriteFlatPng(files[1], width, rows, blur ? 4 : 3,
                                      [&](int y, std::vector<uint32_t>* scratch) -> const uint32_t* {
                                          if (page.canvas.RepeatsAbove(y)) return nullptr;
                                          return page.canvas.PackedRow(y, scratch);
                                      });
    if (!written) {
        std::fprintf(stderr, "htmlrender: cannot write %s\n", files[1]);
        return 1;
    }
    // The page's memory goes back whole as the process ends: freeing its images, fonts and bands one by
    // one first would only cost time.
    std::fflush(stdout);
    std::_Exit(0);
}
