// The line store: the principal variation the search builds at each ply, a line and score per
// root move for the extra lines of MultiPV, and the line of the last completed iteration.
#pragma once

#include <algorithm>
#include <vector>

#include "score.h"
#include "types.h"

using Line = std::vector<Move>;

struct RootLine {
  Line m_line;
  int m_score;
  bool m_printed;
};

constexpr int ROOT_LINES = 128;
constexpr int PV_LINES = MAX_PLY + 2;

extern Line g_PV[PV_LINES];
extern RootLine g_rootLines[ROOT_LINES];
// The limits and the input poll of a think act only once this holds a move.
extern Line g_iterPV;

void SaveIterationPV();

// dst = mv followed by tail. Every line has room for the longest line the search can build,
// so this only copies.
inline void SetLine(Line& dst, Move mv, const Line& tail) {
  dst.resize(tail.size() + 1);
  dst[0] = mv;
  std::copy(tail.begin(), tail.end(), dst.begin() + 1);
}
