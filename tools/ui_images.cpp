/*
 * Draws the interface pictures in software and saves each one as a PNG. Shapes go onto a Canvas of
 * 8-bit pixels through Blend, and their edges are antialiased with 4 x 4 subpixel samples, tested
 * against either a polygon's signed distance or a disc's radius. The other pictures are computed
 * pixel by pixel from formulas: tileable value noise for the panel, a perspective board under a
 * FreeType title for the start page, shaded spheres, a streak and a glow. WriteUiImages builds and
 * saves the pictures in turn, and its && chains stop at the first failed save.
 */
#include "tools/ui_images.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "tools/png_writer.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct Point {
    float x, y;
};

// Pixels are stored row-major with channels bytes each, and they start at zero: black, and also
// transparent when there are 4 channels.
struct Canvas {
    int width, height, channels;
    std::vector<uint8_t> pixels;
    Canvas(int w, int h, int c) : width(w), height(h), channels(c), pixels(static_cast<size_t>(w) * h * c, 0) {}
    // There is no bounds check here, so direct callers must keep x and y inside the canvas; Blend
    // does its own check.
    uint8_t* At(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * channels; }
    // Lays colour over the pixel with coverage a (0..1).
    void Blend(int x, int y, const float rgb[3], float a) {
        // Shapes may reach past the canvas, because off-canvas pixels are skipped, and so are
        // pixels with zero coverage.
        if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
        uint8_t* p = At(x, y);
        // This is a linear mix: coverage 0.5 of white over black gives lround(127.5) = 128.
        for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>(std::lround(p[c] * (1 - a) + rgb[c] * 255 * a));
        // Alpha moves toward opaque by the same rule, so coverage 0.25 on a transparent pixel
        // gives alpha 64.
        if (channels == 4) p[3] = static_cast<uint8_t>(std::lround(p[3] * (1 - a) + 255 * a));
    }
};

// Distance from p to the polygon's outline; negative inside.
float SignedDistance(const std::vector<Point>& polygon, Point p) {
    float best = 1e9f;
    bool inside = false;
    // Because j trails i, every edge is visited, including the closing edge from the last vertex
    // back to the first.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point a = polygon[j], b = polygon[i];
        // This is an even-odd ray cast: each edge that crosses the horizontal line through p, to
        // the right of p, flips inside. The half-open y test keeps a shared vertex from being
        // counted twice.
        if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
        const float dx = a.x - b.x, dy = a.y - b.y;
        // t is p's projection onto the edge, clamped so that the nearest point stays on the
        // segment.
        const float t = std::clamp(((p.x - b.x) * dx + (p.y - b.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        best = std::min(best, std::hypot(p.x - (b.x + t * dx), p.y - (b.y + t * dy)));
    }
    return inside ? -best : best;
}

// A filled polygon, antialiased by 4 x 4 samples; with an outline of the given width in outline colour.
void FillPolygon(Canvas& canvas, const std::vector<Point>& polygon, const float fill[3], const float* outline,
                 float outlineWidth) {
    // Every pixel of the canvas is scanned, with 16 distance tests per pixel, so the cost grows
    // with area times vertex count.
    for (int y = 0; y < canvas.height; y++)
        for (int x = 0; x < canvas.width; x++) {
            int inFill = 0, inLine = 0;
            for (int s = 0; s < 16; s++) {
                // The sample centres fall at 1/8, 3/8, 5/8 and 7/8 of the pixel on each axis.
                const Point p{x + (s % 4 + 0.5f) / 4, y + (s / 4 + 0.5f) / 4};
                const float d = SignedDistance(polygon, p);
                // When there is an outline, only samples deeper than outlineWidth count as fill,
                // and the band inside the edge counts as line. This means the outline is drawn
                // within the polygon, not around it.
                if (d < 0 && (!outline || d < -outlineWidth)) inFill++;
                else if (d < 0) inLine++;
            }
            // The outline colour goes down over the whole covered area first, and the fill is
            // blended on top. For example, 10 fill and 6 line samples give the outline at 1.0 and
            // then the fill at 0.625.
            if (outline) canvas.Blend(x, y, outline, (inFill + inLine) / 16.0f);
            if (inFill) canvas.Blend(x, y, fill, inFill / 16.0f * (outline ? 1.0f : 1.0f));
        }
}

// Coverage of a disc by 4 x 4 samples.
float DiscCoverage(float cx, float cy, float r, int x, int y) {
    int in = 0;
    for (int s = 0; s < 16; s++) {
        // This uses the same 16-sample grid as FillPolygon, and compares squared distances so no
        // square root is needed.
        const float px = x + (s % 4 + 0.5f) / 4 - cx, py = y + (s / 4 + 0.5f) / 4 - cy;
        if (px * px + py * py < r * r) in++;
    }
    return in / 16.0f;
}

void FillDisc(Canvas& canvas, float cx, float cy, float r, const float rgb[3]) {
    // Only the disc's bounding box is visited, widened by about a pixel and clipped to the canvas.
    // For cx = 64 and r = 4, x runs from 59 to 69.
    for (int y = std::max(0, int(cy - r - 1)); y < std::min(canvas.height, int(cy + r + 2)); y++)
        for (int x = std::max(0, int(cx - r - 1)); x < std::min(canvas.width, int(cx + r + 2)); x++)
            canvas.Blend(x, y, rgb, DiscCoverage(cx, cy, r, x, y));
}

// Value noise that repeats every period lattice cells across the picture: tileable by construction.
float PeriodicNoise(float u, float v, int period, uint32_t seed) {
    auto lattice = [&](int i, int j) {
        // The double modulo wraps negative indices as well, so -1 becomes period-1. This is why u
        // = 0 and u = 1 give the same value.
        uint32_t h = static_cast<uint32_t>((i % period + period) % period) * 374761393u +
                     static_cast<uint32_t>((j % period + period) % period) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        // The low 16 bits of the hash are scaled into 0..1.
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const float x = u * period, y = v * period;
    const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
    float fx = x - i, fy = y - j;
    // The smoothstep 3f² - 2f³ has zero slope at the lattice points, which hides the grid.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = lattice(i, j), b = lattice(i + 1, j), c = lattice(i, j + 1), d = lattice(i + 1, j + 1);
    // The four corner values are blended bilinearly.
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

bool Save(const std::string& path, const Canvas& canvas) {
    if (WritePng(path, canvas.width, canvas.height, canvas.channels, canvas.pixels)) return true;
    // The failure is reported here, so callers only pass the false result on.
    std::fprintf(stderr, "uigen: %s: cannot be written\n", path.c_str());
    return false;
}

const float kWhite[3] = {1, 1, 1};
const float kBlack[3] = {0, 0, 0};

Canvas Pointer() {
    Canvas c(32, 32, 4);
    // Coordinates are in pixels on the 32 x 32 canvas; the black outline is 1.3 px wide and lies
    // inside the white arrow.
    FillPolygon(c, {{1, 1}, {1, 25}, {7, 19.5f}, {11.5f, 29}, {16, 27}, {11.5f, 17.8f}, {19, 17.8f}}, kWhite, kBlack, 1.3f);
    return c;
}

Canvas Hourglass() {
    Canvas c(32, 32, 4);
    FillPolygon(c, {{7, 2}, {25, 2}, {25, 6}, {18, 16}, {25, 26}, {25, 30}, {7, 30}, {7, 26}, {14, 16}, {7, 6}}, kWhite,
                kBlack, 1.3f);
    const float sand[3] = {0.85f, 0.65f, 0.2f};
    // The sand triangles have no outline and are drawn over the outlined glass.
    FillPolygon(c, {{11, 7}, {21, 7}, {16, 14}}, sand, nullptr, 0);
    FillPolygon(c, {{16, 20}, {22, 27}, {10, 27}}, sand, nullptr, 0);
    return c;
}

Canvas UpArrow() {
    Canvas c(32, 32, 4);
    FillPolygon(c, {{16, 2}, {29, 16}, {20.5f, 16}, {20.5f, 30}, {11.5f, 30}, {11.5f, 16}, {3, 16}}, kWhite, nullptr, 0);
    return c;
}

Canvas LeftArrow() {
    Canvas c(32, 32, 4);
    FillPolygon(c, {{2, 16}, {16, 3}, {16, 11.5f}, {30, 11.5f}, {30, 20.5f}, {16, 20.5f}, {16, 29}}, kWhite, nullptr, 0);
    return c;
}

Canvas Panel() {
    Canvas c(256, 256, 3);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            const float u = x / 256.0f, v = y / 256.0f;
            // The weights add up to 1, so n stays within 0..1 and grey within 100..160. Because u
            // and v run over one period, the texture tiles.
            const float n = 0.5f * PeriodicNoise(u, v, 8, 1) + 0.3f * PeriodicNoise(u, v, 16, 2) + 0.2f * PeriodicNoise(u, v, 64, 3);
            const float grey = 100 + 60 * n;
            uint8_t* p = c.At(x, y);
            p[0] = static_cast<uint8_t>(grey * 0.94f);
            p[1] = static_cast<uint8_t>(grey * 0.97f);
            // Red is scaled down and blue scaled up, which gives the grey a cool tint.
            p[2] = static_cast<uint8_t>(std::min(255.0f, grey * 1.08f));
        }
    return c;
}

Canvas ClockDial() {
    Canvas c(128, 128, 3);
    std::fill(c.pixels.begin(), c.pixels.end(), 255);
    const float ring[3] = {0.22f, 0.24f, 0.3f};
    const float face[3] = {0.96f, 0.95f, 0.9f};
    FillDisc(c, 64, 64, 62, ring);
    // The face disc is drawn over the ring disc and leaves a 6 px dark band between radii 56 and
    // 62.
    FillDisc(c, 64, 64, 56, face);
    const float hub[3] = {0.3f, 0.3f, 0.35f};
    FillDisc(c, 64, 64, 4, hub);
    return c;
}

Canvas Avatar(int index) {
    Canvas c(128, 128, 4);
    // Indices 0..5 step the hue around the circle in sixths; the cosines, offset by 2.1 rad, turn
    // each hue into a distinct background colour.
    const float hue = index / 6.0f * 2 * kPi;
    const float back[3] = {0.45f + 0.35f * std::cos(hue), 0.45f + 0.35f * std::cos(hue - 2.1f), 0.45f + 0.35f * std::cos(hue + 2.1f)};
    FillDisc(c, 64, 64, 62, back);
    const float skins[6][3] = {{0.96f, 0.8f, 0.66f}, {0.78f, 0.57f, 0.42f}, {0.55f, 0.38f, 0.26f},
                               {0.98f, 0.86f, 0.74f}, {0.7f, 0.5f, 0.36f},   {0.9f, 0.72f, 0.56f}};
    // The clothes colour rotates the background's channels and darkens them.
    const float clothes[3] = {back[2] * 0.6f, back[0] * 0.6f, back[1] * 0.6f};
    const float hair[3] = {0.15f + 0.1f * (index % 3), 0.1f + 0.05f * (index % 2), 0.05f};
    // Shoulders: a wide disc cut by the circle of the picture.
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            const float inFrame = DiscCoverage(64, 64, 62, x, y);
            // This ellipse is centred below the picture (y = 132) with semi-axes 44 and 40, so
            // only its top shows. inFrame then clips it to the round frame as coverage.
            const float dx = (x + 0.5f - 64) / 44, dy = (y + 0.5f - 132) / 40;
            if (dx * dx + dy * dy < 1) c.Blend(x, y, clothes, inFrame);
        }
    // Even indices get a hair disc drawn before the face, which covers its lower part. Odd indices
    // get a fringe polygon drawn after the face.
    if (index % 2 == 0) FillDisc(c, 64, 48, 27, hair);
    FillDisc(c, 64, 54, 24, skins[index]);
    if (index % 2 == 1) FillPolygon(c, {{38, 48}, {44, 30}, {64, 24}, {84, 30}, {90, 48}, {78, 38}, {50, 38}}, hair, nullptr, 0);
    const float eye[3] = {0.1f, 0.1f, 0.15f};
    FillDisc(c, 55, 54, 2.5f, eye);
    FillDisc(c, 73, 54, 2.5f, eye);
    const float mouth[3] = {0.6f, 0.25f, 0.25f};
    FillPolygon(c, {{56, 65}, {72, 65}, {64, 70}}, mouth, nullptr, 0);
    return c;
}

bool DrawTitle(Canvas& c, const std::string& ttf, const char* text, int pixelSize, int centreY) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, ttf.c_str(), 0, &face)) {
        std::fprintf(stderr, "uigen: %s: cannot be read\n", ttf.c_str());
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, pixelSize);
    int width = 0;
    for (const char* p = text; *p; p++)
        if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_DEFAULT) == 0) width += face->glyph->advance.x / 64;
    int pen = (c.width - width) / 2;
    // The baseline is set a third of the pixel size below centreY, so the letters sit roughly
    // centred on it.
    const int baseline = centreY + pixelSize / 3;
    const float gold[3] = {1.0f, 0.85f, 0.45f};
    for (const char* p = text; *p; p++) {
        if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_RENDER)) continue;
        const FT_Bitmap& b = face->glyph->bitmap;
        for (unsigned y = 0; y < b.rows; y++)
            for (unsigned x = 0; x < b.width; x++) {
                // Rows are pitch bytes apart in the buffer, and pitch can differ from the bitmap
                // width.
                const float a = b.buffer[y * b.pitch + x] / 255.0f;
                const int px = pen + face->glyph->bitmap_left + static_cast<int>(x);
                const int py = baseline - face->glyph->bitmap_top + static_cast<int>(y);
                // For each pixel, a 70% black shadow 4 px down and right is laid before the gold.
                c.Blend(px + 4, py + 4, kBlack, a * 0.7f);
                c.Blend(px, py, gold, a);
            }
        pen += face->glyph->advance.x / 64;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

bool TitlePage(const std::string& path, const std::string& ttf) {
    Canvas c(1280, 1024, 3);
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1280; x++) {
            uint8_t* p = c.At(x, y);
            // The sky is a vertical gradient that darkens from top to bottom.
            const float t = y / 1023.0f;
            p[0] = static_cast<uint8_t>(10 + 20 * (1 - t));
            p[1] = static_cast<uint8_t>(16 + 34 * (1 - t));
            p[2] = static_cast<uint8_t>(40 + 80 * (1 - t));
            // A board in perspective below the horizon at y = 560.
            if (y > 560) {
                // depth shrinks as y grows: row 561 gives about 14.3 and row 1023 about 0.62, so
                // rows near the horizon show distant squares.
                const float depth = 300.0f / (y - 540);
                // Multiplying by depth narrows the squares with distance. The same scale of 6 sets
                // how many square rows each depth unit holds.
                const float wx = (x - 640) * depth / 90.0f;
                const float wz = depth * 6;
                const bool light = (static_cast<int>(std::floor(wx)) + static_cast<int>(std::floor(wz))) % 2 == 0;
                // fog is 0 at the horizon and 1 at the bottom, so the board fades into the sky as
                // it recedes.
                const float fog = std::clamp((y - 560) / 464.0f, 0.0f, 1.0f);
                const float v = (light ? 200.0f : 60.0f) * fog;
                // The bound |wx| < 4 keeps the board eight squares wide.
                if (std::fabs(wx) < 4) {
                    p[0] = static_cast<uint8_t>(p[0] * (1 - fog) + v);
                    p[1] = static_cast<uint8_t>(p[1] * (1 - fog) + v * 0.95f);
                    p[2] = static_cast<uint8_t>(std::min(255.0f, p[2] * (1 - fog) + v * 0.85f));
                }
            }
        }
    // The title is centred on y = 330, above the horizon.
    if (!DrawTitle(c, ttf, "Orbit Chess 3D", 130, 330)) return false;
    return Save(path, c);
}

// A sphere map: the colour a mirror ball of the tint reflects, lit from the top left.
Canvas SphereMap(float r, float g, float b) {
    Canvas c(256, 256, 3);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            // Each pixel maps to a normal with x and y in -1..1. Points outside the unit circle
            // are pulled onto its rim, so the corners repeat the rim colour.
            float nx = (x + 0.5f) / 128 - 1, ny = (y + 0.5f) / 128 - 1;
            const float rr = nx * nx + ny * ny;
            if (rr > 1) {
                nx /= std::sqrt(rr);
                ny /= std::sqrt(rr);
            }
            const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
            // Image y points down, so the light direction (-0.5, -0.6, 0.62) comes from the upper
            // left.
            const float light = std::max(0.0f, -0.5f * nx - 0.6f * ny + 0.62f * nz);
            const float sky = 0.5f - 0.5f * ny;
            // The 24th power narrows the highlight. It is added equally to every channel, so it
            // shows white whatever the tint.
            const float highlight = std::pow(light, 24.0f);
            const float base = 0.25f + 0.5f * sky + 0.35f * light;
            uint8_t* p = c.At(x, y);
            p[0] = static_cast<uint8_t>(std::min(255.0f, 255 * (r * base + highlight)));
            p[1] = static_cast<uint8_t>(std::min(255.0f, 255 * (g * base + highlight)));
            p[2] = static_cast<uint8_t>(std::min(255.0f, 255 * (b * base + highlight)));
        }
    return c;
}

Canvas LightStreak() {
    Canvas c(128, 128, 3);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            const float u = (x + 0.5f) / 128, v = (y + 0.5f) / 128 - 0.5f;
            // A Gaussian across the rows, centred at mid-height, is multiplied by a sine along the
            // row. The sine is zero at the left and right edges and peaks at the centre.
            const float across = std::exp(-v * v / 0.01f);
            const float along = std::sin(u * kPi);
            const float i = across * along;
            uint8_t* p = c.At(x, y);
            p[0] = static_cast<uint8_t>(255 * std::min(1.0f, i * 1.0f));
            p[1] = static_cast<uint8_t>(255 * std::min(1.0f, i * 0.9f));
            p[2] = static_cast<uint8_t>(255 * std::min(1.0f, i * 0.75f));
        }
    return c;
}

Canvas Thunder() {
    Canvas c(64, 64, 4);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const float u = (x + 0.5f) / 64 - 0.5f;
            // The wide Gaussian sets the alpha and the narrow one whitens the core. Only u varies,
            // so every row is the same.
            const float a = std::exp(-u * u / 0.02f);
            const float core = std::exp(-u * u / 0.002f);
            uint8_t* p = c.At(x, y);
            p[0] = static_cast<uint8_t>(255 * (0.6f + 0.4f * core));
            p[1] = static_cast<uint8_t>(255 * (0.7f + 0.3f * core));
            p[2] = 255;
            p[3] = static_cast<uint8_t>(255 * a);
        }
    return c;
}

}  // namespace

bool WriteUiImages(const std::string& out, const std::string& ttf) {
    // The cursors, arrows, panel, clock and start page go under data/gfx, the avatars
    // perso01..perso06 under data/perso, and the sphere maps, streak and glow under data/logo.
    const std::string gfx = out + "/data/gfx/";
    bool ok = Save(gfx + "mouse0.png", Pointer()) && Save(gfx + "mouse1.png", Hourglass()) &&
              Save(gfx + "arrow.png", UpArrow()) && Save(gfx + "arrow_h.png", LeftArrow()) &&
              Save(gfx + "panel.png", Panel()) && Save(gfx + "clock.png", ClockDial()) &&
              TitlePage(gfx + "page1.png", ttf);
    // The loop runs only while ok holds, so a failed avatar stops the remaining writes.
    for (int i = 0; ok && i < 6; i++) ok = Save(out + "/data/perso/perso0" + std::to_string(i + 1) + ".png", Avatar(i));
    const std::string logo = out + "/data/logo/";
    return ok && Save(logo + "env.png", SphereMap(1.0f, 0.78f, 0.32f)) && Save(logo + "env1.png", SphereMap(0.85f, 0.87f, 0.9f)) &&
           Save(logo + "env2.png", SphereMap(0.3f, 0.55f, 1.0f)) && Save(logo + "light.png", LightStreak()) &&
           Save(logo + "thunder.png", Thunder());
}
