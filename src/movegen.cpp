#include "movegen.h"

#include <algorithm>
#include <cassert>

#include "history.h"

const int SEE_VALUE[14] = {0, 0, 100, 100, 400, 400, 400, 400, 600, 600, 1200, 1200, 20000, 20000};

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

// Knights, bishops, rooks and queens, in that order, each kind with its own target mask.
template <class S>
inline void AddPieceMoves(S& list, const Position& pos, const Sides& s, U64 knightMask,
                          U64 bishopMask, U64 rookMask, U64 queenMask) {
  PIECE piece = KNIGHT | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(list, pos, from, piece, BB_KNIGHT_ATTACKS[from] & knightMask);
  }
  piece = BISHOP | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(list, pos, from, piece, BishopAttacks(from, s.occ) & bishopMask);
  }
  piece = ROOK | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(list, pos, from, piece, RookAttacks(from, s.occ) & rookMask);
  }
  piece = QUEEN | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(list, pos, from, piece, QueenAttacks(from, s.occ) & queenMask);
  }
}

template <class S>
inline void AddPieceMoves(S& list, const Position& pos, const Sides& s, U64 mask) {
  AddPieceMoves(list, pos, s, mask, mask, mask, mask);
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
  PIECE piece = KNIGHT | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(out, pos, from, piece, BB_KNIGHT_ATTACKS[from] & s.enemy);
  }
  piece = BISHOP | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    if (BB_BISHOP_ATTACKS[from] & s.enemy)
      AddTargets(out, pos, from, piece, BishopAttacks(from, s.occ) & s.enemy);
  }
  piece = ROOK | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(out, pos, from, piece, RookAttacks(from, s.occ) & s.enemy);
  }
  piece = QUEEN | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    U64 targets = RookAttacks(from, s.occ);
    if (BB_BISHOP_ATTACKS[from] & s.enemy) targets |= BishopAttacks(from, s.occ);
    AddTargets(out, pos, from, piece, targets & s.enemy);
  }
  PIECE king = KING | s.side;
  for (U64 bb = pos.m_bits[king]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(out, pos, from, king, BB_KING_ATTACKS[from] & s.enemy);
  }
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
// x86 its two copies came out slower (+0.2% instructions), with no registers to gain.
constexpr bool PER_MOVER_EVASIONS = sizeof(void*) == 8;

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
  const U64 mask = target & ~s.own;
  PIECE piece = KNIGHT | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(out, pos, from, piece, BB_KNIGHT_ATTACKS[from] & mask);
  }
  piece = BISHOP | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    if (BB_BISHOP_ATTACKS[from] & mask)
      AddTargets(out, pos, from, piece, BishopAttacks(from, s.occ) & mask);
  }
  piece = ROOK | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    if (BB_ROOK_ATTACKS[from] & mask)
      AddTargets(out, pos, from, piece, RookAttacks(from, s.occ) & mask);
  }
  piece = QUEEN | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    U64 targets = 0;
    if (BB_BISHOP_ATTACKS[from] & mask) targets = BishopAttacks(from, s.occ) & mask;
    if (BB_ROOK_ATTACKS[from] & mask) targets |= RookAttacks(from, s.occ) & mask;
    AddTargets(out, pos, from, piece, targets);
  }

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
  const U64 queenChecks = bishopChecks | rookChecks;
  PIECE piece = KNIGHT | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    AddTargets(out, pos, from, piece, BB_KNIGHT_ATTACKS[from] & knightChecks);
  }
  if (!queenChecks) return;
  piece = BISHOP | s.side;
  for (U64 bb = bishopChecks ? pos.m_bits[piece] : 0; bb;) {
    FLD from = PopLSB(bb);
    if (BB_BISHOP_ATTACKS[from] & bishopChecks)
      AddTargets(out, pos, from, piece, BishopAttacks(from, s.occ) & bishopChecks);
  }
  piece = ROOK | s.side;
  for (U64 bb = rookChecks ? pos.m_bits[piece] : 0; bb;) {
    FLD from = PopLSB(bb);
    if (BB_ROOK_ATTACKS[from] & rookChecks)
      AddTargets(out, pos, from, piece, RookAttacks(from, s.occ) & rookChecks);
  }
  piece = QUEEN | s.side;
  for (U64 bb = pos.m_bits[piece]; bb;) {
    FLD from = PopLSB(bb);
    U64 targets = 0;
    if (BB_BISHOP_ATTACKS[from] & queenChecks) targets = BishopAttacks(from, s.occ) & queenChecks;
    if (BB_ROOK_ATTACKS[from] & queenChecks) targets |= RookAttacks(from, s.occ) & queenChecks;
    AddTargets(out, pos, from, piece, targets);
  }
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

namespace {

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
