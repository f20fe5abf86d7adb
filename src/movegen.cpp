// One piece loop per kind, each generator giving its targets; moves stored through a cursor.
#include "movegen.h"

#include <cassert>

namespace {

// Appends to a list through a cursor kept in a register: added through the list itself, every
// move stored would make the compiler reload the size, which that store might alias. The list
// learns its new size when the sink goes. A CHECKED sink drops, like MoveList::Add, the moves
// past the capacity; the unchecked one serves only where the moves are known to fit.
template <bool CHECKED>
class Sink {
public:
  explicit Sink(MoveList& list)
      : m_list(list), m_cur(list.m_data + list.m_size), m_end(list.m_data + MAX_MOVES) {}
  ~Sink() { m_list.m_size = int(m_cur - m_list.m_data); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  void Add(Move mv) {
    if (!CHECKED || m_cur < m_end) (m_cur++)->m_mv = mv;
  }

private:
  MoveList& m_list;
  MoveEntry* m_cur;
  MoveEntry* const m_end;
};

// The most moves the side to move can have: a queen 27, a rook 14, a bishop 13, a knight or
// a king 8, a pawn 12 (a push and two captures, each promoting four ways), and en passant and
// castling 2 each. Any real game stays far below the list's capacity, so the full generator
// tests the room once against this rather than at every move. Captures, checks and evasions
// are few: for them the test once a list would cost about as much as it saves.
inline int MoveBound(const Position& pos) {
  const int* n = pos.m_count + pos.m_side;
  return 27 * n[QUEEN] + 14 * n[ROOK] + 13 * n[BISHOP] + 8 * (n[KNIGHT] + n[KING]) + 12 * n[PAWN] +
         4;
}

// Every generator walks pieces and targets with PopLSB, so the order of the list is the
// descending square order; callers (the search's tie-breaks, the console listing) see it.

template <class S>
inline void AddPromotions(S& list, FLD from, FLD to, PIECE pawn, PIECE captured) {
  COLOR side = GetColor(pawn);
  list.Add(Move(from, to, pawn, captured, QUEEN | side));
  list.Add(Move(from, to, pawn, captured, ROOK | side));
  list.Add(Move(from, to, pawn, captured, BISHOP | side));
  list.Add(Move(from, to, pawn, captured, KNIGHT | side));
}

template <class S>
inline void AddTargets(S& list, const Position& pos, FLD from, PIECE piece, U64 targets) {
  while (targets) {
    FLD to = PopLSB(targets);
    list.Add(Move(from, to, piece, pos.m_board[to]));
  }
}

struct Sides {
  COLOR side, opp;
  U64 own, enemy, occ;
  int forward, startRow, eveRow;

  explicit Sides(const Position& pos) : Sides(pos, pos.m_side) {}
  // With a constant mover, everything that depends only on it folds into the code.
  Sides(const Position& pos, COLOR mover)
      : side(mover),
        opp(mover ^ 1),
        own(pos.m_bitsAll[mover]),
        enemy(pos.m_bitsAll[mover ^ 1]),
        occ(own | enemy),
        forward(mover == WHITE ? -8 : 8),
        startRow(mover == WHITE ? 6 : 1),
        eveRow(mover == WHITE ? 1 : 6) {}
};

// The pawns of the side, each with its pushes and then its captures. A push is added when it
// lands in pushMask, a capture when it lands in captureMask. Without QUIET_PUSHES only the
// pushes that promote are made. The double step needs only its own square in the mask.
template <bool QUIET_PUSHES, class S>
inline void AddPawnMoves(S& list, const Position& pos, const Sides& s, U64 pawns, U64 pushMask,
                         U64 captureMask) {
  const PIECE pawn = PAWN | s.side;
  for (U64 bb = pawns; bb;) {
    const FLD from = PopLSB(bb);
    const FLD ahead = FLD(from + s.forward);
    const int row = Row(from);
    const bool onEve = row == s.eveRow;
    if ((QUIET_PUSHES || onEve) && pos.m_board[ahead] == NOPIECE) {
      const bool aheadIn = (pushMask & SquareBit(ahead)) != 0;
      if (QUIET_PUSHES && row == s.startRow) {
        if (aheadIn) list.Add(Move(from, ahead, pawn));
        const FLD twoAhead = FLD(ahead + s.forward);
        if (pos.m_board[twoAhead] == NOPIECE && (pushMask & SquareBit(twoAhead)))
          list.Add(Move(from, twoAhead, pawn));
      } else if (aheadIn) {
        if (onEve)
          AddPromotions(list, from, ahead, pawn, NOPIECE);
        else
          list.Add(Move(from, ahead, pawn));
      }
    }
    for (U64 targets = BB_PAWN_ATTACKS[from][s.side] & captureMask; targets;) {
      const FLD to = PopLSB(targets);
      if (onEve)
        AddPromotions(list, from, to, pawn, pos.m_board[to]);
      else
        list.Add(Move(from, to, pawn, pos.m_board[to]));
    }
  }
}

// The pawns of side that attack at least one square of targets. A white pawn attacks the
// squares 9 and 7 below its index (one row up, one column left or right), which are the bits
// 9 and 7 above its own; a black pawn the mirror.
inline U64 PawnsAttacking(U64 pawns, COLOR side, U64 targets) {
  constexpr U64 NOT_FILE_A = 0x7F7F7F7F7F7F7F7FULL;
  constexpr U64 NOT_FILE_H = 0xFEFEFEFEFEFEFEFEULL;
  if (side == WHITE) return pawns & (((targets >> 9) & NOT_FILE_A) | ((targets >> 7) & NOT_FILE_H));
  return pawns & (((targets << 7) & NOT_FILE_A) | ((targets << 9) & NOT_FILE_H));
}

template <class S>
inline void AddEnPassant(S& list, const Position& pos, const Sides& s) {
  if (pos.m_ep == NF) return;
  PIECE pawn = PAWN | s.side;
  U64 from = BB_PAWN_ATTACKS[pos.m_ep][s.opp] & pos.m_bits[pawn];
  while (from) list.Add(Move(PopLSB(from), pos.m_ep, pawn, PAWN | s.opp));
}

// Every piece of one kind, each with the squares targets(from) gives it. Forced inline, with
// the target rule, into each generator's own loop.
template <class S, class Targets>
FORCE_INLINE void AddKindMoves(S& list, const Position& pos, PIECE piece, Targets targets) {
  for (U64 bb = pos.m_bits[piece]; bb;) {
    const FLD from = PopLSB(bb);
    AddTargets(list, pos, from, piece, targets(from));
  }
}

// A slider's targets within a mask of few squares, usually off its lines even on an empty
// board: the empty-board rays rule it out before its attack lookup is paid for.
inline U64 DiagonalTargets(FLD from, U64 occ, U64 mask) {
  return BB_BISHOP_ATTACKS[from] & mask ? BishopAttacks(from, occ) & mask : 0;
}
inline U64 StraightTargets(FLD from, U64 occ, U64 mask) {
  return BB_ROOK_ATTACKS[from] & mask ? RookAttacks(from, occ) & mask : 0;
}

// Knights, bishops, rooks and queens, in that order, each to the squares of mask.
template <class S>
inline void AddPieceMoves(S& list, const Position& pos, const Sides& s, U64 mask) {
  AddKindMoves(list, pos, KNIGHT | s.side, [&](FLD f) { return BB_KNIGHT_ATTACKS[f] & mask; });
  AddKindMoves(list, pos, BISHOP | s.side, [&](FLD f) { return BishopAttacks(f, s.occ) & mask; });
  AddKindMoves(list, pos, ROOK | s.side, [&](FLD f) { return RookAttacks(f, s.occ) & mask; });
  AddKindMoves(list, pos, QUEEN | s.side, [&](FLD f) { return QueenAttacks(f, s.occ) & mask; });
}

template <class S>
inline void AddCastlings(S& list, const Position& pos, const Sides& s) {
  // The rights stand only while king and rook are on their start squares (MakeMove and
  // SetFEN see to that), so the rook is not looked for here.
  // Black's squares are White's mirrored top to bottom.
  const auto sq = [mirror = s.side == WHITE ? 0 : 56](FLD f) { return FLD(f ^ mirror); };
  const uint8_t kingSide = s.side == WHITE ? WHITE_CAN_O_O : BLACK_CAN_O_O;
  const uint8_t queenSide = s.side == WHITE ? WHITE_CAN_O_O_O : BLACK_CAN_O_O_O;
  const PIECE king = KING | s.side;
  const PIECE* b = pos.m_board;
  if ((pos.m_castlings & kingSide) && b[sq(F1)] == NOPIECE && b[sq(G1)] == NOPIECE &&
      !pos.IsAttacked(sq(E1), s.opp) && !pos.IsAttacked(sq(F1), s.opp) &&
      !pos.IsAttacked(sq(G1), s.opp))
    list.Add(Move(sq(E1), sq(G1), king));
  // B1 must be empty but may be attacked: the king never crosses it.
  if ((pos.m_castlings & queenSide) && b[sq(D1)] == NOPIECE && b[sq(C1)] == NOPIECE &&
      b[sq(B1)] == NOPIECE && !pos.IsAttacked(sq(E1), s.opp) && !pos.IsAttacked(sq(D1), s.opp) &&
      !pos.IsAttacked(sq(C1), s.opp))
    list.Add(Move(sq(E1), sq(C1), king));
}

}  // namespace

// The row from which each side's pawns promote with their next step: the seventh rank for
// White (squares A7..H7, bits 55..48), the second for Black.
constexpr U64 EVE_RANK[2] = {0x00FF000000000000ULL, 0x000000000000FF00ULL};

namespace {

void GenAllMovesChecked(MoveList& list, const Position& pos);

// The full generator for one mover: its pawn steps, rows and castling squares are constants
// then, which frees the registers they held in the pawn loop.
template <bool CHECKED, COLOR SIDE>
void GenAllMovesFor(MoveList& list, const Position& pos) {
  list.m_size = 0;
  Sink<CHECKED> out(list);
  Sides s(pos, SIDE);
  AddPawnMoves<true>(out, pos, s, pos.m_bits[PAWN | SIDE], ~0ULL, s.enemy);
  AddEnPassant(out, pos, s);
  AddPieceMoves(out, pos, s, ~s.own);
  PIECE king = KING | SIDE;
  for (U64 bb = pos.m_bits[king]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(out, pos, from, king, BB_KING_ATTACKS[from] & ~s.own);
    if (from == (SIDE == WHITE ? E1 : E8)) AddCastlings(out, pos, s);
  }
}

}  // namespace

template <bool CHECKED>
void MoveList::GenAllMovesInto(const Position& pos) {
  if (!CHECKED && MoveBound(pos) > MAX_MOVES) {
    GenAllMovesChecked(*this, pos);
    return;
  }
  if (pos.m_side == WHITE)
    GenAllMovesFor<CHECKED, WHITE>(*this, pos);
  else
    GenAllMovesFor<CHECKED, BLACK>(*this, pos);
}

namespace {

// Compiled once for each mover, like the full generator.
template <COLOR SIDE>
void GenCapturesFor(MoveList& list, const Position& pos) {
  list.m_size = 0;
  Sink<true> out(list);
  Sides s(pos, SIDE);
  // Only pawns about to promote or with something to take have moves here.
  const U64 pawns = pos.m_bits[PAWN | s.side];
  AddPawnMoves<false>(out, pos, s,
                      (pawns & EVE_RANK[s.side]) | PawnsAttacking(pawns, s.side, s.enemy), ~0ULL,
                      s.enemy);
  AddEnPassant(out, pos, s);
  // A bishop, or a queen along its diagonals, often has no enemy piece on its lines even on an
  // empty board (at home, behind its pawns): then its attack lookup is not paid for. A rook's
  // lines nearly always meet one.
  const U64 enemy = s.enemy, occ = s.occ;
  AddKindMoves(out, pos, KNIGHT | SIDE, [&](FLD f) { return BB_KNIGHT_ATTACKS[f] & enemy; });
  AddKindMoves(out, pos, BISHOP | SIDE, [&](FLD f) {
    return BB_BISHOP_ATTACKS[f] & enemy ? BishopAttacks(f, occ) & enemy : 0;
  });
  AddKindMoves(out, pos, ROOK | SIDE, [&](FLD f) { return RookAttacks(f, occ) & enemy; });
  AddKindMoves(out, pos, QUEEN | SIDE, [&](FLD f) {
    U64 targets = RookAttacks(f, occ);
    if (BB_BISHOP_ATTACKS[f] & enemy) targets |= BishopAttacks(f, occ);
    return targets & enemy;
  });
  AddKindMoves(out, pos, KING | SIDE, [&](FLD f) { return BB_KING_ATTACKS[f] & enemy; });
}

}  // namespace

void MoveList::GenCaptures(const Position& pos) {
  if (pos.m_side == WHITE)
    GenCapturesFor<WHITE>(*this, pos);
  else
    GenCapturesFor<BLACK>(*this, pos);
}

namespace {

// Whether the evasion generator is compiled once for each mover, like the others: on 32-bit
// x86 its two copies came out slower, with no registers to gain.
constexpr bool PER_MOVER_EVASIONS = TARGET_64BIT;

// The mover is SIDE, or pos's side to move when SIDE is neither colour.
template <int SIDE>
void GenCheckEvasionsFor(MoveList& list, const Position& pos) {
  Sides s(pos, SIDE == WHITE || SIDE == BLACK ? COLOR(SIDE) : pos.m_side);
  FLD k = pos.m_Kings[s.side];
  PIECE king = KING | s.side;
  // The evasion logic is built around one king standing on k; any other set-up gets the
  // full list, which is a superset of the legal replies too (from the out-of-line generator,
  // which keeps this rare case from weighing on the usual one).
  U64 kings = pos.m_bits[king];
  if (pos.m_board[k] != king || (kings & (kings - 1))) {
    GenAllMovesChecked(list, pos);
    return;
  }
  list.m_size = 0;
  Sink<true> out(list);

  U64 queens = pos.m_bits[QUEEN | s.opp];
  U64 checkers = (BB_PAWN_ATTACKS[k][s.side] & pos.m_bits[PAWN | s.opp]) |
                 (BB_KNIGHT_ATTACKS[k] & pos.m_bits[KNIGHT | s.opp]) |
                 (BB_KING_ATTACKS[k] & pos.m_bits[KING | s.opp]) |
                 (BishopAttacks(k, s.occ) & (pos.m_bits[BISHOP | s.opp] | queens)) |
                 (RookAttacks(k, s.occ) & (pos.m_bits[ROOK | s.opp] | queens));
  U64 target = checkers;
  for (U64 bb = checkers; bb;) target |= BB_BETWEEN[k][PopLSB(bb)];

  // Only pawns one or two steps short of a target square, or attacking one, can have a move
  // here; the walk over the rest found nothing. A white pawn's bit lies 8 (16) below those of
  // the squares ahead of it, a black pawn's above.
  const U64 pawns = pos.m_bits[PAWN | s.side];
  const U64 pushers =
      s.side == WHITE ? (target >> 8) | (target >> 16) : (target << 8) | (target << 16);
  AddPawnMoves<true>(out, pos, s,
                     pawns & (pushers | PawnsAttacking(pawns, s.side, s.enemy & target)), target,
                     s.enemy & target);
  // The pawn taken en passant may be the checker although the square it skipped is not in
  // the target set.
  AddEnPassant(out, pos, s);
  // The targets are a few squares on one line: most sliders are off it even on an empty
  // board, and are ruled out before their attack lookup.
  const U64 mask = target & ~s.own, occ = s.occ;
  const COLOR side = s.side;
  AddKindMoves(out, pos, KNIGHT | side, [&](FLD f) { return BB_KNIGHT_ATTACKS[f] & mask; });
  AddKindMoves(out, pos, BISHOP | side, [&](FLD f) { return DiagonalTargets(f, occ, mask); });
  AddKindMoves(out, pos, ROOK | side, [&](FLD f) { return StraightTargets(f, occ, mask); });
  AddKindMoves(out, pos, QUEEN | side, [&](FLD f) {
    return DiagonalTargets(f, occ, mask) | StraightTargets(f, occ, mask);
  });

  // Tested with the king still on k: a step away from a checking slider along its line passes
  // here and is refused by MakeMove.
  for (U64 bb = BB_KING_ATTACKS[k] & ~s.own; bb;) {
    FLD to = PopLSB(bb);
    if (!pos.IsAttacked(to, s.opp)) out.Add(Move(k, to, king, pos.m_board[to]));
  }
}

}  // namespace

void MoveList::GenCheckEvasions(const Position& pos) {
  if (!PER_MOVER_EVASIONS)
    GenCheckEvasionsFor<-1>(*this, pos);
  else if (pos.m_side == WHITE)
    GenCheckEvasionsFor<WHITE>(*this, pos);
  else
    GenCheckEvasionsFor<BLACK>(*this, pos);
}

namespace {

// Compiled once for each mover, like the generators.
template <COLOR SIDE>
void AddSimpleChecksFor(MoveList& list, const Position& pos) {
  Sides s(pos, SIDE);
  FLD ek = pos.m_Kings[s.opp];
  U64 empty = ~s.occ;
  U64 knightChecks = BB_KNIGHT_ATTACKS[ek] & empty;
  U64 bishopChecks = BishopAttacks(ek, s.occ) & empty;
  U64 rookChecks = RookAttacks(ek, s.occ) & empty;
  Sink<true> out(list);
  // The check squares are few, and usually off most sliders' lines even on an empty board:
  // the empty-board rays rule a slider out before its attack lookup is paid for. The queen's
  // two halves are tested apart, each against both kinds of check square.
  const U64 queenChecks = bishopChecks | rookChecks, occ = s.occ;
  AddKindMoves(out, pos, KNIGHT | SIDE, [&](FLD f) { return BB_KNIGHT_ATTACKS[f] & knightChecks; });
  if (!queenChecks) return;
  if (bishopChecks)
    AddKindMoves(out, pos, BISHOP | SIDE,
                 [&](FLD f) { return DiagonalTargets(f, occ, bishopChecks); });
  if (rookChecks)
    AddKindMoves(out, pos, ROOK | SIDE, [&](FLD f) { return StraightTargets(f, occ, rookChecks); });
  AddKindMoves(out, pos, QUEEN | SIDE, [&](FLD f) {
    return DiagonalTargets(f, occ, queenChecks) | StraightTargets(f, occ, queenChecks);
  });
}

}  // namespace

void MoveList::AddSimpleChecks(const Position& pos) {
  if (pos.m_side == WHITE)
    AddSimpleChecksFor<WHITE>(*this, pos);
  else
    AddSimpleChecksFor<BLACK>(*this, pos);
}

namespace {

// The generator with the room test at every move, for set-ups with more pieces than the bound
// allows; kept out of line so as not to weigh on the usual path.
NOINLINE void GenAllMovesChecked(MoveList& list, const Position& pos) {
  list.GenAllMovesInto<true>(pos);
}

}  // namespace

void MoveList::GenAllMoves(const Position& pos) { GenAllMovesInto<false>(pos); }

// The tests compare the checked generator's list with the usual one.
template void MoveList::GenAllMovesInto<true>(const Position& pos);
