// The tables and their updates; the history's index is inline, as every scored move reads it.
#include "history.h"

#include <cstring>

// Remembers quiet moves that did well: counters summed by piece and target, and per ply one killer
// of each kind, the newest replacing the last.
int32_t g_history[14 * 64];
Move g_killers[MAX_PLY];
Move g_mateKillers[MAX_PLY];

namespace {

constexpr int32_t HISTORY_LIMIT = 268435454;

}  // namespace

void ClearHistory() { std::memset(g_history, 0, sizeof(g_history)); }

void UpdateHistory(Move mv, int depth) {
  if (mv.Captured() != NOPIECE) return;
  int32_t& h = History(mv);
  h += depth * depth;
  // Tested after the addition, so a counter exceeds the limit by at most one depth squared;
  // halving them all roughly keeps their ranking.
  if (h > HISTORY_LIMIT)
    for (int32_t& v : g_history) v /= 2;
}

void ClearKillers() {
  std::memset(static_cast<void*>(g_killers), 0, sizeof(g_killers));
  std::memset(static_cast<void*>(g_mateKillers), 0, sizeof(g_mateKillers));
}

void UpdateKillers(Move mv, int score, int ply) {
  if (mv.Captured() != NOPIECE || mv.Promotion() != NOPIECE) return;
  if (score >= MATE_KILLER_MIN && score <= CHECKMATE_SCORE)
    g_mateKillers[ply] = mv;
  else
    g_killers[ply] = mv;
}
