// The board scene drawn by the GL backend: pixels of a flat theme of solid colours.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/board_scene.h"
#include "game/picking.h"
#include "game/tests/scene_fixture.h"
#include "platform/gl/backend.h"

namespace {

struct Rgb {
    // 8-bit channels expanded from the back buffer's 16-bit pixels.
    int r = 0, g = 0, b = 0;
    int Sum() const { return r + g + b; }
};

struct Point {
    int x, y;
};

class SceneGl : public SceneTest {
protected:
    void SetUp() override {
        // SDL's offscreen driver needs no display; the 0 keeps a driver already set in the
        // environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        runtime = MakeFlatRuntime();
        Open(&backend, runtime, kWidth, kHeight);
        SetThemes({FlatTheme("ON")});
        ASSERT_TRUE(LoadTheme());
        SetStartPosition();
        SetCamera3D();
        // Glow is off, so the pixel tests compare the scene without the blurred light added on
        // top.
        g_options.glow = 0;
    }

    // Only the pieces named stay on the board.
    static void KeepOnly(std::initializer_list<std::pair<int, int>> pieces) {
        // All three positions, so shown and animated frames agree; clearing shadowsBuilt makes the
        // next frame build volumes for the pieces that are left.
        for (ChessPosition* p : {&g_boardScene.displayedPosition, &g_boardScene.animationStart, &g_boardScene.animationEnd}) {
            for (int side = 0; side < 2; side++) {
                for (int i = 0; i < 16; i++) {
                    bool keep = false;
                    for (auto [s, k] : pieces) keep |= s == side && k == i;
                    if (keep) continue;
                    PieceEntry& e = p->pieces[side][i];
                    // Only squares on the board are cleared; an entry already off the board has
                    // square 255.
                    if (e.square < 64) p->board[e.square] = 0;
                    e = PieceEntry{0, 255, 255, 255};
                }
            }
        }
        g_boardScene.shadowsBuilt = 0;
    }

    static Rgb Pixel(int x, int y) {
        D3DLOCKED_RECT locked{};
        const RECT area{x, y, x + 1, y + 1};
        EXPECT_EQ(g_renderer.backBuffer->LockRect(&locked, &area, D3DLOCK_READONLY), D3D_OK);
        uint16_t p = 0;
        std::memcpy(&p, locked.pBits, 2);
        g_renderer.backBuffer->UnlockRect();
        // The back buffer is 5-6-5: red is the top five bits, green the middle six and blue the
        // low five, each moved to the top of a byte, so white 0xFFFF reads 248, 252, 248.
        return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3};
    }

    // Where a world point lands on the screen through the view and projection in force.
    static Point Project(float x, float y, float z) {
        const D3DMATRIX& v = g_renderer.device->Transform(D3DTS_VIEW);
        const D3DMATRIX& p = g_renderer.device->Transform(D3DTS_PROJECTION);
        const float in[4] = {x, y, z, 1};
        float eye[4] = {}, clip[4] = {};
        const float* vm = &v._11;
        const float* pm = &p._11;
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++) eye[c] += in[r] * vm[r * 4 + c];
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++) clip[c] += eye[r] * pm[r * 4 + c];
        // After the divide by w, clip x from -1 to 1 maps to 0..kWidth, and y is flipped because
        // screen rows grow downward.
        return {static_cast<int>((clip[0] / clip[3] + 1) * 0.5f * kWidth),
                static_cast<int>((1 - clip[1] / clip[3]) * 0.5f * kHeight)};
    }

    // The summed brightness of a square of pixels around a point.
    static int Brightness(Point c, int half = 3) {
        // The default half of 3 sums a 7 x 7 square, 49 pixels.
        int sum = 0;
        for (int y = c.y - half; y <= c.y + half; y++)
            for (int x = c.x - half; x <= c.x + half; x++) sum += Pixel(x, y).Sum();
        return sum;
    }

    std::vector<Rgb> Screen() {
        std::vector<Rgb> pixels;
        // Every second pixel in both directions: 160 x 128 samples.
        for (int y = 0; y < kHeight; y += 2)
            for (int x = 0; x < kWidth; x += 2) pixels.push_back(Pixel(x, y));
        return pixels;
    }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 256;
    GlBackend backend;
    std::filesystem::path runtime;
};

TEST_F(SceneGl, LightAndDarkSquares) {
    KeepOnly({});
    // Straight down from distance 10 with no pieces, so only the squares are seen.
    g_camera.viewMode = 1;
    g_camera.distance = 10;
    ASSERT_TRUE(Frame()) << backend.LastError();
    // a1 and h8 are dark, b1 and a2 light.
    const Point a1 = Project(3.5f, 0, 3.5f), b1 = Project(2.5f, 0, 3.5f), a2 = Project(3.5f, 0, 2.5f),
                h8 = Project(-3.5f, 0, -3.5f);
    // A dark square must give less than half the summed brightness of a light one; with x = 3.5 -
    // file and z = row - 3.5, a1 lies at 3.5, 3.5.
    EXPECT_LT(Brightness(a1) * 2, Brightness(b1));
    EXPECT_LT(Brightness(a1) * 2, Brightness(a2));
    EXPECT_LT(Brightness(h8) * 2, Brightness(b1));
}

TEST_F(SceneGl, ShadowsDarkenTheBoardAwayFromTheLight) {
    KeepOnly({{0, 12}});  // White's king on e1... moved to the middle of the board
    for (ChessPosition* p : {&g_boardScene.displayedPosition}) {
        PieceEntry& king = p->pieces[0][12];
        p->board[king.square] = 0;
        // Type 6 at x 4, y 4 on square 36, the square its board entry is moved to.
        king = PieceEntry{6, 4, 4, 36};
        p->board[36] = 13;
    }
    g_options.reflections = 0;
    // Light 0 stands at (-10, -10, 0): the shadow falls towards +x.
    const Vector3 king = {3.5f - 4, 0, 4 - 3.5f};
    g_options.shadows = 0;
    ASSERT_TRUE(Frame());
    const Point beside = Project(king.x + 0.9f, 0, king.z);
    // Light 1 at (5, -5, 1) throws its shadow towards -x: in front of the king neither falls.
    const Point lit = Project(king.x, 0, king.z + 0.9f);
    const int beforeShadow = Brightness(beside), beforeLit = Brightness(lit);
    g_options.shadows = 1;
    ASSERT_TRUE(Frame());
    // Shadows must take at least a tenth off the brightness beside the king, while the lit spot
    // may move by a tenth plus a fixed 30.
    EXPECT_LT(Brightness(beside), beforeShadow * 9 / 10);
    EXPECT_NEAR(Brightness(lit), beforeLit, beforeLit / 10 + 30);
}

TEST_F(SceneGl, MirrorImagesShowThroughTheTranslucentSquares) {
    g_options.bump = 0;
    g_options.shadows = 0;
    g_options.reflections = 0;
    ASSERT_TRUE(Frame());
    const std::vector<Rgb> without = Screen();
    g_options.reflections = 1;
    ASSERT_TRUE(Frame());
    const std::vector<Rgb> with = Screen();
    int changed = 0;
    // More than 100 of the 20480 samples must change by over 24 in their summed channels.
    for (size_t i = 0; i < with.size(); i++) changed += std::abs(with[i].Sum() - without[i].Sum()) > 24;
    EXPECT_GT(changed, 100);
}

TEST_F(SceneGl, TheGlowAddsLightAroundThePieces) {
    ASSERT_TRUE(Frame());
    const std::vector<Rgb> without = Screen();
    g_options.glow = 1;
    ASSERT_TRUE(Frame());
    const std::vector<Rgb> with = Screen();
    int darker = 0, brighter = 0;
    for (size_t i = 0; i < with.size(); i++) {
        // There are 12 of slack either way; the glow may only add light.
        darker += with[i].Sum() + 12 < without[i].Sum();
        brighter += with[i].Sum() > without[i].Sum() + 12;
    }
    EXPECT_EQ(darker, 0);
    EXPECT_GT(brighter, 200);
}

TEST_F(SceneGl, HoveredAndSelectedPiecesLookDifferent) {
    KeepOnly({{0, 12}});  // the pawn on e2
    ASSERT_TRUE(Frame());
    // The pawn on file 4, row 6, 0.4 above the board.
    const Point pawn = Project(3.5f - 4, -0.4f, 6 - 3.5f);
    const auto reddish = [&] {
        int red = 0;
        for (int y = pawn.y - 8; y <= pawn.y + 8; y++)
            for (int x = pawn.x - 6; x <= pawn.x + 6; x++) {
                const Rgb p = Pixel(x, y);
                // Reddish means red over both green and blue by more than 16, counted in a 13 x 17
                // box around the pawn.
                red += p.r > p.g + 16 && p.r > p.b + 16;
            }
        return red;
    };
    const int redBefore = reddish();
    const std::vector<Rgb> plain = Screen();
    g_boardScene.hoveredSide = 0;
    g_boardScene.hoveredIndex = 12;
    ASSERT_TRUE(Frame());
    const std::vector<Rgb> hovered = Screen();
    int changed = 0;
    for (size_t i = 0; i < plain.size(); i++) changed += std::abs(hovered[i].Sum() - plain[i].Sum()) > 24;
    // Hovering changes more than 10 samples by over 24.
    EXPECT_GT(changed, 10);

    g_boardScene.hoveredSide = g_boardScene.hoveredIndex = -1;
    g_boardScene.selectedSide = 0;
    g_boardScene.selectedIndex = 12;
    ASSERT_TRUE(Frame());
    // The selection adds more than 10 reddish pixels around the pawn.
    EXPECT_GT(reddish(), redBefore + 10);
}

TEST_F(SceneGl, TheFrameAfterALostDeviceIsWhole) {
    ASSERT_TRUE(Frame());
    const std::vector<Rgb> before = Screen();
    g_renderer.device->LoseDevice();
    // The frame on a lost device fails and marks the reflection images as not rendered.
    ASSERT_FALSE(Frame());
    EXPECT_EQ(g_boardScene.reflectionRendered, 0);
    // Up to four more frames may fail while the device comes back.
    for (int i = 0; i < 4 && !Frame(); i++) {
    }
    ASSERT_TRUE(Frame());
    const std::vector<Rgb> after = Screen();
    int differing = 0;
    for (size_t i = 0; i < after.size(); i++) differing += std::abs(after[i].Sum() - before[i].Sum()) > 24;
    // Fewer than 1 in 50 samples may differ from the frame before the loss.
    EXPECT_LT(differing, static_cast<int>(after.size()) / 50);
}

TEST_F(SceneGl, TheBackdropIsTheGlowOverBlack) {
    g_inMenus = 1;
    ASSERT_TRUE(Frame());
    int scene = 0;
    for (const Rgb& p : Screen()) scene += p.Sum();
    // Five frames of the background alone.
    for (int i = 0; i < 5; i++) ASSERT_TRUE(Frame(DrawSceneBackground));
    int backdrop = 0;
    for (const Rgb& p : Screen()) backdrop += p.Sum();
    // The backdrop must sum to under half of the full menu scene, yet stay lit around the board's
    // centre.
    EXPECT_LT(backdrop, scene / 2);
    EXPECT_GT(Brightness(Project(0, 0, 0), 6), 0);
}

// The scene with red markers on e4 and e3, as the game screen draws a selected pawn's targets.
void DrawSceneWithTargets() {
    DrawScene();
    MoveList list{};
    list.count = 2;
    // Under square = row * 8 + file, 44 is row 5, file 4 (e3), and 36 is row 4 (e4).
    list.moves[0] = ChessMove{1, 4, 5, 44, 4, 0};  // e3
    list.moves[1] = ChessMove{1, 4, 4, 36, 4, 0};  // e4
    DrawTargetSquares(list);
}

TEST_F(SceneGl, TargetMarkersFrameTheirSquaresInRed) {
    KeepOnly({});
    g_camera.viewMode = 1;
    // A top view from distance 3, so each square covers many pixels.
    g_camera.distance = 3;
    auto reddish = [](Rgb p) { return p.r > p.g + 40 && p.r > p.b + 40; };
    // Red pixels along the marked squares' rims (e4 is centred at (-0.5, 0, 0.5)), none on an
    // unmarked square's rim.
    auto redAlongRim = [&](float cx, float cz) {
        int red = 0;
        for (int i = -4; i <= 4; i++) {
            // Nine points 0.1 apart along each side, 0.485 from the centre, just inside the
            // half-width of 0.5 and 0.01 above the board; each point checks a 3 x 3 block of
            // pixels.
            const float t = i * 0.1f;
            for (Point q : {Project(cx + 0.485f, -0.01f, cz + t), Project(cx - 0.485f, -0.01f, cz + t),
                            Project(cx + t, -0.01f, cz + 0.485f), Project(cx + t, -0.01f, cz - 0.485f)}) {
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) red += reddish(Pixel(q.x + dx, q.y + dy)) ? 1 : 0;
            }
        }
        return red;
    };
    ASSERT_TRUE(Frame(DrawSceneWithTargets));
    EXPECT_GT(redAlongRim(-0.5f, 0.5f), 20);
    EXPECT_GT(redAlongRim(-0.5f, 1.5f), 20);
    // (1.5, -1.5) is an unmarked square: no red at all.
    EXPECT_EQ(redAlongRim(1.5f, -1.5f), 0);
    // The middle of a marked square keeps the board's colour.
    const Point middle = Project(-0.5f, 0, 0.5f);
    EXPECT_FALSE(reddish(Pixel(middle.x, middle.y)));
}

}  // namespace
