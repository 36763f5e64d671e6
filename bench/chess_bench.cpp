// Perft speed in leaf nodes per second, and Think times, on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chess/fen.h"
#include "chess/perft.h"

namespace {

const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

ChessPosition Load(const char* fen, u32& side) {
    ChessPosition position;
    std::string error;
    if (!LoadFen(fen, position, side, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        std::exit(1);
    }
    return position;
}

// bulk: the last ply is counted by the legality test; otherwise every leaf move is applied too.
void RunPerft(benchmark::State& state, const char* fen, int depth, u64 expected, bool bulk) {
    u32 side;
    ChessPosition position = Load(fen, side);
    u64 nodes = 0;
    for (auto _ : state) {
        nodes = Perft(g_chessEngine, position, side, depth, bulk);
        benchmark::DoNotOptimize(nodes);
    }
    if (nodes != expected) state.SkipWithError("wrong perft count");
    state.counters["nodes"] = double(nodes);
    state.counters["nodes/s"] =
        benchmark::Counter(double(nodes), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PerftStartDepth6(benchmark::State& state) {
    RunPerft(state, kStart, 6, 119060324, true);
}
void BM_PerftKiwipeteDepth5(benchmark::State& state) {
    RunPerft(state, kKiwipete, 5, 193690690, true);
}
void BM_PerftStartDepth6EveryLeafApplied(benchmark::State& state) {
    RunPerft(state, kStart, 6, 119060324, false);
}
void BM_PerftKiwipeteDepth5EveryLeafApplied(benchmark::State& state) {
    RunPerft(state, kKiwipete, 5, 193690690, false);
}

const char* const kMiddlegame = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
const char* const kRookEndgame = "6k1/5pp1/8/8/8/8/r4PPP/3R2K1 w - - 0 1";

// One search as the computer makes it; the counters give its nodes and nodes per second.
void RunThink(benchmark::State& state, const char* fen) {
    u32 side;
    ChessPosition position = Load(fen, side);
    g_chessEngine.depth = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(g_chessEngine.Think(position, side));
    state.counters["nodes"] = double(g_chessEngine.searchNodes);
    state.counters["nodes/s"] =
        benchmark::Counter(double(g_chessEngine.searchNodes), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(MoveText(position, g_chessEngine.bestMove[0], g_chessEngine.bestMove[0].type));
}

void BM_ThinkStart(benchmark::State& state) {
    RunThink(state, kStart);
}
void BM_ThinkMiddlegame(benchmark::State& state) {
    RunThink(state, kMiddlegame);
}
void BM_ThinkRookEndgame(benchmark::State& state) {
    RunThink(state, kRookEndgame);
}

// One run of a search or a perft is noisy on a shared machine: each case runs once per repetition,
// five times, and is reported by its mean, median and spread.
void RepeatedOnce(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ThinkStart)->DenseRange(5, 7)->Apply(RepeatedOnce);
BENCHMARK(BM_ThinkMiddlegame)->DenseRange(5, 7)->Apply(RepeatedOnce);
BENCHMARK(BM_ThinkRookEndgame)->DenseRange(5, 7)->Apply(RepeatedOnce);

BENCHMARK(BM_PerftStartDepth6)->Apply(RepeatedOnce);
BENCHMARK(BM_PerftKiwipeteDepth5)->Apply(RepeatedOnce);
BENCHMARK(BM_PerftStartDepth6EveryLeafApplied)->Apply(RepeatedOnce);
BENCHMARK(BM_PerftKiwipeteDepth5EveryLeafApplied)->Apply(RepeatedOnce);

}  // namespace
