// Perft speed: leaves per second from the start position and from a position rich in
// castling, pins, en passant and promotions. Each run also checks its count. The MakeAll
// variants make and take back every leaf move too, so they show the speed of MakeMove and
// UnmakeMove, which the engine's Perft partly skips at the last ply.
#include <benchmark/benchmark.h>

#include "bitboards.h"
#include "movegen.h"
#include "perft.h"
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

// Every move of the tree, the leaves included, is made and taken back.
U64 PerftMakeAll(Position& pos, int depth) {
  MoveList list;
  list.GenAllMoves(pos);
  U64 total = 0;
  for (int i = 0; i < list.Size(); ++i) {
    if (!pos.MakeMove(list[i].m_mv)) continue;
    total += depth <= 1 ? 1 : PerftMakeAll(pos, depth - 1);
    pos.UnmakeMove();
  }
  return total;
}

void RunPerft(benchmark::State& state, U64 (*count)(Position&, int), const char* fen, int depth,
              U64 expected) {
  InitOnce();
  Position pos;
  pos.SetFEN(fen);
  U64 leaves = 0;
  for (auto _ : state) {
    U64 n = count(pos, depth);
    benchmark::DoNotOptimize(n);
    if (n != expected) {
      state.SkipWithError("wrong leaf count");
      break;
    }
    leaves += n;
  }
  state.counters["leaves"] = benchmark::Counter(double(leaves), benchmark::Counter::kIsRate);
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MIDDLEGAME =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

void BM_PerftStart6(benchmark::State& state) { RunPerft(state, Perft, START, 6, 119060324); }
void BM_PerftMiddlegame5(benchmark::State& state) {
  RunPerft(state, Perft, MIDDLEGAME, 5, 193690690);
}
void BM_PerftMakeAllStart6(benchmark::State& state) {
  RunPerft(state, PerftMakeAll, START, 6, 119060324);
}
void BM_PerftMakeAllMiddlegame5(benchmark::State& state) {
  RunPerft(state, PerftMakeAll, MIDDLEGAME, 5, 193690690);
}

}  // namespace

BENCHMARK(BM_PerftStart6)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PerftMiddlegame5)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PerftMakeAllStart6)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PerftMakeAllMiddlegame5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
