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
  void Clear() { m_size = 0; }
  int Size() const { return m_size; }
  void Add(Move mv);
  MoveEntry& operator[](int i) { return m_data[i]; }
  const MoveEntry& operator[](int i) const { return m_data[i]; }

  void GenAllMoves(const Position& pos);
  void GenCaptures(const Position& pos);
  void GenCheckEvasions(const Position& pos);
  void AddSimpleChecks(const Position& pos);

  MoveEntry m_data[MAX_MOVES];
  int m_size = 0;
};

// Leaf count of the legal move tree below pos to the given depth (pos is restored).
U64 Perft(Position& pos, int depth);
