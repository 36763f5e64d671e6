// The intro skipped with Escape, on the null device with the virtual clock at 17 ms a frame: the whole
// intro from InitIntro to its last frame, with Escape pressed and released while the window opened
// (taken by the start-up drain before the intro's first frame), at its 10th or 70th frame, or never.
// Counters: the frames the intro ran and their virtual seconds (the goal: an Escape at any moment ends
// it as one at frame 70 does, the fade starting at once).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "game/intro.h"
#include "game/shell.h"
#include "platform/d3d9/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/virtual_keys.h"
#include "render_shared/renderer.h"
#include "shared_state/input_state.h"

namespace {

constexpr double kFrameMs = 17.0;
constexpr int kBeforeTheIntro = 0;
constexpr int kNever = -1;

void PressEscape() {
    WindowProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 1);
    WindowProc(nullptr, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
}

// arg: the intro frame before which Escape is pressed and released (0: before the intro, -1: never).
void BM_IntroWithEscape(benchmark::State& state) {
    const int escapeAt = static_cast<int>(state.range(0));
    NullBackend backend;
    SetD3D9Backend(&backend);
    if (g_renderer.InitDevice(800, 600, 1) != 1) {
        state.SkipWithError("no null device");
        return;
    }
    g_renderer.SetFullViewport();
    SetVirtualClock(true);
    int frames = 0;
    for (auto _ : state) {
        g_input = InputState{};
        InitIntro();
        if (escapeAt == kBeforeTheIntro) PressEscape();
        frames = 0;
        bool over = false;
        while (!over && frames < 2000) {
            frames++;
            if (frames == escapeAt) PressEscape();
            AdvanceVirtualClock(kFrameMs);
            over = RunIntroFrame();
        }
        FreeIntro();
    }
    SetVirtualClock(false);
    g_renderer.Shutdown();
    SetD3D9Backend(nullptr);
    state.counters["frames"] = frames;
    state.counters["virtual_s"] = frames * kFrameMs / 1000.0;
}
BENCHMARK(BM_IntroWithEscape)
    ->Arg(kBeforeTheIntro)
    ->Arg(10)
    ->Arg(70)
    ->Arg(kNever)
    ->ArgName("escape_before_frame")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The intro's pictures are read from the runtime folder.
    std::filesystem::current_path(ORBIT_RUNTIME_DIR);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
