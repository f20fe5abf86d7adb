// The book before any search, the aspiration steps, and UCI's null move when none can be played.
#include "think.h"

#include <string>

#include "book.h"
#include "game.h"
#include "notation.h"
#include "platform.h"
#include "search.h"
#include "think_output.h"
#include "think_shared.h"
#include "timecontrol.h"

bool g_goInfinite = false;
Position g_thinkRoot;

namespace {

void PrintStartFen() {
  if (g_protocol == PROTOCOL_UCI) return;
  char fen[96];
  Out("\n%s\n\n", g_game.FEN(fen));
}

void RefuseUnsearchable() { Report("Illegal position: %s", UnsearchableReason(g_game)); }

// Set-ups beyond a game's material (fifteen pawns a side, dozens of queens) can make the first
// iteration, which no limit or input may cut short, take minutes, and can drive the static
// value to the window's bounds, where that iteration fails for ever.
bool MaterialPossible(const Position& pos, COLOR c) {
  auto beyond = [&](PIECE kind, int initial) {
    int n = pos.m_count[kind | c];
    return n > initial ? n - initial : 0;
  };
  int promoted = beyond(QUEEN, 1) + beyond(ROOK, 2) + beyond(BISHOP, 2) + beyond(KNIGHT, 2);
  return pos.m_count[PAWN | c] + promoted <= 8;
}

// A UCI interface waits for "bestmove" after every "go"; with nothing to play it gets the
// null move rather than waiting for ever. After "go infinite" nothing may come before "stop",
// so the null move waits for it too.
void ReportNoMove() {
  if (g_protocol != PROTOCOL_UCI) return;
  if (g_goInfinite) {
    StartThink(THINK_PLAY, false);
    WaitForStopRequest();
    if (g_stop == STOP_ABORT) return;
  }
  Out("\nbestmove 0000\n");
}

}  // namespace

void StartThink(int mode, bool clearHash) {
  ResetThink(mode, clearHash, CheckInput, PrintRootMove);
  g_moveAsked = false;
  g_thinkRoot = g_game;
}

bool Aspiration::Iterate(int depth) {
  const int alpha = m_alpha, beta = m_beta;
  m_score = RootSearch(g_thinkRoot, alpha, beta, depth);
  if (g_stop != STOP_NONE) return false;
  if (m_score > alpha) SaveIterationPV();
  m_inside = alpha < m_score && m_score < beta;
  if (m_inside) {
    m_suffix = "";
    m_alpha = m_score - ASPIRATION;
    m_beta = m_score + ASPIRATION;
    return true;
  }
  const bool high = m_score > alpha;
  m_suffix = high ? "!" : "?";
  if (high || m_reopen == Reopen::WHOLE_WINDOW) m_beta = INFINITY_SCORE;
  if (!high || m_reopen == Reopen::WHOLE_WINDOW) m_alpha = -INFINITY_SCORE;
  return true;
}

const char* UnsearchableReason(const Position& pos) {
  static const char* const KINGS =
      "each side needs one king, and the side not to move must not be in check";
  for (COLOR c : {WHITE, BLACK})
    if (CountBits(pos.m_bits[KING | c]) != 1 || pos.m_board[pos.m_Kings[c]] != (KING | c))
      return KINGS;
  if (pos.IsAttacked(pos.m_Kings[pos.m_side ^ 1], pos.m_side)) return KINGS;
  for (COLOR c : {WHITE, BLACK})
    if (!MaterialPossible(pos, c)) return "more men than a game allows";
  return nullptr;
}

void ThinkAndPlay() {
  g_iterPV.clear();
  if (!IsSearchable(g_game)) {
    RefuseUnsearchable();
    ReportNoMove();
    return;
  }
  char result[32];
  if (IsGameOver(g_game, result)) {
    Out("%s", result);
    ReportNoMove();
    return;
  }
  // A move found now could not be played. Under UCI the interface still needs its "bestmove",
  // and its next "position" line replaces the game position anyway; the search itself has
  // the reserved records.
  if (g_protocol != PROTOCOL_UCI && GameHistoryFull()) return;
  StartThink(THINK_PLAY, false);
  PrintStartFen();

  // "go infinite" is how UCI interfaces ask for analysis: they want search lines, not a book move.
  std::string listing;
  Move best = g_goInfinite ? Move() : g_book.GetMove(g_thinkRoot, listing);
  if (best) {
    if (g_protocol != PROTOCOL_UCI) Out(" 0 0 0 0      (%s)\n", listing.c_str());
    g_stop = STOP_MOVE;
  } else {
    Aspiration window(Reopen::FAILED_SIDE);
    int pd = 0;
    for (int d = 1; d <= MAX_ITERATION; ++d) {
      if (!window.Iterate(d)) break;
      if (window.Inside()) {
        pd = d;
        ApplySoftTimeRule();
        ApplyDepthRule(d);
      } else {
        ApplyExtensionRule();
        --d;  // the depth is searched again
      }
      PrintPV(g_thinkRoot, pd, window.Score(), window.Suffix());
      best = g_iterPV.empty() ? Move() : g_iterPV[0];
      // A mate for the side to move within d plies: deeper searches cannot improve on it.
      if (best && window.Score() + d >= CHECKMATE_SCORE) g_stop = STOP_MOVE;
    }
    if (g_stop == STOP_ABORT) return;
    if (g_stop == STOP_NONE && best) g_stop = STOP_MOVE;
    if (g_stop != STOP_MOVE) return;
  }
  if (!best) return;
  if (g_goInfinite && !g_moveAsked) {
    WaitForStopRequest();
    if (g_stop == STOP_ABORT) return;
  }

  char text[8];
  MoveToStrLong(best, text);
  if (g_protocol == PROTOCOL_UCI) {
    Out("\nbestmove %s\n", text);
  } else {
    Highlight(true);
    Out("\nmove %s\n\n", text);
    Highlight(false);
  }
  PlayGameMove(best);
}

void Analyze() {
  ClearLimits();
  if (!IsSearchable(g_game)) {
    RefuseUnsearchable();
    return;
  }
  StartThink(THINK_ANALYZE, true);
  PrintStartFen();
  Aspiration window(Reopen::WHOLE_WINDOW);
  for (int d = 1; d <= MAX_ITERATION;) {
    if (!window.Iterate(d)) return;
    PrintPV(g_thinkRoot, d, window.Score(), window.Suffix());
    if (window.Inside()) ++d;  // else the depth is searched again with the whole window
  }
}
