// The computer's turn of the game screen at its strongest level against the bare search at depth 7,
// on the same middle-game position, one run each per repetition.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chess/engine.h"
#include "chess/fen.h"
#include "chess/record.h"
#include "game/game_screen.h"
#include "game/game_screen_state.h"
#include "shared_state/game_state.h"

namespace {

const char* const kMiddlegame = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
constexpr uint32_t kPlayedPlies = 20;  // past the opening book

ChessPosition Load(u32& side) {
    ChessPosition position;
    std::string error;
    if (!LoadFen(kMiddlegame, position, side, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        std::exit(1);
    }
    return position;
}

// A record of distinct moves, so that no repetition excludes a move.
void FillRecord() {
    for (uint32_t i = 0; i < kPlayedPlies; i++)
        g_moveHistory[i] = MoveRecord{static_cast<i32>(i & 1), static_cast<i32>(i % 16), 0,
                                      static_cast<i32>(i % 8), static_cast<i32>(i / 8)};
    g_moveHistory.historyLength = kPlayedPlies;
    g_moveHistory.currentPly = kPlayedPlies;
}

void BM_ComputerTurnStrongest(benchmark::State& state) {
    u32 side;
    const ChessPosition position = Load(side);
    g_gameState.playerKind[side] = kComputerStrongest;
    g_gameState.gameStart = kGameUnderWay;
    for (auto _ : state) {
        state.PauseTiming();
        g_chessEngine.gamePosition = position;
        g_gameState.sideToMove = side;
        g_gameScreen.moved = 0;
        FillRecord();
        state.ResumeTiming();
        RunTurnLogic();
    }
    state.counters["nodes"] = double(g_chessEngine.searchNodes);
}

void BM_ThinkDepth7(benchmark::State& state) {
    u32 side;
    const ChessPosition position = Load(side);
    g_chessEngine.ClearExcludedMove();
    g_chessEngine.depth = 7;
    for (auto _ : state) benchmark::DoNotOptimize(g_chessEngine.Think(position, side));
    state.counters["nodes"] = double(g_chessEngine.searchNodes);
}

void RepeatedOnce(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ThinkDepth7)->Apply(RepeatedOnce);
BENCHMARK(BM_ComputerTurnStrongest)->Apply(RepeatedOnce);

}  // namespace
