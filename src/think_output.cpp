// The thinking line played out in SAN with check and mate marks; UCI lines picked best first.
#include "think_output.h"

#include <cinttypes>

#include "lines.h"
#include "movegen.h"
#include "notation.h"
#include "platform.h"
#include "timecontrol.h"

namespace {

// Picks the best unprinted record on each pass instead of sorting, so g_rootLines keeps its order.
void PrintUciLines(int depth, int elapsed) {
  for (RootLine& r : g_rootLines) r.m_printed = false;
  // Once no record is left, later requests find none either: a huge MultiPV ends here.
  for (int i = 1; i <= g_multiPV; ++i) {
    RootLine* pick = nullptr;
    for (RootLine& r : g_rootLines) {
      if (r.m_printed) continue;
      // The first unprinted record without a line ends the scan; records behind it are not
      // considered.
      if (r.m_line.empty()) break;
      // On equal scores the earlier record wins.
      if (pick == nullptr || r.m_score > pick->m_score) pick = &r;
    }
    if (pick == nullptr || pick->m_score <= -INFINITY_SCORE) break;
    pick->m_printed = true;
    int s = pick->m_score;
    Out("info multipv %d ", i);
    Out("depth %d ", depth);
    Out("score");
    // Plies become moves: CHECKMATE_SCORE - 3 gives 3 / 2 + 1, "mate 2"; -CHECKMATE_SCORE + 4
    // gives "mate -2".
    if (s >= MATE_BOUND)
      Out(" mate %d", (CHECKMATE_SCORE - s) / 2 + 1);
    else if (s <= -MATE_BOUND)
      Out(" mate -%d", (s + CHECKMATE_SCORE) / 2);
    else
      Out(" cp %d", s);
    Out(" time %" PRId64, int64_t(elapsed));
    Out(" nodes %" PRIu64, g_nodes);
    // Dividing first rounds down to whole thousands: 2500 nodes in 1000 ms print 2000. At 0 ms the
    // field is left out, as it would divide by zero.
    if (elapsed > 0) Out(" nps %" PRIu64, g_nodes / U64(elapsed) * 1000);
    Out(" pv ");
    char text[8];
    for (Move mv : pick->m_line) Out("%s ", MoveToStrLong(mv, text));
    Out("\n");
  }
  if (elapsed > 0) {
    Out("info time %" PRId64, int64_t(elapsed));
    Out(" nodes %" PRIu64, g_nodes);
    Out(" nps %" PRIu64 "\n", g_nodes / U64(elapsed) * 1000);
  }
}

bool IsGenerated(Position& pos, Move mv) {
  MoveList list;
  list.GenAllMoves(pos);
  for (int i = 0; i < list.Size(); ++i)
    if (list[i].m_mv == mv) return true;
  return false;
}

void PrintThinkingLine(const Position& pos, int depth, int score, const char* suffix, int elapsed) {
  Out(" %2d", depth);
  Out(" %9d ", score);
  Out(" %7d ", elapsed / 10);
  Out(" %12" PRIu64 " ", g_nodes);
  Out(" ");
  // The line is played on a copy, so pos stays as it was and no move needs taking back.
  static Position walk;
  walk = pos;
  int n = walk.m_ply / 2 + 1;
  for (int k = 0; k < int(g_iterPV.size()); ++k) {
    Move mv = g_iterPV[k];
    // A line from an earlier think may not fit this position: show only what it can play.
    if (!IsGenerated(walk, mv)) break;
    char text[8];
    // The text needs the position before the move; the move number and check mark need the one
    // after, so printing waits for MakeMove.
    MoveToStrShort(mv, walk, text);
    if (!walk.MakeMove(mv)) break;
    if (walk.m_side == BLACK)  // White made the move
      Out("%d. ", n++);
    else if (k == 0)
      Out("%d. ... ", n++);
    Out("%s", text);
    if (walk.InCheck()) {
      // Move k mates when the score's distance is k + 1 plies: at CHECKMATE_SCORE - 3 that is k =
      // 2, "Mate in 2".
      if (score + k == CHECKMATE_SCORE - 1 || score - k == 1 - CHECKMATE_SCORE) {
        Out("#");
        Out(score >= 1 ? " {+" : " {-");
        Out("Mate in %d}", k / 2 + 1);
      } else {
        Out("+");
      }
    }
    if (k == 0) Out("%s", suffix);
    Out(" ");
  }
  Out("\n");
}

}  // namespace

void PrintRootMove(Move mv, int number) {
  if (g_protocol != PROTOCOL_UCI || ElapsedMs() <= 1000) return;
  char buf[8];
  Out("info currmove %s", MoveToStrLong(mv, buf));
  Out(" currmovenumber %d\n", number);
}

void PrintPV(const Position& pos, int depth, int score, const char* suffix) {
  // Sleeps before the clock is read, so the printed time includes the delay.
  OutputDelay();
  int elapsed = ElapsedMs();
  if (g_protocol == PROTOCOL_UCI)
    PrintUciLines(depth, elapsed);
  else
    PrintThinkingLine(pos, depth, score, suffix, elapsed);
}
