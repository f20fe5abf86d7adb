// Simple moves on a path of their own, tested before anything is written; FEN and mirroring.
#include "position.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>

#include "text.h"
#include "zobrist.h"

const int VAL[14] = {0,     0,     VAL_P, VAL_P, VAL_N, VAL_N, VAL_B,
                     VAL_B, VAL_R, VAL_R, VAL_Q, VAL_Q, 0,     0};
const int MAT_INDEX[14] = {0, 0, 0, 0, 3, 3, 3, 3, 5, 5, 10, 10, 0, 0};

// ANDed with the entries of from and to after every move: a king or rook leaving its start
// square, or a rook captured there, loses the right for good.
// clang-format off
const uint8_t CASTLE_MASK[64] = {
  0xF7, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF, 0xFB,
  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
  0xFD, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFE,
};
// clang-format on

void Position::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  m_ep = NF;
  m_side = WHITE;
}

namespace {

// A move that is neither a promotion, nor en passant, nor castling: one piece changes its
// square, and perhaps takes the piece standing there. The king steps one column at most, so
// a two-column king move is castling.
inline bool IsSimple(const MoveFields& f, unsigned epSquare) {
  const unsigned kind = Kind(f.piece);
  if (f.promotes) return false;
  if (kind == PAWN) return f.to != epSquare;
  return kind != KING || (f.to != f.from + 2 && f.to + 2 != f.from);
}

// Castling is the one two-column king move, made from the king's start square.
inline bool IsCastling(unsigned from, unsigned to, unsigned piece, unsigned captured) {
  if (captured != NOPIECE) return false;
  if (piece == KW) return from == E1 && (to == G1 || to == C1);
  return from == E8 && (to == G8 || to == C8);
}

inline RookHop CastlingRook(unsigned kingTo) {
  switch (kingTo) {
    case G1: return {H1, F1, WHITE_DID_O_O};
    case C1: return {A1, D1, WHITE_DID_O_O_O};
    case G8: return {H8, F8, BLACK_DID_O_O};
    default: return {A8, D8, BLACK_DID_O_O_O};
  }
}

}  // namespace

FORCE_INLINE bool Position::KingSafe(FLD k, COLOR side, U64 occ, U64 gone) const {
  const U64* their = m_bits + (side ^ 1);
  const U64 keep = ~gone;
  if (((BB_PAWN_ATTACKS[k][side] & their[PAWN]) | (BB_KNIGHT_ATTACKS[k] & their[KNIGHT]) |
       (BB_KING_ATTACKS[k] & their[KING])) &
      keep)
    return false;
  const U64 queens = their[QUEEN];
  const U64 diag = (their[BISHOP] | queens) & keep;
  if ((BB_BISHOP_ATTACKS[k] & diag) && (BishopAttacks(k, occ) & diag)) return false;
  const U64 line = (their[ROOK] | queens) & keep;
  return !((BB_ROOK_ATTACKS[k] & line) && (RookAttacks(k, occ) & line));
}

Position::MoveShape Position::Shape(Move mv) const {
  const unsigned from = mv.From();
  const unsigned to = mv.To();
  const unsigned piece = mv.Piece();
  const unsigned captured = mv.Captured();
  MoveShape shape;
  // A pawn move to the en-passant square takes the pawn that stepped past it.
  shape.capSq = FLD(to);
  if (Kind(piece) == PAWN && to == m_ep) [[unlikely]]
    shape.capSq = FLD(m_side == WHITE ? to + 8 : to - 8);
  assert(m_board[shape.capSq] == captured);
  assert(m_board[to] == NOPIECE || shape.capSq == to);
  const U64 fromBit = SquareBit(FLD(from));
  const U64 toBit = SquareBit(FLD(to));
  shape.capBit = captured != NOPIECE ? SquareBit(shape.capSq) : 0;
  shape.occ = (Occupied() & ~(fromBit | shape.capBit)) | toBit;
  shape.king = m_Kings[m_side];
  shape.castling = false;
  shape.hop = RookHop{};
  if (Kind(piece) == KING) {
    shape.king = FLD(to);
    shape.castling = IsCastling(from, to, piece, captured);
    if (shape.castling) [[unlikely]] {
      shape.hop = CastlingRook(to);
      assert(m_board[shape.hop.from] == (ROOK | m_side));
      shape.occ ^= SquareBit(shape.hop.from) | SquareBit(shape.hop.to);
    }
  }
  return shape;
}

bool Position::IsLegal(Move mv) const {
  const MoveShape shape = Shape(mv);
  return KingSafe(shape.king, m_side, shape.occ, shape.capBit);
}

// The record of what a move cannot give back by itself: the counters, the keys, the move, the
// mover's king square, and whether the move was simple. The keys and the fifty counter go as
// one 16-byte block, the castling and en-passant bytes as one word: built as one record the
// fields were read and stored one by one.
inline void Position::PushUndo(Move mv, FLD king, bool simple) {
  static_assert(offsetof(Position, m_hashPawn) == offsetof(Position, m_hash) + 8);
  static_assert(offsetof(Position, m_fifty) == offsetof(Position, m_hash) + 12);
  static_assert(offsetof(Position, m_ep) == offsetof(Position, m_castlings) + 1);
  static_assert(offsetof(Undo, m_hashPawn) == 8 && offsetof(Undo, m_fifty) == 12);
  static_assert(offsetof(Undo, m_ep) == offsetof(Undo, m_castlings) + 1);
  Undo& u = m_undos[m_undoSize++];
  std::memcpy(&u.m_hash, &m_hash, 16);
  std::memcpy(&u.m_castlings, &m_castlings, 2);
  u.m_king = king;
  u.m_simple = simple;
  u.m_mv = mv;
}

inline void Position::SubtractMaterial(unsigned side, unsigned piece) {
  m_material[side] -= VAL[piece];
  m_matIndex[side] -= MAT_INDEX[piece];
  --m_count[piece];
}

// A simple move (see IsSimple) of the side to move, whose king ends on king; the legality
// test is the caller's. Each member is written once, from values kept in registers: through
// PutPiece every update would reload the hash and the sets the stores might alias.
inline void Position::MakeSimple(Move mv, unsigned king) {
  const auto [from, to, piece, captured, promotion, promotes] = mv.Fields();
  const unsigned side = m_side;
  const unsigned opp = side ^ 1;
  const U64 fromBit = SquareBit(FLD(from));
  const U64 toBit = SquareBit(FLD(to));

  PushUndo(mv, m_Kings[side], true);

  U64 hash = m_hash ^ g_zobristSide ^ ZobristKey(from, piece) ^ ZobristKey(to, piece);
  int fifty = m_fifty + 1;
  unsigned ep = NF;
  m_board[from] = NOPIECE;
  m_board[to] = PIECE(piece);
  m_bits[piece] ^= fromBit | toBit;
  m_bitsAll[side] ^= fromBit | toBit;
  if (captured != NOPIECE) {
    fifty = 0;
    m_bits[captured] ^= toBit;
    m_bitsAll[opp] ^= toBit;
    hash ^= ZobristKey(to, captured);
    m_hashPawn ^= ZobristPawnKey(to, captured);
    SubtractMaterial(opp, captured);
  }
  // Only pawns have pawn keys, so the pawn hash moves with pawn moves alone.
  if (Kind(piece) == PAWN) {
    fifty = 0;
    m_hashPawn ^= ZobristPawnKey(from, piece) ^ ZobristPawnKey(to, piece);
    // A double step sets the square even when no enemy pawn could take.
    if (to == from + 16 || to + 16 == from) ep = (from + to) / 2;
  }
  m_Kings[side] = FLD(king);
  m_castlings = uint8_t(m_castlings & CASTLE_MASK[from] & CASTLE_MASK[to]);
  m_ep = FLD(ep);
  m_fifty = fifty;
  m_hash = hash;
  m_side = COLOR(opp);
  ++m_ply;
}

// The king test runs on the board as it will be, before anything is written, so a refused
// move costs no take-back.
bool Position::MakeMove(Move mv) {
  // Refusing here keeps a deep search or perft from running past the history.
  if (m_undoSize >= MAX_UNDO) [[unlikely]]
    return false;
  assert(mv.Piece() != NOPIECE);
  assert(GetColor(mv.Piece()) == m_side);
  if (mv.Piece() < PW || mv.Piece() > KB) [[unlikely]] {
    assert(0);
    return false;
  }

  const MoveFields f = mv.Fields();
  if (IsSimple(f, m_ep)) [[likely]] {
    const U64 toBit = SquareBit(FLD(f.to));
    const U64 occ = (Occupied() & ~SquareBit(FLD(f.from))) | toBit;
    const unsigned king = Kind(f.piece) == KING ? f.to : m_Kings[m_side];
    if (!KingSafe(FLD(king), m_side, occ, f.captured != NOPIECE ? toBit : 0)) return false;
    MakeSimple(mv, king);
    return true;
  }

  const MoveShape shape = Shape(mv);
  if (!KingSafe(shape.king, m_side, shape.occ, shape.capBit)) return false;

  const auto [from, to, piece, captured, promotion, promotes] = f;
  const unsigned side = m_side;
  const unsigned opp = side ^ 1;
  const unsigned kind = Kind(piece);
  const unsigned capSq = shape.capSq;
  const U64 fromBit = SquareBit(FLD(from));
  const U64 toBit = SquareBit(FLD(to));
  const U64 capBit = shape.capBit;
  const bool castling = shape.castling;
  const RookHop hop = shape.hop;
  const unsigned king = shape.king;

  PushUndo(mv, m_Kings[side], false);

  const unsigned placed = promotion != NOPIECE ? promotion : piece;
  U64 hash = m_hash ^ g_zobristSide ^ ZobristKey(from, piece) ^ ZobristKey(to, placed);
  uint32_t hashPawn = m_hashPawn;
  unsigned castlings = m_castlings & CASTLE_MASK[from] & CASTLE_MASK[to];
  int fifty = m_fifty + 1;
  unsigned ep = NF;

  m_board[from] = NOPIECE;
  if (captured != NOPIECE) {
    fifty = 0;
    m_board[capSq] = NOPIECE;
    m_bits[captured] ^= capBit;
    m_bitsAll[opp] ^= capBit;
    hash ^= ZobristKey(capSq, captured);
    hashPawn ^= ZobristPawnKey(capSq, captured);
    SubtractMaterial(opp, captured);
  }
  m_board[to] = PIECE(placed);
  m_bitsAll[side] ^= fromBit | toBit;
  if (promotion == NOPIECE) {
    m_bits[piece] ^= fromBit | toBit;
  } else {
    m_bits[piece] ^= fromBit;
    m_bits[promotion] ^= toBit;
    ++m_count[promotion];
    --m_count[piece];
    m_material[side] += VAL[promotion] - VAL[piece];
    m_matIndex[side] += MAT_INDEX[promotion] - MAT_INDEX[piece];
  }
  if (kind == PAWN) {
    fifty = 0;
    hashPawn ^= ZobristPawnKey(from, piece) ^ ZobristPawnKey(to, placed);
    if (to == from + 16 || to + 16 == from) ep = (from + to) / 2;
  }
  if (castling) {
    HopRook(side, hop.from, hop.to);
    hash ^= ZobristKey(hop.from, ROOK | side) ^ ZobristKey(hop.to, ROOK | side);
    castlings |= hop.done;
  }

  m_Kings[side] = FLD(king);
  m_castlings = uint8_t(castlings);
  m_ep = FLD(ep);
  m_fifty = fifty;
  m_hash = hash;
  m_hashPawn = hashPawn;
  m_side = COLOR(opp);
  ++m_ply;
  return true;
}

// Inlined into its callers where the linker optimises (GCC's link-time optimisation): the
// search makes most of its moves here, and on x86-64 the call with its saved registers is a
// large part of the make. Not on 32-bit targets, whose few registers the inlined make
// spills in the search: i386 counted more instructions with it. Defined in the header
// instead, the function changed what the compiler inlined around its callers and the search
// grew slower. GCC warns that a function not declared inline might not be inlinable: at link
// time it is, and elsewhere it stays a call.
#if defined(__GNUC__) && !defined(__clang__) && TARGET_64BIT
#define INLINE_AT_LINK_TIME __attribute__((always_inline))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#else
#define INLINE_AT_LINK_TIME
#endif

// Out of check, a simple move other than the king's can expose the king only through the
// square it empties, to a slider on the line behind it; a captured piece attacks nothing.
INLINE_AT_LINK_TIME bool Position::MakeMoveOutOfCheck(Move mv) {
  const MoveFields f = mv.Fields();
  const auto [from, to, piece, captured, promotion, promotes] = f;
  if (m_undoSize >= MAX_UNDO || !IsSimple(f, m_ep) || piece < PW || piece > KB) [[unlikely]]
    return MakeMove(mv);
  assert(GetColor(mv.Piece()) == m_side);
  assert(m_board[to] == captured);
  const unsigned side = m_side;
  const U64 fromBit = SquareBit(FLD(from));
  const U64 toBit = SquareBit(FLD(to));
  unsigned king = m_Kings[side];

  if (Kind(piece) == KING) {
    const U64 occ = (Occupied() & ~fromBit) | toBit;
    if (!KingSafe(FLD(to), COLOR(side), occ, captured != NOPIECE ? toBit : 0)) return false;
    king = to;
  } else if ((BB_BISHOP_ATTACKS[king] | BB_ROOK_ATTACKS[king]) & fromBit) {
    // The sliders on the king's rays first: the captured piece and the occupancy matter only
    // when there are some, which is rare.
    const U64* their = m_bits + (side ^ 1);
    if (BB_BISHOP_ATTACKS[king] & fromBit) {
      U64 diag = (their[BISHOP] | their[QUEEN]) & BB_BISHOP_ATTACKS[king];
      if (diag) [[unlikely]] {
        if (captured != NOPIECE) diag &= ~toBit;
        if (BishopAttacks(FLD(king), (Occupied() & ~fromBit) | toBit) & diag) return false;
      }
    } else {
      U64 line = (their[ROOK] | their[QUEEN]) & BB_ROOK_ATTACKS[king];
      if (line) [[unlikely]] {
        if (captured != NOPIECE) line &= ~toBit;
        if (RookAttacks(FLD(king), (Occupied() & ~fromBit) | toBit) & line) return false;
      }
    }
  }
  MakeSimple(mv, king);
  return true;
}
#if defined(__GNUC__) && !defined(__clang__) && TARGET_64BIT
#pragma GCC diagnostic pop
#endif

// The board part of taking back a promotion, en passant or castling; UnmakeMove has put the
// state back already.
void Position::UnmakeSpecial(const Undo& u) {
  const MoveFields f = u.m_mv.Fields();
  const auto [from, to, piece, captured, promotion, promotes] = f;
  const unsigned side = m_side;
  const unsigned opp = side ^ 1;
  const U64 fromBit = SquareBit(FLD(from));
  const U64 toBit = SquareBit(FLD(to));
  const unsigned kind = Kind(piece);
  m_board[to] = NOPIECE;
  m_board[from] = PIECE(piece);
  m_bitsAll[side] ^= fromBit | toBit;
  if (promotion == NOPIECE) {
    m_bits[piece] ^= fromBit | toBit;
  } else {
    m_bits[piece] ^= fromBit;
    m_bits[promotion] ^= toBit;
    --m_count[promotion];
    ++m_count[piece];
    m_material[side] += VAL[piece] - VAL[promotion];
    m_matIndex[side] += MAT_INDEX[piece] - MAT_INDEX[promotion];
  }
  if (captured != NOPIECE) {
    unsigned capSq = to;
    if (kind == PAWN && to == u.m_ep) capSq = side == WHITE ? to + 8 : to - 8;
    const U64 capBit = SquareBit(FLD(capSq));
    m_board[capSq] = PIECE(captured);
    m_bits[captured] ^= capBit;
    m_bitsAll[opp] ^= capBit;
    AddMaterial(opp, captured);
  }
  if (kind == KING && IsCastling(from, to, piece, captured)) {
    const RookHop hop = CastlingRook(to);
    HopRook(side, hop.to, hop.from);
  }
}

bool Position::MakeNullMove() {
  if (m_undoSize >= MAX_UNDO) return false;
  PushUndo(Move(), m_Kings[m_side], false);
  m_ep = NF;
  m_side ^= 1;
  m_hash ^= g_zobristSide;
  ++m_ply;
  return true;
}

void Position::UnmakeNullMove() {
  if (m_undoSize == 0) return;
  const Undo& u = m_undos[--m_undoSize];
  m_ep = u.m_ep;
  m_castlings = u.m_castlings;
  m_fifty = u.m_fifty;
  m_side ^= 1;
  m_hash ^= g_zobristSide;
  --m_ply;
}

// Back through the records to the last capture or pawn move, the one that made every earlier
// position unreachable. A pass (the null record) breaks the chain: no repetition counts across
// one.
int Position::Repetitions() const {
  int n = 1;
  for (const Undo* u = m_undos + m_undoSize; u != m_undos;) {
    --u;
    if (u->m_hash == m_hash) ++n;
    if (!u->m_mv) return 0;
    if (u->m_mv.CapturesOrMovesPawn()) return n;
  }
  return n;
}

bool Position::IsMaterialDraw() const {
  int w = m_material[WHITE];
  int b = m_material[BLACK];
  if (w == 0 && b == 0) return true;
  if (m_count[PW] != 0 || m_count[PB] != 0) return false;
  if (w == 0) return b < VAL_R;
  if (b == 0) return w < VAL_R;
  return false;
}

// PutPiece keeps the material index; the values and counts are taken once the board is set.
void Position::CountMaterial() {
  for (int f = 0; f < 64; ++f) {
    PIECE p = m_board[f];
    if (p == NOPIECE) continue;
    ++m_count[p];
    m_material[GetColor(p)] += VAL[p];
  }
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A FEN counter; clamped far below the int range so that the ply arithmetic on it cannot
// overflow.
int ReadInt(const char* s) {
  constexpr int LIMIT = 100000000;
  return ParseInt(s, -LIMIT, LIMIT);
}

PIECE PieceFromLetter(char c) {
  for (int i = 0; PIECE_LETTERS[i] != 0; ++i)
    if (PIECE_LETTERS[i] == c) return PIECE(i + 2);
  return NOPIECE;
}

}  // namespace

bool Position::SetFEN(const char* text) {
  if (text == nullptr) return false;
  for (int i = 0; i < 5; ++i)
    if (text[i] == 0) return false;

  Clear();

  char copy[4096];
  std::strncpy(copy, text, sizeof(copy) - 1);
  copy[sizeof(copy) - 1] = 0;

  const char* words[6] = {};
  int numWords = 0;
  for (char* p = copy; *p != 0 && numWords < 6;) {
    while (IsBlank(*p)) *p++ = 0;
    if (*p == 0) break;
    words[numWords++] = p;
    while (*p != 0 && !IsBlank(*p)) ++p;
  }

  if (numWords > 0) {
    int f = 0;
    for (const char* s = words[0]; *s != 0 && f < 64; ++s) {
      char c = *s;
      if (c == '/') {
        if ((f & 7) != 0) f = (f & 56) + 8;
      } else if (c >= '1' && c <= '8') {
        f += c - '0';
      } else if (PIECE p = PieceFromLetter(c); p != NOPIECE) {
        // A pawn on the first or eighth rank would step off the board.
        bool pawnOffRank = (p == PW || p == PB) && (Row(f) == 0 || Row(f) == 7);
        if (!pawnOffRank) {
          PutPiece(FLD(f), p);
          if (p == KW || p == KB) m_Kings[GetColor(p)] = FLD(f);
        }
        ++f;
      }
    }
  }

  int wordIndex = 1;
  if (numWords > wordIndex) {
    char c = words[wordIndex][0];
    bool sideOk = true;
    if (c == 'b') {
      m_side = BLACK;
      m_hash ^= g_zobristSide;
    } else if (c != 'w') {
      sideOk = false;
    }
    if (sideOk) {
      ++wordIndex;
      if (numWords > wordIndex) {
        for (const char* s = words[wordIndex]; *s != 0; ++s) {
          if (*s == 'K') m_castlings |= WHITE_CAN_O_O;
          if (*s == 'Q') m_castlings |= WHITE_CAN_O_O_O;
          if (*s == 'k') m_castlings |= BLACK_CAN_O_O;
          if (*s == 'q') m_castlings |= BLACK_CAN_O_O_O;
        }
        ++wordIndex;
      }
      if (numWords > wordIndex) m_ep = StrToFld(words[wordIndex++]);
      if (numWords > wordIndex) {
        m_fifty = ReadInt(words[wordIndex++]);
        if (m_fifty < 0) m_fifty = 0;
      }
      if (numWords > wordIndex) {
        int n = ReadInt(words[wordIndex++]);
        m_ply = 2 * (n - 1) + (m_side == BLACK ? 1 : 0);
        if (m_ply < 0) m_ply = 0;
      }
    }
  }

  CountMaterial();

  // Rights are trusted by the generator and by MakeMove, which moves the rook without looking.
  if (m_board[E1] != KW || m_board[H1] != RW) m_castlings &= ~WHITE_CAN_O_O;
  if (m_board[E1] != KW || m_board[A1] != RW) m_castlings &= ~WHITE_CAN_O_O_O;
  if (m_board[E8] != KB || m_board[H8] != RB) m_castlings &= ~BLACK_CAN_O_O;
  if (m_board[E8] != KB || m_board[A8] != RB) m_castlings &= ~BLACK_CAN_O_O_O;

  // A pawn move to the en-passant square removes the pawn in front of it, so the square must
  // be one a pawn of the other side just skipped.
  if (m_ep != NF) {
    bool ok;
    if (m_side == WHITE)
      ok = Row(m_ep) == 2 && m_board[m_ep] == NOPIECE && m_board[m_ep + 8] == PB &&
           m_board[m_ep - 8] == NOPIECE;
    else
      ok = Row(m_ep) == 5 && m_board[m_ep] == NOPIECE && m_board[m_ep - 8] == PW &&
           m_board[m_ep + 8] == NOPIECE;
    if (!ok) m_ep = NF;
  }
  return true;
}

char* Position::FEN(char* buf) const {
  char* out = buf;
  int run = 0;
  for (int f = 0; f < 64; ++f) {
    PIECE p = m_board[f];
    if (p == NOPIECE) {
      ++run;
    } else {
      if (run > 0) *out++ = char('0' + run);
      run = 0;
      *out++ = PieceLetter(p);
    }
    if (Col(f) == 7) {
      if (run > 0) *out++ = char('0' + run);
      run = 0;
      if (f != H1) *out++ = '/';
    }
  }
  *out++ = ' ';
  *out++ = m_side == WHITE ? 'w' : 'b';
  *out++ = ' ';
  if ((m_castlings & 0x0F) == 0) {
    *out++ = '-';
  } else {
    if (m_castlings & WHITE_CAN_O_O) *out++ = 'K';
    if (m_castlings & WHITE_CAN_O_O_O) *out++ = 'Q';
    if (m_castlings & BLACK_CAN_O_O) *out++ = 'k';
    if (m_castlings & BLACK_CAN_O_O_O) *out++ = 'q';
  }
  *out++ = ' ';
  FldToStr(m_ep, out);
  return buf;
}

void Position::Mirror() {
  Position old = *this;
  Clear();
  for (int f = 0; f < 64; ++f) {
    PIECE p = old.m_board[f];
    if (p == NOPIECE) continue;
    PutPiece(FLIP(FLD(f)), p ^ 1);
    if (p == KW || p == KB) m_Kings[GetColor(p) ^ 1] = FLIP(FLD(f));
  }
  // With two kings of a colour, keep following the twin of the one that was followed.
  for (COLOR c = WHITE; c <= BLACK; ++c)
    if (old.m_board[old.m_Kings[c]] == (KING | c)) m_Kings[c ^ 1] = FLIP(old.m_Kings[c]);

  m_side = old.m_side ^ 1;
  if (m_side == BLACK) m_hash ^= g_zobristSide;
  m_fifty = old.m_fifty;
  m_ply = old.m_ply;
  m_ep = old.m_ep == NF ? FLD(NF) : FLIP(old.m_ep);
  CountMaterial();
  uint8_t c = old.m_castlings;
  m_castlings = uint8_t(((c & 0x33) << 2) | ((c & 0xCC) >> 2));
}

char* MoveToStrLong(Move mv, char* buf) {
  FldToStr(mv.From(), buf);
  FldToStr(mv.To(), buf + 2);
  PIECE promotion = mv.Promotion();
  if (promotion >= PW && promotion <= KB) {
    buf[4] = PieceLetter(promotion | 1);  // the black letter is the lower-case one
    buf[5] = 0;
  }
  return buf;
}
