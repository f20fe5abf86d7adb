// Worked out level by level: sliders behind a capturer join as it leaves, and bounds end it early.
#include "see.h"

#include <algorithm>

const int SEE_VALUE[14] = {0, 0, 100, 100, 400, 400, 400, 400, 600, 600, 1200, 1200, 20000, 20000};

U64 GetAttackers(const Position& pos, FLD to, COLOR side, U64 occ) {
  const U64 queens = pos.m_bits[QUEEN | side];
  return ((BB_PAWN_ATTACKS[to][side ^ 1] & pos.m_bits[PAWN | side]) |
          (BB_KNIGHT_ATTACKS[to] & pos.m_bits[KNIGHT | side]) |
          (BB_KING_ATTACKS[to] & pos.m_bits[KING | side]) |
          (BishopAttacks(to, occ) & (pos.m_bits[BISHOP | side] | queens)) |
          (RookAttacks(to, occ) & (pos.m_bits[ROOK | side] | queens))) &
         occ;
}

namespace {

// The least valuable attacker of a non-empty set, and its value. Knights and bishops are worth
// the same, so they form one class; within a class the first square of the walk (the highest
// index, PopLSB's first) wins, as the one-by-one walk would keep it. their is the piece sets
// offset by the side, m_bits + side, so that each kind is a fixed offset from it.
inline U64 LeastValuable(const U64* their, U64 attackers, int& value) {
  U64 set;
  if ((set = attackers & their[PAWN])) {
    value = SEE_VALUE[PAWN];
  } else if ((set = attackers & (their[KNIGHT] | their[BISHOP]))) {
    value = SEE_VALUE[KNIGHT];
  } else if ((set = attackers & their[ROOK])) {
    value = SEE_VALUE[ROOK];
  } else if ((set = attackers & their[QUEEN])) {
    value = SEE_VALUE[QUEEN];
  } else {
    set = attackers;
    value = SEE_VALUE[KING];
  }
  return set & (0 - set);
}

// The slider lines through an exchange's square, and the sliders on them of either side.
struct SliderLines {
  FLD to;
  U64 diagonalRays, straightRays, diagonal, straight;

  // The attacker on a leaves the square's attackers and the occupancy; a slider behind it on
  // its line joins them.
  void Take(U64 a, U64& occ, U64& attackers) const {
    occ ^= a;
    attackers ^= a;
    if (a & diagonalRays) {
      if (diagonal & occ) attackers |= BishopAttacks(to, occ) & diagonal & occ;
    } else if (a & straightRays) {
      if (straight & occ) attackers |= RookAttacks(to, occ) & straight & occ;
    }
  }
};

}  // namespace

// The exchange is worked out level by level rather than recursively: one attacker set for
// both colours is kept for the current occupancy, and only the slider rays through the square
// a capturer left are looked up again. As the exchange goes on, the balances at which either
// side could have stopped bound the result, and once the bounds meet the rest cannot change it.
int SEE(const Position& pos, Move mv) {
  const FLD to = mv.To();
  const PIECE promotion = mv.Promotion();
  int gain = SEE_VALUE[mv.Captured()];
  if (promotion != NOPIECE) gain += SEE_VALUE[promotion] - SEE_VALUE[PAWN];
  const int standing = SEE_VALUE[promotion != NOPIECE ? promotion : mv.Piece()];
  const U64* bits = pos.m_bits;
  U64 occ = pos.Occupied() & ~SquareBit(mv.From());
  // Only sliders on a line through the square can ever take part; with none there, the
  // attack lookup (a likely cache miss) is not needed.
  const U64 diagonalRays = BB_BISHOP_ATTACKS[to], straightRays = BB_ROOK_ATTACKS[to];
  const U64 queens = bits[QW] | bits[QB];
  const U64 diagonal = (bits[BW] | bits[BB] | queens) & diagonalRays;
  const U64 straight = (bits[RW] | bits[RB] | queens) & straightRays;
  U64 attackers = (BB_PAWN_ATTACKS[to][BLACK] & bits[PW]) |
                  (BB_PAWN_ATTACKS[to][WHITE] & bits[PB]) |
                  (BB_KNIGHT_ATTACKS[to] & (bits[NW] | bits[NB])) |
                  (BB_KING_ATTACKS[to] & (bits[KW] | bits[KB]));
  const COLOR mover = pos.m_side, opponent = mover ^ 1;
  // Nothing of the opponent's can ever take part: the move wins what it takes.
  if (!((attackers | diagonal | straight) & pos.m_bitsAll[opponent])) return gain;
  if (diagonal & occ) attackers |= BishopAttacks(to, occ) & diagonal;
  if (straight & occ) attackers |= RookAttacks(to, occ) & straight;
  attackers &= occ;

  // Each side in turn takes with its least valuable attacker, the opponent first. Its balance
  // if it stops instead bounds the mover's result: from above for the opponent, from below
  // for the mover. Once the bounds meet, the side to take next would not have let it come to
  // this. The two sides' turns are written out apart, so that neither tests whose turn it is.
  const U64* const theirs = bits + opponent;
  const U64* const ours = bits + mover;
  const U64 theirAll = pos.m_bitsAll[opponent], ourAll = pos.m_bitsAll[mover];
  const SliderLines lines = {to, diagonalRays, straightRays, diagonal, straight};
  U64 own = attackers & theirAll;
  if (!own) return gain;
  int value;
  lines.Take(LeastValuable(theirs, own, value), occ, attackers);
  int balance = gain - standing;  // the mover's, as the exchange stands
  int least = balance;            // the best the mover could have stopped at
  int most = gain;                // the opponent may let the gain stand
  for (;;) {
    if (least >= most) return most;
    int target = value;
    own = attackers & ourAll;
    if (!own) return least;
    lines.Take(LeastValuable(ours, own, value), occ, attackers);
    balance += target;
    most = std::min(most, balance);
    if (least >= most) return least;
    target = value;
    own = attackers & theirAll;
    if (!own) return most;
    lines.Take(LeastValuable(theirs, own, value), occ, attackers);
    balance -= target;
    least = std::max(least, balance);
  }
}
