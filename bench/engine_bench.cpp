// Decoding speed of the engine's DEFLATE decoder next to zlib's on the same raw streams. BM_Ratio
// decodes each input with both in every iteration and reports engine_vs_zlib, the throughput ratio
// (above 1 when the engine's decoder is faster).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Produces raw DEFLATE in one Z_FINISH call (window bits -15 mean no zlib header or checksum). The
// output buffer holds deflateBound's worst case plus slack, so anything short of Z_STREAM_END
// aborts.
Bytes Deflate(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The fixed seed of 1 gives every run the same text. A separator ends a sentence when rng() % 9 is
// 0, about one time in nine.
Bytes Text(size_t n) {
    static const char* words[] = {"the",     "knight",  "moves", "to",   "square", "and",
                                  "bishop",  "takes",   "pawn",  "on",   "board",  "white",
                                  "black",   "castles", "queen", "side", "check",  "mate",
                                  "opening", "rook",    "file",  "of",   "a",      "game"};
    std::mt19937 rng(1);
    std::string text;
    while (text.size() < n) {
        text += words[rng() % std::size(words)];
        text += rng() % 9 ? " " : ".\n";
    }
    return Bytes(text.begin(), text.begin() + n);
}

// Mesh-like binary: float vertices on a bumpy sphere with normals, then 16-bit triangle indices.
Bytes Binary(size_t n) {
    // Seed 2 keeps the data the same between runs. The first loop fills three quarters of n with
    // 32-byte records of eight floats, and the second fills the rest with 6-byte records of three
    // indices.
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    Bytes data;
    for (int i = 0; data.size() < n * 3 / 4; i++) {
        float a = i * 0.01f, b = i * 0.0003f;
        float v[8] = {std::cos(a) * std::sin(b),          std::cos(b), std::sin(a) * std::sin(b), 0, 0, 0,
                      static_cast<float>(i % 64) / 64.0f, noise(rng)};
        // v[3..5] repeat the position, with noise on the first only, so much of each record
        // recurs.
        v[3] = v[0] + noise(rng);
        v[4] = v[1];
        v[5] = v[2];
        const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
        data.insert(data.end(), p, p + sizeof v);
    }
    for (uint16_t i = 0; data.size() < n; i++) {
        uint16_t tri[3] = {i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 64)};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(tri);
        data.insert(data.end(), p, p + sizeof tri);
    }
    data.resize(n);
    return data;
}

// Real data found on the machine, up to n bytes: the regular files below the folder whose names
// pass `wanted`, in name order, one after another. Synthetic word lists compress more evenly than
// real text, which flatters a decoder; these keep the comparison honest.
Bytes FilesUnder(const char* folder, bool (*wanted)(const std::filesystem::path&), size_t n) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         it != end; it.increment(error)) {
        // Any traversal error ends the walk with whatever has been gathered so far.
        if (error) break;
        // is_regular_file follows links, so it is the is_symlink test that leaves out links to
        // files.
        if (it->is_regular_file(error) && !it->is_symlink(error) && wanted(it->path()))
            paths.push_back(it->path());
    }
    // Sorting makes the byte order independent of directory order, so the same files give the same
    // input.
    std::sort(paths.begin(), paths.end());
    Bytes data;
    for (const fs::path& path : paths) {
        std::ifstream file(path, std::ios::binary);
        data.insert(data.end(), std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // The last file read may overshoot n; the resize below trims it.
        if (data.size() >= n) break;
    }
    // Aborts when no matching file was read at all, for instance when the folder is missing.
    if (data.empty()) std::abort();
    if (data.size() > n) data.resize(n);
    return data;
}

bool IsPlainText(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // A name ending in .gz is refused even if it starts with README, while README.md or any .txt
    // file passes.
    return path.extension() != ".gz" &&
           (name == "copyright" || path.extension() == ".txt" || name.starts_with("README"));
}

bool IsAnyFile(const std::filesystem::path&) {
    return true;
}

// data is the expected decoded output, and stream is its raw DEFLATE encoding.
struct Input {
    Bytes data;
    Bytes stream;
};

// Each input is built once per index and cached in a static map, so the three benchmarks share it.
// References stay valid because std::map never moves elements on insertion.
const Input& GetInput(int which) {
    static std::map<int, Input> inputs;
    auto found = inputs.find(which);
    if (found != inputs.end()) return found->second;
    const size_t n = 4 << 20;
    Input input;
    switch (which) {
        case 0:
            input.data = Text(n);
            input.stream = Deflate(input.data, 6);
            break;
        case 1:
            input.data = Text(n);
            input.stream = Deflate(input.data, 1);
            break;
        case 2:
            input.data = Binary(n);
            input.stream = Deflate(input.data, 6);
            break;
        case 3:
            // Already compressed: a compressed stream compressed again.
            input.data = Deflate(Binary(3 * n), 9);
            input.data.resize(std::min(input.data.size(), n));
            input.stream = Deflate(input.data, 6);
            break;
        case 4:
            input.data = Text(n);
            // Z_FIXED restricts zlib to the fixed Huffman codes.
            input.stream = Deflate(input.data, 6, Z_FIXED);
            break;
        case 5:
            input.data = FilesUnder("/usr/share/doc", IsPlainText, n);
            input.stream = Deflate(input.data, 6);
            break;
        // Index 6, the last one registered, reads files under /usr/bin.
        default:
            input.data = FilesUnder("/usr/bin", IsAnyFile, n);
            input.stream = Deflate(input.data, 6);
            break;
    }
    return inputs.emplace(which, std::move(input)).first->second;
}

const char* kNames[] = {"text_level6", "text_level1",     "binary_level6", "compressed",
                        "text_fixed",  "doc_text_level6", "usr_bin_level6"};

void EngineDecode(const Input& input, Bytes& out) {
    // The decoder's output limit is set to the buffer's size before each call. A decoded length
    // other than the original's aborts.
    g_inflate.outputLimit = static_cast<uint32_t>(out.size());
    uint32_t n = InflateRaw(input.stream.data(), input.stream.size(), out.data(), 0);
    if (n != input.data.size()) std::abort();
}

void ZlibDecode(const Input& input, Bytes& out) {
    z_stream z = {};
    // Raw inflate matches Deflate's -15. The buffer holds the whole output, so one Z_FINISH call
    // must end the stream at exactly the original length.
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(input.stream.data());
    z.avail_in = static_cast<uInt>(input.stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != input.data.size()) std::abort();
    inflateEnd(&z);
}

void Check(const Input& input, const Bytes& out) {
    // Called after the timing loop, so only the last iteration's output is compared, and the
    // comparison is not timed.
    if (std::memcmp(out.data(), input.data.data(), input.data.size()) != 0) std::abort();
}

void BM_Engine(benchmark::State& state) {
    const Input& input = GetInput(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    Bytes out(input.data.size());
    for (auto _ : state) {
        EngineDecode(input, out);
        benchmark::DoNotOptimize(out.data());
    }
    Check(input, out);
    // Bytes processed count the decoded size, so the reported rate is output bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * input.data.size());
}

void BM_Zlib(benchmark::State& state) {
    const Input& input = GetInput(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    Bytes out(input.data.size());
    for (auto _ : state) {
        ZlibDecode(input, out);
        benchmark::DoNotOptimize(out.data());
    }
    Check(input, out);
    state.SetBytesProcessed(int64_t(state.iterations()) * input.data.size());
}

void BM_Ratio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Input& input = GetInput(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    Bytes out(input.data.size());
    // Both decoders write the same buffer in each iteration, and their times are summed over all
    // iterations.
    double engineSeconds = 0, zlibSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        EngineDecode(input, out);
        auto t1 = Clock::now();
        ZlibDecode(input, out);
        auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        zlibSeconds += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(out.data());
    }
    double megabytes = double(state.iterations()) * input.data.size() / 1e6;
    state.counters["engine_MBps"] = megabytes / engineSeconds;
    state.counters["zlib_MBps"] = megabytes / zlibSeconds;
    // A value above 1 means the engine was faster: zlib at 20 ms against the engine at 10 ms gives
    // 2.0.
    state.counters["engine_vs_zlib"] = zlibSeconds / engineSeconds;
}

}  // namespace

BENCHMARK(BM_Engine)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
