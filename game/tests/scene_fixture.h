#pragma once
// The board scene on a renderer: the runtime's generated themes, and a flat fixture theme of solid
// colours written into a temporary runtime folder beside copies of the generated piece sets.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/board_scene.h"
#include "game/camera.h"
#include "game/options.h"
#include "game/run_game.h"
#include "game/tests/test_files.h"
#include "game/themes.h"
#include "platform/d3d9/backend.h"
#include "render_common/render_state_names.h"
#include "render_shared/renderer.h"
#include "render_shared/texture_manager.h"
#include "render_shared/texture_object.h"
#include "tools/png_writer.h"

struct ThemeLine {
    std::string dir, name, high, low, ref;
};

// The themes the build generated, from the same list the generators read.
inline std::vector<ThemeLine> GeneratedThemes() {
    std::vector<ThemeLine> themes;
    std::ifstream in(std::string(ORBIT_SOURCE_DIR) + "/tools/data/themes.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            fields.push_back(line.substr(start, bar - start));
        fields.push_back(line.substr(start));
        if (fields.size() >= 5) themes.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return themes;
}

// Keeps the texts the theme table points at.
inline std::vector<ThemeLine>& ThemeTexts() {
    static std::vector<ThemeLine> texts;
    return texts;
}

inline void SetThemes(const std::vector<ThemeLine>& themes) {
    g_themes = ThemeTable{};
    ThemeTexts() = themes;
    for (size_t t = 0; t < ThemeTexts().size() && t < kThemeSlots; t++) {
        const ThemeLine& line = ThemeTexts()[t];
        g_themes.dir[t] = line.dir.c_str();
        g_themes.name[t] = line.name.c_str();
        g_themes.high[t] = line.high.c_str();
        g_themes.low[t] = line.low.c_str();
        g_themes.ref[t] = line.ref.c_str();
    }
}

struct FlatColour {
    const char* name;
    int channels;
    uint8_t rgb[3];
};
inline constexpr FlatColour kFlatPictures[] = {
    {"enviro", 3, {200, 40, 40}},    {"dblanc", 3, {235, 235, 235}}, {"dnoir", 3, {20, 20, 20}},
    {"dblanc_bump", 1, {128}},       {"dnoir_bump", 1, {128}},       {"fond", 3, {30, 40, 160}},
    {"board", 3, {128, 128, 128}},   {"board_bump", 1, {128}},       {"pblanc", 3, {40, 200, 40}},
    {"pnoir", 3, {200, 40, 200}}};

inline void WriteFlatPicture(const std::filesystem::path& folder, const FlatColour& c, int side = 16) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < side * side; i++)
        for (int k = 0; k < c.channels; k++) pixels.push_back(c.rgb[k]);
    ASSERT_TRUE(WritePng((folder / (std::string(c.name) + ".png")).string(), side, side, c.channels, pixels));
}

// A runtime folder holding the flat theme "flat" and the generated piece sets.
inline std::filesystem::path MakeFlatRuntime() {
    const std::filesystem::path root = TestFolder();
    const std::filesystem::path folder = root / "data/themes/flat";
    std::filesystem::create_directories(folder);
    for (const FlatColour& c : kFlatPictures) WriteFlatPicture(folder, c);
    std::filesystem::create_directories(root / "data/themes/misc");
    for (const char* set : {"classic_low.scn", "classic_high.scn", "modern_low.scn", "modern_high.scn"}) {
        std::filesystem::copy_file(std::filesystem::path(ORBIT_RUNTIME_DIR) / "data/themes/misc" / set,
                                   root / "data/themes/misc" / set);
    }
    return root;
}

inline ThemeLine FlatTheme(const char* ref = "ON") {
    return {"flat", "Flat", "classic_low.scn", "classic_low.scn", ref};
}

// The start position in the scene's position copies.
inline void SetStartPosition() {
    for (ChessPosition* p : {&g_boardScene.displayedPosition, &g_boardScene.animationStart, &g_boardScene.animationEnd}) {
        *p = ChessPosition{};
        p->enPassantPawn = -1;
        p->enPassantSide = -1;
        const uint8_t back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
        for (int side = 0; side < 2; side++) {
            for (int i = 0; i < 16; i++) {
                PieceEntry& e = p->pieces[side][i];
                const int x = i % 8;
                const int y = side == 0 ? (i < 8 ? 7 : 6) : (i < 8 ? 0 : 1);
                e.type = i < 8 ? back[x] : 1;
                e.x = static_cast<uint8_t>(x);
                e.y = static_cast<uint8_t>(y);
                e.square = static_cast<uint8_t>(y * 8 + x);
                p->board[y * 8 + x] = static_cast<int8_t>(side == 0 ? i + 1 : -(i + 1));
            }
        }
    }
    g_boardScene.shadowsBuilt = 0;
}

inline void SetCamera3D(float yaw = 0.0f, float pitch = -1.0471976f, float distance = 10.0f) {
    g_camera.viewMode = 0;
    g_camera.yaw = yaw;
    g_camera.pitch = pitch;
    g_camera.distance = distance;
    g_camera.target.Set(0, 0, 0);
    // Pitch negative lifts the eye above the board (towards -y); yaw 0 looks from White's side (+z).
    g_camera.eye.Set(distance * std::cos(pitch) * std::sin(yaw), distance * std::sin(pitch) - 1.0f,
                     distance * std::cos(pitch) * std::cos(yaw));
}

// A renderer on the given backend with the current folder moved into a runtime folder.
class SceneTest : public ::testing::Test {
protected:
    void Open(D3D9Backend* backend, const std::filesystem::path& runtime, int width = 320, int height = 256) {
        SetD3D9Backend(backend);
        // As the game sets up its renderer: five render targets of 256, mipmaps, a 16-bit back buffer.
        g_renderer.SetState(kStateRenderTargets, TargetCount(5));
        g_renderer.renderTargetBaseSize = 256;
        g_renderer.SetState(kStateTextureCreation, kMipmapOn);
        g_renderer.stencil = 0;
        // The clip planes the game's scene starts with: the intro leaves its own behind.
        g_renderer.nearClip = 0.1f;
        g_renderer.farClip = 1000.0f;
        ASSERT_EQ(g_renderer.InitDevice(width, height, 1), 1);
        g_renderer.SetFullViewport();
        g_renderer.SetAspectFactor(static_cast<float>(width) / static_cast<float>(height) * 0.8f);
        g_renderer.projectionDistance = static_cast<float>(g_renderer.screenWidth * 500 / 1024);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(runtime);
        g_options = GameOptions{};
        g_inMenus = 0;
        g_boardScene.hoveredSide = g_boardScene.hoveredIndex = -1;
        g_boardScene.selectedSide = g_boardScene.selectedIndex = -1;
    }
    void TearDown() override {
        FreeTheme();
        // A test that took the render targets away still has them made: Shutdown releases them only
        // while they are supported.
        for (IDirect3DTexture9* target : g_renderer.renderTargetTextures) {
            if (target) g_renderer.renderTargetSupport = 1;
        }
        g_renderer.Shutdown();
        SetD3D9Backend(nullptr);
        if (!previous.empty()) std::filesystem::current_path(previous);
        g_options = GameOptions{};
    }

    // One frame of the main loop's shape around the scene; false when the frame was refused.
    static bool Frame(void (*draw)() = DrawScene) {
        if (!g_renderer.BeginFrame()) {
            g_boardScene.reflectionRendered = 0;
            return false;
        }
        g_renderer.Clear();
        draw();
        g_renderer.EndFrame();
        return true;
    }

    static bool TextureExists(int handle) { return g_renderer.textures && g_renderer.textures->Get(handle); }
    static int LiveTextures() {
        int count = 0;
        for (int h = 0; h < 1024; h++) count += TextureExists(h) ? 1 : 0;
        return count;
    }

    std::filesystem::path previous;
};
