/*
 * Runs the whole program from start-up to shutdown and owns the sound effects and music slots.
 * RunGame reads the folders, options, script, profiles and opening book, opens the renderer, and
 * shows the loading text, intro and start-up pages. It then starts the scene and sound and calls
 * MainLoopFrame until that returns true, after which ShutDown frees everything and opens the help
 * page. StartSoundSystem and StopSoundSystem set and clear the hooks through which other code
 * plays interface sounds and controls the music, and only g_options.soundSystem equal to 1 lets
 * the loop and shutdown touch sound.
 */
#include "game/run_game.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "audio/module.h"
#include "audio/module_player.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "chess/book.h"
#include "chess/engine.h"
#include "chess/profile.h"
#include "chess/record.h"
#include "engine/trace.h"
#include "game/backdrop.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/folders.h"
#include "game/font.h"
#include "game/game_dialogs.h"
#include "game/game_screen.h"
#include "game/help_screens.h"
#include "game/intro.h"
#include "game/lan_setup_screen.h"
#include "game/lobby_screen.h"
#include "game/menus.h"
#include "game/options.h"
#include "game/options_screens.h"
#include "game/script.h"
#include "game/shell.h"
#include "game/sounds.h"
#include "game/themes.h"
#include "game/ui_graphics.h"
#include "net/game_messages.h"
#include "net/lobby_client.h"
#include "game/widgets.h"
#include "platform/win32/files.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell.h"
#include "renderer_interface.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

namespace {

constexpr const char* kBookFile = "data/db/chess.db";
constexpr const char* kMusicFile = "data/sound/music1.zik";
constexpr const char* kClickSoundFile = "data/sound/son1.wav";
constexpr const char* kMoveSoundFile = "data/sound/son2.wav";
constexpr const char* kHelpIniFile = ".\\data\\txt\\html.ini";
constexpr int kHelpPageSize = 1024;
constexpr float kPageFadeSpeed = 0.01f;
constexpr float kPi = 3.1415927f;
constexpr float kStartPitch = -1.0471976f;  // 60 degrees above the board
constexpr float kMenuPitch = -0.1308997f;   // 7.5 degrees
constexpr float kCameraDistance = 6.0f;
// Radians added per elapsed tick as the menus' camera turns: 400 ticks make one radian.
constexpr double kYawPerTick = 0.0025;
constexpr int kMusicFadeSilent = 3;
constexpr int kMusicFadeFull = 4;
constexpr int kEscape = 27;

// Module handle of each music track; -1 while none is loaded, and set back to -1 by
// StopSoundSystem.
int32_t g_songHandles[kMusicTrackCount] = {-1, -1, -1};
SoundEffect* g_clickSound = nullptr;
SoundEffect* g_moveSound = nullptr;

// An effect that failed to load, or was released, is null and plays nothing.
void PlayInterfaceSound(InterfaceSound sound) {
    SoundEffect* effect = sound == InterfaceSound::Click ? g_clickSound : g_moveSound;
    if (effect) effect->Play(0);
}

bool MusicRunning() {
    return g_musicThreads.running.load() != 0;
}

void ProjectionDistanceFromWidth() {
    // Scales with the width alone: 1024 pixels give 500, 2048 give 1000.
    g_renderer.projectionDistance = static_cast<float>((g_renderer.screenWidth * 500) / 1024);
}

// Renderer set-up: the device at the resolution option's size, its viewport and projection.
bool SetUpRenderer() {
    Renderer& r = g_renderer;
    r.SetState(kStateVertexProcessing, kStateOn);
    r.SetWindow(g_mainWindow);
    r.SetInstance(g_instance);
    r.SetState(kStateRenderTargets, TargetCount(5));
    r.renderTargetBaseSize = 256;
    r.SetState(kStateTextureCreation, kMipmapOn);
    r.SetState(kStateCulling, kCullKeep);
    r.stencil = 0;
    // The states above are set before OpenDevice; when it fails, nothing after it runs, and
    // RunGame reports the error and exits with 1.
    if (!OpenDevice(g_options.resolution)) return false;
    r.SetFullViewport();
    r.SetAspectFactor(g_desktopAspect);
    ProjectionDistanceFromWidth();
    return true;
}

void LoadCurrentProfiles() {
    const char* names[2] = {g_uiText.NOM0, g_uiText.NOM1};
    for (int side = 0; side < 2; side++) {
        if (!names[side] || !names[side][0]) {
            Trace("current profile: the script names no player");
            continue;
        }
        char file[600];
        // A script name N is read from N.dat, and the 600-byte buffer truncates longer names; a
        // missing or empty name leaves that side's profile as it was.
        std::snprintf(file, sizeof file, "%s.dat", names[side]);
        if (!LoadProfile(g_playerProfiles[side], file)) Trace("current profile: not loaded");
    }
}

void PlayIntro() {
    Trace("logo init");
    InitIntro();
    Trace("logo draw");
    // Runs intro frames until RunIntroFrame returns true or a quit is seen.
    while (!g_quitSeen && !RunIntroFrame()) {
    }
    Trace("logo free");
    FreeIntro();
}

void PlaceStartCamera() {
    g_camera.distance = kCameraDistance;
    g_camera.yaw = kPi;
    g_camera.pitch = kStartPitch;
    g_camera.eye.x = 0.0f;
    g_camera.eye.z = 0.0f;
}

void StartUp() {
    const std::time_t now = std::time(nullptr);
    // std::ctime ends its text with a line break, which is stripped so the stamp can sit inside a
    // line.
    std::snprintf(g_timestamp, sizeof g_timestamp, "%s", std::ctime(&now));
    StripLineBreaks(g_timestamp);
    const bool firstRun = SetupFolders();
    ReadLobbyServerSetting(kFolderIniFile);
    LoadOptions(g_folders.optionsFile.c_str());
    ReadScript(GameScriptTable(), kScriptFile);
    // Options loaded before the script are validated after it, against the number of themes.
    ValidateOptions(&g_options, ThemeCount());
    // Default profiles are made on a first run only, and before LoadCurrentProfiles reads the
    // current ones.
    if (firstRun) CreateDefaultProfiles();
    LoadCurrentProfiles();
    StartOnMainMenu();
    g_quitRequested = 0;
    LoadOpeningBook(kBookFile);
    ResetGame();
}

void StartScene() {
    Trace("genere");
    // Near and far clip planes and the projection distance are set before the theme is loaded and
    // the camera put at its start.
    g_renderer.nearClip = 0.1f;
    g_renderer.farClip = 1000.0f;
    ProjectionDistanceFromWidth();
    LoadTheme();
    PlaceStartCamera();
    g_renderer.SetState(kStateBlending, kBlendOff);
    g_renderer.SetState(kStateTextureStage0, kStageArguments);
    g_renderer.SetState(kStateTextureStage0, kStageModulate);
    g_renderer.SetState(kStateDepthBuffer, kStateOn);
    g_renderer.SetState(kStateCulling, kCullKeep);
    g_renderer.SetState(kStateCulling, kCullCounterClockwise);
    StartTimer();
}

void StartSound() {
    Trace("sound");
    if (g_options.soundSystem != 1) return;
    if (!StartSoundSystem()) {
        // Clearing the option on failure keeps MainLoopFrame's music fade and ShutDown's
        // StopSoundSystem, both gated on soundSystem equal to 1, away from a sound system that
        // never started.
        g_options.soundSystem = 0;
        return;
    }
    // SongSlot maps the option's track to its loaded module; an out-of-range track plays slot 0.
    if (g_options.music == 1) SelectSong(SongSlot(g_options.musicTrack));
}

void ShutDown() {
    FreeOpeningBook();
    FreeTheme();
    FreeUiGraphics();
    if (g_options.soundSystem == 1) StopSoundSystem();
    g_renderer.DeleteTextureGroup();
    g_renderer.Shutdown();

    char page[kHelpPageSize] = {};
    // The page comes from the FileName key of the Html section of the help ini, with the default
    // path when the key or file is absent; the working directory is html only around the
    // ShellExecuteA call.
    GetPrivateProfileStringA("Html", "FileName", ".\\html\\index.html", page, kHelpPageSize, kHelpIniFile);
    _chdir("html");
    ShellExecuteA(nullptr, "open", page, nullptr, nullptr, SW_SHOWNORMAL);
    _chdir("..");
}

void PlaceMenuCamera() {
    g_camera.target = Vector3{0.0f, 0.0f, 0.0f};
    const float yaw = g_camera.yaw, pitch = g_camera.pitch, d = g_camera.distance;
    // Spherical placement around the origin, shifted by -1 on y: with yaw pi, the menu pitch and
    // distance 6, the eye lands near (0, -1.78, -5.95). The up vector is -y, so negative y is
    // above the board.
    g_camera.eye = Vector3{std::sin(yaw) * d * std::cos(pitch), std::sin(pitch) * d - 1.0f,
                           std::cos(yaw) * d * std::cos(pitch)};
    SetUpVector(0.0f, -1.0f, 0.0f);
}

// One pass of the main loop; true when the program is to end.
bool MainLoopFrame() {
    bool done = false;
    // The previous mouse position is taken before messages are pumped, so this frame's mouse
    // movement is measured from the last frame.
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
    // The pitch is forced to the menu pitch every frame, whatever a game screen left in it.
    g_camera.pitch = kMenuPitch;
    if (!PumpMessage()) return true;
    if (g_options.soundSystem == 1) SetMusicFade(g_options.music == 1 ? kMusicFadeFull : kMusicFadeSilent);
    g_inMenus = 1;
    if (!g_renderer.BeginFrame()) {
        // With no frame begun, reflectionRendered is reset so that DrawSceneBackground runs the
        // main pass again on its next call.
        g_boardScene.reflectionRendered = 0;
    } else {
        // The board scene clears what it draws over; the frame is cleared first all the same, so that
        // nothing of the last frame shows where no scene is drawn.
        g_renderer.Clear();
        // Kept within one turn so that hours in the menus lose no precision.
        g_camera.yaw = static_cast<float>(std::fmod(g_camera.yaw + ElapsedTicks() * kYawPerTick, 2.0 * kPi));
        if (g_quitRequested == 1) done = true;
        PlaceMenuCamera();
        // The board is drawn behind only the screens marked overBoard; MenuScreensFrame then draws
        // the menus over it.
        if (ScreenOf(g_screenState).overBoard) DrawScene();
        MenuScreensFrame();
        // Escape held down ends the program, as the quit item does, after this frame is presented.
        if (g_input.keyDown[kEscape]) done = true;
        DrawMouseCursor();
        TakeScreenshotOnF9();
        g_renderer.EndFrame();
        g_renderer.Present();
    }
    // The screen's game function runs after the menu frame even when no frame began, and is called
    // before done is tested, so it runs even when this frame already ends the program; its true
    // also ends it.
    if (const auto game = ScreenOf(g_screenState).game) done = game() || done;
    return done;
}

// The game screen takes the board from the menus' turning camera, facing White, with no mouse move
// carried over from the menus.
void TakeTheBoard() {
    g_camera.yaw = kPi;
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
    StartTimer();
}

}  // namespace

bool PlayNewGame() {
    ResetGame();
    // The reset comes first; gameStart then marks the position as a new game to begin for
    // GameScreen.
    g_gameState.gameStart = kNewGameToBegin;
    TakeTheBoard();
    return GameScreen() != 0;
}

bool PlayResumedGame() {
    TakeTheBoard();
    return GameScreen() != 0;
}

int32_t SongSlot(int32_t track) {
    // Tracks outside 0..kMusicTrackCount-1 fall back to slot 0: track 3 or -1 gives
    // g_songHandles[0].
    return g_songHandles[track >= 0 && track < kMusicTrackCount ? track : 0];
}

bool StartSoundSystem() {
    if (!SoundInit(g_mainWindow)) return false;
    MusicInit();
    // The same module file is loaded into every slot, each with a handle of its own.
    for (int32_t& slot : g_songHandles) slot = LoadModule(kMusicFile);
    g_clickSound = LoadWav(kClickSoundFile);
    g_moveSound = LoadWav(kMoveSoundFile);
    SetRepeatSong(1);
    SetMusicFade(kMusicFadeSilent);
    MusicStart();
    // The hooks are published last, once the effects and the music are up.
    g_playInterfaceSound = PlayInterfaceSound;
    g_musicControl = MusicControl{MusicPause, MusicResume, MusicRunning};
    return true;
}

void StopSoundSystem() {
    // The hooks are cleared before the music and sound are stopped, so no caller reaches them
    // while they are being taken down.
    g_playInterfaceSound = nullptr;
    g_musicControl = MusicControl{};
    MusicStop();
    SoundShutdown();
    // The shutdown released the effects' buffers with the device.
    g_clickSound = nullptr;
    g_moveSound = nullptr;
    for (int32_t& slot : g_songHandles) slot = -1;
}

void ResetGame() {
    {
        // The game link's thread writes a mover's clock too.
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.clockUsed[0] = 0;
        g_gameState.clockUsed[1] = 0;
    }
    ResetBookMatches();
    // The history is emptied with the current ply at 0, then the engine's initial position is set
    // and taken up by TakeRebuiltPosition.
    g_moveHistory.historyLength = 0;
    g_moveHistory.currentPly = 0;
    g_chessEngine.SetInitialPosition();
    TakeRebuiltPosition();
}

void ShowLoadingText() {
    if (g_renderer.BeginFrame()) {
        g_renderer.Clear();
        // The text scale is the width over 1280: 1.0 at 1280 pixels, 0.8 at 1024. When no frame
        // can begin, nothing is shown.
        g_font.DrawTextCentered(g_renderer.screenWidth / 2, g_renderer.screenHeight / 2, UiTextOr(g_uiText.PATIENCE),
                                static_cast<float>(g_renderer.screenWidth) * 0.00078125f, 1, 1, 1);
        g_renderer.EndFrame();
        g_renderer.Present();
    }
}

void ShowStartupPages() {
    int pages = 0;
    // Pages are taken up to kStartupPageCount, stopping at the first null or empty name.
    while (pages < kStartupPageCount && g_startupPages[pages] && g_startupPages[pages][0]) {
        g_backdrop.Setup(&g_backdropPages[pages], kPageFadeSpeed, g_startupPages[pages]);
        pages++;
    }
    g_backdrop.pageCount = pages;
    int current = 0;
    while (current < pages) {
        // A quit taken here ends the program after start-up instead of being lost.
        if (!PumpMessage()) break;
        // A frame that cannot begin draws nothing, and the loop pumps messages again.
        if (!g_renderer.BeginFrame()) continue;
        g_renderer.Clear();
        const int finished = g_backdrop.Draw(&g_backdropPages[current]);
        TakeScreenshotOnF9();
        g_renderer.EndFrame();
        g_renderer.Present();
        // Draw returns 1 once a page has finished; only then is it freed and the next one shown.
        if (finished == 1) {
            g_backdrop.FreePage(&g_backdropPages[current]);
            current++;
        }
    }
    // Pages left unshown by a quit are freed here; after a full run current equals pages and
    // nothing is left.
    for (int page = current; page < pages; page++) g_backdrop.FreePage(&g_backdropPages[page]);
}

int32_t RunGame() {
    StartUp();
    if (!SetUpRenderer()) {
        std::fprintf(stderr, "No graphics device could be opened.\n");
        // On this path only the opening book is freed before returning 1.
        FreeOpeningBook();
        return 1;
    }
    LoadUiGraphics();
    SetRenderer(&g_backdrop, &g_renderer);
    g_backdrop.SetFirstSlot(450);
    Trace("grafs");
    ShowLoadingText();
    // A quit seen during start-up skips the intro and the pages; the scene and sound still start.
    if (!g_quitSeen) PlayIntro();
    if (!g_quitSeen) ShowStartupPages();
    StartScene();
    StartSound();
    ForgetStartUpKeys();
    Trace("boucle");
    // -1 marks no hovered and no selected piece for the board scene.
    g_boardScene.hoveredSide = g_boardScene.hoveredIndex = -1;
    g_boardScene.selectedSide = g_boardScene.selectedIndex = -1;

    while (!MainLoopFrame()) {
    }
    ShutDown();
    return 0;
}
