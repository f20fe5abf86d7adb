// Move lists and the four pseudo-legal generators. Legality is settled by Position::MakeMove.
#pragma once

#include <utility>

#include "history.h"
#include "position.h"

constexpr int MAX_MOVES = 256;

// Exchange values, by piece code; independent of the material values.
extern const int SEE_VALUE[14];

// Sort tiers, strictly decreasing: the exchange value added to SORT_CAPTURE lies in
// (-20000, 2300], and history counters are halved before they reach SORT_KILLER.
constexpr int32_t SORT_HASH = 1 << 30;
constexpr int32_t SORT_CAPTURE = 1 << 29;
constexpr int32_t SORT_MATE_KILLER = 3 << 27;
constexpr int32_t SORT_KILLER = 1 << 28;

// Whether a move captures or promotes: its captured and promotion fields (bits 16-23) are
// NOPIECE, 0, only for a quiet move.
constexpr bool IsCaptureOrPromotion(Move mv) { return (mv.ToInt() & 0x00FF0000) != 0; }
static_assert(NOPIECE == 0 && Move(A2, A1, PB, RW, QB).ToInt() >> 16 == (QB << 4 | RW));

struct MoveEntry {
  Move m_mv;
  int32_t m_value;
};

class MoveList {
public:
  // The entries are left unset: a list is built at every node, and zeroing 256 of them
  // would cost more than generating the moves.
  MoveList() {}

  void Clear() { m_size = 0; }
  int Size() const { return m_size; }
  // A set-up with far more pieces than a game allows could yield more moves than fit; those
  // are dropped rather than written past the end.
  void Add(Move mv) {
    if (m_size < MAX_MOVES) m_data[m_size++].m_mv = mv;
  }
  MoveEntry& operator[](int i) { return m_data[i]; }
  const MoveEntry& operator[](int i) const { return m_data[i]; }

  void GenAllMoves(const Position& pos);
  void GenCaptures(const Position& pos);
  void GenCheckEvasions(const Position& pos);
  void AddSimpleChecks(const Position& pos);
  // GenAllMoves' body; CHECKED tests the room before every move, which only set-ups with
  // more pieces than a game allows need.
  template <bool CHECKED>
  void GenAllMovesInto(const Position& pos);

  // Sort values for every entry; pos must be the position the list was generated from.
  // Always inline: its call cost about as much as its test of the special moves saves.
  void UpdateScores(const Position& pos, Move hashMove, Move killer, Move mateKiller);
  // Brings the best of entries n.. to n by swapping each strictly better later entry in
  // turn (equal values never swap) and returns it.
  // The entry at n is held in registers while the later ones are compared with it. An entry
  // past the last, above every value, ends the walk, so that the step over an entry that is no
  // better needs no test of the bound.
  Move GetNthBest(int n) {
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

  union {
    MoveEntry m_data[MAX_MOVES + 1];  // and room for GetNthBest's end mark
  };
  int m_size = 0;
};

// The pieces of side that attack to when exactly the squares of occ are occupied.
U64 GetAttackers(const Position& pos, FLD to, COLOR side, U64 occ);
// Material balance for the mover of the exchange mv starts on its target square, both sides
// recapturing with their least valuable piece and free to stop. Of equal-valued attackers
// (knights and bishops count alike) the one on the highest square goes first. pos is left
// unchanged.
int SEE(const Position& pos, Move mv);

// Leaf count of the legal move tree below pos to the given depth (pos is restored); depth 0
// counts 1. Each level keeps one move list on the stack, and MakeMove refuses moves once the
// undo stack is full, so the recursion never goes deeper than MAX_UNDO levels.
U64 Perft(Position& pos, int depth);

FORCE_INLINE void MoveList::UpdateScores(const Position& pos, Move hashMove, Move killer,
                                         Move mateKiller) {
  // A capture or promotion is scored by its exchange unless it is the hash move; the killers,
  // quiet moves, can never be one. Nearly every quiet move is none of the three either: a set
  // of their target squares (by the square's low five bits, to fit one word on every target)
  // lets the others past with one bit test rather than three comparisons. An empty move marks
  // a square too, which costs nothing but a closer look at the moves to it.
  const uint32_t marked = uint32_t(1) << (hashMove.To() & 31) | uint32_t(1) << (killer.To() & 31) |
                          uint32_t(1) << (mateKiller.To() & 31);
  MoveEntry* const end = m_data + m_size;
  for (MoveEntry* e = m_data; e != end; ++e) {
    const Move mv = e->m_mv;
    int32_t value;
    if (IsCaptureOrPromotion(mv))
      value = mv == hashMove ? SORT_HASH : SORT_CAPTURE + SEE(pos, mv);
    else if (!((marked >> (mv.To() & 31)) & 1))
      value = History(mv);
    else if (mv == hashMove)
      value = SORT_HASH;
    else if (mv == mateKiller)
      value = SORT_MATE_KILLER;
    else if (mv == killer)
      value = SORT_KILLER;
    else
      value = History(mv);
    e->m_value = value;
  }
}
