// introshot OUT_PREFIX MS_PER_FRAME FRAME...: plays the intro from the current folder (a runtime folder)
// on the GL backend with a virtual clock that moves MS_PER_FRAME each frame, and writes the back buffer
// of each listed frame (counted from 1) to OUT_PREFIX<frame>.png. Escape can be pressed before a frame
// with a listed frame "esc<N>". With --streaks first, the listed frames show the light streaks alone.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/intro.h"
#include "gl_backend_holder.h"
#include "platform/d3d9/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/virtual_keys.h"
#include "png_writer.h"
#include "render_shared/renderer.h"
#include "shared_state/input_state.h"

namespace {

// Reads the back buffer as 16-bit pixels packed 5-6-5 and widens each field to 8 bits, with zeros
// in the low bits. For example, 0xFFFF becomes 248, 252, 248. Rows are stepped by the lock's
// Pitch, not by w * 2.
bool SaveBackBuffer(const std::string& path) {
    const int w = g_renderer.screenWidth, h = g_renderer.screenHeight;
    D3DLOCKED_RECT locked{};
    // Returns false and writes no file when there is no back buffer or the lock fails.
    if (!g_renderer.backBuffer || g_renderer.backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; y++) {
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (int x = 0; x < w; x++) {
            uint16_t p = 0;
            // memcpy reads the pixel without assuming the row is aligned.
            std::memcpy(&p, row + 2 * x, 2);
            uint8_t* out = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            out[0] = static_cast<uint8_t>((p >> 8) & 0xF8);
            out[1] = static_cast<uint8_t>((p >> 3) & 0xFC);
            out[2] = static_cast<uint8_t>((p & 0x1F) << 3);
        }
    }
    g_renderer.backBuffer->UnlockRect();
    return WritePng(path, w, h, 3, rgb);
}

// A frame number as a whole word: "--bogus" or "3x" is no frame 0 or 3.
bool ParseFrame(const char* text, int* frame) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text left after the digits, an empty word, a negative number or one over a million is
    // refused.
    if (end == text || *end != '\0' || value < 0 || value > 1000000) return false;
    *frame = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool streaksOnly = false;
    // Dropping the first argument lets the checks below use the same indexes with or without
    // --streaks.
    if (argc > 1 && std::strcmp(argv[1], "--streaks") == 0) {
        streaksOnly = true;
        argc--;
        argv++;
    }
    if (argc < 4 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: introshot [--streaks] OUT_PREFIX MS_PER_FRAME FRAME... (escN presses Escape before frame N)\n");
        return 2;
    }
    const std::string prefix = argv[1];
    char* stepEnd = nullptr;
    // The step is checked below. Trailing text, zero, a negative number, NaN or a value over 1e6
    // is refused.
    const double step = std::strtod(argv[2], &stepEnd);
    std::set<int> shots, escapes;
    bool framesRead = true;
    for (int i = 3; i < argc; i++) {
        // "esc7" puts 7 in escapes and "7" puts it in shots. A bad word still inserts frame 0, but
        // framesRead then refuses the whole run.
        const bool escape = std::strncmp(argv[i], "esc", 3) == 0;
        int frame = 0;
        framesRead = framesRead && ParseFrame(argv[i] + (escape ? 3 : 0), &frame);
        (escape ? escapes : shots).insert(frame);
    }
    if (*stepEnd != '\0' || !(step > 0 && step <= 1e6) || shots.empty() || !framesRead) {
        std::fprintf(stderr, "introshot: bad frame step or no frame\n");
        return 2;
    }
    // With overwrite 0, a driver already set in the environment is kept.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlBackendHolder backend;
    SetD3D9Backend(backend.get());
    if (g_renderer.InitDevice(800, 600, 1) != 1) {
        std::fprintf(stderr, "introshot: no device: %s\n", backend.LastError().c_str());
        return 1;
    }
    g_renderer.SetFullViewport();
    SetVirtualClock(true);
    InitIntro();
    int frame = 0;
    bool over = false;
    // Runs up to the highest listed frame, or until the intro reports it is over. Listed frames
    // after that point are never written.
    while (!over && frame < *shots.rbegin()) {
        frame++;
        // Escape is down before the clock moves and the frame runs, so that frame sees it.
        if (escapes.count(frame)) g_input.keyDown[VK_ESCAPE] = 1;
        AdvanceVirtualClock(step);
        over = RunIntroFrame();
        // In streaks mode, a listed frame is drawn again with only the streaks, using a camera set
        // from the intro logo's cameraZ. It is then presented, so the back buffer read below holds
        // this drawing.
        if (shots.count(frame) && streaksOnly && g_renderer.BeginFrame()) {
            g_renderer.Clear();
            Matrix4 view;
            view.SetCamera(0, 0, g_introLogo.cameraZ, 0, 0, -g_introLogo.cameraZ, 0);
            g_renderer.SetProjection();
            g_renderer.SetViewMatrix(view);
            DrawIntroStreaks();
            g_renderer.EndFrame();
            g_renderer.Present();
        }
        if (shots.count(frame)) {
            const std::string path = prefix + std::to_string(frame) + ".png";
            if (!SaveBackBuffer(path)) {
                std::fprintf(stderr, "introshot: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
        }
    }
    // "over 1" means the intro ended before or at the last frame run.
    std::printf("frames %d over %d\n", frame, over ? 1 : 0);
    FreeIntro();
    g_renderer.Shutdown();
    SetD3D9Backend(nullptr);
    return 0;
}
