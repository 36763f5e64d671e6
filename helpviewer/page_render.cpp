#include "helpviewer/page_render.h"

#include <chrono>

#include "helpviewer/panel.h"

RenderedPage RenderPage(HtmlViewer& viewer, const std::string& folder, const std::string& name, int width,
                        int height, bool blur) {
    RenderedPage page;
    page.width = width;
    page.height = height;
    page.canvas.Resize(width, height);
    viewer.ClearNodes();
    viewer.Clear();
    viewer.baseFolder = folder;
    viewer.SetCanvas(&page.canvas);
    const uint64_t loadsBefore = g_glyphLoads;
    const auto start = std::chrono::steady_clock::now();
    page.opened = viewer.PageExists(name.c_str()) && viewer.LoadPage(name.c_str()) == 1;
    if (page.opened) {
        viewer.InitDefaultStyles();
        viewer.Render();
    }
    // The page moves to the caller; the viewer keeps no pointer into it.
    viewer.SetCanvas(nullptr);
    if (!page.opened) return page;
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
    if (blur) BlurCanvasAlpha(page.canvas, page.pageHeight);
    return page;
}
