#include "position.h"

#include <cassert>
#include <climits>
#include <cstring>

#include "zobrist.h"

const int VAL[14] = {0, 0, VAL_P, VAL_P, VAL_N, VAL_N, VAL_B, VAL_B, VAL_R, VAL_R, VAL_Q, VAL_Q, 0, 0};
const int MAT_INDEX[14] = {0, 0, 0, 0, 3, 3, 3, 3, 5, 5, 10, 10, 0, 0};

// ANDed with the entries of from and to after every move: a king or rook leaving its start
// square, or a rook captured there, loses the right for good.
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

void Position::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  m_ep = NF;
  m_side = WHITE;
}

bool Position::IsAttacked(FLD f, COLOR side) const {
  assert(f <= H1);
  if (BB_PAWN_ATTACKS[f][side ^ 1] & m_bits[PAWN | side]) return true;
  if (BB_KNIGHT_ATTACKS[f] & m_bits[KNIGHT | side]) return true;
  if (BB_KING_ATTACKS[f] & m_bits[KING | side]) return true;
  U64 occ = m_bitsAll[WHITE] | m_bitsAll[BLACK];
  U64 queens = m_bits[QUEEN | side];
  U64 diag = m_bits[BISHOP | side] | queens;
  if ((BB_BISHOP_ATTACKS[f] & diag) && (BishopAttacks(f, occ) & diag)) return true;
  U64 line = m_bits[ROOK | side] | queens;
  if ((BB_ROOK_ATTACKS[f] & line) && (RookAttacks(f, occ) & line)) return true;
  return false;
}

bool Position::MakeMove(Move mv) {
  // Refusing here keeps a deep search or perft from running past the history.
  if (m_undoSize >= MAX_UNDO) return false;

  FLD from = mv.From();
  FLD to = mv.To();
  PIECE piece = mv.Piece();
  PIECE captured = mv.Captured();
  PIECE promotion = mv.Promotion();
  assert(piece != NOPIECE);
  COLOR side = GetColor(piece);
  assert(side == m_side);
  if (piece < PW || piece > KB) {
    assert(0);
    return false;
  }
  side = m_side;
  COLOR opp = side ^ 1;

  Undo& u = m_undos[m_undoSize++];
  u.m_castlings = m_castlings;
  u.m_ep = m_ep;
  u.m_fifty = m_fifty;
  u.m_hash = m_hash;
  u.m_mv = mv;
  u.m_king = m_Kings[side];

  if (captured != NOPIECE) {
    m_material[opp] -= VAL[captured];
    --m_count[captured];
  }

  switch (piece) {
    case PW:
    case PB: {
      m_fifty = 0;
      RemovePiece(from);
      if (to == m_ep) {
        RemovePiece(piece == PW ? FLD(to + 8) : FLD(to - 8));
        PutPiece(to, piece);
      } else {
        if (captured != NOPIECE) RemovePiece(to);
        if (promotion != NOPIECE) {
          PutPiece(to, promotion);
          ++m_count[promotion];
          --m_count[piece];
          m_material[side] += VAL[promotion] - VAL[piece];
        } else {
          PutPiece(to, piece);
        }
      }
      int step = int(to) - int(from);
      if (step == -16)
        m_ep = FLD(from - 8);
      else if (step == 16)
        m_ep = FLD(from + 8);
      else
        m_ep = NF;
      break;
    }
    case KW:
    case KB: {
      ++m_fifty;
      m_ep = NF;
      RemovePiece(from);
      if (captured != NOPIECE) {
        m_fifty = 0;
        RemovePiece(to);
      } else if (piece == KW && from == E1) {
        if (to == G1) {
          RemovePiece(H1);
          PutPiece(F1, RW);
          m_castlings |= WHITE_DID_O_O;
        } else if (to == C1) {
          RemovePiece(A1);
          PutPiece(D1, RW);
          m_castlings |= WHITE_DID_O_O_O;
        }
      } else if (piece == KB && from == E8) {
        if (to == G8) {
          RemovePiece(H8);
          PutPiece(F8, RB);
          m_castlings |= BLACK_DID_O_O;
        } else if (to == C8) {
          RemovePiece(A8);
          PutPiece(D8, RB);
          m_castlings |= BLACK_DID_O_O_O;
        }
      }
      PutPiece(to, piece);
      m_Kings[side] = to;
      break;
    }
    default:
      ++m_fifty;
      m_ep = NF;
      RemovePiece(from);
      if (captured != NOPIECE) {
        m_fifty = 0;
        RemovePiece(to);
      }
      PutPiece(to, piece);
      break;
  }

  m_castlings &= CASTLE_MASK[from] & CASTLE_MASK[to];
  m_side = opp;
  m_hash ^= g_zobristSide;
  ++m_ply;

  // Only the squares around the king are looked at; the opponent's moves are never generated.
  FLD k = m_Kings[side];
  U64 occ = m_bitsAll[WHITE] | m_bitsAll[BLACK];
  U64 queens = m_bits[QUEEN | opp];
  U64 diag = m_bits[BISHOP | opp] | queens;
  U64 line = m_bits[ROOK | opp] | queens;
  if ((BB_PAWN_ATTACKS[k][side] & m_bits[PAWN | opp]) ||
      (BB_KNIGHT_ATTACKS[k] & m_bits[KNIGHT | opp]) ||
      (BB_KING_ATTACKS[k] & m_bits[KING | opp]) ||
      ((BB_BISHOP_ATTACKS[k] & diag) && (BishopAttacks(k, occ) & diag)) ||
      ((BB_ROOK_ATTACKS[k] & line) && (RookAttacks(k, occ) & line))) {
    UnmakeMove();
    return false;
  }
  return true;
}

void Position::UnmakeMove() {
  if (m_undoSize == 0) return;
  const Undo& u = m_undos[--m_undoSize];
  m_ep = u.m_ep;
  m_castlings = u.m_castlings;
  m_fifty = u.m_fifty;
  m_side ^= 1;
  m_hash ^= g_zobristSide;
  --m_ply;

  Move mv = u.m_mv;
  FLD from = mv.From();
  FLD to = mv.To();
  PIECE piece = mv.Piece();
  PIECE captured = mv.Captured();
  PIECE promotion = mv.Promotion();
  COLOR side = m_side;
  COLOR opp = side ^ 1;

  if (captured != NOPIECE) {
    m_material[opp] += VAL[captured];
    ++m_count[captured];
  }
  if (promotion != NOPIECE) {
    m_material[side] += VAL[piece] - VAL[promotion];
    --m_count[promotion];
    ++m_count[piece];
  }

  switch (piece) {
    case KW:
      m_Kings[WHITE] = u.m_king;
      if (mv.ToInt() == Move(E1, G1, KW).ToInt()) {
        RemovePiece(G1);
        RemovePiece(F1);
        PutPiece(E1, KW);
        PutPiece(H1, RW);
        return;
      }
      if (mv.ToInt() == Move(E1, C1, KW).ToInt()) {
        RemovePiece(C1);
        RemovePiece(D1);
        PutPiece(E1, KW);
        PutPiece(A1, RW);
        return;
      }
      break;
    case KB:
      m_Kings[BLACK] = u.m_king;
      if (mv.ToInt() == Move(E8, G8, KB).ToInt()) {
        RemovePiece(G8);
        RemovePiece(F8);
        PutPiece(E8, KB);
        PutPiece(H8, RB);
        return;
      }
      if (mv.ToInt() == Move(E8, C8, KB).ToInt()) {
        RemovePiece(C8);
        RemovePiece(D8);
        PutPiece(E8, KB);
        PutPiece(A8, RB);
        return;
      }
      break;
    case PW:
      if (to == m_ep) {
        RemovePiece(to);
        PutPiece(from, PW);
        PutPiece(FLD(to + 8), PB);
        return;
      }
      break;
    case PB:
      if (to == m_ep) {
        RemovePiece(to);
        PutPiece(from, PB);
        PutPiece(FLD(to - 8), PW);
        return;
      }
      break;
    default:
      break;
  }
  RemovePiece(to);
  PutPiece(from, piece);
  if (captured != NOPIECE) PutPiece(to, captured);
}

bool Position::MakeNullMove() {
  assert(m_undoSize < MAX_UNDO);
  if (m_undoSize >= MAX_UNDO) return false;
  Undo& u = m_undos[m_undoSize++];
  u.m_castlings = m_castlings;
  u.m_ep = m_ep;
  u.m_fifty = m_fifty;
  u.m_hash = m_hash;
  u.m_mv = Move();
  u.m_king = m_Kings[m_side];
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

int Position::Repetitions() const {
  int n = 1;
  for (int i = m_undoSize - 1; i >= 0; --i) {
    const Undo& u = m_undos[i];
    if (u.m_hash == m_hash) ++n;
    if (!u.m_mv) return 0;
    PIECE piece = u.m_mv.Piece();
    if (u.m_mv.Captured() != NOPIECE || piece == PW || piece == PB) return n;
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

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Signed decimal from the leading characters; anything else reads as 0. Saturates far below
// the int range so that the ply arithmetic on it cannot overflow.
int ReadInt(const char* s) {
  constexpr long long LIMIT = 100000000;
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  long long v = 0;
  while (*s >= '0' && *s <= '9') {
    if (v < LIMIT) v = v * 10 + (*s - '0');
    ++s;
  }
  if (v > LIMIT) v = LIMIT;
  return int(negative ? -v : v);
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

  for (int f = 0; f < 64; ++f) {
    PIECE p = m_board[f];
    if (p == NOPIECE) continue;
    ++m_count[p];
    m_material[GetColor(p)] += VAL[p];
  }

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
  for (int f = 0; f < 64; ++f) {
    PIECE p = m_board[f];
    if (p == NOPIECE) continue;
    ++m_count[p];
    m_material[GetColor(p)] += VAL[p];
  }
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
