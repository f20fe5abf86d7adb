// Search speed: fixed-depth iterative deepening over a fixed set of positions. The node total
// is a signature of the search's behaviour: pure speed work must leave it unchanged. Also
// compares the speed from the start position with the glaurung engine, when it is installed,
// run single-threaded in the same process run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bitboards.h"
#include "engine_process.h"
#include "eval.h"
#include "platform.h"
#include "search.h"
#include "timecontrol.h"
#include "zobrist.h"

namespace {

struct BenchPosition {
  const char* name;
  const char* fen;
  int depth;
};

const BenchPosition POSITIONS[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 11},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 10},
    {"italian", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 11},
    {"sicilian", "r1bqkb1r/pp2pppp/2np1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 2 6", 11},
    {"center", "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1", 11},
    {"closed", "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1", 11},
    {"rooks", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 16},
    {"rook-ending", "6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1", 14},
};
constexpr int NUM_POSITIONS = int(sizeof(POSITIONS) / sizeof(POSITIONS[0]));

void InitOnce() {
  static const bool done = [] {
    InitBitboards();
    InitHashNumbers();
    InitEval();
    g_protocol = PROTOCOL_UCI;  // silent resize
    SetHashSize(32);
    // Not UCI while searching: no "info currmove" lines after the first second.
    g_protocol = PROTOCOL_CONSOLE;
    return true;
  }();
  (void)done;
}

// A think from cold tables, as "analyze" starts one, to a fixed depth with the full window.
U64 SearchToDepth(const Position& pos, int depth) {
  ClearPawnHash();
  g_multiPV = 1;
  g_limitStrength = false;
  ClearLimits();
  g_iterPV.clear();
  // No input poll: the benchmark reads nothing.
  ResetThink(THINK_ANALYZE, true);
  for (int d = 1; d <= depth; ++d) RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, d);
  return g_nodes;
}

U64 g_signature[NUM_POSITIONS];
double g_seconds[NUM_POSITIONS];

void BM_Search(benchmark::State& state, int index) {
  InitOnce();
  const BenchPosition& bp = POSITIONS[index];
  Position pos;
  pos.SetFEN(bp.fen);
  U64 nodes = 0, total = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    nodes = SearchToDepth(pos, bp.depth);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total += nodes;
  }
  g_signature[index] = nodes;
  g_seconds[index] = seconds / double(state.iterations());
  state.counters["nodes"] = double(nodes);
  state.counters["nps"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

// glaurung's speed from the start position on one thread: the last "nps" of a fixed-time
// search; 0 when the engine cannot be run.
double GlaurungNps(int ms) {
  const char* candidates[] = {"/usr/games/glaurung", "/usr/bin/glaurung", "/usr/local/bin/glaurung"};
  const char* path = nullptr;
  std::error_code error;
  for (const char* c : candidates)
    if (std::filesystem::exists(c, error)) path = c;
  if (path == nullptr) return 0;
  EngineProcess engine(path);
  if (!engine.Start()) return 0;
  engine.Send("uci");
  engine.ReadUntil("uciok\n", 5000);
  engine.Send("setoption name Threads value 1");
  engine.Send("isready");
  engine.ReadUntil("readyok\n", 5000);
  engine.Send("position startpos");
  engine.Send("go movetime " + std::to_string(ms));
  auto search = engine.ReadUntil("\nbestmove", ms + 10000);
  engine.Send("quit");
  engine.WaitExit(1000);
  if (!search) return 0;
  size_t at = search->rfind(" nps ");
  return at == std::string::npos ? 0 : std::atof(search->c_str() + at + 5);
}

// The start-position search of the set, two plies deeper (a few seconds), against glaurung
// searching the start position for as long.
void BM_VersusGlaurung(benchmark::State& state) {
  InitOnce();
  Position pos;
  pos.SetFEN(START_FEN);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    U64 nodes = SearchToDepth(pos, 13);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ours = double(nodes) / s;
    theirs = GlaurungNps(int(s * 1000) + 1);
  }
  state.counters["vorkin_nps"] = ours;
  state.counters["glaurung_nps"] = theirs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  if (theirs <= 0) state.SetLabel("glaurung not found");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 0; i < NUM_POSITIONS; ++i) {
    std::string name = std::string("BM_Search/") + POSITIONS[i].name + "/depth:" +
                       std::to_string(POSITIONS[i].depth);
    benchmark::RegisterBenchmark(name.c_str(), BM_Search, i)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("BM_VersusGlaurung", BM_VersusGlaurung)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  U64 total = 0;
  double seconds = 0;
  int ran = 0;
  for (int i = 0; i < NUM_POSITIONS; ++i) {
    if (g_signature[i] == 0) continue;
    total += g_signature[i];
    seconds += g_seconds[i];
    ++ran;
  }
  if (ran > 0)
    std::printf("search signature: %" PRIu64 " nodes over %d positions, %.0f nodes/s\n", total,
                ran, seconds > 0 ? double(total) / seconds : 0.0);
  return 0;
}
