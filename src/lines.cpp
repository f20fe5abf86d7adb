// Every line's room reserved once, at start-up, so that the search never allocates.
#include "lines.h"

Line g_PV[PV_LINES];
RootLine g_rootLines[ROOT_LINES];
Line g_iterPV;

namespace {

// Every line gets room for the longest line the search can build, so extending lines never
// allocates once the program runs.
const bool g_linesReserved = [] {
  for (Line& line : g_PV) line.reserve(PV_LINES);
  for (RootLine& r : g_rootLines) {
    r.m_line.reserve(PV_LINES);
    r.m_score = -INFINITY_SCORE;
    r.m_printed = false;
  }
  g_iterPV.reserve(PV_LINES);
  return true;
}();

}  // namespace

void SaveIterationPV() { g_iterPV = g_PV[0]; }
