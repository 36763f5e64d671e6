#pragma once
// A page opened the way the help panel opens it, into a canvas of the caller's size, for the tools, the
// tests and the benchmark: parse, prepare, render and, when asked, the panel's alpha softening.

#include <cstdint>
#include <string>
#include <vector>

#include "helpviewer/viewer.h"

struct RenderedPage {
    bool opened = false;
    std::vector<uint32_t> canvas;  // width x height pixels, bytes r, g, b, a
    int width = 0;
    int height = 0;
    int pageHeight = 0;  // GetPageHeight after the render
    int nodeCount = 0;
    int fontCount = 0;
    int imageCount = 0;
    int imagesLoaded = 0;
    double milliseconds = 0;  // parse, prepare and render
    uint64_t glyphLoads = 0;
};

// Opens folder + name (folder ends in a separator) in viewer, which keeps the page for LinkAt.
RenderedPage RenderPage(HtmlViewer& viewer, const std::string& folder, const std::string& name, int width,
                        int height, bool blur);
