// Move lists and the four pseudo-legal generators. Legality is settled by Position::MakeMove.
#pragma once

#include <utility>

#include "position.h"

constexpr int MAX_MOVES = 256;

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

  // Move ordering, defined beside the history tables and sort tiers it uses (moveorder.h):
  // sort values for the entries from first on, and the selection step that hands the best of
  // the rest out.
  void UpdateScores(const Position& pos, Move hashMove, Move killer, Move mateKiller,
                    int first = 0);
  Move GetNthBest(int n);

  union {
    MoveEntry m_data[MAX_MOVES + 1];  // and room for GetNthBest's end mark
  };
  int m_size = 0;
};
