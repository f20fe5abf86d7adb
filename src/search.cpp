#include "search.h"

#include "eval.h"
#include "platform.h"
#include "timecontrol.h"

namespace {

// The search's own position and one move list per ply, so that a node's list survives the
// recursion below it.
struct SearchState {
  Position pos;
  MoveList lists[MAX_PLY];
  InputPoll poll = nullptr;
  // Set while a search runs from a position whose side not to move is in check, which no move
  // can lead to: there the shortcuts of Position::MayGiveCheck do not hold, and every check is tested.
  bool exactChecks = false;
};
SearchState g_search;

constexpr int FUTILITY_MARGIN[4] = {0, VAL_P, VAL_B, VAL_R};

inline bool SideInCheck(const Position& pos) {
  return pos.IsAttacked(pos.m_Kings[pos.m_side], pos.m_side ^ 1);
}

// Checks and pawns arriving on their seventh rank are searched a ply deeper than the rest.
// Also tells whether the move gave check, which is the child's own in-check state; mayCheck is
// false only when Position::MayGiveCheck has ruled a check out.
inline int NewDepth(const Position& after, Move mv, int depth, bool mayCheck, bool& givesCheck) {
  givesCheck = mayCheck && SideInCheck(after);
  if (givesCheck) return depth;
  const PIECE piece = mv.Piece();
  const int row = Row(mv.To());
  if ((piece == PW && row == 1) || (piece == PB && row == 6)) return depth;
  return depth - 1;
}

// Per-node duties; true when the node lies beyond the last ply that has tables.
inline bool NodePrologue(int ply) {
  ++g_nodes;
  g_PV[ply].clear();
  const bool slept = LimitSpeed();
  CheckLimits();
  if ((slept || (g_nodes & 8191) == 0) && g_search.poll) g_search.poll();
  return ply >= MAX_PLY;
}

// Hands out a node's moves best first, each with its child's table slot asked for before the
// move is made: the child's probe follows a few hundred instructions later, and the slot is
// almost never in the caches. Once the first move has not cut off, most likely none will, so
// from the second move on the next move is selected ahead too and its slot arrives during this
// move's subtree. Selection reads only the entries after the current one, which nothing
// changes meanwhile.
class MovePicker {
public:
  MovePicker(MoveList& list, const Position& pos) : m_list(list), m_pos(pos), m_size(list.Size()) {}

  // False once every move has been handed out.
  bool Next(Move& mv) {
    const int i = m_next++;
    if (i >= m_size) return false;
    if (m_selected < i) Select(i);
    mv = m_list[i].m_mv;
    if (i > 0 && i + 1 < m_size) Select(i + 1);
    return true;
  }

private:
  // Out of line: inlined twice, it would make Next too large to be inlined into the loops.
#if defined(__GNUC__)
  __attribute__((noinline))
#elif defined(_MSC_VER)
  __declspec(noinline)
#endif
  void Select(int i) {
    m_list.GetNthBest(i);
    m_selected = i;
    PREFETCH_HASH(m_pos.KeyAfter(m_list[i].m_mv));
  }

  MoveList& m_list;
  const Position& m_pos;
  const int m_size;
  int m_next = 0;
  int m_selected = -1;  // entries 0 .. m_selected hold their final moves
};

// Makes mv at a node whose side to move is or is not in check; out of check the cheaper
// legality test serves. With evaluatesSoon the child's pawn entry, which its evaluation reads
// first thing, is fetched at once.
inline bool MakeSearchMove(Position& pos, Move mv, bool inCheck, bool evaluatesSoon) {
  if (!(inCheck ? pos.MakeMove(mv) : pos.MakeMoveOutOfCheck(mv))) return false;
  if (evaluatesSoon) PREFETCH(&g_pawnHash[pos.m_hashPawn & (PAWN_HASH_SIZE - 1)]);
  return true;
}

// The search functions proper take the side to move's in-check state from the caller, which
// mostly knows it already.
int QSearch(int alpha, int beta, int ply, int qply, bool inCheck);
int Search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck);

}  // namespace

void ResetThink(int mode, bool clearHash, InputPoll poll) {
  g_nodes = 0;
  g_thinkMode = mode;
  g_stop = STOP_NONE;
  g_startTime = NowMs();
  g_search.poll = poll;
  ClearHistory();
  ClearKillers();
  if (clearHash) ClearHash();
}

Position& SearchPosition() { return g_search.pos; }

namespace {

// Entry from outside the search, with any position: a lawless one (the side not to move in
// check) is searched with every check tested.
class EntryChecks {
public:
  EntryChecks() : m_saved(g_search.exactChecks) {
    const Position& pos = g_search.pos;
    g_search.exactChecks = pos.IsAttacked(pos.m_Kings[pos.m_side ^ 1], pos.m_side);
  }
  ~EntryChecks() { g_search.exactChecks = m_saved; }

private:
  bool m_saved;
};

// Whether the side to move is in check after a move that Position::MayGiveCheck judged by mayCheck.
inline bool ChildInCheck(const Position& after, bool mayCheck) {
  return (mayCheck || g_search.exactChecks) && SideInCheck(after);
}

// The side to move after a null move made out of check: the side that had not been to move.
inline bool InCheckAfterNull(const Position& after) {
  return g_search.exactChecks && SideInCheck(after);
}

}  // namespace

int Quiescence(int alpha, int beta, int ply, int qply) {
  EntryChecks entry;
  return QSearch(alpha, beta, ply, qply, SideInCheck(g_search.pos));
}

int AlphaBeta(int alpha, int beta, int depth, int ply, bool afterNull) {
  EntryChecks entry;
  return Search(alpha, beta, depth, ply, afterNull, SideInCheck(g_search.pos));
}

namespace {

int QSearch(int alpha, int beta, int ply, int qply, bool inCheck) {
  if (NodePrologue(ply)) return 0;
  Position& pos = g_search.pos;
  if (!inCheck) {
    const int e = Evaluate(pos, alpha, beta);
    if (e > alpha) alpha = e;
  }
  if (alpha >= beta) return beta;

  MoveList& list = g_search.lists[ply];
  if (inCheck) {
    list.GenCheckEvasions(pos);
  } else {
    list.GenCaptures(pos);
    if (qply <= 1) list.AddSimpleChecks(pos);
  }
  list.UpdateScores(pos, Move(), g_killers[ply], g_mateKillers[ply]);

  int legal = 0;
  for (int i = 0; i < list.Size(); ++i) {
    const Move mv = list.GetNthBest(i);
    if (!inCheck) {
      // With no hash move, a capture or promotion was scored SORT_CAPTURE plus its exchange
      // value, so that value need not be worked out again.
      const bool scored = mv.Captured() != NOPIECE || mv.Promotion() != NOPIECE;
      const int see = scored ? list[i].m_value - SORT_CAPTURE : SEE(pos, mv);
      if (see < 0) continue;
    }
    const bool mayCheck = pos.MayGiveCheck(mv);
    if (!MakeSearchMove(pos, mv, inCheck, true)) continue;
    const int s = -QSearch(-beta, -alpha, ply + 1, qply + 1, ChildInCheck(pos, mayCheck));
    pos.UnmakeMove();
    if (g_stop) return alpha;
    ++legal;
    if (s > alpha) {
      if (s >= beta) return s;
      SetLine(g_PV[ply], mv, g_PV[ply + 1]);
      alpha = s;
    }
  }
  if (inCheck && legal == 0) return ply - CHECKMATE_SCORE;
  return alpha;
}

int Search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck) {
  Position& pos = g_search.pos;
  if (NodePrologue(ply)) return 0;

  if (pos.IsMaterialDraw()) return 0;
  if (!afterNull && pos.Repetitions() > 1) return 0;

  Move hashMove;
  if (const HashEntry* e = ProbeHash(pos)) {
    hashMove = e->m_move;
    if (e->m_depth >= depth) {
      const int s = HashScore(*e, ply);
      if (e->m_type == HASH_EXACT) return s;
      if (s <= alpha && e->m_type == HASH_ALPHA) return alpha;
      if (s >= beta && e->m_type == HASH_BETA) return beta;
    }
  }

  const bool isPV = beta - alpha > 1;

  if (depth <= 0 && !inCheck) {
    --g_nodes;  // the quiescence node counts itself
    return QSearch(alpha, beta, ply, 0, false);
  }

  if (depth >= 1 && depth <= 3 && !inCheck && !isPV) {
    const int m = FUTILITY_MARGIN[depth];
    const int e = Evaluate(pos, alpha - m, beta + m);
    if (e <= alpha - m) return QSearch(alpha, beta, ply, 0, false);
    if (e >= beta + m) return beta;
  }

  if (depth >= 2 && !afterNull && !inCheck && !isPV && pos.m_matIndex[pos.m_side] > 4 &&
      pos.MakeNullMove()) {
    if (depth > 4) PREFETCH_HASH(HashKey(pos));
    const bool check = InCheckAfterNull(pos);
    const int s = depth <= 4 ? -QSearch(-beta, -beta + 1, ply + 1, 0, check)
                             : -Search(-beta, -beta + 1, depth - 4, ply + 1, true, check);
    pos.UnmakeNullMove();
    if (g_stop) return alpha;
    if (s >= beta) return beta;
  }

  MoveList& list = g_search.lists[ply];
  if (inCheck)
    list.GenCheckEvasions(pos);
  else
    list.GenAllMoves(pos);
  list.UpdateScores(pos, hashMove, g_killers[ply], g_mateKillers[ply]);

  Move best;
  int type = HASH_ALPHA;
  int legal = 0;
  MovePicker picker(list, pos);
  for (Move mv; picker.Next(mv);) {
    const bool mayCheck = pos.MayGiveCheck(mv) || g_search.exactChecks;
    if (!MakeSearchMove(pos, mv, inCheck, depth <= 4)) continue;
    ++legal;
    bool check;
    const int newDepth = NewDepth(pos, mv, depth, mayCheck, check);
    int s;
    if (!isPV && !inCheck && mv.Captured() == NOPIECE && mv.Promotion() == NOPIECE &&
        legal > 4 && depth > 4) {
      s = -Search(-alpha - 1, -alpha, newDepth - 1, ply + 1, false, check);
      if (s > alpha) s = -Search(-alpha - 1, -alpha, newDepth, ply + 1, false, check);
      if (s > alpha && s < beta) s = -Search(-beta, -alpha, newDepth, ply + 1, false, check);
    } else if (legal == 1) {
      s = -Search(-beta, -alpha, newDepth, ply + 1, false, check);
    } else {
      s = -Search(-alpha - 1, -alpha, newDepth, ply + 1, false, check);
      if (s > alpha && s < beta) s = -Search(-beta, -alpha, newDepth, ply + 1, false, check);
    }
    pos.UnmakeMove();
    if (g_stop) return alpha;

    if (s > alpha) {
      best = mv;
      UpdateHistory(mv, depth);
      if (s >= beta) {
        UpdateKillers(mv, s, ply);
        type = HASH_BETA;
        alpha = s;
        break;
      }
      SetLine(g_PV[ply], mv, g_PV[ply + 1]);
      type = HASH_EXACT;
      alpha = s;
    }
  }

  int result;
  if (legal == 0)
    result = inCheck ? ply - CHECKMATE_SCORE : 0;
  else
    result = pos.m_fifty >= 100 ? 0 : alpha;
  RecordHash(pos, best, depth, result, type, ply);
  return result;
}

}  // namespace

int RootSearch(const Position& root, int alpha, int beta, int depth) {
  Position& pos = g_search.pos;
  pos = root;
  const bool inCheck = SideInCheck(pos);
  // Below the root every position came from a legal move.
  g_search.exactChecks = false;

  ++g_nodes;
  ++g_hashAge;
  g_PV[0].clear();
  for (RootLine& r : g_rootLines) {
    r.m_line.clear();
    r.m_score = -INFINITY_SCORE;
  }

  Move hashMove;
  if (const HashEntry* e = ProbeHash(pos)) hashMove = e->m_move;

  MoveList& list = g_search.lists[0];
  if (inCheck)
    list.GenCheckEvasions(pos);
  else
    list.GenAllMoves(pos);
  list.UpdateScores(pos, hashMove, g_killers[0], g_mateKillers[0]);

  Move best;
  int type = HASH_ALPHA;
  int legal = 0;
  MovePicker picker(list, pos);
  for (Move mv; picker.Next(mv);) {
    LimitSpeed();
    if (!pos.MakeMove(mv)) continue;
    ++legal;
    if (g_protocol == PROTOCOL_UCI && ElapsedMs() > 1000) {
      char buf[8];
      Out("info currmove %s", MoveToStrLong(mv, buf));
      Out(" currmovenumber %d\n", legal);
    }
    // The root may be any position, so every check is tested here.
    bool check;
    const int newDepth = NewDepth(pos, mv, depth, true, check);
    int s;
    if (g_multiPV >= 2) {
      // Every root move gets a score of its own for the extra lines.
      s = -Search(-beta - VAL_Q, -alpha + VAL_Q, newDepth, 1, false, check);
    } else if (legal == 1) {
      s = -Search(-beta, -alpha, newDepth, 1, false, check);
    } else {
      s = -Search(-alpha - 1, -alpha, newDepth, 1, false, check);
      if (s > alpha && s < beta) s = -Search(-beta, -alpha, newDepth, 1, false, check);
    }
    pos.UnmakeMove();
    if (g_stop) return alpha;

    if (legal == 1) {
      best = mv;
      SetLine(g_PV[0], mv, g_PV[1]);
    }
    if (legal <= ROOT_LINES - 1) {
      RootLine& r = g_rootLines[legal - 1];
      SetLine(r.m_line, mv, g_PV[1]);
      r.m_score = s;
    }
    if (s > alpha) {
      best = mv;
      UpdateHistory(mv, depth);
      SetLine(g_PV[0], mv, g_PV[1]);
      alpha = s;
      if (s >= beta) {
        UpdateKillers(mv, s, 0);
        type = HASH_BETA;
        break;
      }
      type = HASH_EXACT;
    }
  }

  if (legal == 0) alpha = inCheck ? -CHECKMATE_SCORE : 0;
  RecordHash(pos, best, depth, alpha, type, 0);
  return alpha;
}
