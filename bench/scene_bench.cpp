// Loading our HIGH classic piece set from memory with SceneFile::LoadBytes (the goal: under 10 ms),
// and the DEFLATE part of it: the engine's decoder and zlib on the file's two blocks, with their ratio.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/inflate.h"
#include "engine/scene_file.h"
#include "tools/piece_sets.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Built once, on first use, from the piece sets in memory. The process aborts if no set is named
// classic_high.scn.
const Bytes& HighSet() {
    static const Bytes bytes = [] {
        for (const PieceSet& set : BuildPieceSets()) {
            if (set.fileName == "classic_high.scn") return PieceSetFileBytes(set);
        }
        std::abort();
    }();
    return bytes;
}

struct Block {
    const uint8_t* packed;
    uint32_t packedSize;
    uint32_t unpackedSize;
};

// Reads two block records after the scene header. Each is a signed packed size and an unpacked
// size, 4 bytes each in host order, followed by the packed bytes. Example: sizes 1200 and 5000 at
// offset h give a block at h + 8 and the next record at h + 1208.
std::vector<Block> Blocks(const Bytes& file) {
    std::vector<Block> blocks;
    size_t at = kSceneHeaderSize;
    for (int i = 0; i < 2; i++) {
        int32_t packed;
        uint32_t unpacked;
        std::memcpy(&packed, &file[at], 4);
        std::memcpy(&unpacked, &file[at + 4], 4);
        at += 8;
        // A record with a non-positive packed size or a zero unpacked size gives no block, and a
        // non-positive packed size also skips no bytes.
        if (packed > 0 && unpacked > 0) blocks.push_back({&file[at], uint32_t(packed), unpacked});
        at += packed > 0 ? size_t(packed) : 0;
    }
    return blocks;
}

void EngineInflate(const std::vector<Block>& blocks, Bytes& out) {
    for (const Block& b : blocks) {
        // The limit is set for each block before its call; a byte count other than the unpacked
        // size aborts the process.
        g_inflate.outputLimit = b.unpackedSize;
        if (InflateRaw(b.packed, b.packedSize, out.data(), 0) != b.unpackedSize) std::abort();
    }
}

void ZlibInflate(const std::vector<Block>& blocks, Bytes& out) {
    for (const Block& b : blocks) {
        z_stream z = {};
        // Window bits of -15 select raw DEFLATE, with no zlib header or checksum, matching the
        // engine's InflateRaw input.
        inflateInit2(&z, -15);
        z.next_in = const_cast<uint8_t*>(b.packed);
        z.avail_in = b.packedSize;
        z.next_out = out.data();
        z.avail_out = b.unpackedSize;
        // One call with Z_FINISH is enough because the whole output space is given at once;
        // anything but Z_STREAM_END aborts.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
        inflateEnd(&z);
    }
}

// Minor page faults of the whole process so far, so the difference across a load counts that
// load's faults.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Fresh memory's first touch costs a page fault, which is dear on some virtual machines: the faults
// per load are reported beside the time. The loop's loads reuse the mesh storage that the previous
// one gave back; the process's first load, into fresh memory, is reported on its own.
void BM_LoadHighSet(benchmark::State& state) {
    const Bytes& file = HighSet();
    // A static, so the first load is timed once per process even though the library calls this
    // function again for each round of iterations.
    static const auto [firstLoadMs, firstLoadFaults] = [&] {
        const long faults = MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        SceneFile scene;
        if (!scene.LoadBytes(file.data(), file.size())) std::abort();
        const auto end = std::chrono::steady_clock::now();
        scene.FreeRecords();
        return std::pair{1000 * std::chrono::duration<double>(end - start).count(), double(MinorFaults() - faults)};
    }();
    state.counters["first_load_ms"] = firstLoadMs;
    state.counters["first_load_faults"] = firstLoadFaults;
    const long faultsBefore = MinorFaults();
    for (auto _ : state) {
        SceneFile scene;
        // Six nodes is the expected result for this set; any other count aborts, as a failed load
        // does.
        if (!scene.LoadBytes(file.data(), file.size()) || scene.nodes.count != 6) std::abort();
        scene.FreeRecords();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["faults_per_load"] = double(MinorFaults() - faultsBefore) / double(state.iterations());
}

void BM_InflateShare(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Bytes& file = HighSet();
    const std::vector<Block> blocks = Blocks(file);
    uint32_t largest = 0;
    for (const Block& b : blocks) largest = std::max(largest, b.unpackedSize);
    // One buffer, sized for the largest block, serves both decoders in turn.
    Bytes out(largest);
    double engine = 0, zlib = 0, load = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        EngineInflate(blocks, out);
        auto t1 = Clock::now();
        ZlibInflate(blocks, out);
        auto t2 = Clock::now();
        SceneFile scene;
        scene.LoadBytes(file.data(), file.size());
        scene.FreeRecords();
        auto t3 = Clock::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        zlib += std::chrono::duration<double>(t2 - t1).count();
        load += std::chrono::duration<double>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = 1000 * load / n;
    state.counters["engine_inflate_ms"] = 1000 * engine / n;
    state.counters["zlib_inflate_ms"] = 1000 * zlib / n;
    // The fraction of a full load spent in the engine's inflate: 2 ms out of 8 ms gives 0.25. An
    // engine_vs_zlib above 1 means the engine decoded faster.
    state.counters["inflate_share"] = engine / load;
    state.counters["engine_vs_zlib"] = zlib / engine;
}

}  // namespace

BENCHMARK(BM_LoadHighSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateShare)->Unit(benchmark::kMillisecond);
