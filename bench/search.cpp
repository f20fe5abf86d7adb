// Search speed: fixed-depth iterative deepening over a fixed set of positions. Its node total
// changes only with the search's behaviour, but it is not the signature that commits quote
// (that is vorkin_signature's "Bench:"): it measures speed on searches long enough to time. Also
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
#include "search.h"
#include "search_positions.h"
#include "timecontrol.h"
#include "zobrist.h"

namespace {

// How deep each of SEARCH_POSITIONS, in the same order, is searched.
const int DEPTHS[] = {11, 10, 11, 11, 11, 11, 16, 14};
static_assert(sizeof(DEPTHS) / sizeof(DEPTHS[0]) == NUM_SEARCH_POSITIONS);
constexpr int NUM_POSITIONS = NUM_SEARCH_POSITIONS;

void InitOnce() {
  static const bool done = [] {
    InitBitboards();
    InitHashNumbers();
    InitEval();
    SetHashSize(32);
    return true;
  }();
  (void)done;
}

U64 g_setNodes[NUM_POSITIONS];
double g_seconds[NUM_POSITIONS];

void BM_Search(benchmark::State& state, int index) {
  InitOnce();
  Position pos;
  pos.SetFEN(SEARCH_POSITIONS[index].fen);
  U64 nodes = 0, total = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    nodes = SearchToDepth(pos, DEPTHS[index]);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total += nodes;
  }
  g_setNodes[index] = nodes;
  g_seconds[index] = seconds / double(state.iterations());
  state.counters["nodes"] = double(nodes);
  state.counters["nps"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

// glaurung's speed from the start position on one thread: the last "nps" of a fixed-time
// search; 0 when the engine cannot be run.
double GlaurungNps(int ms) {
  const char* candidates[] = {"/usr/games/glaurung", "/usr/bin/glaurung",
                              "/usr/local/bin/glaurung"};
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
    std::string name = std::string("BM_Search/") + SEARCH_POSITIONS[i].name +
                       "/depth:" + std::to_string(DEPTHS[i]);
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
    if (g_setNodes[i] == 0) continue;
    total += g_setNodes[i];
    seconds += g_seconds[i];
    ++ran;
  }
  if (ran > 0)
    std::printf("search position set: %" PRIu64 " nodes over %d positions, %.0f nodes/s\n", total,
                ran, seconds > 0 ? double(total) / seconds : 0.0);
  return 0;
}
