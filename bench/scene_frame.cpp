// The board scene's frame on the headless GL driver with every effect on, at 800 x 600 and 1280 x 1024:
// the whole frame, its two passes and the costly pieces of them (goal: 30 frames a second at
// 1280 x 1024 on 8 cores). Each timed step ends by reading one pixel back, so that the driver has
// finished drawing it. Frames report their frames per second and the triangles they hand the driver.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "chess/fen.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/options.h"
#include "game/scene_call_log.h"
#include "game/run_game.h"
#include "game/scene_pieces.h"
#include "game/script.h"
#include "platform/gl/backend.h"
#include "render_common/render_state_names.h"
#include "render_shared/renderer.h"

namespace {

// Created in the first Open that passes the runtime check and kept for the whole run; every later
// size reuses it through g_log.
GlBackend* g_backend = nullptr;
SceneCallLog* g_log = nullptr;  // in front of the GL backend, recording only while triangles are counted
// Zero until the first Open, so Open knows whether a theme and renderer must be torn down first.
int g_openWidth = 0, g_openHeight = 0;
// Set from one untimed frame before each frame benchmark's loop and reported unchanged as its tris
// counter.
double g_frameTriangles = 0;

// Locks a 1 x 1 read-only corner of the back buffer and unlocks it at once; with no back buffer or
// a failed lock nothing is waited for.
void Sync() {
    D3DLOCKED_RECT locked{};
    const RECT area{0, 0, 1, 1};
    if (g_renderer.backBuffer && SUCCEEDED(g_renderer.backBuffer->LockRect(&locked, &area, D3DLOCK_READONLY)))
        g_renderer.backBuffer->UnlockRect();
}

// The scene of the start position with every effect on, built once per size.
bool Open(int width, int height, benchmark::State& state) {
    // A different size tears the old scene down and builds a new one.
    if (width == g_openWidth && height == g_openHeight) return true;
    // Runs once per process: chooses SDL's offscreen video driver unless one is already set, moves
    // into the runtime folder and reads the script; the result is kept, so a failure skips every
    // later benchmark too.
    static const bool inRuntime = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::error_code error;
        std::filesystem::current_path(ORBIT_RUNTIME_DIR, error);
        return !error && ReadScript(GameScriptTable(), "data/txt/script.txt");
    }();
    if (!inRuntime) {
        state.SkipWithError("no runtime folder");
        return false;
    }
    // A scene of another size is open: its theme goes before the renderer shuts down.
    if (g_openWidth) {
        FreeTheme();
        g_renderer.Shutdown();
    }
    // The log starts idle, so only CountTriangles records calls.
    if (!g_backend) {
        g_backend = new GlBackend;
        g_log = new SceneCallLog(g_backend);
        g_log->recording = false;
    }
    // The renderer draws through the log, which hands its calls on to the GL backend.
    SetD3D9Backend(g_log);
    // Set up as the game sets up its renderer.
    g_renderer.SetState(kStateVertexProcessing, kStateOn);
    g_renderer.SetState(kStateRenderTargets, TargetCount(5));
    g_renderer.renderTargetBaseSize = 256;
    g_renderer.SetState(kStateTextureCreation, kMipmapOn);
    g_renderer.SetState(kStateCulling, kCullKeep);
    g_renderer.stencil = 0;
    if (g_renderer.InitDevice(width, height, 1) != 1) {
        state.SkipWithError("no device");
        return false;
    }
    g_renderer.SetFullViewport();
    // At 800 x 600 this is 4/3 * 0.8 = 1.067; at 1280 x 1024 it is 1.25 * 0.8 = 1.0.
    g_renderer.SetAspectFactor(static_cast<float>(width) / static_cast<float>(height) * 0.8f);
    // Integer arithmetic: 800 gives 390, 1280 gives 625.
    g_renderer.projectionDistance = static_cast<float>(g_renderer.screenWidth * 500 / 1024);
    g_options = GameOptions{};
    g_options.glow = 1;
    if (!LoadTheme()) {
        state.SkipWithError("the theme does not load");
        return false;
    }
    ChessPosition position{};
    u32 side = 0;
    std::string error;
    LoadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", position, side, error);
    g_boardScene.displayedPosition = g_boardScene.animationStart = g_boardScene.animationEnd = position;
    g_camera.viewMode = 0;
    g_camera.target.Set(0, 0, 0);
    const float pitch = -1.0471976f, distance = 10.0f;
    // With pitch -60 degrees and distance 10 the eye sits at (0, -9.66, 5).
    g_camera.eye.Set(0, std::sin(pitch) * distance - 1.0f, std::cos(pitch) * distance);
    g_inMenus = 0;
    g_openWidth = width;
    g_openHeight = height;
    return true;
}

void Frame(bool full) {
    // True only in BM_FrameEveryPieceItsImage; every other benchmark has the full-screen effect
    // off.
    g_options.fullScreenEffect = full ? 1 : 0;
    // A frame that cannot begin draws nothing and is not waited for.
    if (!g_renderer.BeginFrame()) {
        g_boardScene.reflectionRendered = 0;
        return;
    }
    g_renderer.Clear();
    DrawScene();
    g_renderer.EndFrame();
    Sync();
}

// The triangles of one frame as the driver is handed them.
double CountTriangles(bool full) {
    // Emptied before and after, so the count covers this one frame and the log is left empty.
    g_log->calls.clear();
    g_log->recording = true;
    Frame(full);
    g_log->recording = false;
    double triangles = 0;
    // Only draw calls count, by their primitives: draws of 12 and 200 plus a clear give 212.
    for (const SceneCall& call : g_log->calls) triangles += call.kind == SceneCall::kDraw ? call.primitives : 0;
    g_log->calls.clear();
    return triangles;
}

void Report(benchmark::State& state) {
    // The library divides the iteration count by the run's time, which gives frames per second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["tris"] = g_frameTriangles;
}

void BM_Frame(benchmark::State& state) {
    if (!Open(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state)) return;
    g_frameTriangles = CountTriangles(false);
    for (auto _ : state) Frame(false);
    Report(state);
}

void BM_FrameEveryPieceItsImage(benchmark::State& state) {
    if (!Open(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state)) return;
    g_frameTriangles = CountTriangles(true);
    for (auto _ : state) Frame(true);
    Report(state);
}

// The passes one by one, inside a begun frame.
template <class Step>
void InFrame(benchmark::State& state, Step step) {
    if (!Open(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state)) return;
    Frame(false);
    // This frame stays open through every iteration: steps draw into it again and again without a
    // clear, and it ends only after the loop.
    if (!g_renderer.BeginFrame()) {
        state.SkipWithError("the frame did not begin");
        return;
    }
    // Worked out once from the eye, so every step gets the same view.
    const Matrix4 view = [] {
        Matrix4 v;
        const Vector3& e = g_camera.eye;
        v.SetCamera(e.x, e.y, e.z, -e.x, -e.y, -e.z, 0);
        return v;
    }();
    for (auto _ : state) {
        step(view);
        Sync();
    }
    g_renderer.EndFrame();
}

void BM_MainPass(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) { g_boardScene.RenderMainPass(v); });
}

void BM_MainPassBuildingShadows(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) {
        // Cleared before every pass, where BM_MainPass leaves it as the previous pass set it.
        g_boardScene.shadowsBuilt = 0;
        g_boardScene.RenderMainPass(v);
    });
}

// Called inside each timed step, so placing the pieces is part of what is measured.
PiecePlaces StartPlaces() {
    PiecePlaces places;
    PlacePieces(g_boardScene.displayedPosition, &places);
    return places;
}

void BM_MirrorImages(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) { DrawMirrorImages(g_boardScene, v, StartPlaces()); });
}

void BM_ShadowVolumesBuilt(benchmark::State& state) {
    InFrame(state, [](const Matrix4&) { BuildShadowVolumes(g_boardScene, StartPlaces(), false); });
}

void BM_ShadowVolumesDrawn(benchmark::State& state) {
    InFrame(state, [](const Matrix4&) { DrawShadowVolumes(g_boardScene, StartPlaces()); });
}

void BM_Pieces(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) { DrawPiecesFarthestFirst(g_boardScene, v, StartPlaces(), false); });
}

void BM_GlowPass(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) { g_boardScene.RenderGlowPass(v); });
}

void BM_SkyAndLightReflections(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) { g_boardScene.DrawBackground(v); });
}

void BM_BoardAndDome(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) { g_boardScene.DrawBoard(v); });
}

void BM_PieceWithItsImage(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) {
        // This benchmark and BM_PieceAlone differ only in this flag.
        g_boardScene.reflectionRendered = 0;
        g_boardScene.DrawPiece(v, "roi", Vector3{-0.5f, 0, 3.5f}, 0, 1, 4, 7);
    });
}

void BM_PieceAlone(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) {
        g_boardScene.reflectionRendered = 1;
        g_boardScene.DrawPiece(v, "roi", Vector3{-0.5f, 0, 3.5f}, 0, 1, 4, 7);
    });
}

void BM_MirrorImageWithItsImage(benchmark::State& state) {
    InFrame(state, [](const Matrix4& v) {
        g_boardScene.reflectionRendered = 0;
        g_boardScene.DrawPieceReflection(v, "roi", Vector3{-0.5f, 0, 3.5f}, 0);
    });
}

void Sizes(benchmark::internal::Benchmark* b) {
    // Each benchmark runs at both sizes, in milliseconds, timed by the wall clock so the waiting
    // in Sync counts.
    b->Args({800, 600})->Args({1280, 1024})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Frame)->Apply(Sizes);
BENCHMARK(BM_FrameEveryPieceItsImage)->Apply(Sizes);
BENCHMARK(BM_MainPass)->Apply(Sizes);
BENCHMARK(BM_MainPassBuildingShadows)->Apply(Sizes);
BENCHMARK(BM_MirrorImages)->Apply(Sizes);
BENCHMARK(BM_ShadowVolumesBuilt)->Apply(Sizes);
BENCHMARK(BM_ShadowVolumesDrawn)->Apply(Sizes);
BENCHMARK(BM_Pieces)->Apply(Sizes);
BENCHMARK(BM_GlowPass)->Apply(Sizes);
BENCHMARK(BM_SkyAndLightReflections)->Apply(Sizes);
BENCHMARK(BM_BoardAndDome)->Apply(Sizes);
BENCHMARK(BM_PieceWithItsImage)->Apply(Sizes);
BENCHMARK(BM_PieceAlone)->Apply(Sizes);
BENCHMARK(BM_MirrorImageWithItsImage)->Apply(Sizes);

}  // namespace
