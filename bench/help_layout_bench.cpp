// Laying out and drawing the largest help page into the panel's 1024 x 10000 canvas: the render alone
// (fonts and pictures ready), the whole open (parse, fonts, pictures, render), and the panel's alpha
// softening; then the help panel itself on a renderer of the null device, its open and its drawn frames
// while scrolling through the page. Prints the FreeType glyph loads of one open against the page's text
// length, and what the panel adds to the process's memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/command_runs.h"
#include "helpviewer/page_render.h"
#include "helpviewer/panel.h"
#include "platform/d3d9/backend.h"
#include "platform/win32/files.h"
#include "renderer_interface.h"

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

PageCanvas g_canvas(kCanvasWidth, kCanvasHeight);

void Open(HtmlViewer& viewer, const Page& page) {
    viewer.ClearNodes();
    viewer.Clear();
    viewer.baseFolder = page.folder;
    viewer.SetCanvas(&g_canvas);
    viewer.LoadPage(page.name.c_str());
    viewer.InitDefaultStyles();
    viewer.Render();
}

void BenchRender(benchmark::State& state, const Page* page) {
    HtmlViewer viewer;
    Open(viewer, *page);
    for (auto _ : state) {
        viewer.Render();
        benchmark::DoNotOptimize(g_canvas.Row(0));
    }
    state.counters["page_rows"] = viewer.GetPageHeight();
    state.counters["canvas_rows"] = g_canvas.StoredRows();
    g_canvas.Pack();
    state.counters["packed_mb"] = double(g_canvas.StoredBytes()) / 1e6;
}

void BenchOpen(benchmark::State& state, const Page* page) {
    HtmlViewer viewer;
    for (auto _ : state) {
        Open(viewer, *page);
        benchmark::DoNotOptimize(g_canvas.Row(0));
    }
}

void BenchBlur(benchmark::State& state, const Page* page) {
    HtmlViewer viewer;
    Open(viewer, *page);
    for (auto _ : state) {
        BlurCanvasAlpha(g_canvas, viewer.GetPageHeight());
        benchmark::DoNotOptimize(g_canvas.Row(0));
    }
}

// The process's resident memory in bytes, now ("VmRSS") or at its peak ("VmHWM").
double ResidentBytes(const char* field = "VmRSS") {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) * 1024.0;
    return 0;
}

// The peak from here on is measured from the memory resident now.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The help panel as the help screen runs it, on a renderer of the null device (which keeps every
// texture's pixels in memory, as the real device's managed copies do).
struct PanelRig {
    Renderer renderer;
    HtmlPanel panel;
    bool ready = false;

    PanelRig() {
        SetD3D9Backend(nullptr);
        if (renderer.InitDevice(1024, 768, 1) != 1) return;
        renderer.SetFullViewport();
        SetRenderer(&panel, &renderer);
        ready = true;
    }
    void Create(const Page& page) { panel.Create(page.folder.c_str(), 1024, 768, 0.8f, 0.9f); }
    ~PanelRig() {
        panel.Release();
        if (renderer.device) renderer.Shutdown();
    }
    // Down to the page's end a wheel notch at a time, then back to the top: the frames drawn.
    int Scroll() {
        int frames = 0;
        for (int step : {1, -1}) {
            int still = 0;
            while (still < 30 && frames < 5000) {
                const int before = panel.scroll;
                panel.Draw(512, 300, frames % 10 == 0 ? step : 0);
                frames++;
                still = panel.scroll == before ? still + 1 : 0;
            }
        }
        return frames;
    }
};

void BenchPanelOpen(benchmark::State& state, const Page* page) {
    PanelRig rig;
    if (!rig.ready) {
        state.SkipWithError("no null device");
        return;
    }
    rig.Create(*page);
    for (auto _ : state) rig.panel.Open(page->name.c_str());
    state.counters["page_rows"] = rig.panel.viewer.GetPageHeight();
}

void BenchPanelDraw(benchmark::State& state, const Page* page) {
    PanelRig rig;
    if (!rig.ready) {
        state.SkipWithError("no null device");
        return;
    }
    rig.Create(*page);
    rig.panel.Open(page->name.c_str());
    int64_t frames = 0;
    for (auto _ : state) frames += rig.Scroll();
    state.SetItemsProcessed(frames);
}

// A command run to its end, its output thrown away; the benchmark's time is the whole process's.
void BenchCommand(benchmark::State& state, std::string command) {
    command += " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
}


// htmlrender --crop on the page against xmllint parsing it (goal: within 3 times), run in turn so that a
// change in the machine's load weighs on both alike: the medians of each and of the pairs' ratios.
void PrintCommandRatio(const std::string& ours, const std::string& theirs) {
    constexpr int kPairs = 61;
    CommandTimes a, b;
    std::vector<double> cpuA, cpuB, wallA, wallB, cpuRatio, wallRatio;
    for (int i = 0; i < kPairs + 1; i++) {
        if (!RunCommand(ours, &a) || !RunCommand(theirs, &b)) {
            std::printf("htmlrender against xmllint: a run failed (%s / %s)\n", ours.c_str(), theirs.c_str());
            return;
        }
        if (i == 0) continue;  // the first pair warms the file cache
        cpuA.push_back(a.cpu);
        cpuB.push_back(b.cpu);
        wallA.push_back(a.wall);
        wallB.push_back(b.wall);
        if (b.cpu > 0) cpuRatio.push_back(a.cpu / b.cpu);
        wallRatio.push_back(a.wall / b.wall);
    }
    std::printf("htmlrender --crop against xmllint --html --noout, %d runs of each in turn (medians): htmlrender "
                "%.2f ms processor, %.2f ms end to end; xmllint %.2f ms, %.2f ms; htmlrender takes %.2f times as "
                "long in processor time and %.2f times end to end (goal: within 3 times)\n",
                kPairs, Median(cpuA), Median(wallA), Median(cpuB), Median(wallB), Median(cpuRatio),
                Median(wallRatio));
}

// Resident memory before the panel exists, with it open on the page after scrolling through it, and
// after its release.
void PrintPanelMemory(const Page& page) {
    PanelRig rig;
    if (!rig.ready) return;
    const double before = ResidentBytes();
    ResetPeak();
    rig.Create(page);
    const double created = ResidentBytes();
    rig.panel.Open(page.name.c_str());
    rig.Scroll();
    const double open = ResidentBytes();
    const double peak = ResidentBytes("VmHWM");
    const double canvas = double(rig.panel.canvas->StoredBytes());
    rig.panel.Release();
    std::printf("help panel memory: %.1f MB added with the page open and scrolled through (goal at most 15 MB), "
                "%.1f MB at the peak while it opened: %.1f MB by its 40 tile textures, %.1f MB by the open page "
                "(canvas %.1f MB); %.1f MB left after its release\n",
                (open - before) / 1e6, (peak - before) / 1e6, (created - before) / 1e6, (open - created) / 1e6,
                canvas / 1e6, (ResidentBytes() - before) / 1e6);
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
    PrintPanelMemory(page);
    PrintGlyphLoads(page);
    const fs::path tools = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string path = page.folder + page.name;
    const std::string picture = (fs::temp_directory_path() / "bench-help-layout.png").string();
    PrintCommandRatio((tools / "htmlrender").string() + " --crop " + path + " " + picture,
                      "xmllint --html --noout " + path);
    benchmark::RegisterBenchmark("help/render", BenchRender, &page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("help/open", BenchOpen, &page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("help/blur", BenchBlur, &page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("help/panel_open", BenchPanelOpen, &page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("help/panel_scroll_through", BenchPanelDraw, &page)->Unit(benchmark::kMillisecond);
    // The two commands on their own as well.
    benchmark::RegisterBenchmark("help/htmlrender_crop_process", BenchCommand,
                                 (tools / "htmlrender").string() + " --crop " + path + " " + picture)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("help/xmllint_html_noout_process", BenchCommand, "xmllint --html --noout " + path)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    fs::remove(picture);
    benchmark::Shutdown();
    return 0;
}
