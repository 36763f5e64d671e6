// scene-render [--runtime DIR] [--theme N] [--low] [--size WxH] [--set LIST] [--camera YAW,PITCH,DIST]
//              [--top SIDE] [--fen FEN] [--hover SIDE,INDEX] [--select SIDE,INDEX] [--menus] [--background]
//              [--frames N] [--calls] [--sides] OUT.tga
// Draws the board scene headless and saves the last frame as a 24-bit TGA. --set names the effects
// that are on (glow, full, shadows, bump, reflections, env); without it the options' defaults hold.
// --size snaps to the largest of the device's modes no wider than asked (a size below them all is
// taken as it is), and says so.
// --sides then measures how far apart the two sides look: the mean luminance of the white pieces' pixels
// over the black pieces' in the saved frame, the pieces found by comparing the board drawn with one side
// only against the board drawn empty.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/options.h"
#include "game/run_game.h"
#include "game/scene_call_log.h"
#include "game/script.h"
#include "game/themes.h"
#include "render_common/screenshot_file.h"
#include "platform/d3d9/backend.h"
#include "renderer_interface.h"
#include "tools/gl_backend_holder.h"

// Built once per program: the second program's build is named scene-render-d3d8.
#ifndef SCENE_RENDER_NAME
#define SCENE_RENDER_NAME "scene-render"
#endif

namespace {

// The position drawn when no --fen is given; main parses it with LoadFen like any other FEN text.
constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Parse fills these from the command line, and every field not named there keeps the default
// shown. A top of -1 leaves the camera in view mode 0, and the hover and select pairs are copied
// to the board scene as they stand.
struct Arguments {
    std::string runtime = ORBIT_RUNTIME_DIR;
    int theme = 0;
    bool low = false;
    int width = 800, height = 600;
    bool setGiven = false;
    std::vector<std::string> set;
    float yaw = 0.0f, pitch = -1.0471976f, distance = 10.0f;  // where the game screen starts
    int top = -1;
    std::string fen = kStartFen;
    int hover[2] = {-1, -1};
    int select[2] = {-1, -1};
    bool menus = false;
    bool background = false;
    int frames = 1;
    bool calls = false;
    bool sides = false;
    std::string out;
};

// Prints the message under the program's name and hands back the code, so callers can write return
// Fail(...). main uses 2 for bad input and 1 for failures while running.
int Fail(int code, const std::string& text) {
    std::fprintf(stderr, SCENE_RENDER_NAME ": %s\n", text.c_str());
    return code;
}

// Uses std::getline, so empty pieces between separators are kept but a trailing separator adds
// none. For example "a,,b" gives "a", "", "b", while "a," gives just "a" and an empty text gives
// no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

// The whole text must be a base-10 integer within plus or minus 100000, so "12x" fails on the
// leftover character. Empty text is rejected explicitly because strtol would read it as 0 with
// nothing left over. *out is written only on success.
bool ParseInt(const std::string& text, int* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < -100000 || value > 100000) return false;
    *out = static_cast<int>(value);
    return true;
}

// Rejects trailing characters and any non-finite result; an overflowing "1e40" becomes infinity in
// strtof and is refused.
bool ParseFloat(const std::string& text, float* out) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// Wants exactly two integers, "SIDE,INDEX". pair[0] may already be written when the second part
// then fails, but Parse stops with an error in that case.
bool ParsePair(const std::string& text, int* pair) {
    const std::vector<std::string> parts = Split(text, ',');
    return parts.size() == 2 && ParseInt(parts[0], &pair[0]) && ParseInt(parts[1], &pair[1]);
}

// An empty text when the arguments are good, else what is wrong with them.
std::string Parse(int argc, char** argv, Arguments* a) {
    // Options taking a value consume the next argument through value(), which advances i, so the
    // loop skips it.
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Computed before value() can move i; it says whether a following argument exists to be
        // taken as this option's value.
        const bool hasValue = i + 1 < argc;
        const auto value = [&] { return std::string(argv[++i]); };
        if (arg == "--low") {
            a->low = true;
        } else if (arg == "--menus") {
            a->menus = true;
        } else if (arg == "--background") {
            a->background = true;
        } else if (arg == "--calls") {
            a->calls = true;
        } else if (arg == "--sides") {
            a->sides = true;
        } else if (i == argc - 1 && arg.rfind("--", 0) != 0) {
            a->out = arg;
        } else if (!hasValue) {
            return "unknown or incomplete argument " + arg;
        } else if (arg == "--runtime") {
            a->runtime = value();
        } else if (arg == "--theme") {
            // Only the lower bound is checked here; main compares the theme with ThemeCount once
            // the script has been read.
            if (!ParseInt(value(), &a->theme) || a->theme < 0) return "bad theme";
        } else if (arg == "--size") {
            // Each side must be 16 to 4096. A parse that fails partway may leave width already
            // changed, but the error return makes that harmless.
            const std::vector<std::string> parts = Split(value(), 'x');
            if (parts.size() != 2 || !ParseInt(parts[0], &a->width) || !ParseInt(parts[1], &a->height) ||
                a->width < 16 || a->height < 16 || a->width > 4096 || a->height > 4096)
                return "bad size, want WxH";
        } else if (arg == "--set") {
            // Any --set, even an empty one, switches SetOptions to the listed-only rule. An empty
            // list therefore turns every effect off, because Split("") yields no names.
            a->setGiven = true;
            a->set = Split(value(), ',');
            for (const std::string& name : a->set) {
                if (name != "glow" && name != "full" && name != "shadows" && name != "bump" && name != "reflections" &&
                    name != "env")
                    return "unknown effect " + name;
            }
        } else if (arg == "--camera") {
            const std::vector<std::string> parts = Split(value(), ',');
            if (parts.size() != 3 || !ParseFloat(parts[0], &a->yaw) || !ParseFloat(parts[1], &a->pitch) ||
                !ParseFloat(parts[2], &a->distance))
                return "bad camera, want YAW,PITCH,DIST";
        } else if (arg == "--top") {
            // 0 or 1 picks the side for view mode 1 in SetCamera.
            if (!ParseInt(value(), &a->top) || a->top < 0 || a->top > 1) return "bad top side, want 0 or 1";
        } else if (arg == "--fen") {
            a->fen = value();
        } else if (arg == "--hover") {
            if (!ParsePair(value(), a->hover)) return "bad hover, want SIDE,INDEX";
        } else if (arg == "--select") {
            if (!ParsePair(value(), a->select)) return "bad select, want SIDE,INDEX";
        } else if (arg == "--frames") {
            // At least one frame, so the last-frame save in main has a frame to act on.
            if (!ParseInt(value(), &a->frames) || a->frames < 1) return "bad frame count";
        } else {
            return "unknown argument " + arg;
        }
    }
    // Every other argument is optional, but the output file must be given.
    if (a->out.empty()) return "no output file";
    return {};
}

bool Has(const Arguments& a, const char* name) {
    for (const std::string& s : a.set)
        if (s == name) return true;
    return false;
}

// Starts from a default GameOptions so nothing from an earlier setting is carried over.
void SetOptions(const Arguments& a) {
    g_options = GameOptions{};
    g_options.theme = a.theme;
    g_options.highDetail = a.low ? 0 : 1;
    // Without --set, the effect fields keep GameOptions' defaults. With it, every listed effect is
    // on and every other one is off.
    if (!a.setGiven) return;
    g_options.glow = Has(a, "glow");
    g_options.fullScreenEffect = Has(a, "full");
    g_options.shadows = Has(a, "shadows");
    g_options.bump = Has(a, "bump");
    g_options.reflections = Has(a, "reflections");
    g_options.environment = Has(a, "env");
}

// Places the eye on a sphere of radius distance around the origin, then lowers it by 1. For
// example, yaw 0, pitch 0 and distance 10 give an eye at (0, -1, 10).
void SetCamera(const Arguments& a) {
    g_camera.yaw = a.yaw;
    g_camera.pitch = a.pitch;
    g_camera.distance = a.distance;
    g_camera.target.Set(0, 0, 0);
    g_camera.eye.Set(std::sin(a.yaw) * a.distance * std::cos(a.pitch), std::sin(a.pitch) * a.distance - 1.0f,
                     std::cos(a.yaw) * a.distance * std::cos(a.pitch));
    // A --top value chooses view mode 1 and that side; otherwise mode 0 and side 0 are used.
    g_camera.viewMode = a.top >= 0 ? 1 : 0;
    g_camera.side = a.top >= 0 ? a.top : 0;
}

// WriteScreenshot takes a name prefix, and the file it writes is read back as prefix plus
// "0000.tga". That is why it writes into a fresh temporary folder and the file is then copied to
// OUT.
bool SaveFrame(const std::string& out) {
    std::string folder = (std::filesystem::temp_directory_path() / "scene-render-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's writable buffer is
    // passed.
    if (!mkdtemp(folder.data())) return false;
    const std::string prefix = folder + "/frame";
    std::error_code error;
    // True only when both the screenshot write and the copy succeed. The error_code keeps
    // copy_file from throwing.
    bool saved = WriteScreenshot(g_renderer.backBuffer, g_renderer.backBufferFormat, g_renderer.screenWidth,
                                 g_renderer.screenHeight, prefix.c_str()) &&
                 std::filesystem::copy_file(prefix + "0000.tga", out,
                                            std::filesystem::copy_options::overwrite_existing, error);
    // Clean-up happens whether or not the save worked, and any error from it is ignored.
    std::filesystem::remove_all(folder, error);
    return saved;
}

// The pieces of one side only (side 0 or 1), or none (side -1): the rest of the board stays as it is.
ChessPosition KeepSide(const ChessPosition& position, int side) {
    ChessPosition kept = position;
    // Every other side's piece entries are overwritten with the same fixed entry. When side is -1,
    // both sides are overwritten.
    for (int s = 0; s < 2; s++) {
        if (s == side) continue;
        for (PieceEntry& piece : kept.pieces[s]) piece = PieceEntry{0, 255, 255, 255};
    }
    for (i8& square : kept.board) {
        // Positive squares are kept only for side 0 and negative ones only for side 1. For
        // example, side 1 zeroes every square above 0, and side -1 zeroes them all.
        if ((square > 0 && side != 0) || (square < 0 && side != 1)) square = 0;
    }
    return kept;
}

void ShowPosition(const ChessPosition& position) {
    // The displayed position and both animation ends are set alike.
    for (ChessPosition* p :
         {&g_boardScene.displayedPosition, &g_boardScene.animationStart, &g_boardScene.animationEnd})
        *p = position;
    // Cleared on every call, since the pieces shown may have changed.
    g_boardScene.shadowsBuilt = 0;
}

bool DrawFrame(bool background) {
    if (!g_renderer.BeginFrame()) {
        // When no frame can begin, the reflection flag is cleared before reporting failure.
        g_boardScene.reflectionRendered = 0;
        return false;
    }
    g_renderer.Clear();
    if (background) {
        DrawSceneBackground();
    } else {
        DrawScene();
    }
    g_renderer.EndFrame();
    return true;
}

// The luminance (0..255, Rec. 709 weights) of every pixel of the frame just drawn, row by row.
bool GrabLuminance(std::vector<float>* out) {
    const int width = g_renderer.screenWidth, height = g_renderer.screenHeight;
    const D3DFORMAT format = g_renderer.backBufferFormat;
    // Needs a back buffer and a format that ScreenshotSourceValid accepts. Only X8R8G8B8 and two
    // 16-bit layouts are decoded below.
    if (!g_renderer.backBuffer || !ScreenshotSourceValid(format, width, height)) return false;
    const RECT area{0, 0, width, height};
    D3DLOCKED_RECT locked{};
    if (FAILED(g_renderer.backBuffer->LockRect(&locked, &area, D3DLOCK_READONLY))) return false;
    out->assign(static_cast<size_t>(width) * height, 0.0f);
    for (int y = 0; y < height; y++) {
        // Rows are stepped by the lock's Pitch, which can be wider than width times the pixel
        // size.
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        for (int x = 0; x < width; x++) {
            float r, g, b;
            // The 32-bit layout is stored as blue, green, red, then an unused byte.
            if (format == D3DFMT_X8R8G8B8) {
                b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2];
            } else {
                // Little-endian 16 bits: R5G6B5 has 6 green bits from bit 5; any other format is
                // read as 5-5-5 with red from bit 10. Each channel is scaled up to 0..255, so
                // R5G6B5 0xF800 gives r 255 and a luminance near 54.2.
                const unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
                const bool wide = format == D3DFMT_R5G6B5;
                r = static_cast<float>((v >> (wide ? 11 : 10)) & 31) * 255 / 31;
                g = wide ? static_cast<float>((v >> 5) & 63) * 255 / 63 : static_cast<float>((v >> 5) & 31) * 255 / 31;
                b = static_cast<float>(v & 31) * 255 / 31;
            }
            (*out)[static_cast<size_t>(y) * width + x] = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        }
    }
    // Unlocked only after the whole buffer is copied; the early returns above happen before any
    // lock is taken.
    g_renderer.backBuffer->UnlockRect();
    return true;
}

// A pixel belongs to a side's pieces when drawing that side alone changes it by more than this much
// from the empty board.
constexpr float kPieceDifference = 3.0f;

// The frame of `position` as the options stand, and the mean luminance of each side's pieces in it.
// The pieces are found with every effect that spreads past them (glow, shadows, mirror images, the
// screen-wide effect) turned off, so that only their own pixels count.
bool MeasureSides(const ChessPosition& position, double* white, double* black) {
    std::vector<float> frame, empty, whites, blacks;
    ShowPosition(position);
    // The measured frame is drawn with the options unchanged, before the effects are turned off
    // for the masks.
    if (!DrawFrame(false) || !GrabLuminance(&frame)) return false;
    const GameOptions kept = g_options;
    g_options.glow = g_options.shadows = g_options.reflections = g_options.fullScreenEffect = 0;
    bool drawn = true;
    for (auto [side, pixels] : {std::pair{-1, &empty}, std::pair{0, &whites}, std::pair{1, &blacks}}) {
        ShowPosition(KeepSide(position, side));
        // Once a draw or grab fails, the && skips the rest, but the options and position are still
        // restored below.
        drawn = drawn && DrawFrame(false) && GrabLuminance(pixels);
    }
    g_options = kept;
    ShowPosition(position);
    if (!drawn) return false;
    double sum[2] = {0, 0};
    size_t count[2] = {0, 0};
    for (size_t i = 0; i < frame.size(); i++) {
        const bool isWhite = std::fabs(whites[i] - empty[i]) > kPieceDifference;
        const bool isBlack = std::fabs(blacks[i] - empty[i]) > kPieceDifference;
        // Pixels changed by both sides (overlaps) or by neither are not counted toward either
        // mean.
        if (isWhite == isBlack) continue;
        sum[isWhite ? 0 : 1] += frame[i];
        count[isWhite ? 0 : 1]++;
    }
    // Both sides must own at least one pixel, or the means would divide by zero.
    if (!count[0] || !count[1]) return false;
    *white = sum[0] / static_cast<double>(count[0]);
    *black = sum[1] / static_cast<double>(count[1]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments a;
    const std::string bad = Parse(argc, argv, &a);
    if (!bad.empty()) {
        std::fprintf(stderr,
                     "usage: " SCENE_RENDER_NAME " [--runtime DIR] [--theme N] [--low] [--size WxH] [--set LIST] "
                     "[--camera YAW,PITCH,DIST] [--top SIDE] [--fen FEN] [--hover SIDE,INDEX] [--select SIDE,INDEX] "
                     "[--menus] [--background] [--frames N] [--calls] [--sides] OUT.tga\n");
        return Fail(2, bad);
    }
    ChessPosition position{};
    u32 toMove = 0;
    std::string fenError;
    if (!LoadFen(a.fen, position, toMove, fenError)) return Fail(2, "bad FEN: " + fenError);
    // Made absolute before the working folder changes, so a relative OUT still means the folder
    // the program was started in.
    const std::filesystem::path out = std::filesystem::absolute(a.out);
    std::error_code error;
    // The script and theme files are then found relative to the runtime folder.
    std::filesystem::current_path(a.runtime, error);
    if (error) return Fail(2, "no runtime folder " + a.runtime);
    if (!ReadScript(GameScriptTable(), "data/txt/script.txt")) return Fail(1, "the interface script cannot be read");
    if (a.theme >= ThemeCount()) return Fail(2, "no theme " + std::to_string(a.theme));
    SetOptions(a);
    g_inMenus = a.menus ? 1 : 0;

    // The last argument 0 keeps any SDL_VIDEODRIVER already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static GlBackendHolder gl;
    // Every backend call passes through the log, which feeds --calls and the draw and target
    // counts.
    SceneCallLog log(gl.get());
    SetD3D9Backend(&log);
    // Set up as the game sets up its renderer.
    g_renderer.SetState(kStateVertexProcessing, kStateOn);
    g_renderer.SetState(kStateRenderTargets, TargetCount(5));
    g_renderer.renderTargetBaseSize = 256;
    g_renderer.SetState(kStateTextureCreation, kMipmapOn);
    g_renderer.SetState(kStateCulling, kCullKeep);
    g_renderer.stencil = 0;
    // Anything but 1 from InitDevice is treated as failure and reported with the GL holder's last
    // error.
    if (g_renderer.InitDevice(a.width, a.height, 1) != 1) return Fail(1, "no device: " + gl.LastError());
    // The device takes the largest of its modes no wider than asked, as the game's does.
    if (g_renderer.screenWidth != a.width || g_renderer.screenHeight != a.height)
        std::fprintf(stderr, SCENE_RENDER_NAME ": the device has no %dx%d mode; drawing at %dx%d\n", a.width,
                     a.height, g_renderer.screenWidth, g_renderer.screenHeight);
    g_renderer.SetFullViewport();
    // The aspect factor uses the size asked for, times 0.8, not the size the device chose.
    g_renderer.SetAspectFactor(static_cast<float>(a.width) / static_cast<float>(a.height) * 0.8f);
    // Integer arithmetic: a width of 800 gives 800 * 500 / 1024 = 390.
    g_renderer.projectionDistance = static_cast<float>(g_renderer.screenWidth * 500 / 1024);
    int result = 0;
    if (!LoadTheme()) {
        result = Fail(1, "theme " + std::to_string(a.theme) + " does not load");
    } else {
        ShowPosition(position);
        g_boardScene.hoveredSide = a.hover[0];
        g_boardScene.hoveredIndex = a.hover[1];
        g_boardScene.selectedSide = a.select[0];
        g_boardScene.selectedIndex = a.select[1];
        SetCamera(a);

        double totalMs = 0;
        int drawn = 0;
        // Frames that cannot begin are skipped and not counted in drawn or the timing.
        for (int frame = 0; frame < a.frames; frame++) {
            // Cleared per frame, so the report covers only the last frame that ran.
            log.calls.clear();
            const auto start = std::chrono::steady_clock::now();
            if (!DrawFrame(a.background)) continue;
            // Only the last frame is saved, read from the back buffer before Present; its timing
            // includes the save.
            if (frame + 1 == a.frames && !SaveFrame(out.string())) {
                result = Fail(1, "cannot write " + out.string());
                break;
            }
            g_renderer.Present();
            totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            drawn++;
        }
        if (result == 0) {
            if (a.calls) {
                for (const std::string& line : log.Lines()) std::printf("%s\n", line.c_str());
            }
            int draws = 0;
            // Everything logged except clears counts as a draw.
            for (const SceneCall& c : log.calls) draws += c.kind != SceneCall::kClear ? 1 : 0;
            const double mean = drawn ? totalMs / drawn : 0;
            std::printf("frame %dx%d theme %d draws %d targets %zu ms %.1f", g_renderer.screenWidth,
                        g_renderer.screenHeight, a.theme, draws, log.TargetSequence().size(), mean);
            if (a.frames > 1) std::printf(" fps %.1f", mean > 0 ? 1000.0 / mean : 0.0);
            std::printf("\n");
        }
        double white = 0, black = 0;
        // Measured after the save, so the extra frames drawn here never reach OUT.
        if (result == 0 && a.sides) {
            if (!MeasureSides(position, &white, &black)) {
                result = Fail(1, "the pieces of both sides cannot be found in the frame");
            } else {
                std::printf("sides white %.1f black %.1f ratio %.2f\n", white, black, black > 0 ? white / black : 0.0);
            }
        }
    }
    // Runs even when the theme failed to load. Detaching the backend last keeps the device off the
    // log before the log is destroyed.
    FreeTheme();
    g_renderer.Shutdown();
    SetD3D9Backend(nullptr);
    return result;
}
