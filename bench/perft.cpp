// Perft speed: leaves per second from the start position and from a position rich in
// castling, pins, en passant and promotions. Each run also checks its count.
#include <benchmark/benchmark.h>

#include "bitboards.h"
#include "movegen.h"
#include "zobrist.h"

namespace {

void InitOnce() {
  static const bool done = [] {
    InitBitboards();
    InitHashNumbers();
    return true;
  }();
  (void)done;
}

void RunPerft(benchmark::State& state, const char* fen, int depth, U64 expected) {
  InitOnce();
  Position pos;
  pos.SetFEN(fen);
  U64 leaves = 0;
  for (auto _ : state) {
    U64 n = Perft(pos, depth);
    benchmark::DoNotOptimize(n);
    if (n != expected) {
      state.SkipWithError("wrong leaf count");
      break;
    }
    leaves += n;
  }
  state.counters["leaves"] = benchmark::Counter(double(leaves), benchmark::Counter::kIsRate);
}

void BM_PerftStart6(benchmark::State& state) {
  RunPerft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324);
}

void BM_PerftMiddlegame5(benchmark::State& state) {
  RunPerft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5,
           193690690);
}

}  // namespace

BENCHMARK(BM_PerftStart6)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PerftMiddlegame5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
