/*
 * Paints each theme picture procedurally from a named recipe, reads the theme manifest, and saves
 * pictures as PNG. MakeThemePicture looks the recipe up in kRecipes and routes a picture name to
 * Environment, Background or SurfacePicture. Each of those passes a colour function to Paint,
 * which samples it once per pixel at coordinates in [0, 1). The colours come from a chain of
 * wrapping value noise: Hash feeds Noise, Noise feeds Fbm, and Fbm feeds Feature. Seeds are fixed
 * in the tables, so a recipe gives the same pixels on every run, and ReadThemeManifest accepts
 * only recipe names found in the same table.
 */
#include "tools/theme_pictures.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

// Each name here has a branch in MakeThemePicture; a name without one gets an empty picture.
const char* const kThemePictureNames[10] = {"enviro",    "dblanc", "dblanc_bump", "dnoir",  "dnoir_bump",
                                            "fond",      "board",  "board_bump",  "pblanc", "pnoir"};

namespace {

constexpr double kTau = 6.283185307179586;

struct Colour {
    double r, g, b;
};

// Linear blend with no clamping: t = 0 gives a, t = 1 gives b, and t = 0.5 between {0,0,0} and
// {200,100,50} gives {100,50,25}.
Colour Mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A deterministic integer hash of a lattice point and seed; unsigned arithmetic wraps modulo 2^32.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Smoothstep: 0 maps to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends so the noise shows
// no creases along cell edges.
double Smooth(double t) {
    return t * t * (3 - 2 * t);
}

// Value noise on a lattice of px by py cells over the unit square, wrapping at its edges, so that
// every picture made from it tiles.
double Noise(double x, double y, int px, int py, uint32_t seed) {
    const double fx = x * px, fy = y * py;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double tx = Smooth(fx - ix), ty = Smooth(fy - iy);
    auto at = [&](int cx, int cy) {
        // Folds any index, even a negative one, into 0..p-1: cx = -1 with px = 4 gives 3, and cx =
        // px gives 0, which is what makes the edges wrap.
        const uint32_t wx = uint32_t(((cx % px) + px) % px), wy = uint32_t(((cy % py) + py) % py);
        // The low 16 bits of the hash, scaled to 0..1.
        return (Hash(wx, wy, seed) & 0xFFFF) / 65535.0;
    };
    const double a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    // Bilinear blend of the four corners using the smoothed weights.
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Octaves of noise, each twice as fine; 0..1.
double Fbm(double x, double y, int px, int py, int octaves, uint32_t seed) {
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; o++) {
        // Shifting doubles the lattice each octave while keeping whole cell counts, so every
        // octave still wraps on the unit square. The seed offset gives each octave different
        // values.
        sum += weight * Noise(x, y, px << o, py << o, seed + uint32_t(o) * 101);
        total += weight;
        weight *= 0.5;
    }
    // Dividing by the summed weights keeps the result in 0..1: three octaves weigh 1 + 0.5 + 0.25
    // = 1.75.
    return sum / total;
}

enum class Pattern { Marble, Wood, Slate, Ice, Cloud };

// The surface's feature strength at (x, y), 0..1: veins, grain lines, ridges.
double Feature(Pattern pattern, double x, double y, uint32_t seed) {
    switch (pattern) {
        case Pattern::Marble: {
            const double t = Fbm(x, y, 4, 4, 5, seed);
            // The phase runs along 2x + y in whole periods, so the bands still tile. 1 - |s| peaks
            // where the sine crosses zero, and the sixth power thins those peaks into veins.
            const double s = std::sin(kTau * (2 * x + y) + 9.0 * t);
            return std::pow(1 - std::fabs(s), 6) * 0.8 + 0.2 * Fbm(x, y, 8, 8, 3, seed + 7);
        }
        case Pattern::Wood: {
            // Grain along x: rings stretched by noise that varies slowly along the grain.
            const double t = Fbm(x, y, 2, 8, 4, seed);
            // Twelve whole rings over the height keep the wood tiling vertically; the 2 by 8 noise
            // bends them more across y than along x.
            const double rings = 0.5 + 0.5 * std::sin(kTau * (12 * y) + 14.0 * t);
            const double fibre = Fbm(x, y, 4, 64, 2, seed + 3);
            return 0.7 * std::pow(rings, 3) + 0.3 * fibre;
        }
        case Pattern::Slate: {
            const double t = Fbm(x, y, 4, 4, 6, seed);
            // 1 - |2f - 1| peaks where the noise is 0.5, forming ridge lines.
            const double ridge = 1 - std::fabs(2 * Fbm(x, y, 8, 8, 4, seed + 5) - 1);
            return 0.6 * t + 0.4 * std::pow(ridge, 4);
        }
        case Pattern::Ice: {
            const double cracks = 1 - std::fabs(2 * Fbm(x, y, 4, 4, 5, seed) - 1);
            const double frost = Fbm(x, y, 16, 16, 3, seed + 9);
            // The twelfth power leaves only narrow lines near the ridges, read as cracks.
            return 0.75 * std::pow(cracks, 12) + 0.25 * frost;
        }
        case Pattern::Cloud:
            return Fbm(x, y, 4, 4, 6, seed);
    }
    // Reached only for a value outside the enum.
    return 0;
}

struct Surface {
    Pattern pattern;
    Colour base, feature;
    uint32_t seed;
    // The height map holds 128 ± relief. With relief 40, f = 0 gives 88 and f = 1 gives 168.
    double relief;  // height map amplitude around mid-grey, 0..127
};

struct Recipe {
    const char* name;
    Surface light, dark, frame, lightPiece, darkPiece;
    Colour skyTop, skyBottom, backgroundA, backgroundB;
};

// Component values are on the 0..255 scale. Every surface has its own seed, so the surfaces of one
// recipe differ even when they share a pattern.
const Recipe kRecipes[] = {
    {"marble",
     {Pattern::Marble, {232, 226, 214}, {140, 134, 128}, 11, 40},
     {Pattern::Marble, {38, 56, 48}, {130, 160, 145}, 12, 40},
     {Pattern::Wood, {70, 42, 26}, {40, 22, 12}, 13, 50},
     {Pattern::Marble, {255, 242, 212}, {236, 222, 196}, 14, 20},
     {Pattern::Marble, {16, 14, 20}, {46, 42, 54}, 15, 20},
     {150, 150, 146}, {36, 36, 38}, {120, 126, 140}, {200, 206, 220}},
    {"wood",
     {Pattern::Wood, {224, 186, 136}, {186, 140, 90}, 21, 30},
     {Pattern::Wood, {96, 60, 36}, {58, 34, 20}, 22, 30},
     {Pattern::Wood, {58, 34, 20}, {30, 16, 8}, 23, 45},
     {Pattern::Wood, {255, 246, 222}, {238, 218, 182}, 24, 15},
     {Pattern::Wood, {24, 13, 8}, {44, 26, 16}, 25, 15},
     {156, 140, 116}, {40, 30, 22}, {130, 100, 72}, {210, 172, 124}},
    {"slate",
     {Pattern::Slate, {172, 176, 182}, {120, 126, 134}, 31, 50},
     {Pattern::Slate, {58, 64, 72}, {96, 104, 116}, 32, 50},
     {Pattern::Slate, {44, 46, 50}, {76, 80, 88}, 33, 60},
     {Pattern::Slate, {250, 248, 242}, {224, 220, 212}, 34, 25},
     {Pattern::Slate, {14, 16, 20}, {34, 38, 46}, 35, 25},
     {120, 124, 130}, {26, 28, 30}, {16, 18, 22}, {70, 76, 86}},
    {"ice",
     {Pattern::Ice, {226, 240, 250}, {255, 255, 255}, 41, 35},
     {Pattern::Ice, {88, 138, 190}, {200, 230, 255}, 42, 35},
     {Pattern::Ice, {58, 88, 128}, {150, 190, 230}, 43, 45},
     {Pattern::Ice, {250, 253, 255}, {228, 240, 250}, 44, 15},
     {Pattern::Ice, {10, 18, 40}, {30, 50, 90}, 45, 15},
     {130, 150, 170}, {24, 36, 54}, {20, 30, 48}, {60, 84, 112}},
};

const Recipe* FindRecipe(const std::string& name) {
    for (const Recipe& r : kRecipes) {
        if (name == r.name) return &r;
    }
    return nullptr;
}

template <class F>
ThemePicture Paint(bool grey, F colourAt) {
    ThemePicture p;
    p.side = kThemePictureSide;
    p.grey = grey;
    // One byte per pixel for grey, three for RGB, rows top to bottom.
    p.pixels.reserve(size_t(p.side) * p.side * (grey ? 1 : 3));
    for (int y = 0; y < p.side; y++) {
        for (int x = 0; x < p.side; x++) {
            // Sampling at x / side keeps coordinates in [0, 1). Coordinate 1 would repeat
            // coordinate 0 on the wrapping noise, so a tiled picture shows no doubled seam.
            const Colour c = colourAt(double(x) / p.side, double(y) / p.side);
            for (double v : {c.r, c.g, c.b}) {
                // Rounded and clamped to a byte, so shading that overshoots 255 or falls below 0
                // is cut off here.
                p.pixels.push_back(uint8_t(std::clamp(std::lround(v), 0L, 255L)));
                // Grey pictures keep only the red component; callers of grey output put the same
                // value in all three.
                if (grey) break;
            }
        }
    }
    return p;
}

ThemePicture SurfacePicture(const Surface& s, bool height) {
    return Paint(height, [&](double x, double y) {
        const double f = Feature(s.pattern, x, y, s.seed);
        if (height) {
            // Relief stays at 127 or below, so 128 ± relief stays within 1..255.
            const double h = 128 + s.relief * (2 * f - 1);
            return Colour{h, h, h};
        }
        // A little low-frequency shading keeps large areas from looking flat.
        const double shade = 0.92 + 0.16 * Fbm(x, y, 2, 2, 2, s.seed + 50);
        const Colour c = Mix(s.base, s.feature, std::clamp(f, 0.0, 1.0));
        return Colour{c.r * shade, c.g * shade, c.b * shade};
    });
}

// The studio the pieces reflect: bright above, dark floor below, soft light panels.
ThemePicture Environment(const Recipe& r) {
    return Paint(false, [&](double x, double y) {
        // Vertical gradient held at skyTop above y = 0.25 and at skyBottom below y = 0.75,
        // smoothed between.
        Colour c = Mix(r.skyTop, r.skyBottom, Smooth(std::clamp((y - 0.25) / 0.5, 0.0, 1.0)));
        for (int k = 0; k < 3; k++) {
            const double cx = (k + 0.5) / 3, cy = 0.22;
            const double dx = std::fabs(x - cx) / 0.09, dy = std::fabs(y - cy) / 0.06;
            // exp(-max(dx, dy)^6) is close to 1 inside a rounded rectangle 0.09 wide and 0.06 tall
            // on each side of the centre, falls to e^-1 ≈ 0.37 at its edge, and fades quickly past
            // it.
            const double panel = std::exp(-std::pow(std::max(dx, dy), 6));
            c = Mix(c, {210, 210, 210}, panel * 0.5);
        }
        // The fixed seed makes this grain the same for every recipe.
        const double grain = 0.95 + 0.1 * Fbm(x, y, 8, 8, 3, 77);
        return Colour{c.r * grain, c.g * grain, c.b * grain};
    });
}

// The backdrop behind the board: soft clouds of two colours, tiling both ways.
ThemePicture Background(const Recipe& r) {
    return Paint(false, [&](double x, double y) {
        // The fixed seeds mean the recipes' backgrounds differ only in their two colours.
        const double t = Fbm(x, y, 4, 4, 6, 99);
        const double glow = std::pow(Fbm(x, y, 2, 2, 4, 123), 2);
        return Mix(r.backgroundA, r.backgroundB, std::clamp(0.3 * t + glow, 0.0, 1.0));
    });
}

}  // namespace

bool IsThemeRecipe(const std::string& recipe) {
    return FindRecipe(recipe) != nullptr;
}

bool ReadThemeManifest(const std::string& path, std::vector<ThemeEntry>* themes, std::string* error) {
    std::ifstream in(path);
    in.peek();  // a folder opens as a file here and fails only at its first read
    if (!in) {
        *error = path + ": cannot open the manifest";
        return false;
    }
    std::string line;
    // The count includes blank and comment lines, so error messages point at the real line in the
    // file.
    for (int number = 1; std::getline(in, line); number++) {
        // Strips the carriage return of CRLF files before the checks.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '|')) fields.push_back(field);
        // getline yields no trailing empty field, so "a|b|c|d|e|" gives five fields and is
        // rejected.
        if (fields.size() != 6 || !IsThemeRecipe(fields[5]) || fields[0].empty()) {
            *error = path + ":" + std::to_string(number) + ": expected DIR|NAME|HIGH|LOW|REF|recipe";
            return false;
        }
        // Entries are appended as lines pass the checks, so on a later failure the earlier entries
        // stay in themes.
        themes->push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
    return true;
}

ThemePicture MakeThemePicture(const std::string& recipe, const std::string& name) {
    const Recipe* r = FindRecipe(recipe);
    // An unknown recipe gives an empty picture with side 0.
    if (!r) return {};
    if (name == "enviro") return Environment(*r);
    if (name == "fond") return Background(*r);
    // The name must be longer than the suffix, so "_bump" by itself is not taken as a height map.
    const bool height = name.size() > 5 && name.compare(name.size() - 5, 5, "_bump") == 0;
    const std::string surface = height ? name.substr(0, name.size() - 5) : name;
    if (surface == "dblanc") return SurfacePicture(r->light, height);
    if (surface == "dnoir") return SurfacePicture(r->dark, height);
    if (surface == "board") return SurfacePicture(r->frame, height);
    // The pieces have no height map, so "pblanc_bump" and "pnoir_bump" fall through to the empty
    // picture.
    if (surface == "pblanc" && !height) return SurfacePicture(r->lightPiece, false);
    if (surface == "pnoir" && !height) return SurfacePicture(r->darkPiece, false);
    return {};
}

bool WritePng(const std::string& path, const ThemePicture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng long-jumps back to this setjmp on an error during the calls below; the branch then
    // frees the structures and closes the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.side, picture.side, 8, picture.grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t(picture.side) * (picture.grey ? 1 : 3);
    // Each row starts stride bytes after the previous one in the pixel vector.
    for (int y = 0; y < picture.side; y++) png_write_row(png, picture.pixels.data() + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes buffered output, so a failed final write shows up here as false.
    return std::fclose(file) == 0;
}
