// Move lists and the four pseudo-legal generators. Legality is settled by Position::MakeMove.
#pragma once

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

  union {
    MoveEntry m_data[MAX_MOVES];
  };
  int m_size = 0;
};

// Leaf count of the legal move tree below pos to the given depth (pos is restored); depth 0
// counts 1. Each level keeps one move list on the stack, and MakeMove refuses moves once the
// undo stack is full, so the recursion never goes deeper than MAX_UNDO levels.
U64 Perft(Position& pos, int depth);
