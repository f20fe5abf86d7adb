// The last ply counted unmade: out of check, only kings, en passant and pins need a test.
#include "perft.h"

#include "movegen.h"

namespace {

// Number of moves of the list that MakeMove would accept. Out of check, only moves of pinned
// pieces, king moves and en passant need a closer look.
U64 CountLegal(const Position& pos, const MoveList& list) {
  if (pos.m_undoSize >= MAX_UNDO) return 0;  // MakeMove would refuse every move
  COLOR side = pos.m_side;
  COLOR opp = side ^ 1;
  FLD k = pos.m_Kings[side];
  int n = list.Size();
  if (pos.IsAttacked(k, opp)) {
    U64 count = 0;
    for (int i = 0; i < n; ++i) count += pos.IsLegal(list[i].m_mv);
    return count;
  }

  U64 own = pos.m_bitsAll[side];
  U64 occ = own | pos.m_bitsAll[opp];
  U64 queens = pos.m_bits[QUEEN | opp];
  U64 snipers = (BB_BISHOP_ATTACKS[k] & (pos.m_bits[BISHOP | opp] | queens)) |
                (BB_ROOK_ATTACKS[k] & (pos.m_bits[ROOK | opp] | queens));
  U64 pinned = 0;
  while (snipers) {
    FLD s = PopLSB(snipers);
    U64 between = BB_BETWEEN[k][s] & occ;
    if (between && !(between & (between - 1))) pinned |= between & own;
  }

  U64 count = 0;
  for (int i = 0; i < n; ++i) {
    Move mv = list[i].m_mv;
    FLD from = mv.From();
    FLD to = mv.To();
    PIECE piece = mv.Piece();
    if (piece == (KING | side)) {
      count += pos.IsLegal(mv);
    } else if (piece == (PAWN | side) && to == pos.m_ep) {
      count += pos.IsLegal(mv);
    } else if (pinned & BB_SINGLE[from]) {
      // A pinned piece may only move along the line through its king.
      count += ((BB_BETWEEN[k][to] & BB_SINGLE[from]) | (BB_BETWEEN[k][from] & BB_SINGLE[to])) != 0;
    } else {
      ++count;
    }
  }
  return count;
}

U64 PerftRec(Position& pos, int depth) {
  MoveList list;
  list.GenAllMoves(pos);
  if (depth == 1) return CountLegal(pos, list);
  U64 total = 0;
  for (int i = 0; i < list.Size(); ++i) {
    if (!pos.MakeMove(list[i].m_mv)) continue;
    total += PerftRec(pos, depth - 1);
    pos.UnmakeMove();
  }
  return total;
}

}  // namespace

U64 Perft(Position& pos, int depth) {
  if (depth <= 0) return 1;
  return PerftRec(pos, depth);
}
