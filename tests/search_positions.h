// The positions the search is measured and pinned on, and a fixed-depth search of one: shared
// by the search signature test and the search benchmark so that both speak of the same work.
#pragma once

#include "eval.h"
#include "lines.h"
#include "position.h"
#include "score.h"
#include "search.h"
#include "timecontrol.h"

struct NamedPosition {
  const char* name;
  const char* fen;
};

inline constexpr NamedPosition SEARCH_POSITIONS[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"italian", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"},
    {"sicilian", "r1bqkb1r/pp2pppp/2np1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 2 6"},
    {"center", "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1"},
    {"closed", "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1"},
    {"rooks", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
    {"rook-ending", "6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1"},
};
inline constexpr int NUM_SEARCH_POSITIONS =
    int(sizeof(SEARCH_POSITIONS) / sizeof(SEARCH_POSITIONS[0]));

// A think from cold tables, as "analyze" starts one, to a fixed depth with the full window and
// no input poll. Returns the nodes visited; the best move goes to *best when asked for.
inline U64 SearchToDepth(const Position& pos, int depth, Move* best = nullptr) {
  ClearPawnHash();
  g_multiPV = 1;
  g_limitStrength = false;
  ClearLimits();
  g_iterPV.clear();
  ResetThink(THINK_ANALYZE, true);
  for (int d = 1; d <= depth; ++d) RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, d);
  if (best != nullptr) *best = g_PV[0].empty() ? Move() : g_PV[0][0];
  return g_nodes;
}
