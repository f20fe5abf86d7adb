// The search's exact behaviour, pinned: fixed positions searched to fixed depths from empty
// tables must visit exactly these node counts and choose exactly these moves. Any change to
// the search, move ordering, the transposition table or the evaluation fails it; pure speed
// work leaves it green. The total is the "Bench:" figure quoted in commit messages.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "eval.h"
#include "search_positions.h"
#include "support.h"

namespace {

// What each of SEARCH_POSITIONS, in the same order, must give.
struct Pinned {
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
    {8, PIN(206510, 300255), PIN("d2d4", "b1c3")},   // start
    {7, PIN(339903, 312016), PIN("d5e6", "d5e6")},   // kiwipete
    {7, PIN(79867, 77937), PIN("c3d5", "c3d5")},     // italian
    {7, PIN(49670, 48759), PIN("f1b5", "f1b5")},     // sicilian
    {7, PIN(98267, 97974), PIN("e5e6", "e5e6")},     // center
    {7, PIN(196400, 181067), PIN("e8d8", "h8g8")},   // closed
    {12, PIN(459257, 678911), PIN("b4f4", "b4f4")},  // rooks
    {10, PIN(151752, 195439), PIN("f3d3", "f3d3")},  // rook-ending
};
static_assert(sizeof(SIGNATURE) / sizeof(SIGNATURE[0]) == NUM_SEARCH_POSITIONS);

// Searches deep enough to meet pawn structures that share the pawn table's key check, where
// what the table still holds decides the score: a change to its size or replacement shows
// here and nowhere shallower.
struct DeepPinned {
  NamedPosition position;
  Pinned pinned;
};

const DeepPinned DEEP_SIGNATURE[] = {
    {{"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
     {13, PIN(9046663, 12638923), PIN("e2e4", "g1f3")}},
    {{"advance", "2r2rk1/pp3ppp/2n1p3/3pP3/3P4/P1N2N2/1P3PPP/2R2RK1 w - - 0 18"},
     {14, PIN(2871836, 2449903), PIN("c3b5", "c3b5")}},
    {{"pawn-ending", "8/p4pk1/1p4p1/2pP3p/2P4P/1P3PP1/P5K1/8 w - - 0 35"},
     {14, PIN(3040961, 3303405), PIN("g3g4", "g3g4")}},
};

constexpr U64 SIGNATURE_TOTAL = PIN(16541086, 20284589);

TEST(SearchSignatureTest, NodeCountsAndMovesArePinned) {
  InitTables();
  InitEval();
  SetHashSize(32);

  U64 total = 0;
  auto check = [&](const NamedPosition& sp, const Pinned& p) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(sp.fen)) << sp.name;
    Move best;
    const U64 nodes = SearchToDepth(pos, p.depth, &best);
    char text[8];
    MoveToStrLong(best, text);
    std::printf("%-12s depth %2d  %10" PRIu64 " nodes  %s\n", sp.name, p.depth, nodes, text);
    EXPECT_EQ(nodes, p.nodes) << sp.name;
    EXPECT_STREQ(text, p.move) << sp.name;
    total += nodes;
  };
  for (int i = 0; i < NUM_SEARCH_POSITIONS; ++i) check(SEARCH_POSITIONS[i], SIGNATURE[i]);
  for (const DeepPinned& d : DEEP_SIGNATURE) check(d.position, d.pinned);
  std::printf("Bench: %" PRIu64 "\n", total);
  EXPECT_EQ(total, SIGNATURE_TOTAL);

  g_thinkMode = THINK_NONE;
  g_limits = SearchLimits{0, 0, 0, 0, 2000, 2000};
  SetHashSize(4);
}

}  // namespace
