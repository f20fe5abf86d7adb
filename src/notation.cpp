// Moves read by matching the text's start with each generated move's text, coordinates first.
#include "notation.h"

#include <cstring>

#include "text.h"

namespace {

constexpr uint32_t WHITE_O_O = Move(E1, G1, KW).ToInt();
constexpr uint32_t WHITE_O_O_O = Move(E1, C1, KW).ToInt();
constexpr uint32_t BLACK_O_O = Move(E8, G8, KB).ToInt();
constexpr uint32_t BLACK_O_O_O = Move(E8, C8, KB).ToInt();

}  // namespace

// Needs pos as it stands before mv, since the twins are sought among the moves generated from it.
// The longest texts, such as "exd8=Q" or "Qa1xb2", take 7 bytes with the end mark.
char* MoveToStrShort(Move mv, const Position& pos, char* buf) {
  FLD from = mv.From();
  FLD to = mv.To();
  PIECE piece = mv.Piece();
  char* out = buf;
  char square[3];

  if (mv.ToInt() == WHITE_O_O || mv.ToInt() == BLACK_O_O) {
    std::strcpy(buf, "O-O");
    return buf;
  }
  if (mv.ToInt() == WHITE_O_O_O || mv.ToInt() == BLACK_O_O_O) {
    std::strcpy(buf, "O-O-O");
    return buf;
  }

  if (piece == PW || piece == PB) {
    // An en passant move carries its captured pawn, so it gets the file and the x too, although
    // its target square is empty.
    if (mv.Captured() != NOPIECE) {
      *out++ = char('a' + Col(from));
      *out++ = 'x';
    }
    FldToStr(to, square);
    *out++ = square[0];
    *out++ = square[1];
    PIECE promotion = mv.Promotion();
    if (promotion >= PW && promotion <= KB) {
      *out++ = '=';
      *out++ = PieceLetter(Kind(promotion));  // the white letter is the upper-case one
    }
    *out = 0;
    return buf;
  }

  *out++ = (piece >= PW && piece <= KB) ? PieceLetter(Kind(piece)) : '?';

  // Only twins that are legal themselves make the text ambiguous.
  MoveList list;
  list.GenAllMoves(pos);
  bool twin = false, sameFile = false, sameRank = false;
  for (int i = 0; i < list.Size(); ++i) {
    Move other = list[i].m_mv;
    if (other.To() != to || other.Piece() != piece || other.From() == from) continue;
    if (!pos.IsLegal(other)) continue;
    twin = true;
    if (Col(other.From()) == Col(from)) sameFile = true;
    if (Row(other.From()) == Row(from)) sameRank = true;
  }
  if (twin) {
    FldToStr(from, square);
    // The file is preferred: knights on b1 and f3 that both reach d2 give "Nbd2". Rooks on a1 and
    // a5 share the file, so a move to a3 is "R1a3". Both characters appear only when twins share
    // the file and the rank.
    if (!sameFile) {
      *out++ = square[0];
    } else if (!sameRank) {
      *out++ = square[1];
    } else {
      *out++ = square[0];
      *out++ = square[1];
    }
  }
  if (mv.Captured() != NOPIECE) *out++ = 'x';
  FldToStr(to, square);
  *out++ = square[0];
  *out++ = square[1];
  *out = 0;
  return buf;
}

// The move returned is pseudo-legal only; an empty move means that nothing matched.
Move StrToMove(const char* text, const Position& pos) {
  if (text == nullptr) return Move();
  bool looksLikeMove = false;
  // Every move's text has a digit or a capital O, so other words are turned away before any moves
  // are generated.
  for (const char* s = text; *s != 0 && *s != ' '; ++s)
    if ((*s >= '0' && *s <= '9') || *s == 'O') looksLikeMove = true;
  if (!looksLikeMove) return Move();

  MoveList list;
  list.GenAllMoves(pos);
  char buf[8];
  for (int i = 0; i < list.Size(); ++i) {
    Move mv = list[i].m_mv;
    if (StartsWith(text, MoveToStrLong(mv, buf))) return mv;
  }
  // "O-O" is a prefix of "O-O-O"; the longer text always means the queen side.
  bool queenSide = StartsWith(text, "O-O-O");
  for (int i = 0; i < list.Size(); ++i) {
    Move mv = list[i].m_mv;
    if (queenSide && (mv.ToInt() == WHITE_O_O || mv.ToInt() == BLACK_O_O)) continue;
    // If the f3 knight is pinned, "Nd2" finds the b1 knight: the pinned one has a legal twin and
    // so reads "Nfd2".
    if (StartsWith(text, MoveToStrShort(mv, pos, buf))) return mv;
  }
  return Move();
}

// The longest result, the stalemate one, takes 27 bytes of buf.
bool IsGameOver(const Position& pos, char* buf) {
  MoveList list;
  list.GenAllMoves(pos);
  bool canMove = false;
  for (int i = 0; i < list.Size() && !canMove; ++i) canMove = pos.IsLegal(list[i].m_mv);
  if (!canMove) {
    if (pos.InCheck())
      std::strcpy(buf, pos.m_side == BLACK ? "1-0 {White mates}\n" : "0-1 {Black mates}\n");
    else
      std::strcpy(buf, "1/2-1/2 {Draw: stalemate}\n");
    return true;
  }
  // Tested after the search for a legal move, so mate or stalemate is reported first.
  if (pos.IsMaterialDraw()) {
    std::strcpy(buf, "1/2-1/2 {Draw: material}\n");
    return true;
  }
  buf[0] = 0;
  return false;
}
