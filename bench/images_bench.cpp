// Decodes the same PNG files with the engine's reader and with libpng, and prints how the two compare.
// Synthetic files written by libpng at start-up (a photo-like RGB texture, an RGBA interface picture,
// a grey height map and a palette picture), and real pictures found on the machine: icons of several
// sizes and the pictures of the installed documentation, since synthetic pixels can flatter a decoder.

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/png.h"

namespace {

// One benchmark's input. A synthetic fixture is one file of width x height at path. For a real
// set, width holds the total pixel count of its files and height is 1, so width * height * 4 is
// the RGBA byte count either way.
struct Fixture {
    std::string name;
    uint32_t width;
    uint32_t height;
    int colourType;
    std::string path;
    std::vector<std::string> realPaths;  // a set of real files decoded together; empty for a synthetic one
};

// Returns the files a benchmark decodes: the real set itself, or a one-element list holding path.
// That list is cached by the fixture's address, so the fixture must stay at the same address while
// the benchmarks run.
const std::vector<std::string>& PathsOf(const Fixture& f) {
    static std::map<const Fixture*, std::vector<std::string>> single;
    if (!f.realPaths.empty()) return f.realPaths;
    std::vector<std::string>& paths = single[&f];
    if (paths.empty()) paths.push_back(f.path);
    return paths;
}

// The real pictures of one size class, at most this many, taken in path order so runs compare.
constexpr size_t kRealFilesPerClass = 24;

struct SizeClass {
    const char* name;
    uint32_t maxSide;  // the longer side at most
};
// A file goes in the first class whose maxSide is at least its longer side. The last class's bound
// is large enough for anything, and documentation pictures go there directly.
constexpr SizeClass kSizeClasses[] = {
    {"icons-16-32", 32}, {"icons-48-128", 128}, {"icons-256-512", 512}, {"pictures", 1u << 30}};

// The width and height from a PNG's header, or false when the file is not one the engine reads
// (interlaced, or not 8 bits per sample).
bool ReadPngHeader(const std::filesystem::path& path, uint32_t& width, uint32_t& height) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // The 8-byte signature plus the start of the IHDR chunk: width at 16, height at 20, bit depth
    // at 24 and interlace method at 28, all big-endian.
    uint8_t header[29];
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!read || png_sig_cmp(header, 0, 8) != 0) return false;
    auto be32 = [&](int at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 |
               header[at + 3];
    };
    width = be32(16);
    height = be32(20);
    return header[24] == 8 && header[28] == 0 && width > 0 && height > 0;
}

// Icons from the icon themes and pixmaps, pictures from the documentation, by size class.
std::vector<Fixture> FindRealPictures() {
    namespace fs = std::filesystem;
    // For each size class, the accepted paths and their summed pixel counts.
    std::vector<std::vector<fs::path>> found(std::size(kSizeClasses));
    std::vector<uint64_t> pixels(std::size(kSizeClasses));
    std::vector<fs::path> all;
    for (const char* root : {"/usr/share/icons", "/usr/share/pixmaps", "/usr/share/doc"}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
             it.increment(error)) {
            if (it->is_regular_file(error) && it->path().extension() == ".png") all.push_back(it->path());
        }
    }
    std::sort(all.begin(), all.end());
    for (const fs::path& path : all) {
        uint32_t width, height;
        if (!ReadPngHeader(path, width, height)) continue;
        const bool picture = path.string().rfind("/usr/share/doc", 0) == 0;
        size_t c = picture ? std::size(kSizeClasses) - 1 : 0;
        // For example, a 48 x 48 icon passes 32, stops at 128 and lands in icons-48-128. A 600 x
        // 400 icon passes 512 and stops at the last class.
        while (!picture && c + 1 < std::size(kSizeClasses) &&
               std::max(width, height) > kSizeClasses[c].maxSide)
            ++c;
        // The cap is checked before the probe decode, so a full class costs no more decoding.
        if (found[c].size() >= kRealFilesPerClass) continue;
        Image probe;
        // Files the engine's reader cannot decode are dropped here, so both benchmarks time the
        // same files.
        LoadPngImage(path.c_str(), &probe, 0);
        if (probe.pixels == nullptr) continue;
        std::free(probe.pixels);
        found[c].push_back(path);
        pixels[c] += uint64_t(width) * height;
    }
    std::vector<Fixture> fixtures;
    for (size_t c = 0; c < found.size(); ++c) {
        if (found[c].empty()) continue;
        // The class's total pixels go into width, with height 1. For example, 24 icons of 32 x 32
        // give width 24576, and the benchmarks then count 98304 bytes per iteration.
        Fixture f{kSizeClasses[c].name, uint32_t(pixels[c]), 1, 0, "", {}};
        for (const fs::path& path : found[c]) f.realPaths.push_back(path.string());
        fixtures.push_back(f);
    }
    return fixtures;
}

// Sample bytes per pixel as written: palette and grey pictures store one index or level per pixel.
size_t Channels(int colourType) {
    return colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
}

// Advances noise by one linear congruential step on every call, so the picture depends on the call
// order WriteFixture uses. That function always seeds it with 1, so each run writes the same
// bytes.
uint8_t Sample(const Fixture& f, uint32_t x, uint32_t y, size_t c, uint32_t* noise) {
    *noise = *noise * 1664525u + 1013904223u;
    const double u = x / double(f.width), v = y / double(f.height);
    switch (f.colourType) {
        case PNG_COLOR_TYPE_RGB:  // smooth shading with grain
            // Ranges from 20 to 180 before the grain, which adds the top three bits of the noise,
            // 0 to 7.
            return static_cast<uint8_t>(100 + 80 * std::sin(u * 9 + c) * std::cos(v * 7) + (*noise >> 29));
        case PNG_COLOR_TYPE_RGB_ALPHA:  // flat panels with soft edges
            // Alpha is fully clear on every third cell of a 64 x 48 grid and opaque elsewhere.
            if (c == 3) return ((x / 64 + y / 48) % 3 == 0) ? 0 : 255;
            return static_cast<uint8_t>(((x / 32) * 40 + (y / 32) * 25 + c * 60) & 0xFF);
        case PNG_COLOR_TYPE_PALETTE:
            return static_cast<uint8_t>((x / 8 + y / 8 * 3) & 0xFF);
        default:  // height map
            // 128 plus or minus at most 60 and 50, plus the top two noise bits, stays within 18 to
            // 241, so the cast never wraps.
            return static_cast<uint8_t>(128 + 60 * std::sin(u * 13) + 50 * std::cos(v * 11 + u * 3) +
                                        (*noise >> 30));
    }
}

bool WriteFixture(const Fixture& f) {
    const size_t rowBytes = f.width * Channels(f.colourType);
    std::vector<uint8_t> samples(rowBytes * f.height);
    uint32_t noise = 1;
    for (uint32_t y = 0; y < f.height; ++y) {
        for (uint32_t x = 0; x < f.width; ++x) {
            for (size_t c = 0; c < Channels(f.colourType); ++c) {
                samples[rowBytes * y + x * Channels(f.colourType) + c] = Sample(f, x, y, c, &noise);
            }
        }
    }
    std::vector<png_bytep> rows(f.height);
    for (uint32_t y = 0; y < f.height; ++y) rows[y] = samples.data() + rowBytes * y;
    // All 256 entries are filled, so any index byte is valid; i * 3 wraps when narrowed to
    // png_byte.
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(i * 3), static_cast<png_byte>(255 - i)};
    }
    FILE* file = std::fopen(f.path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by a longjmp back here, which frees its structures, closes the file
    // and reports failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, f.width, f.height, 8, f.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // Only palette pictures need a PLTE chunk, and it has to be set before png_write_info writes
    // the header chunks.
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// libpng brought to the same result as the engine's reader: a new malloc'd array of RGBA bytes, or one
// byte per grey pixel.
uint8_t* DecodeWithLibpng(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // Without volatile, a local changed after setjmp has an indeterminate value once longjmp
    // returns to it.
    uint8_t* volatile pixels = nullptr;  // set after setjmp, freed after a longjmp
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        std::free(pixels);
        return nullptr;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    // Palette becomes RGB, and RGB gains an opaque alpha byte after each pixel, so both end as
    // RGBA. Grey stays one byte per pixel and RGBA is left as it is.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_RGB) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // This has to follow the transforms so that png_get_rowbytes reports the expanded row: 512
    // palette pixels give 2048 bytes, not 512.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
    rows.resize(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return pixels;
}

// Decodes every file of the fixture per iteration and frees each result. Bytes processed count
// four per pixel for every colour type on both sides, so grey fixtures report an RGBA-sized
// throughput for both decoders. For the photo that is 1024 * 768 * 4 = 3145728 bytes per
// iteration.
void BenchEngine(benchmark::State& state, const Fixture* f) {
    for (auto _ : state) {
        for (const std::string& path : PathsOf(*f)) {
            Image image;
            LoadPngImage(path.c_str(), &image, 0);
            if (image.pixels == nullptr) state.SkipWithError("the engine's reader failed");
            benchmark::DoNotOptimize(image.pixels);
            std::free(image.pixels);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f->width * f->height * 4);
}

void BenchLibpng(benchmark::State& state, const Fixture* f) {
    for (auto _ : state) {
        for (const std::string& path : PathsOf(*f)) {
            uint8_t* pixels = DecodeWithLibpng(path);
            if (pixels == nullptr) state.SkipWithError("libpng failed");
            benchmark::DoNotOptimize(pixels);
            std::free(pixels);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f->width * f->height * 4);
}

// Prints the usual table, then libpng's time over the engine's for each file (above 1: the engine wins).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the per-iteration time of each successful, non-aggregate run under its full name; a
    // repeated name keeps the last time.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }
    // Names are rebuilt as main registered them. A missing entry reads as 0, which skips that
    // fixture.
    void PrintRatios(const std::vector<Fixture>& fixtures) {
        std::printf("\nlibpng time / engine time (at least 1.00 means the engine is as fast or faster):\n");
        for (const Fixture& f : fixtures) {
            double engine = times_["png/" + f.name + "/engine"];
            double libpng = times_["png/" + f.name + "/libpng"];
            if (engine > 0 && libpng > 0) std::printf("  %-14s %.2f\n", f.name.c_str(), libpng / engine);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The synthetic files are rewritten into this temporary folder on every start.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "orbit-images-bench";
    std::filesystem::create_directories(folder);
    std::vector<Fixture> fixtures = {
        {"photo", 1024, 768, PNG_COLOR_TYPE_RGB, "", {}},
        {"interface", 512, 512, PNG_COLOR_TYPE_RGB_ALPHA, "", {}},
        {"heightmap", 1024, 1024, PNG_COLOR_TYPE_GRAY, "", {}},
        {"palette", 512, 512, PNG_COLOR_TYPE_PALETTE, "", {}},
    };
    for (Fixture& f : fixtures) {
        f.path = (folder / (f.name + ".png")).string();
        if (!WriteFixture(f)) {
            std::fprintf(stderr, "bench-images: cannot write %s\n", f.path.c_str());
            return 1;
        }
    }
    // Real sets are appended before any benchmark is registered, because the benchmarks keep
    // pointers into fixtures, which a later push_back could invalidate.
    for (Fixture& f : FindRealPictures()) {
        // width here is the set's total pixel count.
        std::printf("%s: %zu real files, %u pixels in all\n", f.name.c_str(), f.realPaths.size(), f.width);
        fixtures.push_back(f);
    }
    for (Fixture& f : fixtures) {
        benchmark::RegisterBenchmark(("png/" + f.name + "/engine").c_str(), BenchEngine, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("png/" + f.name + "/libpng").c_str(), BenchLibpng, &f)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(fixtures);
    benchmark::Shutdown();
    return 0;
}
