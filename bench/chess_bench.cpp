// Perft speed in leaf nodes per second beside Stockfish's perft on the same positions, and Think
// times, on one core.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void BM_PerftStartDepth6EveryLeafApplied(benchmark::State& state) {
    RunPerft(state, kStart, 6, 119060324, false);
}
void BM_PerftKiwipeteDepth5EveryLeafApplied(benchmark::State& state) {
    RunPerft(state, kKiwipete, 5, 193690690, false);
}

// Stockfish (Debian's package) as the reference: one process answers every `go perft`, timed from
// the command to its total, so that its start-up is left out.
class Stockfish {
public:
    ~Stockfish() {
        if (pid_ <= 0) return;
        Send("quit\n");
        std::fclose(out_);
        std::fclose(in_);
        waitpid(pid_, nullptr, 0);
    }

    bool Start() {
        if (pid_ > 0) return ready_;
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            execl("/usr/games/stockfish", "stockfish", nullptr);
            execlp("stockfish", "stockfish", nullptr);
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        signal(SIGPIPE, SIG_IGN);
        in_ = fdopen(fromChild[0], "r");
        out_ = fdopen(toChild[1], "w");
        Send("uci\nisready\n");
        ready_ = ReadUntil("readyok", nullptr);
        return ready_;
    }

    // The leaf count of `go perft`, 0 when the process fails.
    u64 Perft(const char* fen, int depth) {
        Send("position fen " + std::string(fen) + "\ngo perft " + std::to_string(depth) + "\n");
        std::string total;
        if (!ReadUntil("Nodes searched:", &total)) return 0;
        return std::strtoull(total.c_str(), nullptr, 10);
    }

private:
    void Send(const std::string& text) {
        std::fputs(text.c_str(), out_);
        std::fflush(out_);
    }

    bool ReadUntil(const char* start, std::string* rest) {
        char line[256];
        while (std::fgets(line, sizeof line, in_)) {
            if (std::strncmp(line, start, std::strlen(start)) != 0) continue;
            if (rest) *rest = line + std::strlen(start);
            return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    bool ready_ = false;  // it answered `isready`
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

Stockfish g_stockfish;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration runs our perft and then Stockfish's on the same position; the iteration time is
// ours, and the counters give Stockfish's time and the ratio of the two.
void RunPerftBesideStockfish(benchmark::State& state, const char* fen, int depth, u64 expected) {
    u32 side;
    ChessPosition position = Load(fen, side);
    if (!g_stockfish.Start()) {
        state.SkipWithError("stockfish did not start (scripts/setup.sh installs it)");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        u64 nodes = Perft(g_chessEngine, position, side, depth);
        ours = Seconds(start);
        start = std::chrono::steady_clock::now();
        u64 reference = g_stockfish.Perft(fen, depth);
        theirs = Seconds(start);
        if (nodes != expected || reference != expected) state.SkipWithError("wrong perft count");
        state.SetIterationTime(ours);
    }
    state.counters["stockfish_ms"] = theirs * 1000;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["nodes/s"] = ours > 0 ? double(expected) / ours : 0;
}

// The six positions of the published perft tables, each at a depth of some 10^8 leaves.
const struct {
    const char* name;
    const char* fen;
    int depth;
    u64 nodes;
} kPerftPositions[] = {
    {"start/6", kStart, 6, 119060324},
    {"kiwipete/5", kKiwipete, 5, 193690690},
    {"rook_endgame/7", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 7, 178633661},
    {"promotions/5", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 15833292},
    {"pinned_knight/5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 89941194},
    {"middlegame/5", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5,
     164075551},
};

int RegisterPerftBesideStockfish() {
    for (const auto& p : kPerftPositions) {
        benchmark::RegisterBenchmark(("BM_PerftBesideStockfish/" + std::string(p.name)).c_str(),
                                     RunPerftBesideStockfish, p.fen, p.depth, p.nodes)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    return 0;
}

const int kRegistered = RegisterPerftBesideStockfish();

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

BENCHMARK(BM_PerftStartDepth6EveryLeafApplied)->Apply(RepeatedOnce);
BENCHMARK(BM_PerftKiwipeteDepth5EveryLeafApplied)->Apply(RepeatedOnce);

}  // namespace
