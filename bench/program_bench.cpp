// The first program's start-up and its main-menu frame, measured on the GL backend: the game runs
// once in a temporary runtime folder (every graphics effect on, 1280 x 1024, sound off, the intro's
// and pictures' time skipped), and its timings are reported as benchmarks.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/board_scene.h"
#include "game/options.h"
#include "game/run_game.h"
#include "game/shell.h"
#include "platform/d3d9/backend.h"
#include "platform/gl/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/window.h"
#include "render_shared/renderer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMenuFrames = 200;
constexpr double kStartUpStepMs = 1000.0;  // virtual time a start-up frame advances: the intro ends at once
constexpr double kFrameMs = 17.0;

// Shared between OnFrame, which fills it while WinMain pumps, and the benchmarks, which replay it
// after WinMain returns.
struct Timings {
    Clock::time_point start;
    Clock::time_point last;
    bool started = false;
    bool inMenus = false;
    double startUpSeconds = 0.0;
    std::vector<double> frameSeconds;
    bool quit = false;
    int width = 0;
};
Timings g_timings;

// Called once per pumped frame. Until the main menu appears, it pushes the virtual clock on by a
// second per frame and waits for g_inMenus to become 1, with start-up time counted from the first
// call. After that it records the wall time between consecutive calls, kMenuFrames of them, and
// then posts a quit message.
void OnFrame(void*) {
    Timings& t = g_timings;
    const Clock::time_point now = Clock::now();
    if (!t.started) {
        t.started = true;
        t.start = now;
    }
    if (!t.inMenus) {
        AdvanceVirtualClock(kStartUpStepMs);
        if (g_inMenus == 1) {
            t.inMenus = true;
            t.startUpSeconds = std::chrono::duration<double>(now - t.start).count();
            t.width = g_renderer.screenWidth;
            t.last = now;
        }
        return;
    }
    AdvanceVirtualClock(kFrameMs);
    // The first interval runs from the call that saw the menu to the next call. The call after the
    // 200th interval posts the quit, and the quit flag keeps later calls from posting it again.
    if (static_cast<int>(t.frameSeconds.size()) < kMenuFrames) {
        t.frameSeconds.push_back(std::chrono::duration<double>(now - t.last).count());
        t.last = now;
    } else if (!t.quit) {
        t.quit = true;
        PostQuitMessage(0);
    }
}

// Builds a throwaway runtime: asset folders are symlinked from ORBIT_RUNTIME_DIR, text settings
// are copied, and the options file is written fresh. Link and copy errors are ignored; only
// failing to create the folder or to open the source script returns false.
bool MakeRuntime(std::string* folder) {
    std::string path = (fs::temp_directory_path() / "program-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed to it.
    if (!mkdtemp(path.data())) return false;
    *folder = path;
    const std::string source = ORBIT_RUNTIME_DIR;
    std::error_code error;
    fs::create_directories(path + "/data", error);
    for (const char* linked : {"data/gfx", "data/logo", "data/perso", "data/themes", "data/db", "data/sound", "data/music",
                               "html", "fonts"})
        if (fs::exists(source + "/" + linked, error))
            fs::create_directory_symlink(source + "/" + linked, path + "/" + linked, error);
    fs::create_directories(path + "/data/txt", error);
    fs::copy(source + "/data/txt/nameofgame.ini", path + "/data/txt/", error);
    fs::copy(source + "/data/txt/html.ini", path + "/data/txt/", error);
    std::ifstream in(source + "/data/txt/script.txt");
    if (!in) return false;
    std::ofstream script(path + "/data/txt/script.txt");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("PAGE", 0) != 0) script << line << "\n";
    std::ofstream(path + "/repertoire.ini") << "[Path]\nGamePath=User\\\nSubDir1=Captures\nSubDir2=Saves\nSubDir3=Players\n";
    GameOptions options;
    options.soundSystem = 0;
    options.resolution = 3;
    options.glow = 1;
    options.fullScreenEffect = 1;
    uint8_t bytes[kOptionsFileSize];
    EncodeOptions(options, bytes);
    fs::create_directories(path + "/User/Saves", error);
    std::ofstream(path + "/User/Saves/OPTIONS.DAT", std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return true;
}

// Runs the game to the main menu and through its frames, once, when a benchmark first needs the timings:
// listing or filtering the benchmarks starts no game.
bool g_measured = false, g_measuredOk = false;

// g_measured is set before anything can fail, so later calls return the first result without
// running the game again.
bool MeasureOnce() {
    if (g_measured) return g_measuredOk;
    g_measured = true;
    std::string folder;
    if (!MakeRuntime(&folder)) {
        std::fprintf(stderr, "bench-program: no runtime folder at %s\n", ORBIT_RUNTIME_DIR);
        return false;
    }
    // The SDL drivers are set only if the caller has not chosen others, while XDG_DATA_HOME is
    // always redirected into the temporary folder.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    const fs::path before = fs::current_path();
    // The game reads its files relative to the working directory. The directory is restored
    // afterwards and the folder removed.
    if (chdir(folder.c_str()) != 0) return false;
    SetRuntimeFolder(folder);
    SetVirtualClock(true);
    static GlBackend backend;
    SetD3D9Backend(&backend);
    // OnFrame runs only while WinMain pumps, and the observer and backend are detached once it
    // returns.
    SetPumpObserver(OnFrame, nullptr);
    WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    SetPumpObserver(nullptr, nullptr);
    SetD3D9Backend(nullptr);
    std::error_code error;
    fs::current_path(before, error);
    fs::remove_all(folder, error);
    // Success needs at least one menu frame recorded; the start-up time alone does not count.
    g_measuredOk = !g_timings.frameSeconds.empty();
    if (!g_measuredOk) std::fprintf(stderr, "bench-program: the main menu was never reached\n");
    return g_measuredOk;
}

void StartUpToMainMenu(benchmark::State& state) {
    if (!MeasureOnce()) return state.SkipWithError("the main menu was never reached");
    // One iteration, whose manual time is the start-up measured earlier.
    for (auto _ : state) state.SetIterationTime(g_timings.startUpSeconds);
}

void MainMenuFrame(benchmark::State& state) {
    if (!MeasureOnce()) return state.SkipWithError("the main menu was never reached");
    size_t i = 0;
    // With kMenuFrames iterations, each recorded frame is reported once. The modulo repeats frames
    // if fewer were recorded.
    for (auto _ : state) state.SetIterationTime(g_timings.frameSeconds[i++ % g_timings.frameSeconds.size()]);
    state.counters["width"] = g_timings.width;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("StartUpToMainMenu", StartUpToMainMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MainMenuFrame/1280x1024/all-effects", MainMenuFrame)
        ->Iterations(kMenuFrames)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Exits 1 only when a measurement ran and failed; filtering both benchmarks out exits 0.
    return g_measured && !g_measuredOk ? 1 : 0;
}
