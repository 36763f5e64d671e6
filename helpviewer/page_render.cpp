/*
 * Renders one page into a zeroed width x height buffer the way the help panel does, then reports
 * what the render produced. When the page cannot be opened it returns at once with opened false,
 * the buffer still zero and every count left at zero. On success it times parse, prepare and
 * render, counts the page's nodes, fonts and images, and, when blur is asked for, applies the
 * panel's alpha softening afterwards.
 */
#include "helpviewer/page_render.h"

#include <chrono>

#include "helpviewer/panel.h"

RenderedPage RenderPage(HtmlViewer& viewer, const std::string& folder, const std::string& name, int width,
                        int height, bool blur) {
    RenderedPage page;
    page.width = width;
    page.height = height;
    page.canvas.assign(size_t(width) * size_t(height), 0);
    viewer.ClearNodes();
    viewer.Clear();
    viewer.baseFolder = folder;
    viewer.SetCanvas(page.canvas.data());
    viewer.SetCanvasSize(width, height);
    // Glyph loads are the rise in the global counter across this render, so earlier loads are not
    // counted.
    const uint64_t loadsBefore = g_glyphLoads;
    const auto start = std::chrono::steady_clock::now();
    // LoadPage must return exactly 1 for the page to count as opened.
    page.opened = viewer.PageExists(name.c_str()) && viewer.LoadPage(name.c_str()) == 1;
    if (!page.opened) return page;
    viewer.InitDefaultStyles();
    viewer.Render();
    // Taken before the blur, so the time covers only parse, prepare and render.
    page.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    page.glyphLoads = g_glyphLoads - loadsBefore;
    page.pageHeight = viewer.GetPageHeight();
    page.nodeCount = int(viewer.nodes.size());
    page.fontCount = int(viewer.fonts.size());
    for (const HtmlNode* node : viewer.nodes) {
        if (node->type != kNodeImage) continue;
        page.imageCount++;
        if (static_cast<const ViewerImage*>(node)->pixels) page.imagesLoaded++;
    }
    if (blur) {
        std::vector<uint8_t> alphas(page.canvas.size());
        for (size_t i = 0; i < alphas.size(); i++) alphas[i] = uint8_t(page.canvas[i] >> 24);
        // The alpha bytes are blurred as their own plane over the rows the page actually covers,
        // at most height; the colour bytes are then put back unchanged.
        HtmlPanel::BlurAlpha(alphas.data(), width, std::min(page.pageHeight, height));
        for (size_t i = 0; i < alphas.size(); i++)
            page.canvas[i] = (page.canvas[i] & 0xFFFFFFu) | uint32_t(alphas[i]) << 24;
    }
    return page;
}
