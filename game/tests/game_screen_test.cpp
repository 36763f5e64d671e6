// The game screen on the null backend: picking, the clock, the camera, turns and moves, the record's
// ends, the end-of-game panel and the side menu, each run a phase or a frame at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chess/book.h"
#include "chess/engine.h"
#include "chess/fen.h"
#include "chess/profile.h"
#include "chess/record.h"
#include "chess/savegame.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/chess_clock.h"
#include "game/game_dialog_table.h"
#include "game/game_dialogs.h"
#include "game/game_over.h"
#include "game/game_screen.h"
#include "game/game_screen_state.h"
#include "game/options_screens.h"
#include "game/picking.h"
#include "game/promotion.h"
#include "game/run_game.h"
#include "game/tests/test_files.h"
#include "game/tests/ui_fixture.h"
#include "game/ui_graphics.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "net/net_link.h"
#include "platform/win32/clock.h"
#include "platform/win32/threads.h"
#include "platform/winsock/tests/posix_peer.h"
#include "render_shared/device_setup.h"
#include "render_shared/texture_manager.h"
#include "render_shared/texture_object.h"
#include "shared_state/dialog_panel.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/ui_text.h"

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.1415927f;

// The centre of a square in world space, at height h (negative is up).
Vector3 Above(int x, int y, float h) {
    return {3.5f - static_cast<float>(x), h, static_cast<float>(y) - 3.5f};
}

int PieceAt(int x, int y, uint32_t side) {
    return g_chessEngine.gamePosition.OwnPieceIndexAt(static_cast<u32>(x), static_cast<u32>(y), side);
}

// Files a..h are x 0..7, ranks 1..8 are rows 7..0.
MoveRecord Move(uint32_t side, const char* from, const char* to, int32_t promotion = 0) {
    const int piece = PieceAt(from[0] - 'a', '8' - from[1], side);
    return MoveRecord{static_cast<i32>(side), piece, promotion, to[0] - 'a', '8' - to[1]};
}

// Plays the moves on the game position through the record, as a finished turn leaves them.
void Play(std::initializer_list<std::pair<const char*, const char*>> moves) {
    uint32_t side = g_gameState.sideToMove;
    for (const auto& [from, to] : moves) {
        ASSERT_TRUE(AppendMoveRecord(Move(side, from, to)));
        RebuildPosition(static_cast<i32>(g_moveHistory.historyLength));
        side = g_gameState.sideToMove;
    }
}

class GameScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PlainFont();
        g_gameState = GameState{};
        g_gameState.playerKind[0] = 0;
        g_gameState.playerKind[1] = 0;
        g_gameState.receivedMove.side = -1;
        g_gameScreen = GameScreenState{};
        g_camera = OrbitCamera{};
        g_camera.distance = 6.0f;
        g_camera.pitch = -1.0471976f;
        g_dialogPanel = DialogPanel{};
        g_screenState = kScreenStartGame;
        g_netLink.playerCount = 0;
        g_uiText = UiText{};
        g_uiText.DEPART = "New game";
        g_uiText.PREV = "Undo";
        g_uiText.NEXT = "Redo";
        g_uiText.RETOUR = "Back";
        g_uiText.OUI = "Yes";
        g_uiText.NON = "No";
        g_uiText.AIDE = "Hint";
        GameScreenResetGame();
        SetVirtualClock(true);
        StartTurnClock();
    }
    void TearDown() override {
        SetVirtualClock(false);
        g_uiText = UiText{};
        g_gameState = GameState{};
        g_gameScreen = GameScreenState{};
        g_chessEngine.ClearExcludedMove();
        GameScreenResetGame();
        UiTest::TearDown();
    }

    // The view the board scene sets: from the camera's eye towards its target.
    void LookFrom(Vector3 eye, Vector3 target) {
        g_camera.eye = eye;
        g_camera.target = target;
        Matrix4 view;
        view.SetCamera(eye.x, eye.y, eye.z, target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f);
        renderer->SetProjection();
        renderer->SetViewMatrix(view);
    }

    void Click(int x, int y) {
        Mouse(x, y);
        g_input.PressLeftButton();
    }

    // Lets the running animation and its promotion stages run out.
    void FinishAnimations() {
        for (int i = 0; i < 10 && g_gameScreen.animating; i++) AdvanceAnimation(100.0);
        PassTurn();
    }
};

// ---- Picking ----

struct PieceRayCase {
    const char* what;
    Vector3 eye;
    Vector3 through;
    int fileX, rowY;  // the expected piece's square; -1 none
    uint32_t side;
};

TEST_F(GameScreenTest, PickPieceOnRayTable) {
    const ChessPosition& p = g_chessEngine.gamePosition;
    const Vector3 overE2 = Above(4, 6, -10.0f);
    const PieceRayCase cases[] = {
        // A ray straight down (the top view) meets only the top cap.
        {"vertical over e2", overE2, {overE2.x, overE2.y + 1.0f, overE2.z}, 4, 6, 0},
        {"vertical over e4", Above(4, 4, -10.0f), Above(4, 4, -9.0f), -1, -1, 0},
        {"vertical over e2, Black's pieces", overE2, {overE2.x, overE2.y + 1.0f, overE2.z}, -1, -1, 1},
        // Nearly vertical: the side surface is met far above and below the piece; the cap still is.
        {"steep over e2", overE2, {overE2.x + 0.0005f, overE2.y + 1.0f, overE2.z}, 4, 6, 0},
        // Low from White's side along the e file: king e1 and pawn e2 are both met; the king's foot is
        // nearer.
        {"low along the e file", {-0.5f, -1.2f, 10.0f}, {-0.5f, -0.5f, 2.5f}, 4, 7, 0},
        // The same ray seen from the far end: the pawn e2 is now the nearer foot.
        {"from the far end", {-0.5f, -0.5f, -3.0f}, {-0.5f, -0.6f, 2.0f}, 4, 6, 0},
        // Over the middle of the board, between the pieces.
        {"into the centre", {0.0f, -6.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, -1, -1, 0},
        // From above Black's side down on d8: the queen.
        {"down on d8", Above(3, 0, -8.0f), Above(3, 0, 0.0f), 3, 0, 1},
    };
    for (const PieceRayCase& c : cases) {
        const int expected = c.fileX < 0 ? -1 : PieceAt(c.fileX, c.rowY, c.side);
        EXPECT_EQ(PickPieceOnRay(p, c.side, c.eye, c.through), expected) << c.what;
    }
}

TEST_F(GameScreenTest, CapturedPieceIsNeverPicked) {
    ChessPosition p = g_chessEngine.gamePosition;
    const int pawn = PieceAt(4, 6, 0);
    const Vector3 eye = Above(4, 6, -10.0f);
    ASSERT_EQ(PickPieceOnRay(p, 0, eye, Above(4, 6, 0.0f)), pawn);
    p.pieces[0][pawn].square = 255;  // the entry keeps its x and y, as a capture leaves them
    EXPECT_EQ(PickPieceOnRay(p, 0, eye, Above(4, 6, 0.0f)), -1);
}

TEST_F(GameScreenTest, PickPieceUnderTheMouseThroughTheView) {
    // Looking steeply down on e2 from White's side: the centre pixel shows the pawn.
    LookFrom(Above(4, 8, -6.0f), Above(4, 6, 0.0f));
    Mouse(width / 2, height / 2);
    EXPECT_EQ(PickPiece(0), PieceAt(4, 6, 0));
    EXPECT_EQ(PickPiece(1), -1);
    // Straight down on the empty e4 (the top view's vertical ray): nothing.
    LookFrom(Above(4, 4, -6.0f), Above(4, 4, 0.0f));
    EXPECT_EQ(PickPiece(0), -1);
    // Straight down on d8: Black's queen, not White's piece.
    LookFrom(Above(3, 0, -6.0f), Above(3, 0, 0.0f));
    EXPECT_EQ(PickPiece(1), PieceAt(3, 0, 1));
    EXPECT_EQ(PickPiece(0), -1);
}

TEST_F(GameScreenTest, PickTargetMoveTakesTheLastMoveToTheSquare) {
    MoveList list{};
    list.count = 3;
    list.moves[0] = ChessMove{1, 4, 4, 36, 4, 0};  // e4
    list.moves[1] = ChessMove{5, 0, 0, 0, 4, 0};   // a8, as a promotion
    list.moves[2] = ChessMove{2, 0, 0, 0, 4, 0};   // a8 again, another promotion
    EXPECT_EQ(PickTargetMoveOnRay(list, Above(4, 4, -8.0f), Above(4, 4, 0.0f)), 0);
    EXPECT_EQ(PickTargetMoveOnRay(list, Above(0, 0, -8.0f), Above(0, 0, -7.0f)), 2);
    EXPECT_EQ(PickTargetMoveOnRay(list, Above(3, 3, -8.0f), Above(3, 3, 0.0f)), -1);
    // A ray parallel to the board meets no square.
    EXPECT_EQ(PickTargetMoveOnRay(list, {0, -1, 5}, {0, -1, 4}), -1);
}

TEST_F(GameScreenTest, MarkersLieOnTheTargetAndHintSquares) {
    auto worldTranslation = [&]() {
        D3DMATRIX world{};
        renderer->device->GetTransform(D3DTS_WORLD, &world);
        return Vector3{world.m[3][0], world.m[3][1], world.m[3][2]};
    };
    MoveList list{};
    list.count = 2;
    list.moves[0] = ChessMove{1, 4, 5, 44, 4, 0};  // e3
    list.moves[1] = ChessMove{1, 4, 4, 36, 4, 0};  // e4, drawn last
    DrawTargetSquares(list);
    Vector3 t = worldTranslation();
    EXPECT_FLOAT_EQ(t.x, -0.5f);
    EXPECT_FLOAT_EQ(t.y, -0.01f);
    EXPECT_FLOAT_EQ(t.z, 0.5f);
    // Blending is off and culling counter-clockwise again afterwards.
    EXPECT_EQ(renderer->device->RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(renderer->device->RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));

    // The hint: its target, then the hinted piece's own square (g1 for the knight to f3).
    g_gameScreen.hint = HintMove{PieceAt(6, 7, 0), 5, 5};
    DrawHintSquares();
    t = worldTranslation();
    EXPECT_FLOAT_EQ(t.x, 3.5f - 6.0f);
    EXPECT_FLOAT_EQ(t.z, 7.0f - 3.5f);
}

// ---- Clock ----

struct ClockCase {
    int32_t seconds;
    uint32_t control;
    const char* text;
    int32_t minutes, secondsShown;
};

TEST_F(GameScreenTest, ClockTextsAndHands) {
    const ClockCase cases[] = {
        {187, 0, "3:07", 3, 7},     {9, 0, "0:09", 0, 9},       {400, 0, "5:00", 5, 0},
        {299, 0, "4:59", 4, 59},    {3600, 5, "60:00", 60, 0},  {4000, 5, "60:00", 60, 0},
        {3599, 5, "59:59", 59, 59}, {4000, 6, "66:40", 66, 40}, {-5, 0, "0:00", 0, 0},
    };
    for (const ClockCase& c : cases) {
        g_gameState.timeControl = c.control;
        SplitClockTime(c.seconds);
        char text[32];
        ClockText(text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
        EXPECT_EQ(g_clockTime.minutes, c.minutes) << c.seconds;
        EXPECT_EQ(g_clockTime.seconds, c.secondsShown) << c.seconds;
    }

    // The hands of 5:00 at the bottom right dial: minutes hand 16 units towards 1 o'clock, seconds
    // hand straight up.
    std::vector<std::array<float, 4>> lines;
    backend.onDraw = [&](IDirect3DDevice9&, const DrawCall& call) {
        if (call.type != D3DPT_LINELIST || !call.userVertices) return;
        const float* v = static_cast<const float*>(call.userVertices);
        const size_t stride = call.userStride / sizeof(float);
        lines.push_back({v[0], v[1], v[stride], v[stride + 1]});
    };
    g_gameState.timeControl = 0;
    SplitClockTime(300);
    DrawClock(100, 100);
    ASSERT_EQ(lines.size(), 14u);  // twelve ticks and two hands
    const float sx = static_cast<float>(width) / 1280.0f, sy = static_cast<float>(height) / 1024.0f;
    const float cx = 100 + 25 * sx, cy = 100 + 25 * sy;
    const auto& seconds = lines[12];
    EXPECT_NEAR(seconds[2], cx, 1e-3);
    EXPECT_NEAR(seconds[3], cy - 13 * sy, 1e-3);
    const auto& minutes = lines[13];
    EXPECT_NEAR(minutes[2], cx + 16 * sx * std::sin(kPi / 6), 1e-3);
    EXPECT_NEAR(minutes[3], cy - 16 * sy * std::cos(kPi / 6), 1e-3);
}

TEST_F(GameScreenTest, TurnClockCountsWholeSecondsAndNeverRunsBackwards) {
    g_gameState.timeControl = 0;
    StartTurnClock();
    EXPECT_EQ(TurnClockElapsed(), 0);
    EXPECT_EQ(MoveCost(), 1u);  // a move in the turn's first second still costs one
    AdvanceCalendar(42);
    EXPECT_EQ(TurnClockElapsed(), 42);
    EXPECT_EQ(MoveCost(), 42u);
    // The system clock set back: the turn has used nothing, and nobody runs out of time.
    StartTurnClock();
    AdvanceCalendar(-3600);
    EXPECT_EQ(TurnClockElapsed(), 0);
    EXPECT_FALSE(IsTimeUp(0));
    AdvanceCalendar(3600);
    // 5 minutes: 300 seconds used are not yet over the limit, 301 are.
    g_gameState.clockUsed[0] = 300;
    EXPECT_FALSE(IsTimeUp(0));
    g_gameState.clockUsed[0] = 301;
    EXPECT_TRUE(IsTimeUp(0));
    g_gameState.timeControl = 6;
    g_gameState.clockUsed[0] = 100000;
    EXPECT_FALSE(IsTimeUp(0));
}

// The clock texts as the shipped font draws them, at every size the device offers, on a 5:4, 4:3 and
// 16:9 desktop (the font's aspect), for every time each control can show: each text keeps to its own
// dial's column (the dial and half the gap to its neighbour), the two never touch, and neither is
// shrunk below three quarters of its full size.
TEST_F(GameScreenTest, ClockTextsKeepUnderTheirOwnDialsAtEverySizeAndTime) {
    const float desktopAspects[] = {1280.0f / 1024.0f * 0.8f, 4.0f / 3.0f * 0.8f, 16.0f / 9.0f * 0.8f};
    std::vector<std::pair<UINT, UINT>> sizes;
    for (const D3DDISPLAYMODE& mode : AdapterModes(renderer->d3d))
        if (std::find(sizes.begin(), sizes.end(), std::pair{mode.Width, mode.Height}) == sizes.end())
            sizes.push_back({mode.Width, mode.Height});
    ASSERT_GE(sizes.size(), 8u);
    struct Glyph {
        bool font;
        float x0, x1, y0, y1;
    };
    std::vector<Glyph> drawn;
    IDirect3DBaseTexture9* pages[2] = {};
    backend.onDraw = [&](IDirect3DDevice9& device, const DrawCall& call) {
        if (!call.userVertices || call.type != D3DPT_TRIANGLEFAN || call.userStride != sizeof(Vertex2D))
            return;
        Vertex2D v[4];
        std::memcpy(v, call.userVertices, sizeof v);
        const IDirect3DBaseTexture9* bound = device.BoundTexture(0);
        drawn.push_back({bound == pages[0] || bound == pages[1], v[0].x, v[2].x, v[0].y, v[2].y});
    };
    // The running turn's start lies ahead, so it counts nothing however long the test takes: both
    // clocks show their used time alone.
    StartTurnClock();
    AdvanceCalendar(-3600);
    struct CalendarBack {
        ~CalendarBack() { AdvanceCalendar(3600); }
    } calendarBack;
    int failures = 0;
    for (const auto& [width, height] : sizes) {
        renderer->EndFrame();
        ASSERT_EQ(renderer->InitDevice(static_cast<int>(width), static_cast<int>(height), 1), 1);
        ASSERT_EQ(renderer->screenWidth, static_cast<int>(width));
        renderer->SetFullViewport();
        ASSERT_TRUE(renderer->BeginFrame());
        g_font = GlyphStripFont{};
        g_font.renderer = renderer.get();
        ASSERT_TRUE(
            g_font.Build((std::string(ORBIT_RUNTIME_DIR) + "/data/gfx/font.png").c_str(), nullptr, 0));
        for (int p = 0; p < 2; p++) pages[p] = renderer->textures->Get(p)->GetDeviceTexture();
        const float w = static_cast<float>(width), sx = w / 1280.0f;
        // White's dial spans 120..70 units from the right edge, Black's 60..10.
        const float between = w - 65.0f * sx;
        const float columns[2][2] = {{w - 125.0f * sx, between}, {between, w - 5.0f * sx}};
        const float fullHeight = static_cast<float>(g_font.glyphHeight) * sx;
        for (const float aspect : desktopAspects) {
            g_font.aspect = aspect;
            for (uint32_t control = 0; control < 6; control++) {
                g_gameState.timeControl = control;
                for (int32_t t = 0; t <= timeControlMinutes[control] * 60; t++) {
                    g_gameState.clockUsed[0] = g_gameState.clockUsed[1] = static_cast<uint32_t>(t);
                    drawn.clear();
                    DrawClocks();
                    // White's glyphs, White's dial, Black's glyphs, Black's dial.
                    float extent[2][2] = {{1e9f, -1e9f}, {1e9f, -1e9f}};
                    float shortest = 1e9f;
                    int side = 0, glyphs = 0;
                    for (const Glyph& g : drawn) {
                        if (!g.font) {
                            side = 1;
                            continue;
                        }
                        glyphs++;
                        extent[side][0] = std::min(extent[side][0], g.x0);
                        extent[side][1] = std::max(extent[side][1], g.x1);
                        shortest = std::min(shortest, g.y1 - g.y0);
                    }
                    SplitClockTime(t);
                    char text[32];
                    ClockText(text, sizeof text);
                    const bool fits = glyphs == 2 * static_cast<int>(std::strlen(text)) &&
                                      extent[0][0] >= columns[0][0] && extent[0][1] <= columns[0][1] &&
                                      extent[1][0] >= columns[1][0] && extent[1][1] <= columns[1][1] &&
                                      extent[1][0] - extent[0][1] >= 2.0f && shortest >= 0.75f * fullHeight;
                    if (!fits && ++failures <= 10)
                        ADD_FAILURE()
                            << width << "x" << height << " aspect " << aspect << " \"" << text << "\": White "
                            << extent[0][0] << ".." << extent[0][1] << ", Black " << extent[1][0] << ".."
                            << extent[1][1] << ", columns meet at " << between << ", " << glyphs << " glyphs "
                            << shortest << " of " << fullHeight << " high";
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// ---- Camera ----

TEST_F(GameScreenTest, CameraStaysWithinItsLimits) {
    g_gameState.gameStart = kGameUnderWay;
    struct Drag {
        int dx, dy;
        int pageKey;  // 33 PgUp, 34 PgDn, 0 none
    };
    const Drag drags[] = {{0, 10000, 0}, {0, -10000, 0}, {10000, 0, 33}, {-10000, -5000, 34}, {0, 0, 33}};
    for (const Drag& d : drags) {
        for (int frame = 0; frame < 200; frame++) {
            g_input.previousMouseX = 400;
            g_input.previousMouseY = 300;
            g_input.mouseX = 400 + d.dx;
            g_input.mouseY = 300 + d.dy;
            g_input.rightButton = 1;
            if (d.pageKey) g_input.keyDown[d.pageKey] = 1;
            UpdateGameCamera();
            g_input.keyDown[d.pageKey] = 0;
            ASSERT_GE(g_camera.pitch, -1.5079645f);
            ASSERT_LE(g_camera.pitch, -0.1f);
            ASSERT_GE(g_camera.distance, 1.0f);
            ASSERT_LE(g_camera.distance, 10.0f);
        }
    }
    EXPECT_FLOAT_EQ(g_camera.distance, 1.0f);  // 200 frames of PgUp from the far limit
}

TEST_F(GameScreenTest, CameraEyeAndStartingSide) {
    g_input.rightButton = 0;
    // Both sides human: White's side wins; Black alone human: Black's side.
    g_gameState.gameStart = kNewGameToBegin;
    g_gameState.sideToMove = 1;
    g_camera.yaw = 1.0f;
    UpdateGameCamera();
    EXPECT_EQ(g_gameState.sideToMove, 0u);
    EXPECT_EQ(g_camera.yaw, 0.0f);
    EXPECT_EQ(g_camera.side, 0);
    EXPECT_NEAR(g_camera.eye.x, 0.0f, 1e-5);
    EXPECT_NEAR(g_camera.eye.y, std::sin(-1.0471976f) * 6.0f - 1.0f, 1e-5);
    EXPECT_NEAR(g_camera.eye.z, 6.0f * std::cos(-1.0471976f), 1e-5);
    g_gameState.playerKind[0] = 1;
    UpdateGameCamera();
    EXPECT_EQ(g_camera.yaw, kPi);
    EXPECT_EQ(g_camera.side, 1);
}

TEST_F(GameScreenTest, EscapeAsksToLeaveOnlyWhenNothingRuns) {
    g_input.keyDown[27] = 1;
    g_gameScreen.animating = 1;
    g_gameScreen.optionsOpen = 1;
    UpdateGameCamera();
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kNone);
    EXPECT_EQ(g_gameScreen.optionsOpen, 0);
    EXPECT_EQ(g_input.keyDown[27], 0);
    g_gameScreen.animating = 0;
    g_gameScreen.optionsOpen = 1;
    g_input.keyDown[27] = 1;
    UpdateGameCamera();
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kConfirmLeave);
    EXPECT_EQ(g_gameScreen.optionsOpen, 0);
}

// ---- Turns ----

TEST_F(GameScreenTest, ComputerDepthComesFromTheKind) {
    EXPECT_EQ(ComputerDepth(1), 3);
    EXPECT_EQ(ComputerDepth(2), 5);
    EXPECT_EQ(ComputerDepth(3), 6);
    EXPECT_EQ(ComputerDepth(4), 7);
    // Outside 1..4 the depth stays within the table.
    EXPECT_EQ(ComputerDepth(0), 3);
    EXPECT_EQ(ComputerDepth(9), 7);
}

TEST_F(GameScreenTest, LocalHumanSelectsAndMovesWithTheMouse) {
    g_gameState.gameStart = kGameUnderWay;
    LookFrom(Above(4, 8, -6.0f), Above(4, 6, 0.0f));
    Click(width / 2, height / 2);
    RunTurnLogic();
    ASSERT_EQ(g_gameScreen.selectedPiece, PieceAt(4, 6, 0));
    EXPECT_EQ(g_boardScene.selectedIndex, g_gameScreen.selectedPiece);
    EXPECT_EQ(g_gameScreen.legalMoves.count, 2);  // e3 and e4
    EXPECT_FALSE(ClickWaiting());

    // Click on e4 seen from above.
    LookFrom(Above(4, 4, -6.0f), Above(4, 4, 0.0f));
    Click(width / 2, height / 2);
    g_gameState.timeControl = 0;
    RunTurnLogic();
    EXPECT_EQ(g_moveHistory.historyLength, 1u);
    EXPECT_EQ(g_moveHistory.currentPly, 1u);
    EXPECT_EQ(g_moveHistory[0].y, 4);
    EXPECT_EQ(g_gameScreen.moved, 1);
    EXPECT_EQ(g_gameScreen.animating, 1);
    EXPECT_EQ(g_gameState.clockUsed[0], 1u);
    EXPECT_EQ(g_boardScene.selectedIndex, -1);
    FinishAnimations();
    EXPECT_EQ(g_gameState.sideToMove, 1u);
    // Two local humans: the camera turns to Black.
    EXPECT_EQ(g_camera.side, 1);
    EXPECT_EQ(g_camera.yaw, kPi);
}

TEST_F(GameScreenTest, ClickOnAPieceWithoutMovesSelectsNothing) {
    g_gameState.gameStart = kGameUnderWay;
    LookFrom(Above(0, 7, -8.0f), Above(0, 7, 0.0f));  // the rook a1, boxed in
    Click(width / 2, height / 2);
    RunTurnLogic();
    EXPECT_EQ(g_gameScreen.selectedPiece, -1);
    EXPECT_FALSE(ClickWaiting());
}

TEST_F(GameScreenTest, StartPanelWaitsForAClickAndKeepsTheClockStill) {
    g_gameState.gameStart = kNewGameToBegin;
    g_gameState.timeControl = 0;
    // A hint asked for in the game before is not drawn on the new one, nor on a loaded one.
    g_gameScreen.hint = HintMove{PieceAt(6, 7, 0), 5, 5};
    StartTurnClock();
    AdvanceCalendar(30);
    RunTurnLogic();
    EXPECT_EQ(g_gameState.gameStart, kNewGameToBegin);
    EXPECT_EQ(TurnClockElapsed(), 0);
    EXPECT_EQ(g_gameScreen.hint.piece, -1);
    g_gameState.gameStart = kLoadedGameToResume;
    g_gameScreen.hint = HintMove{PieceAt(6, 7, 0), 5, 5};
    RunTurnLogic();
    EXPECT_EQ(g_gameScreen.hint.piece, -1);
    g_gameState.gameStart = kNewGameToBegin;
    Click(width / 2, height / 2);
    RunTurnLogic();
    EXPECT_EQ(g_gameState.gameStart, kGameUnderWay);
    EXPECT_EQ(g_gameState.ready[0], 1);
    EXPECT_EQ(g_gameState.ready[1], 1);
}

TEST_F(GameScreenTest, ComputerPlaysALegalMoveAndTheTurnPasses) {
    g_gameState.gameStart = kGameUnderWay;
    g_gameState.playerKind[1] = 1;
    Play({{"e2", "e4"}});
    ASSERT_EQ(g_gameState.sideToMove, 1u);
    RunTurnLogic();
    ASSERT_EQ(g_moveHistory.historyLength, 2u);
    EXPECT_EQ(g_moveHistory[1].side, 1);
    EXPECT_EQ(g_gameScreen.moved, 1);
    EXPECT_GE(g_gameState.clockUsed[1], 1u);
    g_camera.side = 0;
    FinishAnimations();
    EXPECT_EQ(g_gameState.sideToMove, 0u);
    EXPECT_EQ(g_gameScreen.moved, 0);
    EXPECT_EQ(g_camera.side, 0);  // against the computer the camera stays
    // The record replays: the computer's move was legal.
    EXPECT_EQ(RebuildPosition(2), 2);
}

TEST_F(GameScreenTest, ComputerAvoidsTheMoveThatRepeats) {
    // Knights out and back twice: Black's last cycle g8-f6, f6-g8 repeats; its move of four plies
    // back is excluded.
    g_gameState.gameStart = kGameUnderWay;
    g_gameState.playerKind[1] = 1;
    Play({{"g1", "f3"},
          {"g8", "f6"},
          {"f3", "g1"},
          {"f6", "g8"},
          {"g1", "f3"},
          {"g8", "f6"},
          {"f3", "g1"},
          {"f6", "g8"},
          {"g1", "f3"}});
    ASSERT_EQ(g_moveHistory.historyLength, 9u);
    ASSERT_TRUE(IsRepetition8());
    RunTurnLogic();
    const MoveRecord& excluded = g_moveHistory[5];
    const MoveRecord& played = g_moveHistory[9];
    EXPECT_FALSE(played.piece == excluded.piece && played.x == excluded.x && played.y == excluded.y);
    EXPECT_EQ(RebuildPosition(10), 10);
    // Avoided by the computer's choice alone: in the next game Black's knight may go to f6 again.
    GameScreenResetGame();
    MoveList list{};
    g_chessEngine.LegalMovesOfPiece(g_chessEngine.gamePosition, 1, static_cast<u32>(excluded.piece), list);
    EXPECT_EQ(list.count, 2);
}

// The move that would repeat is only avoided: when it is the computer's only move it is played.
TEST_F(GameScreenTest, TheComputersOnlyMoveIsPlayedEvenWhenItRepeats) {
    g_gameState.gameStart = kGameUnderWay;
    g_gameState.playerKind[1] = 1;
    // Black's king can only go h8-g8 and back; White's king shuffles a1-a2.
    u32 side = 0;
    std::string error;
    ASSERT_TRUE(LoadFen("7k/8/6P1/2B2N2/8/8/8/K7 b - - 0 1", g_chessEngine.gamePosition, side, error)) << error;
    g_gameState.sideToMove = side;
    const MoveRecord white[2] = {{0, 12, 0, 0, 6}, {0, 12, 0, 0, 7}}, black[2] = {{1, 12, 0, 6, 0}, {1, 12, 0, 7, 0}};
    g_moveHistory[0] = white[1];
    for (u32 k = 1; k < 9; k++) g_moveHistory[k] = k % 2 ? black[(k / 2) % 2] : white[(k / 2) % 2];
    g_moveHistory.historyLength = g_moveHistory.currentPly = 9;
    ASSERT_TRUE(IsRepetition8());
    RunTurnLogic();
    ASSERT_EQ(g_moveHistory.historyLength, 10u);
    EXPECT_EQ(g_moveHistory[9].x, 6);
    EXPECT_EQ(g_moveHistory[9].y, 0);
    FinishAnimations();
    DetectGameEnd();
    EXPECT_FALSE(GameEnded(g_gameScreen));
}

TEST_F(GameScreenTest, ComputerTakesTheBookOnlyForTheFirstFifteenPlies) {
    // A book of one line of sixteen half-moves; the computer plays Black.
    const std::pair<const char*, const char*> moves[kBookLineMoves] = {
        {"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}, {"f1", "c4"}, {"f8", "c5"},
        {"c2", "c3"}, {"g8", "f6"}, {"d2", "d3"}, {"d7", "d6"}, {"e1", "g1"}, {"e8", "g8"},
        {"h2", "h3"}, {"h7", "h6"}, {"f1", "e1"}, {"a7", "a6"}};
    BookLine line{};
    ChessPosition p = g_chessEngine.gamePosition;
    for (int k = 0; k < kBookLineMoves; k++) {
        const uint32_t side = static_cast<uint32_t>(k & 1);
        const auto [from, to] = moves[k];
        const int piece =
            p.OwnPieceIndexAt(static_cast<u32>(from[0] - 'a'), static_cast<u32>('8' - from[1]), side);
        ASSERT_GE(piece, 0) << k;
        p.ApplyMove(side, static_cast<u32>(piece), to[0] - 'a', '8' - to[1]);
        line.moves[k] = BookHalfMove{static_cast<u8>(piece), p.pieces[side][piece].type,
                                     static_cast<u8>(to[0] - 'a'), static_cast<u8>('8' - to[1])};
    }
    g_openingBook.lines = static_cast<BookLine*>(std::malloc(sizeof(BookLine)));
    *g_openingBook.lines = line;
    g_openingBook.lineCount = 1;
    ResetBookMatches();

    g_gameState.gameStart = kGameUnderWay;
    g_gameState.playerKind[1] = 1;
    for (int k = 0; k < kBookLineMoves; k++) {
        if ((k & 1) == 0) {
            Play({moves[k]});
            continue;
        }
        g_chessEngine.searchNodes = 0;
        RunTurnLogic();
        ASSERT_EQ(g_moveHistory.historyLength, static_cast<u32>(k + 1));
        if (k < 15) {
            // Fewer than fifteen half-moves played: the book's move, without a search.
            EXPECT_EQ(g_chessEngine.searchNodes, 0u) << k;
            EXPECT_EQ(g_moveHistory[k].piece, line.moves[k].piece) << k;
            EXPECT_EQ(g_moveHistory[k].x, line.moves[k].x) << k;
            EXPECT_EQ(g_moveHistory[k].y, line.moves[k].y) << k;
        } else {
            EXPECT_GT(g_chessEngine.searchNodes, 0u) << k;  // the sixteenth half-move is searched
        }
        FinishAnimations();
    }
    std::free(g_openingBook.lines);
    g_openingBook.lines = nullptr;
    g_openingBook.lineCount = 0;
}

TEST_F(GameScreenTest, ClockStandsStillForASideThatIsNotReadyAndRunsOutOtherwise) {
    g_gameState.gameStart = kGameUnderWay;
    g_gameState.timeControl = 0;
    StartTurnClock();
    AdvanceCalendar(50);
    PassTurn();  // White is not ready: its turn has not begun
    EXPECT_EQ(TurnClockElapsed(), 0);
    g_gameState.ready[0] = 1;
    AdvanceCalendar(301);
    PassTurn();
    EXPECT_EQ(TurnClockElapsed(), 301);
    DetectGameEnd();
    EXPECT_EQ(g_gameScreen.timeUp, 1);
    EXPECT_EQ(g_gameScreen.checkmate, 0);
    // With no limit nobody runs out.
    g_gameState.timeControl = 6;
    DetectGameEnd();
    EXPECT_EQ(g_gameScreen.timeUp, 0);
}

TEST_F(GameScreenTest, ANetworkGameOverOnTimeStaysOverWhateverClockTheOpponentSendsNext) {
    // Black plays over the LAN and is on the move with 290 of its 300 seconds used.
    g_gameState.gameStart = kGameUnderWay;
    g_gameState.playerKind[1] = -1;
    g_gameState.timeControl = 0;
    Play({{"e2", "e4"}});
    g_gameState.clockUsed[1] = 290;
    StartTurnClock();
    AdvanceCalendar(11);
    DetectGameEnd();
    ASSERT_EQ(g_gameScreen.timeUp, 1);
    // Its move arrives late, with less time than was counted here.
    {
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.clockUsed[1] = 200;
        g_gameState.receivedMove = ReceivedMove{1, PieceAt(4, 1, 1), 0, 4, 3};
    }
    DetectGameEnd();
    EXPECT_EQ(g_gameScreen.timeUp, 1);
    // A clock at the top of its range is out of time, not wrapped round to a fresh one.
    g_gameState.clockUsed[1] = 0xFFFFFFFFu;
    EXPECT_TRUE(IsTimeUp(1));
}

struct RemoteCase {
    const char* what;
    ReceivedMove move;
    bool applied;
};

TEST_F(GameScreenTest, RemoteMovesThroughTheMailbox) {
    // White is played here, Black arrives over the LAN; 1. e4 has been played and sent.
    const int pawnE7 = PieceAt(4, 1, 1);
    const RemoteCase cases[] = {
        {"e7-e5", {1, pawnE7, 0, 4, 3}, true},
        {"piece 16", {1, 16, 0, 4, 3}, false},
        {"file 8", {1, pawnE7, 0, 8, 3}, false},
        {"off the board", {1, pawnE7, 0, -1, 3}, false},
        {"promotion 7", {1, pawnE7, 7, 4, 3}, false},
        {"promotion without reaching the last row", {1, pawnE7, 5, 4, 3}, false},
        {"White's move", {0, PieceAt(3, 6, 0), 0, 3, 4}, false},
        {"e7-e3", {1, pawnE7, 0, 4, 5}, false},
        {"the king off the board", {1, 12, 0, -1, -1}, false},
    };
    for (const RemoteCase& c : cases) {
        GameScreenResetGame();
        g_gameScreen = GameScreenState{};
        g_gameState.gameStart = kGameUnderWay;
        g_gameState.playerKind[1] = -1;
        Play({{"e2", "e4"}});
        {
            std::lock_guard lock(g_gameMessageLock);
            g_gameState.receivedMove = c.move;
        }
        RunTurnLogic();
        EXPECT_EQ(g_moveHistory.historyLength, c.applied ? 2u : 1u) << c.what;
        EXPECT_EQ(g_gameScreen.moved, c.applied ? 1 : 0) << c.what;
        EXPECT_EQ(g_gameScreen.remoteRefused, c.applied ? 0 : 1) << c.what;
        EXPECT_EQ(g_gameState.receivedMove.side, -1) << c.what;  // taken either way
        if (!c.applied) {
            // A refused move ends the game: "LEAVE" stays shown and no later move is taken.
            DrawChat();
            EXPECT_EQ(g_gameState.chatDisplay, -100) << c.what;
            {
                std::lock_guard lock(g_gameMessageLock);
                g_gameState.receivedMove = ReceivedMove{1, pawnE7, 0, 4, 3};
            }
            RunTurnLogic();
            EXPECT_EQ(g_moveHistory.historyLength, 1u) << c.what;
        }
    }
}

TEST_F(GameScreenTest, RemotePromotionNeedsItsType) {
    // Black's pawn reaches row 7 by a capture on b1 only with a promotion type.
    g_gameState.gameStart = kGameUnderWay;
    g_gameState.playerKind[1] = -2;
    Play({{"h2", "h4"},
          {"g7", "g5"},
          {"h4", "g5"},
          {"h7", "h5"},
          {"g5", "g6"},
          {"h5", "h4"},
          {"g6", "g7"},
          {"h4", "h3"},
          {"a2", "a3"},
          {"h3", "g2"},
          {"a3", "a4"}});
    ASSERT_EQ(g_gameState.sideToMove, 1u);
    const int pawn = PieceAt(6, 6, 1);
    ASSERT_GE(pawn, 0);
    EXPECT_FALSE(IsAcceptableRemoteMove(1, pawn, 0, 7, 7));  // gxh1 without a type
    EXPECT_TRUE(IsAcceptableRemoteMove(1, pawn, 2, 7, 7));
    {
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.receivedMove = ReceivedMove{1, pawn, 2, 7, 7};
    }
    RunTurnLogic();
    ASSERT_EQ(g_moveHistory.historyLength, 12u);
    EXPECT_EQ(g_moveHistory[11].promotion, 2);
    EXPECT_EQ(g_gameScreen.promotionShown, 2u);
    FinishAnimations();
    EXPECT_EQ(g_chessEngine.gamePosition.pieces[1][pawn].type, kKnight);
}

TEST_F(GameScreenTest, MailboxKeepsAReplyThatArrivesAfterTheClear) {
    ReceivedMove out;
    ClearReceivedMove();
    EXPECT_FALSE(TakeReceivedMove(&out));
    // The local move's send clears the slot first; a reply filled after that stays until taken.
    {
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.receivedMove = ReceivedMove{1, 4, 0, 4, 3};
    }
    ASSERT_TRUE(TakeReceivedMove(&out));
    EXPECT_EQ(out.piece, 4);
    EXPECT_FALSE(TakeReceivedMove(&out));
}

TEST_F(GameScreenTest, PromotionDialogCompletesTheMove) {
    // Two humans: White's pawn takes on g8 ... the fixture line of the promotion scenario.
    g_gameState.gameStart = kGameUnderWay;
    Play({{"h2", "h4"},
          {"g7", "g5"},
          {"h4", "g5"},
          {"g8", "f6"},
          {"g5", "f6"},
          {"a7", "a6"},
          {"f6", "e7"},
          {"a6", "a5"}});
    const int pawn = PieceAt(4, 1, 0);
    ASSERT_GE(pawn, 0);
    LookFrom(Above(4, 1, -8.0f), Above(4, 1, 0.0f));
    Click(width / 2, height / 2);
    RunTurnLogic();
    ASSERT_EQ(g_gameScreen.selectedPiece, pawn);
    LookFrom(Above(5, 0, -8.0f), Above(5, 0, 0.0f));  // exf8
    Click(width / 2, height / 2);
    RunTurnLogic();
    ASSERT_EQ(g_gameScreen.overlay, GameOverlay::kPromotion);
    EXPECT_EQ(g_moveHistory.historyLength, 8u);  // the pending record is not counted yet
    FinishAnimations();
    EXPECT_EQ(g_gameState.sideToMove, 0u);  // the dialog holds the turn

    // Exactly on the border of two strips, and on the top row of pixels: no choice, nothing changes.
    Click(width / 4, 300);
    PromotionDialog();
    Click(700, 0);
    PromotionDialog();
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kPromotion);
    EXPECT_EQ(PromotionChoiceUnderMouse(), -1);

    Click(width * 7 / 8, 300);  // the fourth strip: a knight
    PromotionDialog();
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kNone);
    EXPECT_EQ(g_moveHistory.historyLength, 9u);
    EXPECT_EQ(g_moveHistory[8].promotion, 2);
    EXPECT_EQ(g_chessEngine.gamePosition.pieces[0][pawn].type, kPawn);  // until the second stage
    FinishAnimations();
    EXPECT_EQ(g_chessEngine.gamePosition.pieces[0][pawn].type, kKnight);
    EXPECT_EQ(g_gameScreen.promotionShown, 0u);
    EXPECT_EQ(g_gameState.sideToMove, 1u);
    EXPECT_EQ(RebuildPosition(9), 9);
}

TEST_F(GameScreenTest, APromotingMoveCostsTheSecondsThoughtOverItAndTheClockShowsThemDuringTheChoice) {
    g_gameState.gameStart = kGameUnderWay;
    g_gameState.timeControl = 0;
    Play({{"h2", "h4"}, {"g7", "g5"}, {"h4", "g5"}, {"g8", "f6"}, {"g5", "f6"}, {"a7", "a6"}, {"f6", "e7"},
          {"a6", "a5"}});
    const uint32_t before = g_gameState.clockUsed[0];
    StartTurnClock();
    LookFrom(Above(4, 1, -8.0f), Above(4, 1, 0.0f));
    Click(width / 2, height / 2);
    RunTurnLogic();
    AdvanceCalendar(40);
    LookFrom(Above(5, 0, -8.0f), Above(5, 0, 0.0f));  // exf8, after 40 seconds
    Click(width / 2, height / 2);
    RunTurnLogic();
    ASSERT_EQ(g_gameScreen.overlay, GameOverlay::kPromotion);
    FinishAnimations();
    // While the piece is chosen the clock stands still, at the time used.
    EXPECT_EQ(g_gameState.clockUsed[0], before + 40);
    Click(width * 7 / 8, 300);
    PromotionDialog();
    FinishAnimations();
    EXPECT_EQ(g_gameState.sideToMove, 1u);
    EXPECT_EQ(g_gameState.clockUsed[0], before + 40);
}

// ---- Side menu and the record's ends ----

TEST_F(GameScreenTest, UndoAndRedoStayWithinTheRecord) {
    g_gameState.gameStart = kGameUnderWay;
    RunSideMenuAction(7);  // redo on an empty record
    EXPECT_EQ(g_moveHistory.currentPly, 0u);
    Play({{"e2", "e4"}});
    RunSideMenuAction(7);  // one record: redo would wrap round below zero
    EXPECT_EQ(g_moveHistory.currentPly, 1u);
    RunSideMenuAction(6);  // undo at 1 stays
    EXPECT_EQ(g_moveHistory.currentPly, 1u);
    Play({{"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}});
    g_gameState.turnPrepared = 1;
    RunSideMenuAction(6);
    EXPECT_EQ(g_moveHistory.currentPly, 2u);
    EXPECT_EQ(g_gameState.turnPrepared, 0);
    EXPECT_EQ(g_gameState.sideToMove, 0u);
    RunSideMenuAction(7);
    EXPECT_EQ(g_moveHistory.currentPly, 4u);
    RunSideMenuAction(7);
    EXPECT_EQ(g_moveHistory.currentPly, 4u);
    EXPECT_EQ(g_moveHistory.historyLength, 4u);
}

TEST_F(GameScreenTest, AfterTheEndOnlyUndoRedoViewAndSaveAct) {
    g_gameState.gameStart = kGameUnderWay;
    Play({{"f2", "f3"}, {"e7", "e5"}, {"g2", "g4"}, {"d8", "h4"}});
    DetectGameEnd();
    ASSERT_EQ(g_gameScreen.checkmate, 1);
    const float fy = UiScaleY(), s = UiScale();
    const int x = static_cast<int>(100 * s);
    auto clickItem = [&](float virtualY) {
        Click(x, static_cast<int>(virtualY * fy));
        GameSideMenu();
    };
    clickItem(10);  // new game: ignored, the click stays
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kNone);
    EXPECT_TRUE(ClickWaiting());
    clickItem(190);  // leave: ignored
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kNone);
    clickItem(130);  // hint: ignored
    EXPECT_EQ(g_gameScreen.hint.piece, -1);
    clickItem(40);  // undo acts
    EXPECT_EQ(g_moveHistory.currentPly, 2u);
    EXPECT_FALSE(ClickWaiting());
    // With the result recorded the items are blue labels that still act.
    g_gameState.resultRecorded = 1;
    clickItem(70);
    EXPECT_EQ(g_moveHistory.currentPly, 4u);
    g_uiText.VIEW3D = "View: 3D";
    g_uiText.SAUVER = "Save";
    clickItem(160);  // the view switch acts
    EXPECT_EQ(g_camera.viewMode, 1u);
    clickItem(250);  // and so does saving
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kSave);
    EXPECT_EQ(g_saveDialogState, SaveDialogState::kOpen);
    g_gameScreen.overlay = GameOverlay::kNone;
    g_saveDialogState = SaveDialogState::kClosed;
}

TEST_F(GameScreenTest, AFullRecordEndsTheGameAsADrawThatUndoTakesBack) {
    g_gameState.gameStart = kGameUnderWay;
    // Both knights out and back, over and over, until the record has no room left.
    const MoveRecord shuffle[4] = {Move(0, "g1", "f3"), Move(1, "g8", "f6"), {0, 14, 0, 6, 7}, {1, 14, 0, 6, 0}};
    for (uint32_t k = 0; k < kMaxHistoryLength - 1; k++) ASSERT_TRUE(AppendMoveRecord(shuffle[k % 4]));
    RebuildPosition(static_cast<i32>(g_moveHistory.historyLength));
    DetectGameEnd();
    EXPECT_FALSE(GameEnded(g_gameScreen));
    ASSERT_TRUE(AppendMoveRecord(shuffle[(kMaxHistoryLength - 1) % 4]));
    RebuildPosition(static_cast<i32>(g_moveHistory.historyLength));
    // Over before a move is made that the record could not hold.
    DetectGameEnd();
    EXPECT_EQ(g_gameScreen.stalemate, 1);
    EXPECT_EQ(g_gameScreen.checkmate, 0);
    RunSideMenuAction(6);
    DetectGameEnd();
    EXPECT_FALSE(GameEnded(g_gameScreen));
    EXPECT_EQ(g_moveHistory.currentPly, kMaxHistoryLength - 2);
}

TEST_F(GameScreenTest, HintIgnoresTheComputersExcludedMove) {
    g_gameState.gameStart = kGameUnderWay;
    // Black to move can take the queen on h4 with the knight from f5... simpler: a mate in one.
    Play({{"f2", "f3"}, {"e7", "e5"}, {"g2", "g4"}});
    const int queen = PieceAt(3, 0, 1);
    g_chessEngine.SetExcludedMove(queen, 7 + 8 * 4, 1);  // Qh4, left from an earlier search
    RunSideMenuAction(9);
    EXPECT_EQ(g_gameScreen.hint.piece, queen);
    EXPECT_EQ(g_gameScreen.hint.x, 7);
    EXPECT_EQ(g_gameScreen.hint.y, 4);
    EXPECT_EQ(g_chessEngine.depth, 5);
}

// Scenario scripts name the dialog over the board by its name or its number; each name reads back as
// its dialog.
TEST(GameOverlayNames, EveryOverlayReadsBackByNameAndByNumber) {
    for (const GameOverlay overlay :
         {GameOverlay::kNone, GameOverlay::kPromotion, GameOverlay::kLoad, GameOverlay::kSave,
          GameOverlay::kSaveConfirm, GameOverlay::kConfirmLeave, GameOverlay::kConfirmNewGame}) {
        const std::string name = GameOverlayName(overlay);
        ASSERT_NE(name, "unknown") << static_cast<int>(overlay);
        EXPECT_EQ(GameDialogOf(overlay).overlay, overlay) << name;
        GameOverlay byName = GameOverlay::kNone, byNumber = GameOverlay::kNone;
        EXPECT_TRUE(GameOverlayFromText(name, &byName));
        EXPECT_EQ(byName, overlay) << name;
        EXPECT_TRUE(GameOverlayFromText(std::to_string(static_cast<int>(overlay)), &byNumber));
        EXPECT_EQ(byNumber, overlay) << name;
    }
    GameOverlay kept = GameOverlay::kSave;
    for (const char* text : {"7", "nowhere", "", "Save", "-1", "2x"}) {
        EXPECT_FALSE(GameOverlayFromText(text, &kept)) << text;
        EXPECT_EQ(kept, GameOverlay::kSave);
    }
    EXPECT_STREQ(GameOverlayName(static_cast<GameOverlay>(7)), "unknown");
}

// ---- End of the game ----

class GameOverTest : public GameScreenTest {
protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        folder = fs::temp_directory_path() / ("orbit_game_over_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        g_folders.players = folder.string() + "/";
        for (int side = 0; side < 2; side++) {
            g_playerProfiles[side] = PlayerProfile{};
            std::snprintf(g_playerProfiles[side].name, sizeof g_playerProfiles[side].name, "%s",
                          side == 0 ? "Alice" : "Bob");
            g_playerProfiles[side].rating = 1200;
            g_playerProfiles[side].strength = -1;
        }
        g_gameState.gameStart = kGameUnderWay;
        Play({{"f2", "f3"}, {"e7", "e5"}, {"g2", "g4"}, {"d8", "h4"}});
        DetectGameEnd();
    }
    void TearDown() override {
        g_folders.players.clear();
        fs::remove_all(folder);
        GameScreenTest::TearDown();
    }
    fs::path folder;
};

TEST_F(GameOverTest, ResultIsRecordedOnceAndNewGameRecordsAgain) {
    ASSERT_EQ(g_gameScreen.checkmate, 1);
    Mouse(0, 0);
    for (int frame = 0; frame < 100; frame++) EXPECT_EQ(GameOverDialog(), 0);
    EXPECT_EQ(g_playerProfiles[0].gamesTotal, 1);
    EXPECT_EQ(g_playerProfiles[1].winsInPeriod, 1);
    EXPECT_EQ(g_gameState.resultRecorded, 1);
    EXPECT_TRUE(fs::exists(folder / "Alice.dat"));

    // "New game", centred in the left half of the button bar.
    const float s = UiScale();
    Click(static_cast<int>(g_dialogPanel.x + 75 * s), static_cast<int>(g_dialogPanel.y + 300 * s));
    EXPECT_EQ(GameOverDialog(), 1);
    EXPECT_EQ(g_gameState.gameStart, kNewGameToBegin);
    EXPECT_EQ(g_gameState.resultRecorded, 0);
    EXPECT_EQ(g_moveHistory.historyLength, 0u);
    EXPECT_EQ(g_gameScreen.gameOverPlaced, 0);
    EXPECT_EQ(g_gameScreen.leaveRequested, 0);

    // The same players play again to the same end: recorded again.
    g_gameState.gameStart = kGameUnderWay;
    Play({{"f2", "f3"}, {"e7", "e5"}, {"g2", "g4"}, {"d8", "h4"}});
    DetectGameEnd();
    Mouse(0, 0);
    GameOverDialog();
    EXPECT_EQ(g_playerProfiles[0].gamesTotal, 2);
}

// A profile the disk refuses keeps what it held, and the panel says, under the result, that the
// profiles were not written; a panel whose profiles were written says nothing there.
TEST_F(GameOverTest, ProfilesTheDiskRefusesAreNamedOnThePanelAndKeptAsTheyWere) {
    ASSERT_TRUE(SaveProfile(g_playerProfiles[0]));
    const auto before = ReadFileBytes(folder / "Alice.dat");
    fs::create_directories(folder / "Alice.dat.tmp" / "in-the-way");
    Mouse(0, 0);
    auto noticeRow = [this] {
        const float rowY = g_dialogPanel.y + 128 * UiScale() + 70;
        int n = 0;
        for (const DrawnQuad& q : quads)
            n += std::fabs(q.y0 - static_cast<float>(static_cast<int>(rowY))) < 1.0f ? 1 : 0;
        return n;
    };
    quads.clear();
    GameOverDialog();
    EXPECT_EQ(g_playerProfiles[0].gamesTotal, 1);
    EXPECT_EQ(ReadFileBytes(folder / "Alice.dat"), before);
    EXPECT_TRUE(fs::exists(folder / "Bob.dat"));
    EXPECT_GT(noticeRow(), 0);

    fs::remove_all(folder / "Alice.dat.tmp");
    g_gameScreen.gameOverPlaced = 0;
    g_gameState.resultRecorded = 0;
    quads.clear();
    GameOverDialog();
    EXPECT_EQ(noticeRow(), 0);
    EXPECT_NE(ReadFileBytes(folder / "Alice.dat"), before);
}

TEST_F(GameOverTest, PanelIsCentredOnItsScaledSizeAndOffersOnlyBackInANetworkGame) {
    Mouse(0, 0);
    GameOverDialog();
    const float s = UiScale();
    EXPECT_EQ(g_dialogPanel.x, std::floor((static_cast<float>(width) - 300 * s) / 2));
    EXPECT_EQ(g_dialogPanel.y, std::floor((static_cast<float>(height) - 320 * s) / 2));

    g_gameScreen.gameOverPlaced = 0;
    g_gameState.playerKind[1] = -1;
    // Where "New game" is in a local game lies outside the network game's one button.
    Click(static_cast<int>(g_dialogPanel.x + 30 * s), static_cast<int>(g_dialogPanel.y + 300 * s));
    EXPECT_EQ(GameOverDialog(), 0);
    EXPECT_EQ(g_gameState.gameStart, kGameUnderWay);
    Click(static_cast<int>(g_dialogPanel.x + 150 * s), static_cast<int>(g_dialogPanel.y + 300 * s));
    EXPECT_EQ(GameOverDialog(), 1);
    EXPECT_EQ(g_gameScreen.leaveRequested, 1);
    EXPECT_EQ(g_screenState, kScreenMainMenu);
}

// The end panel moves with the mouse while its title bar is held, as the file dialogs do, and a
// drag ending over a button presses nothing.
TEST_F(GameOverTest, TheTitleBarDragsThePanelWithoutPressingAButton) {
    Mouse(0, 0);
    GameOverDialog();
    const float s = UiScale();
    const float x0 = g_dialogPanel.x, y0 = g_dialogPanel.y;
    Click(static_cast<int>(x0 + 150 * s), static_cast<int>(y0 + 16 * s));
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
    EXPECT_EQ(GameOverDialog(), 0);
    // Onto where Back was: the panel follows, the press stays a drag.
    const int backX = static_cast<int>(x0 + 225 * s), backY = static_cast<int>(y0 + 300 * s);
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
    Mouse(backX, backY);
    EXPECT_EQ(GameOverDialog(), 0);
    EXPECT_EQ(g_dialogPanel.x, x0 + static_cast<float>(backX - static_cast<int>(x0 + 150 * s)));
    EXPECT_EQ(g_dialogPanel.y, y0 + static_cast<float>(backY - static_cast<int>(y0 + 16 * s)));
    EXPECT_EQ(g_dialogPanel.dragging, 1);
    EXPECT_EQ(g_gameScreen.leaveRequested, 0);
    // Released, the drag ends where it was, and the panel stays there.
    g_input.ReleaseLeftButton();
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
    const float x1 = g_dialogPanel.x, y1 = g_dialogPanel.y;
    EXPECT_EQ(GameOverDialog(), 0);
    EXPECT_EQ(g_dialogPanel.dragging, 0);
    EXPECT_EQ(g_dialogPanel.x, x1);
    EXPECT_EQ(g_dialogPanel.y, y1);
}

TEST_F(GameOverTest, MateAndTimeUpShowAtTheSamePlaceAndAStalemateIsADraw) {
    g_uiText.MAT = "M";
    g_uiText.TIME = "T";
    g_uiText.NOIRS = "N";
    g_gameState.timeControl = 0;
    g_gameState.clockUsed[0] = 400;
    g_gameScreen.timeUp = 1;
    Mouse(0, 0);
    quads.clear();
    GameOverDialog();
    const float s = UiScale();
    const float resultY = g_dialogPanel.y + 128 * s;
    int onResultRow = 0, onLoserRow = 0;
    for (const DrawnQuad& q : quads) {
        onResultRow += std::fabs(q.y0 - static_cast<float>(static_cast<int>(resultY))) < 1.0f ? 1 : 0;
        onLoserRow += std::fabs(q.y0 - static_cast<float>(static_cast<int>(resultY + 35))) < 1.0f ? 1 : 0;
    }
    EXPECT_EQ(onResultRow, 2);  // "M" and "T"
    EXPECT_EQ(onLoserRow, 1);   // "N"
    EXPECT_EQ(g_playerProfiles[1].winsInPeriod, 1);

    // A stalemate (or a full record) counts as a draw for both.
    g_gameState.resultRecorded = 0;
    g_gameScreen.checkmate = 0;
    g_gameScreen.stalemate = 1;
    g_gameState.clockUsed[0] = 0;
    g_gameScreen.timeUp = 0;
    GameOverDialog();
    EXPECT_EQ(g_playerProfiles[0].drawsInPeriod, 1);
    EXPECT_EQ(g_playerProfiles[1].drawsInPeriod, 1);
    EXPECT_EQ(g_playerProfiles[0].gamesTotal, 2);
}

TEST_F(GameOverTest, ConfirmationConsumesAClickOutsideItsAnswers) {
    g_gameScreen.overlay = GameOverlay::kConfirmLeave;
    const float s = UiScale();
    const float x = static_cast<float>(width) / 2 - 325 * s, y = static_cast<float>(height) / 2;
    Click(static_cast<int>(x + 100 * s), static_cast<int>(y + 10 * s));  // on the question
    EXPECT_EQ(ConfirmDialog(), 0);
    EXPECT_FALSE(ClickWaiting());
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kConfirmLeave);
    Click(static_cast<int>(x + 400 * s), static_cast<int>(y + 48 * s));  // "No"
    EXPECT_EQ(ConfirmDialog(), 0);
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kNone);
    g_gameScreen.overlay = GameOverlay::kConfirmNewGame;
    Click(static_cast<int>(x + 100 * s), static_cast<int>(y + 48 * s));  // "Yes"
    EXPECT_EQ(ConfirmDialog(), 1);
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kNone);
}

// A finished game's clocks stand still while a dialog is open over the board: saved then, the game
// keeps the time its clocks showed at the end.
TEST_F(GameOverTest, AFinishedGamesClockStandsStillWhileItIsSaved) {
    g_folders.saves = folder.string() + "/";
    g_gameState.timeControl = 0;
    g_gameState.clockUsed[0] = 30;
    Mouse(0, 0);
    RunGameDialogs();
    RunSideMenuAction(4);  // save
    ASSERT_EQ(g_gameScreen.overlay, GameOverlay::kSave);
    AdvanceCalendar(60);
    for (const char* c = "mate\r"; *c; c++) {
        g_input.character = static_cast<unsigned char>(*c);
        g_input.characterReady = 1;
        RunGameDialogs();
    }
    AdvanceCalendar(-60);
    ASSERT_EQ(g_gameScreen.overlay, GameOverlay::kSaveConfirm);
    ASSERT_TRUE(ReadSavedGame((folder / "mate.sav").string().c_str()));
    EXPECT_EQ(g_gameState.clockUsed[0], 30u);
    g_gameScreen.overlay = GameOverlay::kNone;
    g_saveDialogState = SaveDialogState::kClosed;
}

// A game saved once it is over says so: the notice stays until it is clicked, the click that closes it
// reaches nothing under it, and the end-of-game panel then comes back where it was.
TEST_F(GameOverTest, TheSavedNoticeOfAFinishedGameStaysUntilClickedAndThenThePanelComesBack) {
    renderer->EndFrame();  // the fixture's frame; the screen begins its own
    g_folders.saves = folder.string() + "/";
    g_uiText.SAVEOK = "Game saved.";
    g_uiText.SAUVER = "Save";
    const float s = UiScale();
    auto frame = [] {
        GameScreenPrelude();
        GameScreenFrame();
    };
    auto panelsDrawnAt = [&](const DialogPanel& at) {
        int n = 0;
        for (const DrawnQuad& q : quads)
            n += q.x0 == at.x + 1 && q.y0 >= at.y && q.Width() == 300 * s - 2;
        return n;
    };
    Mouse(0, 0);
    frame();
    ASSERT_EQ(g_gameScreen.gameOverPlaced, 1);
    g_dialogPanel.x += 40;  // dragged aside by the player
    const DialogPanel panel = g_dialogPanel;
    Click(static_cast<int>(100 * s), static_cast<int>(250 * UiScaleY()));  // the side menu's save
    frame();
    ASSERT_EQ(g_gameScreen.overlay, GameOverlay::kSave);
    for (const char* c = "mate\r"; *c; c++) {
        g_input.character = static_cast<unsigned char>(*c);
        g_input.characterReady = 1;
        frame();
    }
    EXPECT_TRUE(fs::exists(folder / "mate.sav"));
    for (int i = 0; i < 5; i++) {
        quads.clear();
        frame();
        EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kSaveConfirm);
    }
    EXPECT_EQ(panelsDrawnAt(panel), 0);
    // A click where the panel's way back lies closes the notice alone.
    Click(static_cast<int>(panel.x + 225 * s), static_cast<int>(panel.y + 300 * s));
    frame();
    EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kNone);
    EXPECT_EQ(g_gameScreen.leaveRequested, 0);
    quads.clear();
    frame();
    EXPECT_EQ(g_dialogPanel.x, panel.x);
    EXPECT_EQ(g_dialogPanel.y, panel.y);
    EXPECT_EQ(panelsDrawnAt(panel), 3);
    EXPECT_EQ(g_gameState.gameStart, kGameUnderWay);
    g_saveDialogState = SaveDialogState::kClosed;
    ASSERT_TRUE(renderer->BeginFrame());
}

// A load or save dialog opened over the end-of-game panel stands centred at its own size in the one dialog
// place; closed by its way back, it gives the panel the place the player had dragged it to.
TEST_F(GameOverTest, ALoadOrSaveDialogOverThePanelGivesThePanelItsPlaceBack) {
    g_folders.saves = folder.string() + "/";
    struct Case {
        const char* name;
        int32_t item;  // of the side menu
        GameOverlay overlay;
        float y;      // the dialog's corner at 800 x 600 (x 306.25)
        float backY;  // its way back, in the dialog's units (x 250)
    };
    const Case cases[] = {{"load", 3, GameOverlay::kLoad, 200.0f, 304.0f},
                          {"save", 4, GameOverlay::kSave, 190.0f, 336.0f}};
    const float s = UiScale();
    Mouse(0, 0);
    RunGameDialogs();
    ASSERT_EQ(g_gameScreen.gameOverPlaced, 1);
    g_dialogPanel.x += 40;  // dragged aside by the player
    g_dialogPanel.y += 30;
    const DialogPanel panel = g_dialogPanel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSideMenuAction(c.item);
        ASSERT_EQ(g_gameScreen.overlay, c.overlay);
        EXPECT_FLOAT_EQ(g_dialogPanel.x, 306.25f);
        EXPECT_FLOAT_EQ(g_dialogPanel.y, c.y);
        Click(static_cast<int>(g_dialogPanel.x + 250 * s), static_cast<int>(g_dialogPanel.y + c.backY * s));
        RunGameDialogs();
        EXPECT_EQ(g_gameScreen.overlay, GameOverlay::kNone);
        Mouse(0, 0);
        RunGameDialogs();
        EXPECT_EQ(g_dialogPanel.x, panel.x);
        EXPECT_EQ(g_dialogPanel.y, panel.y);
        EXPECT_EQ(g_dialogPanel.dragging, 0);
    }
}

// The panel keeps the place the player dragged it to only while the game stays over: a game taken back
// by undo (or replaced by a load) and over again opens it centred anew.
TEST_F(GameOverTest, PanelOfAGameOverAgainAfterUndoIsCentredAnew) {
    renderer->EndFrame();  // the fixture's frame; the screen begins its own
    const float s = UiScale();
    auto frame = [] {
        GameScreenPrelude();
        GameScreenFrame();
    };
    Mouse(0, 0);
    frame();
    ASSERT_EQ(g_gameScreen.gameOverPlaced, 1);
    const DialogPanel centred = g_dialogPanel;
    g_dialogPanel.x += 40;  // dragged aside to see the board
    g_dialogPanel.y += 30;
    frame();
    Click(static_cast<int>(100 * s), static_cast<int>(40 * UiScaleY()));  // undo
    frame();
    ASSERT_EQ(g_moveHistory.currentPly, 2u);
    frame();
    ASSERT_EQ(g_gameScreen.checkmate, 0);
    Click(static_cast<int>(100 * s), static_cast<int>(70 * UiScaleY()));  // redo: mate again
    frame();
    ASSERT_EQ(g_moveHistory.currentPly, 4u);
    Mouse(0, 0);
    frame();
    frame();
    ASSERT_EQ(g_gameScreen.checkmate, 1);
    EXPECT_EQ(g_dialogPanel.x, centred.x);
    EXPECT_EQ(g_dialogPanel.y, centred.y);
    ASSERT_TRUE(renderer->BeginFrame());
}

// ---- Whole frames ----

TEST_F(GameScreenTest, FramesRunFromTheStartPanelToAComputerMove) {
    renderer->EndFrame();  // the fixture's frame; the screen begins its own
    g_gameState.playerKind[1] = 1;
    g_gameState.gameStart = kNewGameToBegin;
    EnterGameScreen();
    GameScreenPrelude();
    GameScreenFrame();
    EXPECT_EQ(g_gameState.gameStart, kNewGameToBegin);
    EXPECT_EQ(g_gameState.ready[1], 1);  // computer sides are always ready
    Click(width / 2, height / 2);
    GameScreenPrelude();
    GameScreenFrame();
    ASSERT_EQ(g_gameState.gameStart, kGameUnderWay);
    // White's move, made as the mouse would, then frames until the computer has answered.
    Play({{"d2", "d4"}});
    g_gameState.sideToMove = 1;
    for (int frame = 0; frame < 200 && g_moveHistory.historyLength < 2; frame++) {
        AdvanceVirtualClock(17);
        GameScreenPrelude();
        GameScreenFrame();
    }
    EXPECT_EQ(g_moveHistory.historyLength, 2u);
    for (int frame = 0; frame < 200 && g_gameScreen.moved; frame++) {
        AdvanceVirtualClock(17);
        GameScreenPrelude();
        GameScreenFrame();
    }
    EXPECT_EQ(g_gameState.sideToMove, 0u);
    LeaveGameScreen();
    EXPECT_EQ(g_moveHistory.historyLength, 0u);
    EXPECT_EQ(g_boardScene.hoveredIndex, -1);
    ASSERT_TRUE(renderer->BeginFrame());
}

// ---- Network games ----

TEST_F(GameScreenTest, ChatIsTypedOnlyOverTheEntryStripAndKeepsItsLength) {
    g_gameState.playerKind[1] = -1;
    auto type = [&](int32_t character) {
        g_input.character = character;
        g_input.characterReady = 1;
        DrawChat();
    };
    Mouse(width / 2, height / 2);  // outside the strip
    type('a');
    EXPECT_EQ(g_gameScreen.chatInputLength, 0);
    Mouse(width / 2, height - 2);
    for (int i = 0; i < 70; i++) type('b');
    EXPECT_EQ(g_gameScreen.chatInputLength, kChatLineMaximum);
    EXPECT_EQ(std::strlen(g_gameScreen.chatInput), static_cast<size_t>(kChatLineMaximum));
    EXPECT_EQ(g_input.characterReady, 0);
    type(13);  // Enter sends the line and empties the entry
    EXPECT_EQ(g_gameScreen.chatInputLength, 0);
    EXPECT_STREQ(g_gameScreen.chatInput, "");

    // Wide letters stop at the window's edge, where the line is still seen whole with its cursor.
    PlainFont(24);
    for (int i = 0; i < 70; i++) type('w');
    const std::string shown = std::string("> ") + g_gameScreen.chatInput + "_";
    EXPECT_LT(g_gameScreen.chatInputLength, kChatLineMaximum);
    EXPECT_LE(static_cast<float>(g_font.TextWidth(shown.c_str())) * UiScale(), static_cast<float>(width));
    EXPECT_GT(static_cast<float>(g_font.TextWidth((shown + "w").c_str())) * UiScale(), static_cast<float>(width));
    const int full = g_gameScreen.chatInputLength;
    type(8);
    EXPECT_EQ(g_gameScreen.chatInputLength, full - 1);
}

TEST_F(GameScreenTest, ChatLineCountsDownAndTheLeaveNoticeHolds) {
    g_gameState.playerKind[1] = -1;
    std::snprintf(g_gameState.remoteName, sizeof g_gameState.remoteName, "Bob");
    std::snprintf(g_gameState.chatText, sizeof g_gameState.chatText, "hello");
    g_gameState.chatDisplay = 2;
    DrawChat();
    EXPECT_EQ(g_gameState.chatDisplay, 1);
    // The longest line an opponent sends, under a long name, is drawn whole inside the window.
    PlainFont(24);
    std::snprintf(g_gameState.remoteName, sizeof g_gameState.remoteName, "%s", std::string(16, 'w').c_str());
    std::snprintf(g_gameState.chatText, sizeof g_gameState.chatText, "%s", std::string(63, 'w').c_str());
    quads.clear();
    DrawChat();
    EXPECT_EQ(g_gameState.chatDisplay, 0);
    int glyphs = 0;
    for (const DrawnQuad& q : quads) {
        if (q.y0 < 0.93f * height || q.y0 > 0.96f * height) continue;
        EXPECT_LE(q.x1, static_cast<float>(width));
        glyphs++;
    }
    EXPECT_GE(glyphs, 16 + 1 + 63);
    g_netLink.playerCount = 1;  // the opponent has left
    DrawChat();
    DrawChat();
    EXPECT_EQ(g_gameState.chatDisplay, -100);
    EXPECT_EQ(g_gameState.partyResultSent, 0);  // a LAN game tells no lobby
    g_netLink.playerCount = 0;
}

// A network game with the tip showing, at every size the options offer, as the game screen draws its
// frame with the shipped font and pictures: the opponent's longest line (narrowed where too wide), the
// notice that the opponent has left and the line being typed each show whole inside the screen and
// clear of the tip's panel, and so do the entry's strip and the clocks' dials.
TEST_F(GameScreenTest, TheChatShowsClearOfTheTipAtEverySize) {
    const fs::path savedFolder = fs::current_path();
    fs::current_path(ORBIT_RUNTIME_DIR);
    renderer->EndFrame();  // the fixture's frame; the screen begins its own
    struct Restore {
        fs::path folder;
        long long advanced = 0;
        ~Restore() {
            AdvanceCalendar(-advanced);
            FreeUiGraphics();
            ResetWidgetState();
            g_netLink.playerCount = 0;
            fs::current_path(folder);
        }
    } restore{savedFolder};
    // Characters that nothing else on the screen shows: the tip's text has none of them.
    g_uiText.POPUPMSG = "F1 opens the help pages.";
    g_uiText.LEAVE = "zzzz zzzz";
    const std::string name(16, 'w'), said(63, 'w'), typed(8, 'q');
    const int receivedGlyphs = 16 + 63, noticeGlyphs = 8, typedGlyphs = 8;

    struct Case {
        const char* what;
        bool opponentGone;
    };
    const Case cases[] = {{"a line received", false}, {"the opponent has left", true}};
    for (const ScreenResolution& size : kResolutions) {
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        ASSERT_EQ(renderer->InitDevice(w, h, 1), 1);
        renderer->SetFullViewport();
        g_font = GlyphStripFont{};
        g_font.renderer = renderer.get();
        LoadUiGraphics();
        ASSERT_EQ(g_font.pageCount, 2);
        auto isGlyph = [&](const DrawnQuad& q, char c) {
            const GlyphPlace& place = g_font.glyphs[g_font.GlyphIndex(c)];
            const float page = static_cast<float>(kFontPageSize);
            return q.slot == place.slot && std::fabs(q.u0 * page - static_cast<float>(place.pageX)) < 0.5f &&
                   std::fabs(q.v0 * page - static_cast<float>(place.pageY)) < 0.5f;
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(size.name) + ", " + c.what);
            g_gameState = GameState{};
            g_gameState.playerKind[0] = 0;
            g_gameState.playerKind[1] = -1;
            g_gameState.receivedMove.side = -1;
            g_gameState.gameStart = kGameUnderWay;
            g_gameState.sideToMove = 1;
            g_gameState.timeControl = 0;
            g_gameScreen = GameScreenState{};
            std::snprintf(g_gameScreen.chatInput, sizeof g_gameScreen.chatInput, "%s", typed.c_str());
            g_gameScreen.chatInputLength = static_cast<int>(typed.size());
            Mouse(w / 2, h - 2);  // over the entry, as while typing
            g_netLink.playerCount = c.opponentGone ? 1 : 0;
            ResetWidgetState();
            GameScreenFrame();
            AdvanceCalendar(122);
            restore.advanced += 122;
            StartTurnClock();
            {
                std::lock_guard lock(g_gameMessageLock);
                std::snprintf(g_gameState.remoteName, sizeof g_gameState.remoteName, "%s", name.c_str());
                std::snprintf(g_gameState.chatText, sizeof g_gameState.chatText, "%s", said.c_str());
                g_gameState.chatDisplay = c.opponentGone ? -100 : 2;
            }
            quads.clear();
            GameScreenFrame();

            // The tip is the panel under the yellow text.
            const auto yellow = std::find_if(quads.begin(), quads.end(),
                                             [](const DrawnQuad& q) { return q.color == Argb(1, 1, 0); });
            ASSERT_NE(yellow, quads.end()) << "the tip shows";
            const auto panel = std::find_if(quads.begin(), quads.end(), [&](const DrawnQuad& q) {
                return q.slot == kPanelSlot && q.x0 <= yellow->x0 && q.y0 <= yellow->y0 &&
                       q.x1 >= yellow->x1 && q.y1 >= yellow->y1;
            });
            ASSERT_NE(panel, quads.end());
            // The body lies a pixel inside the panel's edges.
            const float tip[4] = {panel->x0 - 1, panel->y0 - 1, panel->x1 + 1, panel->y1 + 1};
            const auto clear = [&](const DrawnQuad& q) {
                return q.x1 <= tip[0] || q.x0 >= tip[2] || q.y1 <= tip[1] || q.y0 >= tip[3];
            };
            const auto inside = [&](const DrawnQuad& q) {
                return q.x0 >= 0 && q.y0 >= 0 && q.x1 <= static_cast<float>(w) &&
                       q.y1 <= static_cast<float>(h);
            };
            // What must stay seen, each with the number of quads that draw it.
            struct Part {
                const char* what;
                std::function<bool(const DrawnQuad&)> is;
                int expected, drawn = 0, hidden = 0;
            };
            Part parts[] = {
                {"the opponent's line", [&](const DrawnQuad& q) { return isGlyph(q, 'w'); },
                 c.opponentGone ? 0 : receivedGlyphs},
                {"the notice", [&](const DrawnQuad& q) { return isGlyph(q, 'z'); },
                 c.opponentGone ? noticeGlyphs : 0},
                {"the typed line", [&](const DrawnQuad& q) { return isGlyph(q, 'q'); }, typedGlyphs},
                // The entry's strip is drawn with the panel's picture too.
                {"the entry's strip",
                 [&](const DrawnQuad& q) { return q.slot == kPanelSlot && &q != &*panel; }, 1},
                {"the clocks' dials", [](const DrawnQuad& q) { return q.slot == kClockSlot; }, 2},
            };
            for (const DrawnQuad& q : quads)
                for (Part& part : parts)
                    if (part.is(q)) {
                        part.drawn++;
                        if (!clear(q) || !inside(q)) part.hidden++;
                    }
            for (const Part& part : parts) {
                EXPECT_EQ(part.drawn, part.expected) << part.what;
                EXPECT_EQ(part.hidden, 0) << part.what << ": quads under the tip (" << tip[0] << "," << tip[1]
                                          << ".." << tip[2] << "," << tip[3] << ") or off the screen";
            }
        }
    }
    ASSERT_TRUE(renderer->BeginFrame());
}

// The opponent leaves while a third machine stays logged in to this host: the game shows the leave
// notice all the same, rather than waiting for the departed opponent's move.
TEST_F(GameScreenTest, TheLeaveNoticeShowsWhileAThirdMachineStaysOnTheLink) {
    g_gameState.playerKind[1] = -1;
    ASSERT_TRUE(NetStartup());
    const int port = FreeTcpPort();
    g_gamePort = static_cast<uint32_t>(port);
    ASSERT_TRUE(NetStart(nullptr));
    const auto waitFor = [](auto condition) {
        for (int waited = 0; waited < 5000 && !condition(); waited++) Sleep(1);
        return condition();
    };
    // A LOGIN frame: no payload, type 1, an empty tag.
    const std::vector<uint8_t> login = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    RawConnection opponent, third;
    ASSERT_TRUE(opponent.Connect(port) && opponent.Send(login));
    ASSERT_TRUE(waitFor([] { return g_netLink.playerCount == 2; }));
    ASSERT_TRUE(third.Connect(port) && third.Send(login));
    ASSERT_TRUE(waitFor([] { return g_netLink.playerCount == 3; }));
    DrawChat();
    EXPECT_EQ(g_gameState.chatDisplay, 0);
    opponent.Close();
    // The link's thread drops the connection and then counts the players again: both are waited for.
    ASSERT_TRUE(waitFor([] { return g_netLink.ConnectionCount() == 1 && g_netLink.playerCount == 2; }));
    DrawChat();
    EXPECT_EQ(g_gameState.chatDisplay, -100);
    NetStop();
    NetCleanup();
    g_netLink.playerCount = 0;
    g_gameState.chatDisplay = 0;
}

TEST_F(GameScreenTest, LocalMoveInANetworkGameEmptiesTheSlotBeforeItIsSent) {
    g_gameState.gameStart = kGameUnderWay;
    g_gameState.playerKind[1] = -1;
    {
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.receivedMove = ReceivedMove{1, 3, 0, 3, 3};  // stale
    }
    LookFrom(Above(4, 8, -6.0f), Above(4, 6, 0.0f));
    Click(width / 2, height / 2);
    RunTurnLogic();
    LookFrom(Above(4, 4, -6.0f), Above(4, 4, 0.0f));
    Click(width / 2, height / 2);
    RunTurnLogic();
    ASSERT_EQ(g_moveHistory.historyLength, 1u);
    EXPECT_EQ(g_gameState.receivedMove.side, -1);
}

TEST_F(GameScreenTest, LeavingANetworkGameGoesBackToItsSetUpScreen) {
    g_gameState.playerKind[1] = -1;
    g_camera.viewMode = 1;
    LeaveGameScreen();
    EXPECT_EQ(g_screenState, kScreenLanSetup);
    EXPECT_EQ(g_camera.viewMode, 0u);
    EXPECT_EQ(g_netLink.playerCount, 0);
    g_gameState.playerKind[1] = -2;
    g_gameState.partyResultSent = 1;
    LeaveGameScreen();
    EXPECT_EQ(g_screenState, kScreenLobby);
    EXPECT_EQ(g_gameState.partyResultSent, 0);
}

}  // namespace
