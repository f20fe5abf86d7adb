// Move ordering: the sort tiers, the scoring of a node's moves and the picker that hands them
// out best first.
#pragma once

#include <algorithm>
#include <cstring>

#include "bitops.h"
#include "history.h"
#include "movegen.h"
#include "platform.h"
#include "see.h"
#include "tt.h"

// Sort tiers, strictly decreasing: the exchange value added to SORT_CAPTURE lies in
// (-20000, 2300], and history counters are halved before they reach SORT_KILLER.
constexpr int32_t SORT_HASH = 1 << 30;
constexpr int32_t SORT_CAPTURE = 1 << 29;
constexpr int32_t SORT_MATE_KILLER = 3 << 27;
constexpr int32_t SORT_KILLER = 1 << 28;

// Sort values for the entries from first on; pos must be the position the list was generated
// from. Where DEFER_EXCHANGES, the captures and promotions other than the hash move are left
// unscored, for ScoreExchanges to finish; returns the hash move's index, -1 when it is not in
// the list. FETCH_CAPTURES asks for each capture's child slot as the capture is reached
// (ScoreNodeMoves). Always inline: its call cost about as much as its test of the special
// moves saves.
template <bool DEFER_EXCHANGES, bool FETCH_CAPTURES = false>
FORCE_INLINE int ScoreMoves(MoveList& list, const Position& pos, Move hashMove, Move killer,
                            Move mateKiller, int first = 0) {
  // A capture or promotion is scored by its exchange unless it is the hash move; the killers,
  // quiet moves, can never be one. Nearly every quiet move is none of the three either: a set
  // of their target squares (by the square's low five bits, to fit one word on every target)
  // lets the others past with one bit test rather than three comparisons. An empty move marks
  // a square too, which costs nothing but a closer look at the moves to it.
  const uint32_t marked = uint32_t(1) << (hashMove.To() & 31) | uint32_t(1) << (killer.To() & 31) |
                          uint32_t(1) << (mateKiller.To() & 31);
  MoveEntry* const begin = &list[0];
  MoveEntry* const end = begin + list.Size();
  MoveEntry* hash = nullptr;
  for (MoveEntry* e = begin + first; e != end; ++e) {
    const Move mv = e->m_mv;
    int32_t value;
    if (mv.IsCaptureOrPromotion()) {
      if constexpr (FETCH_CAPTURES) PREFETCH_HASH(pos.KeyAfter(mv));
      if (mv == hashMove) {
        hash = e;
        value = SORT_HASH;
      } else if constexpr (DEFER_EXCHANGES) {
        continue;
      } else {
        value = SORT_CAPTURE + SEE(pos, mv);
      }
    } else if (!((marked >> (mv.To() & 31)) & 1)) {
      value = History(mv);
    } else if (mv == hashMove) {
      hash = e;
      value = SORT_HASH;
    } else if (mv == mateKiller) {
      value = SORT_MATE_KILLER;
    } else if (mv == killer) {
      value = SORT_KILLER;
    } else {
      value = History(mv);
    }
    e->m_value = value;
  }
  return hash ? int(hash - begin) : -1;
}

FORCE_INLINE void MoveList::UpdateScores(const Position& pos, Move hashMove, Move killer,
                                         Move mateKiller, int first) {
  ScoreMoves<false>(*this, pos, hashMove, killer, mateKiller, first);
}

// The exchange values ScoreMoves<true> left out. They depend on the position alone, so they
// may be worked out after the hash move's search, when the history has moved on.
inline void ScoreExchanges(MoveList& list, const Position& pos, Move hashMove) {
  MoveEntry* const end = &list[0] + list.Size();
  for (MoveEntry* e = &list[0]; e != end; ++e)
    if (e->m_mv.IsCaptureOrPromotion() && e->m_mv != hashMove)
      e->m_value = SORT_CAPTURE + SEE(pos, e->m_mv);
}

// Scores a node's moves for the picker, the hash move's index its result (-1 when absent, and
// always where !LAZY_EXCHANGE_SCORES).
// When the hash move is in the list it is handed out first whatever the other values, so the
// exchanges, the dear part of the scoring, wait until a second move is asked for: at a node
// where the hash move cuts they are never needed. The history values are read now, as the hash
// move's subtree changes them.
// With no hash move the first move is most often a capture, and its child's slot would be asked
// for only as the move is made, a few hundred instructions before the child's probe: where
// FETCH_CAPTURE_SLOTS, each capture's slot is asked for as its exchange is worked out, so that
// the first one's is on its way while the rest are scored.
FORCE_INLINE int ScoreNodeMoves(MoveList& list, const Position& pos, Move hashMove, Move killer,
                                Move mateKiller) {
  if (FETCH_CAPTURE_SLOTS && !hashMove) {
    ScoreMoves<false, FETCH_CAPTURE_SLOTS>(list, pos, hashMove, killer, mateKiller);
    return -1;
  }
  if (!LAZY_EXCHANGE_SCORES || !hashMove) {
    ScoreMoves<false>(list, pos, hashMove, killer, mateKiller);
    return -1;
  }
  const int hash = ScoreMoves<true>(list, pos, hashMove, killer, mateKiller);
  if (hash < 0) ScoreExchanges(list, pos, hashMove);
  return hash;
}

// Brings the best of entries n.. to n by swapping each strictly better later entry in
// turn (equal values never swap) and returns it.
// Which later entries are better is what no predictor guesses. Where BRANCH_FREE_SELECTS, a
// branch on it cost more than a walk without one: each entry goes back either as it was or as
// the one it displaces (SelectStep), with the best so far held as one word. Elsewhere
// the walk branches: the entry at n is held in registers while the later ones are compared
// with it, and an entry past the last, above every value, ends the walk, so that the step over
// an entry that is no better needs no test of the bound.
inline Move MoveList::GetNthBest(int n) {
  if constexpr (BRANCH_FREE_SELECTS) {
    static_assert(sizeof(MoveEntry) == sizeof(U64));
    MoveEntry* const end = m_data + m_size;
    U64 best;
    std::memcpy(&best, static_cast<const void*>(&m_data[n]), sizeof best);
    int32_t bestValue = m_data[n].m_value;
    for (MoveEntry* e = m_data + n + 1; e < end; ++e) {
      U64 entry;
      std::memcpy(&entry, static_cast<const void*>(e), sizeof entry);
      SelectStep(best, bestValue, entry, e->m_value);
      std::memcpy(static_cast<void*>(e), &entry, sizeof entry);
    }
    std::memcpy(static_cast<void*>(&m_data[n]), &best, sizeof best);
    return m_data[n].m_mv;
  } else {
    MoveEntry* const end = m_data + m_size;
    end->m_value = INT32_MAX;
    MoveEntry best = m_data[n];
    for (MoveEntry* e = m_data + n + 1;; ++e) {
      // Four entries a step, which saves most of the step's pointer update and branch back.
      // Each entry is read only when those before it were no better, so none of them was the
      // end mark, and no read lies past it.
      for (;; e += 4) {
        if (e[0].m_value > best.m_value) break;
        if (e[1].m_value > best.m_value) {
          e += 1;
          break;
        }
        if (e[2].m_value > best.m_value) {
          e += 2;
          break;
        }
        if (e[3].m_value > best.m_value) {
          e += 3;
          break;
        }
      }
      if (e == end) break;
      const MoveEntry better = *e;
      *e = best;
      best = better;
    }
    m_data[n] = best;
    return best.m_mv;
  }
}

// Hands out a node's moves best first, each with its child's table slot asked for before the
// move is made: the child's probe follows a few hundred instructions later, and the slot is
// almost never in the caches. Once the first move has not cut off, most likely none will, so
// from the second move on the next TABLE_FETCHES_AHEAD moves are selected ahead too, and their
// slots arrive during this move's subtree, several fetches at a time. Selection reads only the
// entries after the last one selected, which nothing changes meanwhile. POS, the position the
// list was generated from as it stands whenever Next is called, is a fixed object: held in the
// picker, it cost the search a load at every selection.
// Given the hash move's index from ScoreNodeMoves, the picker hands that move out first
// unselected (below the root the search has asked for its slot already), and finishes the scores
// and the first selection only for a second move: that selection brings the hash move to the front
// and leaves the rest as it would have before the first move.
template <const Position& POS>
class MovePicker {
public:
  explicit MovePicker(MoveList& list, int hashIndex = -1, Move hashMove = Move())
      : m_list(list), m_size(list.Size()), m_hashIndex(hashIndex), m_hashMove(hashMove) {}

  // False once every move has been handed out. The first two moves are selected as they are
  // asked for, each later one while an earlier one is searched.
  bool Next(Move& mv) {
    const int i = m_next++;
    if (i >= m_size) return false;
    if (i == m_selected) {
      if (m_hashIndex >= 0) {
        // The hash move stands for the first selection until a second move is asked for.
        if (i == 0) {
          m_selected = 1;
          mv = m_hashMove;
          return true;
        }
        FinishFirst();
      }
      Select(m_selected++);
    }
    mv = m_list[i].m_mv;
    if (i > 0) {
      const int last = std::min(i + TABLE_FETCHES_AHEAD, m_size - 1);
      while (m_selected <= last) Select(m_selected++);
    }
    return true;
  }

private:
  // Out of line: inlined twice, it would make Next too large to be inlined into the loops.
  NOINLINE void Select(int i) {
    m_list.GetNthBest(i);
    PREFETCH_HASH(POS.KeyAfter(m_list[i].m_mv));
  }

  // Out of line: most nodes that have a hash move never get here.
  NOINLINE void FinishFirst() {
    ScoreExchanges(m_list, POS, m_hashMove);
    m_list.GetNthBest(0);
  }

  MoveList& m_list;
  const int m_size;
  const int m_hashIndex;
  const Move m_hashMove;
  int m_next = 0;
  // The moves before this one are selected (the first, while the hash move stands for it, not).
  int m_selected = 0;
};
