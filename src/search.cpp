// The pruning and reduction steps with their constants, and the node duties behind one count.
#include "search.h"

#include <algorithm>

#include "eval.h"
#include "moveorder.h"
#include "platform.h"
#include "timecontrol.h"

namespace {

// ---- the pruning and reduction constants ----

// Futility: this close to the horizon, a static value this far outside the window (by the
// depth left: a pawn, a minor piece, a rook) is taken to decide the node.
constexpr int FUTILITY_DEPTH = 3;
constexpr int FUTILITY_MARGIN[FUTILITY_DEPTH + 1] = {0, VAL_P, VAL_B, VAL_R};

// Null move: the search that answers a pass is this many plies shallower.
constexpr int NULL_MOVE_REDUCTION = 4;
constexpr int NULL_MOVE_MIN_DEPTH = 2;
// A side with no more than a minor piece (material index 3) is often in zugzwang, where
// passing would be its best move: it gets no null move.
constexpr int NULL_MOVE_MIN_MATERIAL = 4;

// Late-move reduction: quiet moves after this many, above this depth, lose a ply.
constexpr int LMR_MOVES = 4;
constexpr int LMR_DEPTH = 4;
constexpr int LMR_REDUCTION = 1;

// MultiPV window: the root moves are searched this far beyond the window on either side.
constexpr int MULTIPV_MARGIN = VAL_Q;

// The input poll runs once every this many nodes (a power of two).
constexpr U64 INPUT_POLL_NODES = 8192;

// At this depth and below, a child is evaluated soon after its move is made, so its pawn
// entry is fetched with the move.
constexpr int PAWN_PREFETCH_DEPTH = 4;

// ---- the search's state ----

// The search's own position. An object of its own, not a member of the state below: the move
// picker takes it as a template argument, and clang (the browser build's compiler) takes no
// member of an object there.
Position g_searchPos;

// One move list per ply, so that a node's list survives the recursion below it.
struct SearchState {
  MoveList lists[MAX_PLY];
  InputPoll poll = nullptr;
  RootMoveHook onRootMove = nullptr;
  // The node count from which the next node runs the limits, the limiter and the poll; most
  // nodes have none of them to do, and one test of the count spares them all three.
  U64 dutyNode = 0;
};
SearchState g_search;

// Sets dutyNode to the first count above g_nodes at which a duty can act.
void ScheduleNodeDuties() {
  U64 next = NextLimitNode();
  if (g_search.poll) next = std::min(next, (g_nodes | (INPUT_POLL_NODES - 1)) + 1);
  g_search.dutyNode = next;
}

// Checks and pawns arriving on their seventh rank are searched a ply deeper than the rest.
// Also tells whether the move gave check, which is the child's own in-check state; mayCheck is
// false only when Position::MayGiveCheck has ruled a check out.
inline int NewDepth(const Position& after, Move mv, int depth, bool mayCheck, bool& givesCheck) {
  givesCheck = mayCheck && after.InCheck();
  if (givesCheck) return depth;
  // By piece * 64 + square, each side's pawn on its seventh rank is one run of eight values.
  const unsigned pieceTo = mv.PieceTo();
  if (pieceTo - (PW * 64 + A7) < 8 || pieceTo - (PB * 64 + A2) < 8) return depth;
  return depth - 1;
}

// The limits, the limiter and the input, at a node count that ScheduleNodeDuties named. The
// poll may change what the next duty is, so the schedule is made after it.
NOINLINE void NodeDuties() {
  const bool slept = LimitSpeed();
  CheckLimits();
  if ((slept || (g_nodes & (INPUT_POLL_NODES - 1)) == 0) && g_search.poll) g_search.poll();
  ScheduleNodeDuties();
}

// Per-node duties: the count, the node's line, the limits and the input. True when the node
// lies beyond the last ply that has tables.
//
// A node at the horizon gives its count back and quiescence takes it again, and that count's
// duties run a second time there (a second poll at a multiple of INPUT_POLL_NODES): so a node
// that may hand over leaves them due at its own count. Should it end before quiescence, the
// next node runs them at a count where, unscheduled, none of them acts.
//
// Only a node with a window wider than one clears its line. A parent copies its child's line
// only when the child's score fell inside the parent's window, which no child searched with a
// null window is asked for last; and a null-window node never extends its own line. The root
// reads the line of ply 1 after every move, and so clears it before each.
template <bool HANDS_OVER = false>
inline bool NodePrologue(int ply, bool wide) {
  if (++g_nodes >= g_search.dutyNode) {
    NodeDuties();
    if (HANDS_OVER) g_search.dutyNode = g_nodes;
  }
  if (wide) g_PV[ply].clear();
  return ply >= MAX_PLY;
}

// Makes mv at a node whose side to move is or is not in check; out of check the cheaper
// legality test serves. With evaluatesSoon the child's pawn entry, which its evaluation reads
// first thing, is fetched at once.
inline bool MakeSearchMove(Position& pos, Move mv, bool inCheck, bool evaluatesSoon) {
  if (!(inCheck ? pos.MakeMove(mv) : pos.MakeMoveOutOfCheck(mv))) return false;
  if (evaluatesSoon) PREFETCH(&g_pawnHash[pos.m_hashPawn & (PAWN_HASH_SIZE - 1)]);
  return true;
}

// LAWLESS_ENTRY marks the entry node of a test wrapper (AlphaBeta, Quiescence) whose side not
// to move is in check, which no move can lead to. There the shortcuts of
// Position::MayGiveCheck do not hold, and every check is tested; the children, reached by
// legal moves, are lawful again.
template <bool LAWLESS_ENTRY = false>
int QSearch(int alpha, int beta, int ply, int qply, bool inCheck);
template <bool LAWLESS_ENTRY = false>
int Search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck);

// Whether the side to move is in check after a move that Position::MayGiveCheck judged by
// mayCheck.
template <bool LAWLESS_ENTRY>
inline bool ChildInCheck(const Position& after, bool mayCheck) {
  return (LAWLESS_ENTRY || mayCheck) && after.InCheck();
}

template <bool LAWLESS_ENTRY>
int QSearch(int alpha, int beta, int ply, int qply, bool inCheck) {
  // Step 1. Node duties.
  if (NodePrologue(ply, beta - alpha > 1)) return 0;
  Position& pos = g_searchPos;

  // Step 2. Standing pat: out of check the side to move may decline every capture, so the
  // static value is a lower bound.
  if (!inCheck) {
    const int e = Evaluate(pos, alpha, beta);
    if (e > alpha) alpha = e;
  }
  if (alpha >= beta) return beta;

  // Step 3. Moves: every evasion in check; else the captures and promotions, and on the first
  // two quiescence plies the simple checks. Those are quiet, scored below every capture, and
  // the selection never moves an entry that beats none before it: they wait behind the
  // captures in the order generated. Where LAZY_QUIESCENCE_CHECKS they are generated only once
  // the loop reaches them, which a cut-off among the captures spares.
  MoveList& list = g_search.lists[ply];
  bool checksDue = false;  // the checks are yet to be generated
  bool quiets = false;     // the list holds quiet checks
  if (inCheck) {
    list.GenCheckEvasions(pos);
  } else {
    list.GenCaptures(pos);
    if (qply <= 1) {
      if (LAZY_QUIESCENCE_CHECKS) {
        checksDue = true;
      } else {
        const int captures = list.Size();
        list.AddSimpleChecks(pos);
        quiets = list.Size() > captures;
      }
    }
  }
  // Nodes without a capture are common in endings; scoring nothing there is spared.
  if (!LAZY_QUIESCENCE_CHECKS || list.Size() > 0)
    list.UpdateScores(pos, Move(), g_killers[ply], g_mateKillers[ply]);

  // Step 4. The move loop; out of check, moves that lose material in the exchange are skipped.
  int legal = 0;
  for (int i = 0;; ++i) {
    if (i == list.Size()) {
      if (!checksDue) break;
      checksDue = false;
      list.AddSimpleChecks(pos);
      if (i == list.Size()) break;
      list.UpdateScores(pos, Move(), g_killers[ply], g_mateKillers[ply], i);
    }
    const Move mv = list.GetNthBest(i);
    if (!inCheck) {
      // With no hash move, a capture or promotion was scored SORT_CAPTURE plus its exchange
      // value, so that value need not be worked out again.
      if (mv.IsCaptureOrPromotion()) {
        // They come best first: after the first that loses, all the rest lose too, and only
        // the checks, if any, are left to search.
        if (list[i].m_value < SORT_CAPTURE) {
          if (!checksDue && !quiets) break;
          if (checksDue) i = list.Size() - 1;
          continue;
        }
      } else if (SEE(pos, mv) < 0) {
        continue;
      }
    }
    const bool mayCheck = pos.MayGiveCheck(mv);
    if (!MakeSearchMove(pos, mv, inCheck, true)) continue;
    const int s =
        -QSearch(-beta, -alpha, ply + 1, qply + 1, ChildInCheck<LAWLESS_ENTRY>(pos, mayCheck));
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

// Whether an entry as deep as the node decides it within the window: then score is the result.
inline bool HashDecides(const HashEntry& e, int alpha, int beta, int depth, int ply, int& score) {
  if (e.m_depth < depth) return false;
  const int s = HashScore(e, ply);
  if (e.m_type == HASH_EXACT)
    score = s;
  else if (s <= alpha && e.m_type == HASH_ALPHA)
    score = alpha;
  else if (s >= beta && e.m_type == HASH_BETA)
    score = beta;
  else
    return false;
  return true;
}

// Whether the node may pass, depth aside. Not in check, nor on the PV, nor twice in a row.
inline bool NullMoveAllowed(const Position& pos, bool afterNull, bool inCheck, bool isPV) {
  return !afterNull && !inCheck && !isPV && pos.m_matIndex[pos.m_side] > NULL_MOVE_MIN_MATERIAL;
}

// The duties of the current count run again at the next node that counts it. Out of line, so
// that Search, which needs it rarely, compiles as it would without it.
NOINLINE void DutiesDueAgain() { g_search.dutyNode = g_nodes; }

// Steps 1 to 4 of Search, which HorizonSearch takes too. True when they decide the node, with
// its score in result; otherwise hashMove is the table's move for the node, if it has one.
// HORIZON: the node is known to be at the horizon and out of check, so that the hand-over of
// step 4 is the one way on.
template <bool LAWLESS_ENTRY, bool HORIZON = false>
FORCE_INLINE bool SearchHead(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck,
                             Move& hashMove, int& result) {
  Position& pos = g_searchPos;
  result = 0;
  // Step 1. Node duties. Quiescence runs them again at a horizon node's count: a node known to
  // be one leaves them due in the branch that ran them.
  if (NodePrologue<HORIZON>(ply, beta - alpha > 1)) return true;

  // Step 2. Draws by material or by repetition.
  if (pos.IsMaterialDraw()) return true;
  if (!afterNull && pos.Repetitions() > 1) return true;

  // Step 3. Table probe: an entry as deep as this node decides it where its bound allows; its
  // move is tried first in any case.
  if (const HashEntry* e = ProbeHash(pos)) {
    hashMove = e->m_move;
    if (HashDecides(*e, alpha, beta, depth, ply, result)) return true;
  }

  // Step 4. Horizon: quiescence takes the node over, and its count, whose duties it runs
  // again. Search gets here rarely (the root's children at depth 1), so it leaves them due
  // here, whether they ran or not.
  if (HORIZON || (depth <= 0 && !inCheck)) {
    if (!HORIZON) DutiesDueAgain();
    --g_nodes;  // the quiescence node counts itself
    result = QSearch<LAWLESS_ENTRY>(alpha, beta, ply, 0, false);
    return true;
  }
  return false;
}

// A child at the horizon, not in check, reached by a move: Search's steps up to its hand-over
// to quiescence, which always decide such a node, without the frame the whole of Search needs.
NOINLINE int HorizonSearch(int alpha, int beta, int depth, int ply) {
  Move hashMove;
  int result;
  SearchHead<false, true>(alpha, beta, depth, ply, false, false, hashMove, result);
  return result;
}

// A child of a move: at the horizon and not in check, HorizonSearch does the same work.
inline int ChildSearch(int alpha, int beta, int depth, int ply, bool inCheck) {
  if (depth <= 0 && !inCheck) return HorizonSearch(alpha, beta, depth, ply);
  return Search(alpha, beta, depth, ply, false, inCheck);
}

// A node's moves: every evasion in check, else all; ordered hash move, captures by exchange
// value, mate killer, killer, history.
// The result is the hash move's index in the list, -1 when it is not one of the moves.
inline int NodeMoves(int ply, bool inCheck, Move hashMove) {
  const Position& pos = g_searchPos;
  MoveList& list = g_search.lists[ply];
  if (inCheck)
    list.GenCheckEvasions(pos);
  else
    list.GenAllMoves(pos);
  return ScoreNodeMoves(list, pos, hashMove, g_killers[ply], g_mateKillers[ply]);
}

// The score of a move whose child child(alpha, beta) searches. The first move gets the full
// window; after it a null window only proves a move worse, and one that is not gets the full
// window.
template <class Child>
FORCE_INLINE int PrincipalVariationSearch(int alpha, int beta, int legal, Child child) {
  if (legal == 1) return -child(-beta, -alpha);
  int s = -child(-alpha - 1, -alpha);
  if (s > alpha && s < beta) s = -child(-beta, -alpha);
  return s;
}

template <bool LAWLESS_ENTRY>
int Search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck) {
  Position& pos = g_searchPos;
  const bool isPV = beta - alpha > 1;
  if (depth > NULL_MOVE_REDUCTION && NullMoveAllowed(pos, afterNull, inCheck, isPV))
    PREFETCH_HASH(HashKeyAfterNull(pos));
  // Steps 1 to 4.
  Move hashMove;
  if (int result;
      SearchHead<LAWLESS_ENTRY>(alpha, beta, depth, ply, afterNull, inCheck, hashMove, result))
    return result;

  // The slots of the children searched first, the pass's (on entry, above) and the hash
  // move's, are asked for early: their probes are far enough off for the fetches to arrive,
  // where the prefetch before each child would leave a few hundred instructions.
  if (hashMove) PREFETCH_HASH(pos.KeyAfter(hashMove));

  // Step 5. Futility: with so little depth left the search rarely moves the static value by
  // more than the margin, so a value that far below alpha goes to quiescence and one that far
  // above beta cuts. Not in check, where the static value means little, nor on the PV.
  if (depth >= 1 && depth <= FUTILITY_DEPTH && !inCheck && !isPV) {
    const int m = FUTILITY_MARGIN[depth];
    const int e = Evaluate(pos, alpha - m, beta + m);
    if (e <= alpha - m) return QSearch<LAWLESS_ENTRY>(alpha, beta, ply, 0, false);
    if (e >= beta + m) return beta;
  }

  // Step 6. Null move: when even passing leaves the opponent unable to reach beta in a
  // shallower search, a real move would too, and the node cuts at a fraction of the cost.
  // Not in check, nor on the PV, nor twice in a row.
  if (depth >= NULL_MOVE_MIN_DEPTH && NullMoveAllowed(pos, afterNull, inCheck, isPV) &&
      pos.MakeNullMove()) {
    // Out of check, a pass gives check only to a position no move can lead to.
    const bool check = LAWLESS_ENTRY && pos.InCheck();
    const int s =
        depth <= NULL_MOVE_REDUCTION
            ? -QSearch(-beta, -beta + 1, ply + 1, 0, check)
            : -Search(-beta, -beta + 1, depth - NULL_MOVE_REDUCTION, ply + 1, true, check);
    pos.UnmakeNullMove();
    if (g_stop) return alpha;
    if (s >= beta) return beta;
  }

  // Step 7. Moves.
  MoveList& list = g_search.lists[ply];
  const int hashIndex = NodeMoves(ply, inCheck, hashMove);

  // Step 8. The move loop.
  Move best;
  int type = HASH_ALPHA;
  int legal = 0;
  MovePicker<g_searchPos> picker(list, hashIndex, hashMove);
  for (Move mv; picker.Next(mv);) {
    const bool mayCheck = LAWLESS_ENTRY || pos.MayGiveCheck(mv);
    if (!MakeSearchMove(pos, mv, inCheck, depth <= PAWN_PREFETCH_DEPTH)) continue;
    ++legal;
    bool check;
    const int newDepth = NewDepth(pos, mv, depth, mayCheck, check);
    int s;
    // Late-move reduction: good ordering puts the moves that matter first, so late quiet
    // moves are searched a ply shallower; one that still beats alpha is searched again in full.
    if (!isPV && !inCheck && !mv.IsCaptureOrPromotion() && legal > LMR_MOVES && depth > LMR_DEPTH) {
      s = -Search(-alpha - 1, -alpha, newDepth - LMR_REDUCTION, ply + 1, false, check);
      if (s > alpha) s = -Search(-alpha - 1, -alpha, newDepth, ply + 1, false, check);
      if (s > alpha && s < beta) s = -Search(-beta, -alpha, newDepth, ply + 1, false, check);
    } else {
      s = PrincipalVariationSearch(alpha, beta, legal, [&](int a, int b) {
        return ChildSearch(a, b, newDepth, ply + 1, check);
      });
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

  // Step 9. Mate, stalemate and the fifty-move rule; the result goes to the table.
  int result;
  if (legal == 0)
    result = inCheck ? ply - CHECKMATE_SCORE : 0;
  else
    result = pos.m_fifty >= 100 ? 0 : alpha;
  RecordHash(pos, best, depth, result, type, ply);
  return result;
}

// A lawless position is one whose side not to move is in check.
inline bool IsLawless(const Position& pos) {
  return pos.IsAttacked(pos.m_Kings[pos.m_side ^ 1], pos.m_side);
}

}  // namespace

void ResetThink(int mode, bool clearHash, InputPoll poll, RootMoveHook onRootMove) {
  g_nodes = 0;
  g_thinkMode = mode;
  g_stop = STOP_NONE;
  g_startTime = NowMs();
  g_search.poll = poll;
  g_search.onRootMove = onRootMove;
  ClearHistory();
  ClearKillers();
  if (clearHash) ClearHash();
}

Position& SearchPosition() { return g_searchPos; }

int Quiescence(int alpha, int beta, int ply, int qply) {
  const Position& pos = g_searchPos;
  ScheduleNodeDuties();
  g_PV[ply].clear();
  const bool inCheck = pos.InCheck();
  return IsLawless(pos) ? QSearch<true>(alpha, beta, ply, qply, inCheck)
                        : QSearch(alpha, beta, ply, qply, inCheck);
}

int AlphaBeta(int alpha, int beta, int depth, int ply, bool afterNull) {
  const Position& pos = g_searchPos;
  ScheduleNodeDuties();
  g_PV[ply].clear();
  const bool inCheck = pos.InCheck();
  return IsLawless(pos) ? Search<true>(alpha, beta, depth, ply, afterNull, inCheck)
                        : Search(alpha, beta, depth, ply, afterNull, inCheck);
}

int RootSearch(const Position& root, int alpha, int beta, int depth) {
  Position& pos = g_searchPos;
  pos = root;
  const bool inCheck = pos.InCheck();

  ++g_nodes;
  ++g_hashAge;
  // The think drivers change the limits and the iteration line between root searches.
  ScheduleNodeDuties();
  g_PV[0].clear();
  for (RootLine& r : g_rootLines) {
    r.m_line.clear();
    r.m_score = -INFINITY_SCORE;
  }

  Move hashMove;
  if (const HashEntry* e = ProbeHash(pos)) hashMove = e->m_move;

  MoveList& list = g_search.lists[0];
  const int hashIndex = NodeMoves(0, inCheck, hashMove);

  Move best;
  int type = HASH_ALPHA;
  int legal = 0;
  MovePicker<g_searchPos> picker(list, hashIndex, hashMove);
  for (Move mv; picker.Next(mv);) {
    LimitSpeed();
    if (!pos.MakeMove(mv)) continue;
    ++legal;
    if (g_search.onRootMove) g_search.onRootMove(mv, legal);
    // The root may be any position, so every check is tested here; below it every position
    // came from a legal move.
    bool check;
    const int newDepth = NewDepth(pos, mv, depth, true, check);
    g_PV[1].clear();
    int s;
    if (g_multiPV >= 2) {
      // MultiPV window: every root move needs a score of its own to rank the extra lines by,
      // not just the proof that it is no better than the best.
      s = -Search(-beta - MULTIPV_MARGIN, -alpha + MULTIPV_MARGIN, newDepth, 1, false, check);
    } else {
      s = PrincipalVariationSearch(alpha, beta, legal, [&](int a, int b) {
        return Search(a, b, newDepth, 1, false, check);
      });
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
