// Evaluations per second over a fixed set of positions from random games, full window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bitboards.h"
#include "eval.h"
#include "movegen.h"
#include "zobrist.h"

namespace {

constexpr int FULL = 50000;

// Every position of random legal games from a few starting points (fixed seed).
const std::vector<Position>& Positions() {
  static const std::vector<Position> positions = [] {
    InitBitboards();
    InitHashNumbers();
    InitEval();
    static const char* const STARTS[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    };
    std::vector<Position> out;
    out.reserve(1024);
    uint64_t x = 12345;
    auto next = [&x] {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      return uint32_t(x >> 33);
    };
    MoveList list;
    Position pos;
    for (int game = 0; out.size() < 1024; ++game) {
      pos.SetFEN(STARTS[game % 4]);
      for (int ply = 0; ply < 80 && out.size() < 1024; ++ply) {
        list.GenAllMoves(pos);
        bool moved = false;
        for (int left = list.Size(); left > 0 && !moved; --left) {
          int i = int(next() % uint32_t(left));
          Move mv = list[i].m_mv;
          list[i] = list[left - 1];
          moved = pos.MakeMove(mv);
        }
        if (!moved) break;
        out.push_back(pos);
      }
    }
    return out;
  }();
  return positions;
}

// Pawn structures cached: the usual case inside a search.
void BM_EvaluateWarm(benchmark::State& state) {
  const std::vector<Position>& set = Positions();
  for (const Position& p : set) benchmark::DoNotOptimize(Evaluate(p, -FULL, FULL));
  int64_t n = 0;
  for (auto _ : state) {
    for (const Position& p : set) benchmark::DoNotOptimize(Evaluate(p, -FULL, FULL));
    n += int64_t(set.size());
  }
  state.SetItemsProcessed(n);
  state.counters["evals/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateWarm);

// Every call misses: its slot is emptied just before (one store of a key that cannot match),
// so the pawn structure is computed each time.
void BM_EvaluateCold(benchmark::State& state) {
  const std::vector<Position>& set = Positions();
  int64_t n = 0;
  for (auto _ : state) {
    for (const Position& p : set) {
      g_pawnHash[p.m_hashPawn & (PAWN_HASH_SIZE - 1)].m_pawnKey = ~p.m_hashPawn;
      benchmark::DoNotOptimize(Evaluate(p, -FULL, FULL));
    }
    n += int64_t(set.size());
  }
  state.SetItemsProcessed(n);
  state.counters["evals/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateCold);

// The hash emptied between passes (outside the timing): misses only for the first position of
// each pawn structure in the set, as after start-up.
void BM_EvaluateClearedPerPass(benchmark::State& state) {
  const std::vector<Position>& set = Positions();
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearPawnHash();
    state.ResumeTiming();
    for (const Position& p : set) benchmark::DoNotOptimize(Evaluate(p, -FULL, FULL));
    n += int64_t(set.size());
  }
  state.SetItemsProcessed(n);
  state.counters["evals/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateClearedPerPass);

}  // namespace

BENCHMARK_MAIN();
