// Parses the largest help page with the viewer and with libxml2's HTML parser, and prints how the two
// compare. The pages are the runtime's html folder when it has been laid out, else the viewer's test pages.
// The viewer's side also reads the page's stylesheet, as it does when a page is opened.

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "helpviewer/viewer.h"

namespace {

namespace fs = std::filesystem;

// The page both benchmarks read. A size of 0 means no page was found, which main treats as a
// failure.
struct Page {
    std::string folder;  // with a trailing "/"
    std::string name;
    uintmax_t size = 0;
};

// Scans the runtime's html folder first and looks at the test pages only when that gave no
// non-empty .html file. It keeps the largest file by byte size, and on a tie the first one seen in
// directory order.
Page LargestPage() {
    Page best;
    for (const std::string& folder : {std::string(ORBIT_RUNTIME_DIR) + "/html",
                                     std::string(ORBIT_SOURCE_DIR) + "/helpviewer/tests/pages"}) {
        std::error_code error;
        // A folder that cannot be opened, or any error while iterating, ends the scan of that
        // folder without throwing.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() != ".html") continue;
            const uintmax_t size = fs::file_size(it->path(), error);
            if (!error && size > best.size) best = {folder + "/", it->path().filename().string(), size};
        }
        if (best.size) break;
    }
    return best;
}

// Each iteration clears the viewer and loads the page again, with baseFolder set to the page's
// folder. Bytes processed count the file's size once per iteration, the same measure as the
// libxml2 side, so the two throughputs compare directly.
void BenchViewer(benchmark::State& state, const Page* page) {
    HtmlViewer viewer;
    viewer.baseFolder = page->folder;
    for (auto _ : state) {
        viewer.ClearNodes();
        viewer.Clear();
        if (!viewer.LoadPage(page->name.c_str())) state.SkipWithError("the viewer could not read the page");
        benchmark::DoNotOptimize(viewer.nodes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page->size));
}

void BenchLibxml2(benchmark::State& state, const Page* page) {
    const std::string path = page->folder + page->name;
    for (auto _ : state) {
        // The encoding is forced to ISO-8859-1, and the flags silence errors and warnings and
        // forbid network access.
        htmlDocPtr document =
            htmlReadFile(path.c_str(), "ISO-8859-1", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        if (!document) state.SkipWithError("libxml2 could not read the page");
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page->size));
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows such as means and medians are ignored, and so are failed runs. A run
            // whose name contains libxml2 sets that time and any other run sets the viewer's; a
            // later run overwrites an earlier one.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            (run.benchmark_name().find("libxml2") != std::string::npos ? libxml2_ : viewer_) =
                run.GetAdjustedRealTime();
        }
    }
    // Both times are per iteration in microseconds, so the units cancel: libxml2 at 300 and the
    // viewer at 200 prints 1.50. Nothing is printed unless both benchmarks reported.
    void PrintRatio() const {
        if (viewer_ > 0 && libxml2_ > 0)
            std::printf("\nlibxml2 time / viewer time (at least 1.00 means the viewer is as fast or faster): %.2f\n",
                        libxml2_ / viewer_);
    }

private:
    double viewer_ = 0;
    double libxml2_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Page page = LargestPage();
    if (!page.size) {
        std::fprintf(stderr, "bench-helpviewer: no help page found\n");
        return 1;
    }
    std::printf("page %s%s, %ju bytes\n", page.folder.c_str(), page.name.c_str(), page.size);
    // libxml2 is set up before any run and cleaned up only after all of them.
    xmlInitParser();
    // The benchmarks hold a pointer to page, which lives until main returns, after every run has
    // finished.
    benchmark::RegisterBenchmark("page/viewer", BenchViewer, &page)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("page/libxml2", BenchLibxml2, &page)->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    xmlCleanupParser();
    benchmark::Shutdown();
    return 0;
}
