// Laying out and drawing the largest help page into the panel's 1024 x 10000 canvas: the render alone
// (fonts and pictures ready), the whole open (parse, fonts, pictures, render), and the panel's alpha
// softening. Prints the FreeType glyph loads of one open against the page's text length.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "helpviewer/page_render.h"
#include "helpviewer/panel.h"
#include "platform/win32/files.h"

namespace {

namespace fs = std::filesystem;

struct Page {
    std::string folder;
    std::string name;
    uintmax_t size = 0;
};

Page LargestPage() {
    Page best;
    const std::string folder = std::string(ORBIT_RUNTIME_DIR) + "/html";
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".html") continue;
        const uintmax_t size = fs::file_size(it->path(), error);
        if (!error && size > best.size) best = {folder + "/", it->path().filename().string(), size};
    }
    return best;
}

std::vector<uint32_t> g_canvas(size_t(kCanvasWidth) * kCanvasHeight);

void Open(HtmlViewer& viewer, const Page& page) {
    viewer.ClearNodes();
    viewer.Clear();
    viewer.baseFolder = page.folder;
    viewer.SetCanvas(g_canvas.data());
    viewer.SetCanvasSize(kCanvasWidth, kCanvasHeight);
    viewer.LoadPage(page.name.c_str());
    viewer.InitDefaultStyles();
    viewer.Render();
}

void BenchRender(benchmark::State& state, const Page* page) {
    HtmlViewer viewer;
    Open(viewer, *page);
    for (auto _ : state) {
        viewer.Render();
        benchmark::DoNotOptimize(g_canvas.data());
    }
    state.counters["page_rows"] = viewer.GetPageHeight();
}

void BenchOpen(benchmark::State& state, const Page* page) {
    HtmlViewer viewer;
    for (auto _ : state) {
        Open(viewer, *page);
        benchmark::DoNotOptimize(g_canvas.data());
    }
}

void BenchBlur(benchmark::State& state, const Page* page) {
    HtmlViewer viewer;
    Open(viewer, *page);
    std::vector<uint8_t> alphas(g_canvas.size());
    for (auto _ : state) {
        for (size_t i = 0; i < alphas.size(); i++) alphas[i] = uint8_t(g_canvas[i] >> 24);
        HtmlPanel::BlurAlpha(alphas.data(), kCanvasWidth, viewer.GetPageHeight());
        benchmark::DoNotOptimize(alphas.data());
    }
}

void PrintGlyphLoads(const Page& page) {
    HtmlViewer viewer;
    const uint64_t before = g_glyphLoads;
    Open(viewer, page);
    const uint64_t opened = g_glyphLoads - before;
    const uint64_t beforeRender = g_glyphLoads;
    viewer.Render();
    const uint64_t rendered = g_glyphLoads - beforeRender;
    size_t characters = 0;
    for (const HtmlNode* node : viewer.nodes) {
        if (node->type == kNodeText) characters += static_cast<const HtmlText*>(node)->text.size();
        if (node->type == kNodeLink) characters += static_cast<const HtmlLink*>(node)->label.size();
    }
    std::printf("glyph loads: %llu for the first open, %llu for a render with warm fonts; page text %zu characters "
                "(%.1f loads a character on first open, goal below 20)\n",
                static_cast<unsigned long long>(opened), static_cast<unsigned long long>(rendered), characters,
                characters ? double(opened) / double(characters) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SetRuntimeFolder(ORBIT_RUNTIME_DIR);
    const Page page = LargestPage();
    if (!page.size) {
        std::fprintf(stderr, "bench-help-layout: no help page in %s/html (build help_pages first)\n", ORBIT_RUNTIME_DIR);
        return 1;
    }
    std::printf("page %s%s, %ju bytes; goal: render under 50 ms\n", page.folder.c_str(), page.name.c_str(), page.size);
    PrintGlyphLoads(page);
    benchmark::RegisterBenchmark("help/render", BenchRender, &page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("help/open", BenchOpen, &page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("help/blur", BenchBlur, &page)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
