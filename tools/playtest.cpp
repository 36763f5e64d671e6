// playtest [--runtime DIR] [--out DIR] [--null-backend] [--max-frames N] [--user DIR] SCRIPT
//
// Runs the game in this process, in a temporary runtime folder, and drives it from a script: one
// command a line, "#" starts a comment. The commands run between frames, on the game's own thread, at
// the window pump that every frame loop calls once a frame; input travels as the real devices' events.
//
//   options KEY=VALUE...        writes User/Saves/OPTIONS.DAT before start-up (sound, music, effects,
//                               track, resolution, theme, detail, shadows, bump, reflections,
//                               environment, glow, full); other options keep their defaults
//   profile NAME [strength=S] [rating=R] [games=G] [avatar=A] [period=P] [wins=W]
//                               writes User/Players/NAME.dat (period, wins: games and wins this period)
//   savegame NAME WHITE:STRENGTH BLACK:STRENGTH [kind=W,B]      writes User/Saves/NAME.sav, no moves
//   file PATH TEXT...           writes a file (a damaged save, say)
//   no-pictures                 takes the start-up pictures out of the script
//   tick MS                     virtual milliseconds per frame (17 at first)
//   key NAME                    ESC, F1..F12, ENTER, BACKSPACE, SPACE, UP, DOWN, PGUP, PGDN, a letter or digit
//   type TEXT                   types the text (capitals with shift), one key a frame
//   move X Y | click X Y [right] | drag X0 Y0 X1 Y1     back-buffer pixels
//   click-virtual VX VY         the interface's 1280 x 1024 space
//   wait menus | wait frames N | wait end | wait VALUE X     (VALUE as for expect, e.g. wait screen options)
//   expect VALUE X              screen, time-control, kind-white, kind-black, history, load-dialog,
//                               save-dialog, player-dialog, player-target, avatar, first-row, typed,
//                               dialog-x, dialog-y, white-name, black-name, white-strength,
//                               black-strength, white-rating, black-rating, white-avatar, white-games,
//                               white-player, black-player,
//                               width, height, game-start, sound-system, shadows, resolution, theme,
//                               ranking-size, ranking-first, ranking-last, desktop-width, quit-requested,
//                               lan-waiting, net-started; a screen by its name (main-menu, new-game,
//                               start-game, options, credits, lobby, resume-game, network-menu,
//                               lan-setup, ranking, help) or its number
//   expect file PATH size N | expect missing PATH | expect bytes PATH OFFSET HEX
//   expect profile PATH FIELD=VALUE...   (name, rating, avatar, games, strength, period, wins)
//   expect tga PATH W H | expect page SUFFIX | expect exit N
//   click-dialog DX DY | click-panel DX DY   a point of the open dialog / message panel, in its units
//   wheel NOTCHES               the mouse wheel (negative: away)
//   click-link TARGET           the help page's link to TARGET
//   move-piece FROM TO [promote=q|r|b|n]   squares as e2, e4: clicks the piece and then the square at
//                               pixels the game's own picking finds; answers the promotion dialog
//   auto-play fast-loss [max-plies N]      the local sides play a losing policy until the game is over
//   clock +S                    the calendar the chess clocks read moves on S seconds
//   feed-move SIDE PIECE PROMOTION X Y     fills the received-move slot as the network thread does
//   set-kind W B | set-screen S sets the players' kinds / changes the screen (a network game without sockets)
//   wait ready                  the game awaits a local player's click | wait over: the game is over
//   expect ply|animating|selected|overlay|options-open|side-to-move|over|refused|help-shown|help-page|
//          help-scrolled|chat-display|result-recorded|dialog-notice X,
//          overlay: the dialog over the board, by its name (none, promotion, load, save, saved,
//          confirm-leave, confirm-new-game) or its number
//          expect end checkmate|time|stalemate|refused|none,
//          expect loser white|black|none, expect piece SQUARE TYPE|none, expect promotion PLY TYPE,
//          expect replays (the whole record replays as legal moves), expect file-contains PATH TEXT
//   shot NAME                   the last frame as OUT/NAME.tga (skipped on the null backend)
//   expect-region X Y W H rgb R G B tol T frac F    that share of the region's pixels near the colour
//   sample LABEL                prints "sample LABEL rss-kb R fds F threads T resources D frame-ms M":
//                               the process's resident memory, open files, threads, live device
//                               resources, and the mean real frame time since the last sample
//   expect steady LABEL         as many open files, threads and device resources as at sample LABEL
//   quit                        F12
//
// The game runs as on a desktop: with the runtime's own repertoire.ini and a user data home of its own
// ($XDG_DATA_HOME, a temporary folder), where the game's "c:\ZUM Games\" folders land. A path that
// starts with "User/" names a file of those folders (User/Saves/OPTIONS.DAT, User/Players/NAME.dat,
// User/Captures/...), wherever the game's folder rule puts them; other paths are relative to the
// temporary runtime folder. --user DIR keeps the user data home, and with it the player's folders
// (options, profiles, saves, screenshots), in DIR, so that a second run starts where the first ended.
// A run fails when the game made a drive folder ("c:") in the runtime folder. Prints "ok LINE CMD" or "FAIL LINE REASON" for each command, then
// "frames N mean-ms M"; exit 0, 1 on a failed expectation, 2 on bad usage or a bad script.

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/engine.h"
#include "chess/profile.h"
#include "chess/record.h"
#include "chess/savegame.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/game_dialog_table.h"
#include "game/game_screen_state.h"
#include "game/picking.h"
#include "game/widgets.h"
#include "helpviewer/panel.h"
#include "game/game_dialogs.h"
#include "game/menus.h"
#include "game/options.h"
#include "game/lobby_screen.h"
#include "game/network_screens.h"
#include "net/lobby_client.h"
#include "platform/winsock/tests/posix_peer.h"
#include "game/run_game.h"
#include "game/shell.h"
#include "net/game_messages.h"
#include "chess/pgn.h"
#include "game/lan_setup_screen.h"
#include "net/lan_discovery.h"
#include "platform/winsock/tests/posix_peer.h"
#include "platform/d3d9/backend.h"
#include "platform/d3d9/resources.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/input_injection.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell.h"
#include "platform/win32/virtual_keys.h"
#include "platform/win32/window.h"
#include "renderer_interface.h"
#include "shared_state/folders.h"
#include "shared_state/dialog_panel.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "tools/gl_backend_holder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultMaxFrames = 20000;
constexpr int kWaitLimit = 2000;
constexpr int kShiftScancode = SDL_SCANCODE_LSHIFT;

struct Command {
    int line = 0;
    std::string text;
    std::vector<std::string> words;
};

struct Run {
    std::vector<Command> commands;
    size_t next = 0;
    int waited = 0;  // frames the current wait has lasted
    bool failed = false;
    bool badScript = false;
    bool nullBackend = false;
    bool ended = false;  // the game has returned
    int exitCode = -1;
    int frames = 0;
    int maxFrames = kDefaultMaxFrames;
    double tickMs = 17.0;
    double frameMsTotal = 0.0;
    double sampleMsTotal = 0.0;  // frameMsTotal and frames at the last sample
    int sampleFrames = 0;
    std::chrono::steady_clock::time_point lastFrame;
    bool quitSent = false;
    std::string outFolder;
    std::string runtime;  // the temporary runtime folder
    std::string dataHome;  // the user data home: --user DIR, else a temporary folder
    bool temporaryDataHome = false;
    std::string userFolder;  // the game's folder as the game's path rule maps it, ending in "/"
    std::string openedPage;
    int stage = 0;  // of a command that lasts several frames
};

Run g_run;

void Ok(const Command& c) {
    std::printf("ok %d %s\n", c.line, c.text.c_str());
    std::fflush(stdout);
}

void Fail(const Command& c, const std::string& reason) {
    std::printf("FAIL %d %s\n", c.line, reason.c_str());
    std::fflush(stdout);
    g_run.failed = true;
}

void BadScript(const Command& c, const std::string& reason) {
    std::printf("FAIL %d bad command: %s\n", c.line, reason.c_str());
    std::fflush(stdout);
    g_run.badScript = true;
}

bool ToInt(const std::string& text, long long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return end && *end == '\0';
}

bool ToDouble(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    in.peek();  // a folder opens as a file here and fails only at its first read
    *ok = bool(in);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

enum class Step { Done, Wait, Stop };

// ---- input -------------------------------------------------------------------------------------

void WindowPoint(int x, int y, int* wx, int* wy) {
    int width = 0, height = 0;
    SDL_GetWindowSize(SdlWindowOf(g_mainWindow), &width, &height);
    const int bw = g_renderer.screenWidth, bh = g_renderer.screenHeight;
    if (width <= 0 || height <= 0 || bw <= 0 || bh <= 0 || !g_renderer.device) {
        *wx = x;
        *wy = y;
        return;
    }
    // The facade maps a window pixel w to w * back buffer / window, rounding down.
    *wx = static_cast<int>((static_cast<long long>(x) * width + bw - 1) / bw);
    *wy = static_cast<int>((static_cast<long long>(y) * height + bh - 1) / bh);
}

void Move(int x, int y) {
    int wx = 0, wy = 0;
    WindowPoint(x, y, &wx, &wy);
    InjectMouseMove(g_mainWindow, wx, wy);
}

void Click(int x, int y, bool right) {
    Move(x, y);
    InjectMouseButton(g_mainWindow, right, true);
    InjectMouseButton(g_mainWindow, right, false);
}

int KeyScancode(const std::string& name) {
    static const std::map<std::string, int> kNames = {
        {"ESC", SDL_SCANCODE_ESCAPE},     {"ENTER", SDL_SCANCODE_RETURN},  {"BACKSPACE", SDL_SCANCODE_BACKSPACE},
        {"SPACE", SDL_SCANCODE_SPACE},    {"UP", SDL_SCANCODE_UP},         {"DOWN", SDL_SCANCODE_DOWN},
        {"PGUP", SDL_SCANCODE_PAGEUP},    {"PGDN", SDL_SCANCODE_PAGEDOWN}, {"TAB", SDL_SCANCODE_TAB},
        {"LEFT", SDL_SCANCODE_LEFT},      {"RIGHT", SDL_SCANCODE_RIGHT},
    };
    if (auto found = kNames.find(name); found != kNames.end()) return found->second;
    if (name.size() >= 2 && name[0] == 'F') {
        long long n = 0;
        if (ToInt(name.substr(1), &n) && n >= 1 && n <= 12) return SDL_SCANCODE_F1 + static_cast<int>(n) - 1;
    }
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return ScancodeOfVirtualKey(static_cast<UINT>(c));
    }
    return 0;
}

// text: what the key types on the active layout, for keys whose character is the layout's.
void PressKey(int scancode, bool shift, const char* text = nullptr) {
    if (shift) InjectKey(g_mainWindow, kShiftScancode, true);
    InjectKey(g_mainWindow, scancode, true, text);
    InjectKey(g_mainWindow, scancode, false);
    if (shift) InjectKey(g_mainWindow, kShiftScancode, false);
}

// ---- fixtures ----------------------------------------------------------------------------------

std::string UserPath(const std::string& relative) {
    return g_run.userFolder + relative;
}

// A path a script names: "User/..." in the player's folders, anything else in the runtime folder.
std::string ScriptPath(const std::string& path) {
    constexpr std::string_view kUser = "User/";
    if (path.compare(0, kUser.size(), kUser) == 0) return UserPath(path.substr(kUser.size()));
    return g_run.runtime + "/" + path;
}

bool WriteOptionsFixture(const Command& c) {
    GameOptions options;
    const std::map<std::string, int32_t*> fields = {
        {"sound", &options.soundSystem},  {"music", &options.music},
        {"effects", &options.soundEffects}, {"track", &options.musicTrack},
        {"resolution", &options.resolution}, {"theme", &options.theme},
        {"detail", &options.highDetail},  {"shadows", &options.shadows},
        {"bump", &options.bump},          {"reflections", &options.reflections},
        {"environment", &options.environment}, {"glow", &options.glow},
        {"full", &options.fullScreenEffect},
    };
    for (size_t i = 1; i < c.words.size(); i++) {
        const size_t eq = c.words[i].find('=');
        long long value = 0;
        if (eq == std::string::npos || !fields.count(c.words[i].substr(0, eq)) ||
            !ToInt(c.words[i].substr(eq + 1), &value)) {
            BadScript(c, "option " + c.words[i]);
            return false;
        }
        *fields.at(c.words[i].substr(0, eq)) = static_cast<int32_t>(value);
    }
    uint8_t bytes[kOptionsFileSize];
    EncodeOptions(options, bytes);
    if (!WriteBytes(UserPath("Saves/OPTIONS.DAT"), bytes, sizeof bytes)) {
        Fail(c, "cannot write the options file");
        return false;
    }
    return true;
}

bool ProfileField(const std::string& word, PlayerProfile* p, bool* known) {
    const size_t eq = word.find('=');
    long long value = 0;
    *known = false;
    if (eq == std::string::npos || !ToInt(word.substr(eq + 1), &value)) return false;
    const std::string key = word.substr(0, eq);
    *known = true;
    if (key == "strength") p->strength = static_cast<i32>(value);
    else if (key == "rating") p->rating = static_cast<int16_t>(value);
    else if (key == "games") p->gamesTotal = static_cast<i32>(value);
    else if (key == "avatar") p->avatar = static_cast<int16_t>(value);
    else if (key == "period") p->gamesInPeriod = static_cast<i32>(value);
    else if (key == "wins") p->winsInPeriod = static_cast<i32>(value);
    else *known = false;
    return *known;
}

bool WriteProfileFixture(const Command& c) {
    if (c.words.size() < 2) {
        BadScript(c, "profile NAME [FIELD=VALUE...]");
        return false;
    }
    PlayerProfile profile{};
    std::snprintf(profile.name, sizeof profile.name, "%s", c.words[1].c_str());
    profile.rating = 1500;
    profile.strength = -1;
    for (size_t i = 2; i < c.words.size(); i++) {
        bool known = false;
        if (!ProfileField(c.words[i], &profile, &known)) {
            BadScript(c, "profile field " + c.words[i]);
            return false;
        }
    }
    return WriteBytes(UserPath("Players/" + c.words[1] + ".dat"), &profile, sizeof profile);
}

bool ParseSide(const std::string& word, std::string* name, i32* strength) {
    const size_t colon = word.rfind(':');
    long long value = 0;
    if (colon == std::string::npos || !ToInt(word.substr(colon + 1), &value)) return false;
    *name = word.substr(0, colon);
    *strength = static_cast<i32>(value);
    return true;
}

// A saved game of no moves, written by the game's own writer with the globals it reads set for it.
bool WriteSavedGameFixture(const Command& c) {
    std::string names[2];
    i32 strengths[2] = {};
    if (c.words.size() < 4 || !ParseSide(c.words[2], &names[0], &strengths[0]) ||
        !ParseSide(c.words[3], &names[1], &strengths[1])) {
        BadScript(c, "savegame NAME WHITE:STRENGTH BLACK:STRENGTH [kind=W,B]");
        return false;
    }
    const GameState savedState = g_gameState;
    const MoveHistory savedHistory = g_moveHistory;
    PlayerProfile savedProfiles[2] = {g_playerProfiles[0], g_playerProfiles[1]};
    for (int side = 0; side < 2; side++) {
        std::snprintf(g_gameState.playerName[side], sizeof g_gameState.playerName[side], "%s", names[side].c_str());
        g_gameState.playerKind[side] = strengths[side] < 0 ? kHumanPlayer : ComputerKind(strengths[side]);
        g_playerProfiles[side].strength = strengths[side];
    }
    if (c.words.size() > 4 && c.words[4].rfind("kind=", 0) == 0) {
        int w = 0, b = 0;
        if (std::sscanf(c.words[4].c_str() + 5, "%d,%d", &w, &b) == 2) {
            g_gameState.playerKind[0] = w;
            g_gameState.playerKind[1] = b;
        }
    }
    g_moveHistory.historyLength = 0;
    g_moveHistory.currentPly = 0;
    std::error_code error;
    fs::create_directories(UserPath("Saves"), error);
    const bool ok = WriteSavedGame(UserPath("Saves/" + c.words[1] + ".sav").c_str());
    g_gameState = savedState;
    g_moveHistory = savedHistory;
    g_playerProfiles[0] = savedProfiles[0];
    g_playerProfiles[1] = savedProfiles[1];
    if (!ok) Fail(c, "the saved game could not be written");
    return ok;
}

bool RemovePictures(const Command& c) {
    const std::string path = g_run.runtime + "/data/txt/script.txt";
    std::ifstream in(path);
    if (!in) {
        Fail(c, "no script.txt");
        return false;
    }
    std::string text, line;
    while (std::getline(in, line))
        if (line.rfind("PAGE", 0) != 0) text += line + "\n";
    in.close();
    return WriteBytes(path, text.data(), text.size());
}

// ---- the board ---------------------------------------------------------------------------------
//
// Squares are named as in chess notation; the game keeps file a as x 0 and Black's back rank as y 0.
// A piece or square is clicked at a pixel the game's own picking finds under it, so that a click goes
// exactly where a player's would.

bool GameOver() {
    return GameEnded(g_gameScreen) || g_gameScreen.remoteRefused;
}

std::string EndName() {
    if (g_gameScreen.checkmate) return "checkmate";
    if (g_gameScreen.timeUp) return "time";
    if (g_gameScreen.stalemate) return "stalemate";
    if (g_gameScreen.remoteRefused) return "refused";
    return "none";
}

std::string LoserName() {
    if (!g_gameScreen.checkmate && !g_gameScreen.timeUp) return "none";
    return (g_gameState.sideToMove & 1u) ? "black" : "white";
}

bool ParseSquare(const std::string& name, int* x, int* y) {
    if (name.size() != 2 || name[0] < 'a' || name[0] > 'h' || name[1] < '1' || name[1] > '8') return false;
    *x = name[0] - 'a';
    *y = 8 - (name[1] - '0');
    return true;
}

// The side and index of the piece standing on the square; false when it is empty.
bool PieceOn(int x, int y, int* side, int* index) {
    for (int s = 0; s < 2; s++) {
        for (int i = 0; i < kPiecesPerSide; i++) {
            const PieceEntry& p = g_chessEngine.gamePosition.pieces[s][i];
            if (p.square != 255 && p.type != 0 && p.x == x && p.y == y) {
                *side = s;
                *index = i;
                return true;
            }
        }
    }
    return false;
}

// Of the pixels on a grid where the ray satisfies the test, the one nearest their centroid.
bool FindPixel(const std::function<bool(const Vector3& through)>& test, int* px, int* py) {
    Renderer& r = UiRenderer();
    constexpr int kStep = 3;
    std::vector<std::pair<int, int>> hits;
    for (int y = kStep / 2; y < r.screenHeight; y += kStep)
        for (int x = kStep / 2; x < r.screenWidth; x += kStep)
            if (test(r.ScreenToRay(static_cast<float>(x), static_cast<float>(y)))) hits.emplace_back(x, y);
    if (hits.empty()) return false;
    double cx = 0, cy = 0;
    for (const auto& [x, y] : hits) cx += x, cy += y;
    cx /= static_cast<double>(hits.size());
    cy /= static_cast<double>(hits.size());
    double best = 1e30;
    for (const auto& [x, y] : hits) {
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d < best) best = d, *px = x, *py = y;
    }
    return true;
}

bool FindPiecePixel(int side, int index, int* px, int* py) {
    return FindPixel([&](const Vector3& through) {
        return PickPieceOnRay(g_chessEngine.gamePosition, static_cast<uint32_t>(side), g_camera.eye, through) == index;
    }, px, py);
}

// A pixel over the square that none of the mover's own pieces hides (a click there would select it).
bool FindSquarePixel(int side, int x, int y, int* px, int* py) {
    MoveList one{};
    one.count = 1;
    one.moves[0].x = static_cast<u8>(x);
    one.moves[0].y = static_cast<u8>(y);
    return FindPixel([&](const Vector3& through) {
        return PickTargetMoveOnRay(one, g_camera.eye, through) == 0 &&
               PickPieceOnRay(g_chessEngine.gamePosition, static_cast<uint32_t>(side), g_camera.eye, through) < 0;
    }, px, py);
}

// The game waits for a local player's click: no animation, dialog or pending turn change.
bool AwaitsLocalMove() {
    const GameScreenState& s = g_gameScreen;
    return g_inMenus == 0 && g_gameState.gameStart == kGameUnderWay && !s.moved && !GameScreenBusy(s) &&
           !GameOver() && !s.helpShown && IsHuman(g_gameState.playerKind[g_gameState.sideToMove & 1u]);
}

struct BoardMove {
    int fromX = 0, fromY = 0, toX = 0, toY = 0;
    int promote = 0;  // the choice 0..3 of the promotion dialog (queen, rook, bishop, knight), -1 none
};

struct MoveJob {
    BoardMove move;
    int side = 0, index = 0;
    uint32_t plyBefore = 0;  // a move advances the ply; after an undo it shortens the record
    int frames = 0;
};

MoveJob g_job;
constexpr int kSettleFrames = 2;
constexpr int kClickFrames = 30;

// Plays a move with clicks, one stage a frame; Done when it is played, Wait meanwhile, Stop on a fault.
Step RunMoveJob(const Command& c) {
    MoveJob& j = g_job;
    int px = 0, py = 0;
    switch (g_run.stage) {
        case 0: {
            // The camera turns to the side to move in the frame after the turn passes: let it settle.
            if (!AwaitsLocalMove()) {
                j.frames = 0;
                return ++g_run.waited > kWaitLimit ? (Fail(c, "the game never awaited a move"), Step::Stop) : Step::Wait;
            }
            if (++j.frames < kSettleFrames) return Step::Wait;
            if (!PieceOn(j.move.fromX, j.move.fromY, &j.side, &j.index)) return Fail(c, "no piece there"), Step::Stop;
            if (static_cast<uint32_t>(j.side) != (g_gameState.sideToMove & 1u))
                return Fail(c, "the piece is not the side to move's"), Step::Stop;
            if (!FindPiecePixel(j.side, j.index, &px, &py)) return Fail(c, "the piece is not on the screen"), Step::Stop;
            j.plyBefore = g_moveHistory.currentPly;
            Click(px, py, false);
            j.frames = 0;
            g_run.stage = 1;
            return Step::Wait;
        }
        case 1: {
            if (g_gameScreen.selectedPiece != j.index) {
                if (++j.frames > kClickFrames) return Fail(c, "the piece was not selected"), Step::Stop;
                return Step::Wait;
            }
            const MoveList& list = g_gameScreen.legalMoves;
            bool legal = false;
            for (int i = 0; i < list.count && i < kMaxMoves; i++)
                legal |= list.moves[i].x == j.move.toX && list.moves[i].y == j.move.toY;
            if (!legal) return Fail(c, "not a legal move"), Step::Stop;
            if (!FindSquarePixel(j.side, j.move.toX, j.move.toY, &px, &py))
                return Fail(c, "the target square is hidden"), Step::Stop;
            Click(px, py, false);
            j.frames = 0;
            g_run.stage = 2;
            return Step::Wait;
        }
        case 2: {
            if (g_gameScreen.overlay == GameOverlay::kPromotion) {
                if (j.move.promote < 0) return Step::Done;  // the script answers the dialog itself
                const Renderer& r = UiRenderer();
                Click(r.screenWidth * (2 * j.move.promote + 1) / 8, r.screenHeight / 2, false);
                j.frames = 0;
                g_run.stage = 3;
                return Step::Wait;
            }
            if (g_moveHistory.currentPly > j.plyBefore) return Step::Done;
            if (++j.frames > kClickFrames) return Fail(c, "the move was not played"), Step::Stop;
            return Step::Wait;
        }
        default:
            if (g_gameScreen.overlay != GameOverlay::kPromotion && g_moveHistory.currentPly > j.plyBefore)
                return Step::Done;
            if (++j.frames > kClickFrames) return Fail(c, "the promotion was not chosen"), Step::Stop;
            return Step::Wait;
    }
}

int PromotionChoice(const std::string& word) {
    static const std::string kLetters = "qrbn";
    if (word.size() != 9 || word.rfind("promote=", 0) != 0) return -2;
    const size_t at = kLetters.find(word[8]);
    return at == std::string::npos ? -2 : static_cast<int>(at);
}

// A policy that loses quickly: the king walks out towards the opponent, else the pawns in front of it
// open, else the first legal move.
bool FastLossMove(uint32_t side, BoardMove* out) {
    ChessPosition& position = g_chessEngine.gamePosition;
    int bestScore = -1;
    for (int i = 0; i < kPiecesPerSide; i++) {
        const PieceEntry& p = position.pieces[side][i];
        if (p.square == 255 || p.type == 0) continue;
        MoveList list{};
        g_chessEngine.LegalMovesOfPiece(position, side, static_cast<u32>(i), list);
        for (int m = 0; m < list.count && m < kMaxMoves; m++) {
            const ChessMove& move = list.moves[m];
            const int forward = side == 0 ? p.y - move.y : move.y - p.y;
            int score = 0;
            if (p.type == kKing && forward > 0) score = 300 + forward;
            else if (p.type == kPawn && (p.x == 5 || p.x == 6)) score = 200 + forward;
            else if (p.type == kPawn) score = 100 + forward;
            else score = 1;
            if (score > bestScore) {
                bestScore = score;
                *out = {p.x, p.y, move.x, move.y, 0};
            }
        }
    }
    return bestScore >= 0;
}

// auto-play fast-loss [max-plies N]: the local sides play the policy until the game ends.
Step AutoPlay(const Command& c) {
    long long limit = 400;
    if (c.words.size() < 2 || c.words[1] != "fast-loss" ||
        (c.words.size() == 4 && (c.words[2] != "max-plies" || !ToInt(c.words[3], &limit))) ||
        (c.words.size() != 2 && c.words.size() != 4))
        return BadScript(c, "auto-play fast-loss [max-plies N]"), Step::Stop;
    if (g_run.stage > 0) {
        const Step step = RunMoveJob(c);
        if (step != Step::Done) return step;
        g_run.stage = 0;
        g_job.frames = 0;
    }
    if (GameOver()) return Ok(c), Step::Done;
    if (g_moveHistory.historyLength >= static_cast<uint32_t>(limit))
        return Fail(c, "no end after " + std::to_string(limit) + " plies"), Step::Stop;
    if (!AwaitsLocalMove()) {
        g_job.frames = 0;
        return ++g_run.waited > 20 * kWaitLimit ? (Fail(c, "the game stalled"), Step::Stop) : Step::Wait;
    }
    g_run.waited = 0;
    BoardMove move;
    if (!FastLossMove(g_gameState.sideToMove & 1u, &move)) return Step::Wait;  // the end is found next frame
    g_job.move = move;
    return RunMoveJob(c);
}

Step MovePiece(const Command& c) {
    const auto& w = c.words;
    if (g_run.stage == 0 && g_job.frames == 0 && g_run.waited == 0) {
        BoardMove move;
        move.promote = -1;
        if (w.size() < 3 || w.size() > 4 || !ParseSquare(w[1], &move.fromX, &move.fromY) ||
            !ParseSquare(w[2], &move.toX, &move.toY) || (w.size() == 4 && (move.promote = PromotionChoice(w[3])) < -1))
            return BadScript(c, "move-piece FROM TO [promote=q|r|b|n]"), Step::Stop;
        g_job = MoveJob{};
        g_job.move = move;
    }
    const Step step = RunMoveJob(c);
    if (step == Step::Done) Ok(c);
    return step;
}

// feed-move SIDE PIECE PROMOTION X Y: the received-move slot filled as the network thread fills it.
Step FeedMove(const Command& c) {
    long long v[5] = {};
    if (c.words.size() != 6) return BadScript(c, "feed-move SIDE PIECE PROMOTION X Y"), Step::Stop;
    for (int i = 0; i < 5; i++)
        if (!ToInt(c.words[static_cast<size_t>(i) + 1], &v[i])) return BadScript(c, "a number expected"), Step::Stop;
    std::lock_guard lock(g_gameMessageLock);
    ReceivedMove& slot = g_gameState.receivedMove;
    slot.piece = static_cast<int32_t>(v[1]);
    slot.promotion = static_cast<int32_t>(v[2]);
    slot.toX = static_cast<int32_t>(v[3]);
    slot.toY = static_cast<int32_t>(v[4]);
    slot.side = static_cast<int32_t>(v[0]);
    return Ok(c), Step::Done;
}

// ---- expectations ------------------------------------------------------------------------------

std::string RankingRow(int i) {
    const auto& ranking = ShownRanking();
    if (i < 0 || i >= static_cast<int>(ranking.size())) return "none";
    return ranking[static_cast<size_t>(i)].name + " " + std::to_string(ranking[static_cast<size_t>(i)].rating) + " " +
           std::to_string(ranking[static_cast<size_t>(i)].games);
}

// ---- the lobby screen ----------------------------------------------------------------------------
//
//   lobby-endpoint HOST PORT    the lobby server the client reaches (both its name and its address)
//   lobby-game-port PORT        the game port the lobby screen shows (once the screen is entered)
//   move-screen FX FY | click-screen FX FY [right]   a point given as fractions of the back buffer
//   lobby-wait VALUE X [SECONDS]  as wait, but by the clock (20 s unless given): the lobby's replies
//                               and the other player take real time, not frames
//   values: lobby-logged-in, lobby-hosting, lobby-room, lobby-message, lobby-chat (the last line of
//   the shown room as SENDER:TEXT), lobby-creator
// A PORT written $NAME is read from that environment variable; "free" takes a port no one uses.

bool Value(const std::string& name, std::string* out);
bool Expected(const std::string& value, const std::string& text, std::string* out);

std::chrono::steady_clock::time_point g_lobbyWaitEnd;

bool LobbyValue(const std::string& name, std::string* out) {
    if (name == "lobby-logged-in") *out = std::to_string(g_lobbySetup.loggedIn);
    else if (name == "lobby-hosting") *out = std::to_string(g_lobbySetup.hosting);
    else if (name == "lobby-room") *out = g_lobbySetup.lobbyRoom;
    else if (name == "lobby-message") *out = g_screenMessage.text;
    else if (name == "lobby-creator") *out = std::to_string(g_gameState.partyCreator);
    else if (name == "lobby-chat") {
        *out = "none";
        for (const LobbyRoom& room : g_lobbyClient.CopyRooms()) {
            if (room.name != g_lobbySetup.lobbyRoom) continue;
            const auto lines = g_lobbyClient.CopyChat(room.id);
            if (lines.empty()) break;
            std::string text = lines.back().text;
            text.erase(0, text.find_first_not_of(' '));
            *out = std::string(lines.back().sender) + ":" + text;
        }
    } else return false;
    return true;
}

bool LobbyPort(const std::string& word, long long* port) {
    if (word == "free") return (*port = FreeTcpPort()) > 0;
    std::string text = word;
    if (!text.empty() && text[0] == '$') {
        const char* value = std::getenv(text.c_str() + 1);
        text = value ? value : "";
    }
    return ToInt(text, port) && *port > 0 && *port < 65536;
}

Step LobbyCommand(const Command& c) {
    const auto& w = c.words;
    long long port = 0;
    double fx = 0, fy = 0;
    if (w[0] == "lobby-endpoint") {
        if (w.size() != 3 || !LobbyPort(w[2], &port)) return BadScript(c, "lobby-endpoint HOST PORT"), Step::Stop;
        g_lobbyServerHost = w[1];
        g_lobbyServerAddress = w[1];
        g_lobbyServerPort = static_cast<uint32_t>(port);
        return Ok(c), Step::Done;
    }
    if (w[0] == "lobby-game-port") {
        if (w.size() != 2 || !LobbyPort(w[1], &port)) return BadScript(c, "lobby-game-port PORT"), Step::Stop;
        g_lobbyGamePort = static_cast<uint32_t>(port);
        return Ok(c), Step::Done;
    }
    if (w[0] == "move-screen" || w[0] == "click-screen") {
        if (w.size() < 3 || !ToDouble(w[1], &fx) || !ToDouble(w[2], &fy)) return BadScript(c, w[0] + " FX FY"), Step::Stop;
        const int x = static_cast<int>(fx * g_renderer.screenWidth), y = static_cast<int>(fy * g_renderer.screenHeight);
        if (w[0] == "move-screen") Move(x, y);
        else Click(x, y, w.size() > 3 && w[3] == "right");
        return Ok(c), Step::Done;
    }
    if (w[0] == "lobby-wait") {
        double seconds = 20;
        std::string actual;
        std::string expected;
        if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && !ToDouble(w[3], &seconds)) || !Value(w[1], &actual) ||
            !Expected(w[1], w[2], &expected))
            return BadScript(c, "lobby-wait VALUE X [SECONDS]"), Step::Stop;
        if (actual == expected) return Ok(c), Step::Done;
        if (g_run.stage == 0) {
            g_run.stage = 1;
            g_lobbyWaitEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        }
        if (std::chrono::steady_clock::now() > g_lobbyWaitEnd)
            return Fail(c, w[1] + " is " + actual + " after " + std::to_string(seconds) + " s"), Step::Stop;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Step::Wait;
    }
    return BadScript(c, "unknown command " + w[0]), Step::Stop;
}

bool Value(const std::string& name, std::string* out) {
    const std::map<std::string, std::function<std::string()>> kValues = {
        {"screen", [] { return std::string(ScreenName(g_screenState)); }},
        {"time-control", [] { return std::to_string(g_gameState.timeControl); }},
        {"kind-white", [] { return std::to_string(g_gameState.playerKind[0]); }},
        {"kind-black", [] { return std::to_string(g_gameState.playerKind[1]); }},
        {"history", [] { return std::to_string(g_moveHistory.historyLength); }},
        {"load-dialog", [] { return std::to_string(static_cast<int>(g_loadDialogState)); }},
        {"save-dialog", [] { return std::to_string(static_cast<int>(g_saveDialogState)); }},
        {"player-dialog", [] { return std::to_string(static_cast<int>(g_playerDialogState)); }},
        {"player-target", [] { return std::to_string(static_cast<int>(g_playerDialogTarget)); }},
        {"avatar", [] { return std::to_string(g_playerDialogAvatar); }},
        {"first-row", [] { return std::to_string(g_listFirstRow); }},
        {"typed", [] { return std::string(g_typedName); }},
        {"dialog-x", [] { return std::to_string(static_cast<int>(g_dialogPanel.x)); }},
        {"dialog-y", [] { return std::to_string(static_cast<int>(g_dialogPanel.y)); }},
        {"white-name", [] { return std::string(g_playerProfiles[0].name); }},
        {"black-name", [] { return std::string(g_playerProfiles[1].name); }},
        {"white-strength", [] { return std::to_string(g_playerProfiles[0].strength); }},
        {"black-strength", [] { return std::to_string(g_playerProfiles[1].strength); }},
        {"white-rating", [] { return std::to_string(g_playerProfiles[0].rating); }},
        {"black-rating", [] { return std::to_string(g_playerProfiles[1].rating); }},
        {"white-avatar", [] { return std::to_string(g_playerProfiles[0].avatar); }},
        {"white-games", [] { return std::to_string(g_playerProfiles[0].gamesTotal); }},
        {"white-player", [] { return std::string(g_gameState.playerName[0]); }},
        {"black-player", [] { return std::string(g_gameState.playerName[1]); }},
        {"width", [] { return std::to_string(g_renderer.screenWidth); }},
        {"height", [] { return std::to_string(g_renderer.screenHeight); }},
        {"game-start", [] { return std::to_string(g_gameState.gameStart); }},
        {"sound-system", [] { return std::to_string(g_options.soundSystem); }},
        {"shadows", [] { return std::to_string(g_options.shadows); }},
        {"resolution", [] { return std::to_string(g_options.resolution); }},
        {"theme", [] { return std::to_string(g_options.theme); }},
        {"ranking-size", [] { return std::to_string(ShownRanking().size()); }},
        {"ranking-first", [] { return RankingRow(0); }},
        {"ranking-last", [] { return RankingRow(static_cast<int>(ShownRanking().size()) - 1); }},
        {"desktop-width", [] { return std::to_string(g_desktopWidth); }},
        {"quit-requested", [] { return std::to_string(g_quitRequested); }},
        {"lan-waiting", [] { return std::to_string(g_lanSetup.waiting); }},
        {"net-started", [] { return std::to_string(g_netLink.started ? 1 : 0); }},
        {"ply", [] { return std::to_string(g_moveHistory.currentPly); }},
        {"animating", [] { return std::to_string(g_gameScreen.animating); }},
        {"selected", [] { return std::to_string(g_gameScreen.selectedPiece); }},
        {"overlay", [] { return std::string(GameOverlayName(g_gameScreen.overlay)); }},
        {"options-open", [] { return std::to_string(g_gameScreen.optionsOpen); }},
        {"side-to-move", [] { return std::to_string(g_gameState.sideToMove); }},
        {"over", [] { return std::to_string(GameOver() ? 1 : 0); }},
        {"result-recorded", [] { return std::to_string(g_gameState.resultRecorded); }},
        {"dialog-notice", [] { return DialogFileNotice(); }},
        {"end", [] { return EndName(); }},
        {"loser", [] { return LoserName(); }},
        {"refused", [] { return std::to_string(g_gameScreen.remoteRefused); }},
        {"help-page", [] { return g_htmlPanel.viewer.path; }},
        {"help-scrolled", [] { return std::to_string(g_htmlPanel.scroll > 0 ? 1 : 0); }},
        {"chat-display", [] { return std::to_string(g_gameState.chatDisplay); }},
        {"help-shown", [] { return std::to_string(g_gameScreen.helpShown); }},
    };
    auto found = kValues.find(name);
    if (found == kValues.end()) return LobbyValue(name, out);
    *out = found->second();
    return true;
}

// Tiny TGA reader for our own screenshots: 24-bit, uncompressed, bottom row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
    const uint8_t* Pixel(int x, int y) const { return &bgr[(static_cast<size_t>(height - 1 - y) * width + x) * 3]; }
};

bool ReadTga(const std::string& path, Picture* picture) {
    bool ok = false;
    std::vector<uint8_t> bytes = ReadBytes(path, &ok);
    if (!ok || bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 24) return false;
    picture->width = bytes[12] | (bytes[13] << 8);
    picture->height = bytes[14] | (bytes[15] << 8);
    const size_t size = static_cast<size_t>(picture->width) * picture->height * 3;
    const size_t start = 18 + bytes[0];
    if (bytes.size() < start + size) return false;
    picture->bgr.assign(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(start + size));
    return true;
}

bool SaveFrame(const std::string& path) {
    const std::string prefix = path + ".part";
    if (!WriteScreenshot(g_renderer.backBuffer, g_renderer.backBufferFormat, g_renderer.screenWidth,
                         g_renderer.screenHeight, prefix.c_str()))
        return false;
    std::error_code error;
    fs::rename(prefix + "0000.tga", path, error);
    return !error;
}

// ---- the commands ------------------------------------------------------------------------------

Step ExpectExit(const Command& c) {
    const auto& w = c.words;
    long long n = 0;
    if (w.size() != 3 || !ToInt(w[2], &n)) return BadScript(c, "expect exit N"), Step::Stop;
    if (!g_run.ended) return Fail(c, "the game is still running"), Step::Done;
    if (g_run.exitCode != n) return Fail(c, "exit " + std::to_string(g_run.exitCode)), Step::Done;
    return Ok(c), Step::Done;
}

Step ExpectFileSize(const Command& c, const std::string& path) {
    const auto& w = c.words;
    long long n = 0;
    if (w.size() != 5 || w[3] != "size" || !ToInt(w[4], &n)) return BadScript(c, "expect file PATH size N"), Step::Stop;
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (static_cast<long long>(size) != n) return Fail(c, w[2] + " has " + std::to_string(size) + " bytes"), Step::Done;
    return Ok(c), Step::Done;
}

Step ExpectBytes(const Command& c, const std::vector<uint8_t>& bytes) {
    const auto& w = c.words;
    long long offset = 0;
    if (w.size() != 5 || !ToInt(w[3], &offset) || w[4].size() % 2) return BadScript(c, "expect bytes PATH OFFSET HEX"), Step::Stop;
    for (size_t i = 0; i < w[4].size() / 2; i++) {
        const int expected = std::stoi(w[4].substr(i * 2, 2), nullptr, 16);
        const size_t at = static_cast<size_t>(offset) + i;
        if (at >= bytes.size() || bytes[at] != expected) {
            char reason[96];
            std::snprintf(reason, sizeof reason, "byte %zu is %02X, not %02X", at, at < bytes.size() ? bytes[at] : 0, expected);
            return Fail(c, reason), Step::Done;
        }
    }
    return Ok(c), Step::Done;
}

Step ExpectProfile(const Command& c, const std::vector<uint8_t>& bytes) {
    const auto& w = c.words;
    if (bytes.size() != sizeof(PlayerProfile)) return Fail(c, "not a profile record"), Step::Done;
    PlayerProfile p;
    std::memcpy(&p, bytes.data(), sizeof p);
    for (size_t i = 3; i < w.size(); i++) {
        const size_t eq = w[i].find('=');
        if (eq == std::string::npos) return BadScript(c, "FIELD=VALUE"), Step::Stop;
        const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
        std::string actual;
        if (key == "name") actual = p.name;
        else if (key == "rating") actual = std::to_string(p.rating);
        else if (key == "avatar") actual = std::to_string(p.avatar);
        else if (key == "games") actual = std::to_string(p.gamesTotal);
        else if (key == "strength") actual = std::to_string(p.strength);
        else if (key == "period") actual = std::to_string(p.gamesInPeriod);
        else if (key == "wins") actual = std::to_string(p.winsInPeriod);
        else return BadScript(c, "profile field " + key), Step::Stop;
        if (actual != value) return Fail(c, key + " is " + actual), Step::Done;
    }
    return Ok(c), Step::Done;
}

Step ExpectTga(const Command& c, const std::string& path) {
    const auto& w = c.words;
    long long width = 0, height = 0;
    if (w.size() != 5 || !ToInt(w[3], &width) || !ToInt(w[4], &height)) return BadScript(c, "expect tga PATH W H"), Step::Stop;
    Picture picture;
    if (!ReadTga(path, &picture)) return Fail(c, "not a 24-bit TGA file"), Step::Done;
    if (picture.width != width || picture.height != height)
        return Fail(c, "TGA is " + std::to_string(picture.width) + " x " + std::to_string(picture.height)), Step::Done;
    return Ok(c), Step::Done;
}

// expect file|missing|bytes|profile|tga PATH ...: what a file the game wrote holds.
Step ExpectFile(const Command& c) {
    const auto& w = c.words;
    const std::string& what = w[1];
    if (w.size() < 3) return BadScript(c, "a path is missing"), Step::Stop;
    const std::string path = ScriptPath(w[2]);
    std::error_code error;
    if (what == "missing") {
        if (fs::exists(path, error)) return Fail(c, w[2] + " exists"), Step::Done;
        return Ok(c), Step::Done;
    }
    if (!fs::exists(path, error)) return Fail(c, w[2] + " does not exist"), Step::Done;
    if (what == "file") return ExpectFileSize(c, path);
    if (what == "tga") return ExpectTga(c, path);
    bool ok = false;
    const std::vector<uint8_t> bytes = ReadBytes(path, &ok);
    if (what == "bytes") return ExpectBytes(c, bytes);
    return ExpectProfile(c, bytes);
}

Step ExpectPage(const Command& c) {
    const auto& w = c.words;
    if (w.size() != 3) return BadScript(c, "expect page SUFFIX"), Step::Stop;
    const std::string& page = g_run.openedPage;
    if (page.size() < w[2].size() || page.compare(page.size() - w[2].size(), w[2].size(), w[2]) != 0)
        return Fail(c, "page opened: '" + page + "'"), Step::Done;
    return Ok(c), Step::Done;
}

// expect piece SQUARE TYPE|none: the type 1..6 on the square of the game position.
Step ExpectPiece(const Command& c) {
    const auto& w = c.words;
    int x = 0, y = 0, side = 0, index = 0;
    if (w.size() != 4 || !ParseSquare(w[2], &x, &y)) return BadScript(c, "expect piece SQUARE TYPE"), Step::Stop;
    const std::string actual = PieceOn(x, y, &side, &index)
                                   ? std::to_string(g_chessEngine.gamePosition.pieces[side][index].type)
                                   : "none";
    if (actual != w[3]) return Fail(c, "the square holds " + actual), Step::Done;
    return Ok(c), Step::Done;
}

Step ExpectPromotion(const Command& c) {
    const auto& w = c.words;
    long long ply = 0;
    if (w.size() != 4 || !ToInt(w[2], &ply)) return BadScript(c, "expect promotion PLY TYPE"), Step::Stop;
    if (ply < 1 || static_cast<uint32_t>(ply) > g_moveHistory.historyLength) return Fail(c, "no such ply"), Step::Done;
    const std::string actual = std::to_string(g_moveHistory[static_cast<u32>(ply - 1)].promotion);
    if (actual != w[3]) return Fail(c, "the promotion is " + actual), Step::Done;
    return Ok(c), Step::Done;
}

// Every record is a legal move where it stands: the whole record replays; then the shown position is
// rebuilt again.
Step ExpectReplays(const Command& c) {
    const i32 length = static_cast<i32>(g_moveHistory.historyLength);
    const i32 replayed = RebuildPosition(length);
    RebuildPosition(static_cast<i32>(g_moveHistory.currentPly));
    if (replayed != length)
        return Fail(c, std::to_string(replayed) + " of " + std::to_string(length) + " records replay"), Step::Done;
    return Ok(c), Step::Done;
}

Step ExpectFileContains(const Command& c) {
    const auto& w = c.words;
    if (w.size() < 4) return BadScript(c, "expect file-contains PATH TEXT"), Step::Stop;
    bool ok = false;
    const std::vector<uint8_t> bytes = ReadBytes(ScriptPath(w[2]), &ok);
    const std::string text = c.text.substr(c.text.find(w[3], c.text.find(w[2]) + w[2].size()));
    if (!ok) return Fail(c, w[2] + " cannot be read"), Step::Done;
    if (std::string(bytes.begin(), bytes.end()).find(text) == std::string::npos)
        return Fail(c, w[2] + " does not hold the text"), Step::Done;
    return Ok(c), Step::Done;
}

// The text a value is compared with: a screen or an overlay named by its number reads as its name, so
// that a script may write either; false for a screen or overlay that no name or number names.
bool Expected(const std::string& value, const std::string& text, std::string* out) {
    *out = text;
    if (value == "screen") {
        ScreenState screen{};
        if (!ScreenFromText(text, &screen)) return false;
        *out = ScreenName(screen);
    } else if (value == "overlay") {
        GameOverlay overlay{};
        if (!GameOverlayFromText(text, &overlay)) return false;
        *out = GameOverlayName(overlay);
    }
    return true;
}

// expect VALUE TEXT...: one of the values the script can read, as text.
Step ExpectValue(const Command& c) {
    const auto& w = c.words;
    const std::string& what = w[1];
    std::string actual;
    if (!Value(what, &actual)) return BadScript(c, "unknown value " + what), Step::Stop;
    std::string text;
    for (size_t i = 2; i < w.size(); i++) text += (i > 2 ? " " : "") + w[i];
    std::string expected;
    if (!Expected(what, text, &expected)) return BadScript(c, "no " + what + " " + text), Step::Stop;
    if (actual != expected) return Fail(c, what + " is '" + actual + "'"), Step::Done;
    return Ok(c), Step::Done;
}

size_t EntriesIn(const char* folder) {
    std::error_code error;
    size_t n = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) n++;
    return n;
}

long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What a long session could pile up: memory, open files, threads and device resources.
struct Usage {
    long residentKb = 0;
    size_t files = 0;
    size_t threads = 0;
    size_t resources = 0;
};

Usage MeasureUsage() {
    return {ResidentKilobytes(), EntriesIn("/proc/self/fd"), EntriesIn("/proc/self/task"), LiveD3D9Resources()};
}

std::map<std::string, Usage> g_samples;

// expect steady LABEL: as many open files, threads and device resources as at that sample.
Step ExpectSteady(const Command& c) {
    const auto& w = c.words;
    if (w.size() != 3) return BadScript(c, "expect steady LABEL"), Step::Stop;
    const auto it = g_samples.find(w[2]);
    if (it == g_samples.end()) return BadScript(c, "no sample " + w[2]), Step::Stop;
    const Usage then = it->second, now = MeasureUsage();
    if (now.files != then.files || now.threads != then.threads || now.resources != then.resources)
        return Fail(c, "files " + std::to_string(then.files) + " -> " + std::to_string(now.files) + ", threads " +
                           std::to_string(then.threads) + " -> " + std::to_string(now.threads) + ", resources " +
                           std::to_string(then.resources) + " -> " + std::to_string(now.resources)),
               Step::Done;
    return Ok(c), Step::Done;
}

Step Expect(const Command& c) {
    const auto& w = c.words;
    if (w.size() < 2) {
        BadScript(c, "expect WHAT ...");
        return Step::Stop;
    }
    const std::string& what = w[1];
    if (what == "exit") return ExpectExit(c);
    if (what == "file" || what == "missing" || what == "bytes" || what == "profile" || what == "tga") return ExpectFile(c);
    if (what == "page") return ExpectPage(c);
    if (what == "piece") return ExpectPiece(c);
    if (what == "promotion") return ExpectPromotion(c);
    if (what == "replays") return ExpectReplays(c);
    if (what == "file-contains") return ExpectFileContains(c);
    if (what == "steady") return ExpectSteady(c);
    return ExpectValue(c);
}

Step ExpectRegion(const Command& c) {
    // expect-region X Y W H rgb R G B tol T frac F
    const auto& w = c.words;
    double v[10];
    if (w.size() != 13 || w[5] != "rgb" || w[9] != "tol" || w[11] != "frac")
        return BadScript(c, "expect-region X Y W H rgb R G B tol T frac F"), Step::Stop;
    const int at[10] = {1, 2, 3, 4, 6, 7, 8, 10, 12, 0};
    for (int i = 0; i < 9; i++)
        if (!ToDouble(w[static_cast<size_t>(at[i])], &v[i])) return BadScript(c, "number expected"), Step::Stop;
    if (g_run.nullBackend) return Ok(c), Step::Done;
    const std::string path = g_run.runtime + "/region.tga";
    Picture picture;
    if (!SaveFrame(path) || !ReadTga(path, &picture)) return Fail(c, "the frame could not be read"), Step::Done;
    int inside = 0, total = 0;
    for (int y = static_cast<int>(v[1]); y < static_cast<int>(v[1] + v[3]) && y < picture.height; y++) {
        for (int x = static_cast<int>(v[0]); x < static_cast<int>(v[0] + v[2]) && x < picture.width; x++) {
            if (x < 0 || y < 0) continue;
            const uint8_t* p = picture.Pixel(x, y);
            total++;
            if (std::abs(p[2] - v[4]) <= v[7] && std::abs(p[1] - v[5]) <= v[7] && std::abs(p[0] - v[6]) <= v[7]) inside++;
        }
    }
    const double share = total ? static_cast<double>(inside) / total : 0.0;
    if (share < v[8]) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "%.3f of the region matches", share);
        return Fail(c, reason), Step::Done;
    }
    return Ok(c), Step::Done;
}

bool Wait(const Command& c, bool* bad) {
    const auto& w = c.words;
    *bad = false;
    if (w.size() >= 2 && w[1] == "menus") return g_inMenus == 1;
    if (w.size() == 3 && w[1] == "frames") {
        long long n = 0;
        if (!ToInt(w[2], &n)) *bad = true;
        return g_run.waited >= n;
    }
    if (w.size() == 3) {
        std::string actual, expected;
        if (Value(w[1], &actual) && Expected(w[1], w[2], &expected)) return actual == expected;
    }
    *bad = true;
    return false;
}

// ---- LAN games between two processes -------------------------------------------------------------
//
//   lan-ports GAME DISCOVERY    the LAN screen's game and discovery ports: a number, $NAME (from the
//                               environment) or "free" (one nothing uses now); the discovery's
//                               announcements go to 127.0.0.1, never onto the network
//   lan-port-file write|read PATH   writes the game port to PATH / waits up to 30 s for PATH and takes it
//   lan-type TEXT               types digits, letters and "." (an address) one key a frame
//   lan-wait SECONDS turn|over|peer-ready|VALUE X   waits in real time: this side's turn, the game's end,
//                               the remote side's ready flag, or a value as for expect
//   lan-record PATH             writes the running game as PGN to PATH
//   lan-wait-file SECONDS PATH  waits in real time until PATH exists (the other side is done)
// A word of these commands that starts with $NAME takes NAME's value from the environment.

constexpr int kPortFileWaitMs = 30000;

std::string LanWord(const std::string& word) {
    if (word.size() < 2 || word[0] != '$') return word;
    size_t end = 1;
    while (end < word.size() && (std::isalnum(static_cast<unsigned char>(word[end])) || word[end] == '_')) end++;
    const char* value = std::getenv(word.substr(1, end - 1).c_str());
    return std::string(value ? value : "") + word.substr(end);
}

bool LanPort(const std::string& word, bool udp, uint32_t* port) {
    const std::string text = LanWord(word);
    long long value = 0;
    if (text == "free") value = udp ? FreeUdpPort() : FreeTcpPort();
    else if (!ToInt(text, &value)) return false;
    if (value <= 0 || value > 65535) return false;
    *port = static_cast<uint32_t>(value);
    return true;
}

Step LanPorts(const Command& c) {
    if (c.words.size() != 3) return BadScript(c, "lan-ports GAME DISCOVERY"), Step::Stop;
    uint32_t game = 0, discovery = 0;
    if (!LanPort(c.words[1], false, &game) || !LanPort(c.words[2], true, &discovery))
        return Fail(c, "no port for " + c.text), Step::Stop;
    g_lanGamePort = game;
    g_lanDiscovery.port = discovery;
    g_discoveryBroadcastAddress = "127.0.0.1";
    std::printf("lan ports game %u discovery %u\n", game, discovery);
    return Ok(c), Step::Done;
}

Step LanPortFile(const Command& c) {
    if (c.words.size() != 3 || (c.words[1] != "write" && c.words[1] != "read"))
        return BadScript(c, "lan-port-file write|read PATH"), Step::Stop;
    const std::string path = LanWord(c.words[2]);
    if (c.words[1] == "write") {
        const std::string text = std::to_string(g_lanGamePort) + "\n";
        const std::string partial = path + ".part";
        if (!WriteBytes(partial, text.data(), text.size())) return Fail(c, "cannot write " + path), Step::Stop;
        std::error_code error;
        fs::rename(partial, path, error);
        return error ? (Fail(c, "cannot write " + path), Step::Stop) : (Ok(c), Step::Done);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPortFileWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        long long port = 0;
        if (in >> port && port > 0 && port <= 65535) {
            g_lanGamePort = static_cast<uint32_t>(port);
            return Ok(c), Step::Done;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Fail(c, "no port in " + path), Step::Stop;
}

Step LanType(const Command& c) {
    const size_t start = c.text.find(' ');
    const std::string text = start == std::string::npos ? "" : LanWord(c.text.substr(start + 1));
    for (char ch : text) {
        const int scancode = ch == '.' ? SDL_GetScancodeFromKey('.') : KeyScancode(std::string(1, ch));
        if (!scancode || ch == ' ') return BadScript(c, std::string("cannot type '") + ch + "'"), Step::Stop;
        const char typed[2] = {ch, 0};
        PressKey(scancode, ch >= 'A' && ch <= 'Z', typed);
    }
    return Ok(c), Step::Done;
}

bool PeerReady() {
    std::lock_guard lock(g_gameMessageLock);
    for (int side = 0; side < 2; side++)
        if (IsRemote(g_gameState.playerKind[side])) return g_gameState.ready[side] != 0;
    return false;
}

// Real time, not frames: the other process sets the pace.
Step LanWait(const Command& c) {
    const auto& w = c.words;
    double seconds = 0;
    if (w.size() < 3 || !ToDouble(w[1], &seconds) || seconds <= 0)
        return BadScript(c, "lan-wait SECONDS turn|over|peer-ready|VALUE X"), Step::Stop;
    using Clock = std::chrono::steady_clock;
    static Clock::time_point deadline;
    if (g_run.waited++ == 0)
        deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    bool done = false;
    if (w.size() == 3 && w[2] == "turn") {
        // for two frames running, as "wait ready"
        g_run.stage = AwaitsLocalMove() ? g_run.stage + 1 : 0;
        done = g_run.stage >= kSettleFrames;
    } else if (w.size() == 3 && w[2] == "over") {
        done = GameOver();
    } else if (w.size() == 3 && w[2] == "peer-ready") {
        done = PeerReady();
    } else if (w.size() == 4) {
        std::string actual, expected;
        if (!Value(w[2], &actual) || !Expected(w[2], w[3], &expected)) return BadScript(c, "no value " + w[2] + " " + w[3]), Step::Stop;
        done = actual == expected;
    } else {
        return BadScript(c, "lan-wait SECONDS turn|over|peer-ready|VALUE X"), Step::Stop;
    }
    if (done) return Ok(c), Step::Done;
    if (Clock::now() > deadline) return Fail(c, "still waiting after " + w[1] + " s"), Step::Stop;
    // The main loop does not wait for anyone: keep it from spinning the other process out of the CPU.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Step::Wait;
}

Step LanRecord(const Command& c) {
    if (c.words.size() != 2) return BadScript(c, "lan-record PATH"), Step::Stop;
    const std::string path = LanWord(c.words[1]);
    if (!ExportPgn(path.c_str())) return Fail(c, "cannot write " + path), Step::Stop;
    return Ok(c), Step::Done;
}

Step LanWaitFile(const Command& c) {
    double seconds = 0;
    if (c.words.size() != 3 || !ToDouble(c.words[1], &seconds) || seconds <= 0)
        return BadScript(c, "lan-wait-file SECONDS PATH"), Step::Stop;
    const std::string path = LanWord(c.words[2]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    std::error_code error;
    while (!fs::exists(path, error)) {
        if (std::chrono::steady_clock::now() > deadline) return Fail(c, "no " + path), Step::Stop;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Ok(c), Step::Done;
}

// True when the command is one of these; *step is then its result.
bool LanCommand(const Command& c, Step* step) {
    const std::string& verb = c.words[0];
    if (verb == "lan-ports") *step = LanPorts(c);
    else if (verb == "lan-port-file") *step = LanPortFile(c);
    else if (verb == "lan-type") *step = LanType(c);
    else if (verb == "lan-wait") *step = LanWait(c);
    else if (verb == "lan-record") *step = LanRecord(c);
    else if (verb == "lan-wait-file") *step = LanWaitFile(c);
    else return false;
    return true;
}

// ---- commands that lay out files and settings ----------------------------------------------------

Step WriteFileCommand(const Command& c) {
    const auto& w = c.words;
    if (w.size() < 3) return BadScript(c, "file PATH TEXT"), Step::Stop;
    const std::string text = c.text.substr(c.text.find(w[2], c.text.find(w[1]) + w[1].size()));
    if (!WriteBytes(ScriptPath(w[1]), text.data(), text.size())) return Fail(c, "cannot write"), Step::Stop;
    return Ok(c), Step::Done;
}

Step SampleCommand(const Command& c) {
    if (c.words.size() != 2) return BadScript(c, "sample LABEL"), Step::Stop;
    const int frames = g_run.frames - g_run.sampleFrames;
    const double ms = frames > 0 ? (g_run.frameMsTotal - g_run.sampleMsTotal) / frames : 0.0;
    g_run.sampleFrames = g_run.frames;
    g_run.sampleMsTotal = g_run.frameMsTotal;
    const Usage usage = MeasureUsage();
    g_samples[c.words[1]] = usage;
    std::printf("sample %s rss-kb %ld fds %zu threads %zu resources %zu frame-ms %.3f\n", c.words[1].c_str(),
                usage.residentKb, usage.files, usage.threads, usage.resources, ms);
    std::fflush(stdout);
    return Step::Done;
}

Step TickCommand(const Command& c) {
    const auto& w = c.words;
    double ms = 0;
    if (w.size() != 2 || !ToDouble(w[1], &ms) || ms < 0) return BadScript(c, "tick MS"), Step::Stop;
    g_run.tickMs = ms;
    return Ok(c), Step::Done;
}

// True when the command is one of these; *step is then its result.
bool FixtureCommand(const Command& c, Step* step) {
    const std::string& verb = c.words[0];
    auto once = [&](bool done) { return done ? (Ok(c), Step::Done) : Step::Stop; };
    if (verb == "options") *step = once(WriteOptionsFixture(c));
    else if (verb == "profile") *step = once(WriteProfileFixture(c));
    else if (verb == "savegame") *step = once(WriteSavedGameFixture(c));
    else if (verb == "no-pictures") *step = once(RemovePictures(c));
    else if (verb == "file") *step = WriteFileCommand(c);
    else if (verb == "tick") *step = TickCommand(c);
    else if (verb == "sample") *step = SampleCommand(c);
    else return false;
    return true;
}

// ---- waits on the game's own state, which hold after the game has ended ------------------------------

// The game awaits a local player's click, for two frames running.
Step WaitReady(const Command& c) {
    if (!AwaitsLocalMove()) g_run.stage = 0;
    else if (++g_run.stage >= kSettleFrames) return Ok(c), Step::Done;
    if (++g_run.waited > kWaitLimit) return Fail(c, "the game never awaited a move"), Step::Stop;
    return Step::Wait;
}

Step WaitOver(const Command& c) {
    if (GameOver()) return Ok(c), Step::Done;
    if (++g_run.waited > kWaitLimit) return Fail(c, "the game is not over"), Step::Stop;
    return Step::Wait;
}

// ---- keys, pointer and wheel, as a player gives them --------------------------------------------

Step KeyCommand(const Command& c) {
    const auto& w = c.words;
    const int scancode = w.size() == 2 ? KeyScancode(w[1]) : 0;
    if (!scancode) return BadScript(c, "key NAME"), Step::Stop;
    PressKey(scancode, false);
    return Ok(c), Step::Done;
}

Step QuitCommand(const Command& c) {
    PressKey(SDL_SCANCODE_F12, false);
    return Ok(c), Step::Done;
}

Step TypeCommand(const Command& c) {
    const size_t start = c.text.find(' ');
    const std::string text = start == std::string::npos ? "" : c.text.substr(start + 1);
    for (char ch : text) {
        const int scancode = ch == ' ' ? SDL_SCANCODE_SPACE : KeyScancode(std::string(1, ch));
        if (!scancode) return BadScript(c, std::string("cannot type '") + ch + "'"), Step::Stop;
        const char typed[2] = {ch, 0};
        PressKey(scancode, ch >= 'A' && ch <= 'Z', typed);
    }
    return Ok(c), Step::Done;
}

Step PointCommand(const Command& c) {
    const auto& w = c.words;
    const std::string& verb = w[0];
    long long a = 0, b = 0;
    if (w.size() < 3 || !ToInt(w[1], &a) || !ToInt(w[2], &b)) return BadScript(c, verb + " X Y"), Step::Stop;
    if (verb == "move") Move(static_cast<int>(a), static_cast<int>(b));
    else Click(static_cast<int>(a), static_cast<int>(b), w.size() > 3 && w[3] == "right");
    return Ok(c), Step::Done;
}

Step ClickVirtualCommand(const Command& c) {
    const auto& w = c.words;
    long long a = 0, b = 0;
    if (w.size() != 3 || !ToInt(w[1], &a) || !ToInt(w[2], &b)) return BadScript(c, "click-virtual VX VY"), Step::Stop;
    Click(static_cast<int>(a * g_renderer.screenWidth / 1280), static_cast<int>(b * g_renderer.screenHeight / 1024), false);
    return Ok(c), Step::Done;
}

Step DragCommand(const Command& c) {
    const auto& w = c.words;
    long long a = 0, b = 0, x1 = 0, y1 = 0;
    if (w.size() < 5 || !ToInt(w[1], &a) || !ToInt(w[2], &b) || !ToInt(w[3], &x1) || !ToInt(w[4], &y1))
        return BadScript(c, "drag X0 Y0 X1 Y1"), Step::Stop;
    const bool right = w.size() > 5 && w[5] == "right";
    Move(static_cast<int>(a), static_cast<int>(b));
    InjectMouseButton(g_mainWindow, right, true);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; i++)
        Move(static_cast<int>(a + (x1 - a) * i / kSteps), static_cast<int>(b + (y1 - b) * i / kSteps));
    InjectMouseButton(g_mainWindow, right, false);
    return Ok(c), Step::Done;
}

// A point of the open dialog (click-dialog) or message panel (click-panel), in its own units from its
// top-left corner. The message panel is the end-of-game panel once the game is over, unless a message
// box stands over the game.
Step ClickDialogCommand(const Command& c) {
    const auto& w = c.words;
    const std::string& verb = w[0];
    double dx = 0, dy = 0;
    if (w.size() != 3 || !ToDouble(w[1], &dx) || !ToDouble(w[2], &dy)) return BadScript(c, verb + " DX DY"), Step::Stop;
    const double s = UiScale();
    const GameOverlay o = g_gameScreen.overlay;
    const bool messageBox =
        o == GameOverlay::kConfirmLeave || o == GameOverlay::kConfirmNewGame || o == GameOverlay::kSaveConfirm;
    const bool dialog = verb == "click-dialog" || (GameOver() && !messageBox);
    const double x0 = dialog ? g_dialogPanel.x : g_messageBoxCorner.x;
    const double y0 = dialog ? g_dialogPanel.y : g_messageBoxCorner.y;
    Click(static_cast<int>(x0 + dx * s), static_cast<int>(y0 + dy * s), false);
    return Ok(c), Step::Done;
}

Step WheelCommand(const Command& c) {
    const auto& w = c.words;
    long long a = 0;
    if (w.size() != 2 || !ToInt(w[1], &a)) return BadScript(c, "wheel NOTCHES"), Step::Stop;
    InjectWheel(g_mainWindow, static_cast<int>(a));
    return Ok(c), Step::Done;
}

// The middle of the help page's link to TARGET, as the panel lays the page on the screen.
Step ClickLinkCommand(const Command& c) {
    const auto& w = c.words;
    if (w.size() != 2) return BadScript(c, "click-link TARGET"), Step::Stop;
    const HtmlPanel& panel = g_htmlPanel;
    const float tw = static_cast<float>(panel.screenWidth * kTileSize / kCanvasWidth);
    const float th = tw * panel.aspect;
    for (const HtmlLink* link : panel.viewer.links) {
        if (!link || link->target != w[1] || tw <= 0) continue;
        const float cx = static_cast<float>(link->x) + static_cast<float>(link->width) / 2;
        const float cy = static_cast<float>(link->y) + static_cast<float>(link->height) / 2 - static_cast<float>(panel.scroll);
        const int x = static_cast<int>(cx * tw / kTileSize), y = static_cast<int>(cy * th / kTileSize);
        if (x < 0 || y < 0 || x >= g_renderer.screenWidth || y >= g_renderer.screenHeight)
            return Fail(c, "the link is off the screen"), Step::Stop;
        Click(x, y, false);
        return Ok(c), Step::Done;
    }
    return Fail(c, "no link to " + w[1]), Step::Stop;
}

// True when the command is one of these; *step is then its result.
bool InputCommand(const Command& c, Step* step) {
    const std::string& verb = c.words[0];
    if (verb == "key") *step = KeyCommand(c);
    else if (verb == "quit") *step = QuitCommand(c);
    else if (verb == "type") *step = TypeCommand(c);
    else if (verb == "move" || verb == "click") *step = PointCommand(c);
    else if (verb == "click-virtual") *step = ClickVirtualCommand(c);
    else if (verb == "drag") *step = DragCommand(c);
    else if (verb == "click-dialog" || verb == "click-panel") *step = ClickDialogCommand(c);
    else if (verb == "wheel") *step = WheelCommand(c);
    else if (verb == "click-link") *step = ClickLinkCommand(c);
    else return false;
    return true;
}

// ---- the game's clock and state set from the script, frames saved, waits -------------------------

// clock +S: the calendar the chess clocks read moves on S seconds.
Step ClockCommand(const Command& c) {
    const auto& w = c.words;
    long long a = 0;
    if (w.size() != 2 || w[1].empty() || w[1][0] != '+' || !ToInt(w[1].substr(1), &a)) return BadScript(c, "clock +S"), Step::Stop;
    AdvanceCalendar(a);
    return Ok(c), Step::Done;
}

Step SetKindCommand(const Command& c) {
    const auto& w = c.words;
    long long a = 0, b = 0;
    if (w.size() != 3 || !ToInt(w[1], &a) || !ToInt(w[2], &b)) return BadScript(c, "set-kind W B"), Step::Stop;
    g_gameState.playerKind[0] = static_cast<int32_t>(a);
    g_gameState.playerKind[1] = static_cast<int32_t>(b);
    return Ok(c), Step::Done;
}

Step SetScreenCommand(const Command& c) {
    const auto& w = c.words;
    ScreenState screen{};
    if (w.size() != 2 || !ScreenFromText(w[1], &screen)) return BadScript(c, "set-screen NAME|N"), Step::Stop;
    ChangeScreen(screen);
    return Ok(c), Step::Done;
}

Step ShotCommand(const Command& c) {
    const auto& w = c.words;
    if (w.size() != 2) return BadScript(c, "shot NAME"), Step::Stop;
    if (g_run.nullBackend) return Ok(c), Step::Done;
    if (!SaveFrame(g_run.outFolder + "/" + w[1] + ".tga")) return Fail(c, "the frame could not be saved"), Step::Done;
    return Ok(c), Step::Done;
}

Step WaitCommand(const Command& c) {
    const auto& w = c.words;
    if (w.size() == 2 && w[1] == "end") return Step::Wait;  // the game's end is seen after it returns
    bool bad = false;
    if (Wait(c, &bad)) return Ok(c), Step::Done;
    if (bad) return BadScript(c, "wait menus|screen N|frames N|VALUE N|end"), Step::Stop;
    if (++g_run.waited > kWaitLimit) return Fail(c, "still waiting after " + std::to_string(kWaitLimit) + " frames"), Step::Stop;
    return Step::Wait;
}

// True when the command is one of these; *step is then its result.
bool GameCommand(const Command& c, Step* step) {
    const std::string& verb = c.words[0];
    if (verb.rfind("lobby-", 0) == 0 || verb == "move-screen" || verb == "click-screen") *step = LobbyCommand(c);
    else if (verb == "move-piece") *step = MovePiece(c);
    else if (verb == "auto-play") *step = AutoPlay(c);
    else if (verb == "feed-move") *step = FeedMove(c);
    else if (verb == "clock") *step = ClockCommand(c);
    else if (verb == "set-kind") *step = SetKindCommand(c);
    else if (verb == "set-screen") *step = SetScreenCommand(c);
    else if (verb == "shot") *step = ShotCommand(c);
    else if (verb == "wait") *step = WaitCommand(c);
    else return false;
    return true;
}

// Runs the command once a frame until it is done; Stop ends the script. Files, expectations, the peer's
// commands and waits on the game's state hold whether or not the game still runs; the rest need it running.
Step Execute(const Command& c) {
    const auto& w = c.words;
    const std::string& verb = w[0];
    Step step = Step::Done;
    if (FixtureCommand(c, &step)) return step;
    if (verb == "expect") return Expect(c);
    if (LanCommand(c, &step)) return step;
    if (verb == "wait" && w.size() == 2 && w[1] == "ready") return WaitReady(c);
    if (verb == "wait" && w.size() == 2 && w[1] == "over") return WaitOver(c);
    if (verb == "expect-region") return ExpectRegion(c);
    if (g_run.ended) return Fail(c, "the game has ended"), Step::Stop;
    if (InputCommand(c, &step) || GameCommand(c, &step)) return step;
    return BadScript(c, "unknown command " + verb), Step::Stop;
}

void EndGame() {
    if (!g_run.quitSent) {
        PostQuitMessage(0);
        g_run.quitSent = true;
    }
}

// Runs at the pump of every frame: the next commands, until one waits for later frames.
void OnFrame(void*) {
    const auto now = std::chrono::steady_clock::now();
    if (g_run.frames > 0) g_run.frameMsTotal += std::chrono::duration<double, std::milli>(now - g_run.lastFrame).count();
    g_run.lastFrame = now;
    g_run.frames++;
    AdvanceVirtualClock(g_run.tickMs);
    if (g_run.frames > g_run.maxFrames) {
        if (!g_run.quitSent) std::printf("FAIL 0 more than %d frames\n", g_run.maxFrames);
        g_run.failed = true;
        EndGame();
        return;
    }
    if (g_run.quitSent) return;
    // Input already sent is taken first, one message a frame, as the game pumps it.
    if (PendingMessageCount() > 0) return;
    while (g_run.next < g_run.commands.size()) {
        const Command& c = g_run.commands[g_run.next];
        if (c.words[0] == "wait" && c.words.size() == 2 && c.words[1] == "end") return;
        const Step step = Execute(c);
        if (step == Step::Wait) return;
        g_run.waited = 0;
        g_run.stage = 0;
        g_job = MoveJob{};
        g_run.next++;
        if (step == Step::Stop) {
            g_run.next = g_run.commands.size();
            EndGame();
            return;
        }
        if (PendingMessageCount() > 0) return;
    }
    EndGame();
}

bool OpenedPage(const std::string& page) {
    g_run.openedPage = page;
    return true;
}

// ---- the temporary runtime ---------------------------------------------------------------------

bool MakeRuntime(const std::string& source) {
    std::string folder = (fs::temp_directory_path() / "playtest-XXXXXX").string();
    if (!mkdtemp(folder.data())) return false;
    g_run.runtime = folder;
    std::error_code error;
    fs::create_directories(folder + "/data", error);
    for (const char* linked : {"data/gfx", "data/logo", "data/perso", "data/themes", "data/db", "data/sound", "data/music",
                               "html", "fonts"}) {
        if (fs::exists(source + "/" + linked, error)) fs::create_directory_symlink(fs::absolute(source + "/" + linked), folder + "/" + linked, error);
    }
    fs::copy(source + "/data/txt", folder + "/data/txt", fs::copy_options::recursive, error);
    if (error) return false;
    if (fs::exists(source + "/repertoire.ini", error)) fs::copy_file(source + "/repertoire.ini", folder + "/repertoire.ini", error);
    return !error;
}

bool MakeDataHome(const std::string& user) {
    std::error_code error;
    if (!user.empty()) {
        fs::create_directories(user, error);
        g_run.dataHome = fs::absolute(user, error).string();
        return !error;
    }
    std::string folder = (fs::temp_directory_path() / "playtest-home-XXXXXX").string();
    if (!mkdtemp(folder.data())) return false;
    g_run.dataHome = folder;
    g_run.temporaryDataHome = true;
    return true;
}

// The game's folder as the game builds it from repertoire.ini (run in the runtime folder): a path
// without a drive lies on drive "c:", a relative one in the working folder.
std::string GameFolder() {
    char value[1024];
    GetPrivateProfileStringA("Path", "GamePath", "c:\\ZUM Games\\", value, sizeof value, ".\\repertoire.ini");
    std::string game = value;
    if (!game.empty() && (game[0] == '\\' || game[0] == '/')) game = "c:" + game;
    std::string folder = NativePath(game);
    if (folder.empty() || folder[0] != '/') folder = g_run.runtime + "/" + folder;
    if (folder.back() != '/') folder += '/';
    return folder;
}

// True when the runtime folder holds a drive folder ("c:"): a user path that missed the path rule.
bool DriveFolderInRuntime() {
    std::error_code error;
    for (fs::directory_iterator it(g_run.runtime, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == 2 && name[1] == ':') return true;
    }
    return false;
}

bool ReadScriptFile(const char* path) {
    std::ifstream in(path);
    in.peek();  // a folder opens as a file here and fails only at its first read
    if (!in) return false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        Command c;
        c.line = number;
        c.text = line.substr(start);
        std::istringstream words(c.text);
        for (std::string word; words >> word;) c.words.push_back(word);
        g_run.commands.push_back(c);
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: playtest [--runtime DIR] [--out DIR] [--null-backend] [--max-frames N] [--user DIR] SCRIPT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source = ORBIT_RUNTIME_DIR;
    std::string out = ".";
    std::string user;
    const char* script = nullptr;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        long long n = 0;
        if (arg == "--runtime" && i + 1 < argc) source = argv[++i];
        else if (arg == "--out" && i + 1 < argc) out = argv[++i];
        else if (arg == "--user" && i + 1 < argc) user = argv[++i];
        else if (arg == "--null-backend") g_run.nullBackend = true;
        else if (arg == "--max-frames" && i + 1 < argc && ToInt(argv[i + 1], &n) && n > 0) g_run.maxFrames = static_cast<int>(n), i++;
        else if (!script && arg.rfind("--", 0) != 0) script = argv[i];
        else return Usage();
    }
    if (!script) return Usage();
    if (!ReadScriptFile(script)) {
        std::fprintf(stderr, "playtest: cannot read %s\n", script);
        return 2;
    }
    std::error_code error;
    fs::create_directories(out, error);
    g_run.outFolder = fs::absolute(out).string();
    if (!fs::is_directory(source + "/data", error) || !MakeRuntime(source)) {
        std::fprintf(stderr, "playtest: no runtime folder at %s\n", source.c_str());
        return 2;
    }
    if (!MakeDataHome(user)) {
        std::fprintf(stderr, "playtest: no user data folder at %s\n", user.c_str());
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("XDG_DATA_HOME", g_run.dataHome.c_str(), 1);
    if (chdir(g_run.runtime.c_str()) != 0) return 2;
    SetRuntimeFolder(g_run.runtime);
    g_run.userFolder = GameFolder();
    SetPageOpener(OpenedPage);
    SetVirtualClock(true);

    static std::unique_ptr<GlBackendHolder> gl;
    if (!g_run.nullBackend) {
        gl = std::make_unique<GlBackendHolder>();
        SetD3D9Backend(gl->get());
    }
    SetPumpObserver(OnFrame, nullptr);
    g_run.exitCode = WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    g_run.ended = true;
    SetPumpObserver(nullptr, nullptr);

    // What follows the game's end: expectations on files and the exit.
    for (; g_run.next < g_run.commands.size() && !g_run.badScript; g_run.next++) {
        const Command& c = g_run.commands[g_run.next];
        if (c.words[0] == "wait" && c.words.size() == 2 && c.words[1] == "end") {
            Ok(c);
            continue;
        }
        if (Execute(c) == Step::Stop) break;
    }
    if (DriveFolderInRuntime()) {
        std::printf("FAIL a drive folder was made in the runtime folder\n");
        g_run.failed = true;
    }
    const double mean = g_run.frames > 1 ? g_run.frameMsTotal / (g_run.frames - 1) : 0.0;
    std::printf("frames %d mean-ms %.2f\n", g_run.frames, mean);
    SetD3D9Backend(nullptr);
    if (!getenv("PLAYTEST_KEEP")) {
        fs::remove_all(g_run.runtime, error);
        if (g_run.temporaryDataHome) fs::remove_all(g_run.dataHome, error);
    }
    if (g_run.badScript) return 2;
    return g_run.failed ? 1 : 0;
}
