// helpimg OUTFOLDER: the pictures of our help pages, drawn from code: a banner, the logo and one small
// board diagram per piece showing where it may move. Deterministic RGBA PNGs.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/png_writer.h"

namespace {

// An RGBA picture stored row by row at 4 bytes a pixel. Every byte starts at 255, so a new picture
// is opaque white.
struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;
    Picture(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 255) {}
    // Points outside the picture are dropped without a word, so Fill and Disc can reach past the
    // edges. Alpha is always written as 255.
    void Set(int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = 255;
    }
    // Each pixel goes through Set, which does the clipping. A width or height of 0 or less draws
    // nothing.
    void Fill(int x0, int y0, int w, int h, int r, int g, int b) {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) Set(x, y, r, g, b);
    }
    // Scans the bounding square of the disc and keeps each integer point within radius of the
    // centre. For example, centre 12 with radius 5 covers columns 7 to 17 on row 12.
    void Disc(float cx, float cy, float radius, int r, int g, int b) {
        for (int y = int(cy - radius); y <= int(cy + radius); y++)
            for (int x = int(cx - radius); x <= int(cx + radius); x++)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) Set(x, y, r, g, b);
    }
};

// A board of 8 x 8 squares of 25 pixels: the piece on (px, py), its targets marked.
Picture Diagram(int px, int py, const std::vector<std::pair<int, int>>& targets) {
    // 8 squares of 25 pixels make 200 pixels a side.
    Picture p(200, 200);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // Square (0, 0) is light because an even x + y means light.
            const bool light = (x + y) % 2 == 0;
            p.Fill(x * 25, y * 25, 25, 25, light ? 238 : 118, light ? 222 : 150, light ? 182 : 86);
        }
    // Adding 12 to a 25-pixel square puts the disc at its middle. Targets are drawn before the
    // piece, so the piece covers a target on its own square.
    for (const auto& [tx, ty] : targets) p.Disc(tx * 25 + 12.0f, ty * 25 + 12.0f, 5.0f, 40, 110, 200);
    // A dark disc of radius 9 under a red one of radius 6 leaves a 3-pixel outline.
    p.Disc(px * 25 + 12.0f, py * 25 + 12.0f, 9.0f, 30, 30, 30);
    p.Disc(px * 25 + 12.0f, py * 25 + 12.0f, 6.0f, 200, 60, 40);
    return p;
}

// Walks each step away from (px, py) until the board edge, on a board with no other pieces. With
// slide false, only the first square of each step is kept. For example, from (3, 4) the step (1,
// 0) with slide gives (4, 4) to (7, 4), which is four squares.
std::vector<std::pair<int, int>> Rays(int px, int py, const std::vector<std::pair<int, int>>& steps, bool slide) {
    std::vector<std::pair<int, int>> out;
    for (const auto& [dx, dy] : steps) {
        for (int x = px + dx, y = py + dy; x >= 0 && x < 8 && y >= 0 && y < 8; x += dx, y += dy) {
            out.push_back({x, y});
            if (!slide) break;
        }
    }
    return out;
}

Picture Banner() {
    // Pale, so that the title drawn over it stays readable.
    Picture p(960, 40);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            // t runs from 0 to just under 1 across the width. At x = 480 it is 0.5, which gives
            // red 221 and blue 220. Green follows the wave between 226 and 238.
            const float t = float(x) / float(p.width);
            const float wave = 0.5f + 0.5f * std::sin(float(x) * 0.03f + float(y) * 0.15f);
            p.Set(x, y, int(236 - 30 * t), int(226 + 12 * wave), int(200 + 40 * t));
        }
    // Circles are drawn for x = 600, 640 and so on up to 920: nine circles centred at 620 to 940.
    for (int x = 600; x < p.width; x += 40) p.Disc(float(x + 20), 20.0f, 5.0f, 200, 170, 110);
    return p;
}

Picture Logo() {
    Picture p(256, 128);
    p.Fill(0, 0, 256, 128, 20, 24, 48);
    // 60 scattered points come from multiplying by 97 and 53, taken modulo the size, so each run
    // draws the same stars.
    for (int i = 0; i < 60; i++) p.Set((i * 97) % 256, (i * 53) % 128, 255, 255, 230);
    // An orbit ring around a board.
    for (int a = 0; a < 720; a++) {
        // a from 0 to 719 gives t over one full turn: an ellipse 100 wide and 30 high around (128,
        // 64).
        const float t = float(a) * 3.14159265f / 360.0f;
        p.Disc(128 + 100 * std::cos(t), 64 + 30 * std::sin(t), 1.5f, 240, 200, 90);
    }
    // The 4 x 4 board of 16-pixel squares covers x 96 to 160 and y 32 to 96, centred in the logo.
    // It is drawn after the ring, so it hides the ring where the two cross.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const int shade = (x + y) % 2 ? 90 : 220;
            p.Fill(96 + x * 16, 32 + y * 16, 16, 16, shade, shade, shade);
        }
    return p;
}

bool Save(const std::string& folder, const char* name, const Picture& p) {
    if (WritePng(folder + "/" + name, p.width, p.height, 4, p.rgba)) return true;
    std::fprintf(stderr, "helpimg: cannot write %s/%s\n", folder.c_str(), name);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: helpimg OUTFOLDER\n");
        return 1;
    }
    const std::string out = argv[1];
    const std::vector<std::pair<int, int>> straight = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const std::vector<std::pair<int, int>> diagonal = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    std::vector<std::pair<int, int>> all = straight;
    all.insert(all.end(), diagonal.begin(), diagonal.end());
    const std::vector<std::pair<int, int>> jumps = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
    // && stops at the first file that fails, and the run then ends with status 1.
    bool ok = Save(out, "banner.png", Banner()) && Save(out, "logo.png", Logo());
    ok = ok && Save(out, "king.png", Diagram(4, 4, Rays(4, 4, all, false)));
    ok = ok && Save(out, "queen.png", Diagram(3, 4, Rays(3, 4, all, true)));
    ok = ok && Save(out, "rook.png", Diagram(3, 4, Rays(3, 4, straight, true)));
    ok = ok && Save(out, "bishop.png", Diagram(3, 4, Rays(3, 4, diagonal, true)));
    ok = ok && Save(out, "knight.png", Diagram(3, 4, Rays(3, 4, jumps, false)));
    // The pawn has the two targets given outright: one and two squares toward row 0.
    ok = ok && Save(out, "pawn.png", Diagram(4, 6, {{4, 5}, {4, 4}}));
    return ok ? 0 : 1;
}
