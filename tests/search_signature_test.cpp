// The search's exact behaviour, pinned: fixed positions searched to fixed depths from empty
// tables must visit exactly these node counts and choose exactly these moves. Any change to
// the search, move ordering, the transposition table or the evaluation fails it; pure speed
// work leaves it green. The total is the "Bench:" figure quoted in commit messages.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "eval.h"
#include "platform.h"
#include "search.h"
#include "support.h"
#include "timecontrol.h"

namespace {

struct Pinned {
  const char* name;
  const char* fen;
  int depth;
  U64 nodes;
  const char* move;
};

// Windows rounds the mobility tables and the entry count, which moves the node counts.
#ifdef _WIN32
#define PIN(linux, windows) windows
#else
#define PIN(linux, windows) linux
#endif

const Pinned SIGNATURE[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 8,
     PIN(206510, 300255), PIN("d2d4", "b1c3")},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 7,
     PIN(339903, 312016), PIN("d5e6", "d5e6")},
    {"italian", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 7,
     PIN(79867, 77937), PIN("c3d5", "c3d5")},
    {"sicilian", "r1bqkb1r/pp2pppp/2np1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 2 6", 7,
     PIN(49670, 48759), PIN("f1b5", "f1b5")},
    {"center", "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1", 7,
     PIN(98267, 97974), PIN("e5e6", "e5e6")},
    {"closed", "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1", 7,
     PIN(196400, 181067), PIN("e8d8", "h8g8")},
    {"rooks", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 12, PIN(459257, 678911),
     PIN("b4f4", "b4f4")},
    {"rook-ending", "6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1", 10,
     PIN(151752, 195439), PIN("f3d3", "f3d3")},
};
constexpr U64 SIGNATURE_TOTAL = PIN(1581626, 1892358);

// A think from cold tables to a fixed depth with the full window, reading no input.
U64 SearchToDepth(const Position& pos, int depth, Move& best) {
  ClearPawnHash();
  g_multiPV = 1;
  g_limitStrength = false;
  ClearLimits();
  g_iterPV.clear();
  ResetThink(THINK_ANALYZE, true);
  for (int d = 1; d <= depth; ++d) RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, d);
  best = g_PV[0].empty() ? Move() : g_PV[0][0];
  return g_nodes;
}

TEST(SearchSignatureTest, NodeCountsAndMovesArePinned) {
  InitTables();
  InitEval();
  const int savedProtocol = g_protocol;
  g_protocol = PROTOCOL_UCI;  // silent resize
  SetHashSize(32);
  g_protocol = PROTOCOL_CONSOLE;  // no "info currmove" lines

  U64 total = 0;
  for (const Pinned& p : SIGNATURE) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(p.fen)) << p.name;
    Move best;
    const U64 nodes = SearchToDepth(pos, p.depth, best);
    char text[8];
    MoveToStrLong(best, text);
    std::printf("%-12s depth %2d  %10" PRIu64 " nodes  %s\n", p.name, p.depth, nodes, text);
    EXPECT_EQ(nodes, p.nodes) << p.name;
    EXPECT_STREQ(text, p.move) << p.name;
    total += nodes;
  }
  std::printf("Bench: %" PRIu64 "\n", total);
  EXPECT_EQ(total, SIGNATURE_TOTAL);

  g_thinkMode = THINK_NONE;
  g_limits = SearchLimits{0, 0, 0, 0, 2000, 2000};
  g_protocol = savedProtocol;
  SetHashSize(4);
}

}  // namespace
