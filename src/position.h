// The board state: pieces as a board and as bitboards, side, castling, en passant, counters,
// incrementally kept hash keys and material, and the undo history since set-up.
// A Position is a plain value: copying it gives an independent position, history included.
#pragma once

#include "bitboards.h"
#include "types.h"
#include "zobrist.h"

// Castling byte. The upper four bits record castling done and are never cleared.
enum : uint8_t {
  WHITE_CAN_O_O = 0x01,
  WHITE_CAN_O_O_O = 0x02,
  BLACK_CAN_O_O = 0x04,
  BLACK_CAN_O_O_O = 0x08,
  WHITE_DID_O_O = 0x10,
  WHITE_DID_O_O_O = 0x20,
  BLACK_DID_O_O = 0x40,
  BLACK_DID_O_O_O = 0x80
};

constexpr int VAL_P = 100;
constexpr int VAL_N = 400;
constexpr int VAL_B = 400;
constexpr int VAL_R = 600;
constexpr int VAL_Q = 1200;

extern const int VAL[14];
extern const int MAT_INDEX[14];
extern const uint8_t CASTLE_MASK[64];

constexpr int MAX_UNDO = 600;
// Undo records kept free for a search or perft below the game position; the command layer
// refuses game moves that would eat into them.
constexpr int UNDO_RESERVE = 72;

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// 24 bytes. The fields come in the order of the Position members they save, so that the
// compiler copies them in and out a few words at a time.
struct Undo {
  U64 m_hash;
  uint32_t m_hashPawn;
  int m_fifty;
  uint8_t m_castlings;
  FLD m_ep;
  // The mover's king square before the move. A set-up may hold two kings of a colour; keeping
  // the old square makes taking back exact whichever of them moved. Fits in the padding.
  FLD m_king;
  // Neither promotion, en passant nor castling: the take-back has only the move's own piece,
  // and perhaps a captured one on the same square, to put back. Also fits in the padding.
  bool m_simple;
  Move m_mv;
};

// The rook's part of castling: its squares and the castling-done bit it sets.
struct RookHop {
  FLD from, to;
  uint8_t done;
};

class Position {
public:
  void Clear();
  void PutPiece(FLD f, PIECE p);
  void RemovePiece(FLD f);

  // Makes a pseudo-legal move; false (position unchanged) if it leaves the mover's king attacked,
  // or if the undo stack is full.
  bool MakeMove(Move mv);
  // MakeMove for a side to move that is known not to be in check. Then only a king move, en
  // passant or a piece leaving a line through its king can expose the king, and every other
  // move is accepted without the attack test.
  bool MakeMoveOutOfCheck(Move mv);
  // Whether MakeMove would accept the pseudo-legal move mv; changes nothing.
  bool IsLegal(Move mv) const;
  void UnmakeMove();
  // False (nothing done) only when the undo stack is full; the caller must then not unmake.
  bool MakeNullMove();
  void UnmakeNullMove();

  // False when mv cannot put the opponent in check, provided the opponent is not in check
  // before it (as after any legal move): then only the moved piece from its new square, or a
  // slider through a square the move empties, can attack that king. True: it needs a test.
  bool MayGiveCheck(Move mv) const;

  // The table key (HashKey) the position will have after mv, worked out without making it,
  // so that the child's table slot can be fetched early. Castling comes out wrong (its rook
  // is left out), which costs nothing but a useless prefetch.
  U64 KeyAfter(Move mv) const;

  int Repetitions() const;
  bool IsMaterialDraw() const;
  bool IsAttacked(FLD f, COLOR side) const;
  bool InCheck() const { return IsAttacked(m_Kings[m_side], m_side ^ 1); }

  // Accepts odd text (an empty board is a position), but never places what would corrupt the
  // board later: pawns on the first or eighth rank, castling rights without king and rook on
  // their start squares, and an en-passant square with no pawn that could just have stepped
  // past it are dropped. False, position untouched, for text shorter than 5 characters.
  bool SetFEN(const char* text);
  void SetInitial() { SetFEN(START_FEN); }
  char* FEN(char* buf) const;  // buf needs 96 bytes
  void Mirror();

  U64 Occupied() const { return m_bitsAll[WHITE] | m_bitsAll[BLACK]; }

  U64 m_bits[14];
  U64 m_bitsAll[2];
  PIECE m_board[64];
  // What an Undo record saves, in its order.
  U64 m_hash;
  uint32_t m_hashPawn;
  int m_fifty;
  uint8_t m_castlings;
  FLD m_ep;
  FLD m_Kings[2];
  COLOR m_side;
  int m_count[14];
  int m_material[2];
  int m_matIndex[2];
  int m_ply;
  int m_undoSize;
  Undo m_undos[MAX_UNDO];

private:
  // What a move does to the board, worked out before anything is written.
  struct MoveShape {
    FLD capSq;   // square of the captured piece (differs from the target for en passant)
    U64 capBit;  // that square, or empty for a quiet move
    U64 occ;     // occupancy after the move, castling rook included
    FLD king;    // the mover's king square after the move
    bool castling;
    RookHop hop;
  };
  MoveShape Shape(Move mv) const;
  void PushUndo(Move mv, FLD king, bool simple);
  void MakeSimple(Move mv, unsigned king);
  // UnmakeMove's board part for a move that was not simple.
  void UnmakeSpecial(const Undo& u);
  // The castling rook of side goes from one square to the other (unmake passes them swapped).
  void HopRook(unsigned side, FLD from, FLD to);
  // A piece of side joins or leaves the material values, index and counts.
  void AddMaterial(unsigned side, unsigned piece);
  void SubtractMaterial(unsigned side, unsigned piece);
  // The material values and counts of a board set up with PutPiece.
  void CountMaterial();
  // True when a king of side on k would not be attacked, with occ as the occupancy and the
  // opponent's pieces on gone taken off.
  bool KingSafe(FLD k, COLOR side, U64 occ, U64 gone) const;
};

// The key of the position for the transposition table and the book: the piece and side keys
// with the castling rights and the en-passant square mixed in.
inline U64 HashKey(const Position& pos) {
  return pos.m_hash ^ U64(pos.m_castlings) ^ U64(pos.m_ep);
}

// Coordinate text of a move ("e2e4", "e7e8q"); buf needs 6 bytes. Returns buf.
char* MoveToStrLong(Move mv, char* buf);

// A shift rather than a BB_SINGLE load: it keeps one memory access off every piece update. A
// 32-bit target shifts 64 bits with several instructions over both halves, and loads instead.
inline U64 SquareBit(FLD f) {
#if TARGET_64BIT
  return 0x8000000000000000ULL >> f;
#else
  return BB_SINGLE[f];
#endif
}

inline void Position::HopRook(unsigned side, FLD from, FLD to) {
  const unsigned rook = ROOK | side;
  const U64 hopBits = SquareBit(from) | SquareBit(to);
  m_board[from] = NOPIECE;
  m_board[to] = PIECE(rook);
  m_bits[rook] ^= hopBits;
  m_bitsAll[side] ^= hopBits;
}

// Inline: the set-up code calls them once per piece.
inline void Position::PutPiece(FLD f, PIECE p) {
  assert(f <= H1);
  assert(p != NOPIECE);
  assert(m_board[f] == NOPIECE);
  COLOR c = GetColor(p);
  m_board[f] = p;
  m_bits[p] |= SquareBit(f);
  m_bitsAll[c] |= SquareBit(f);
  m_hash ^= ZobristKey(f, p);
  m_hashPawn ^= ZobristPawnKey(f, p);
  m_matIndex[c] += MAT_INDEX[p];
}

inline void Position::RemovePiece(FLD f) {
  assert(f <= H1);
  PIECE p = m_board[f];
  assert(p != NOPIECE);
  COLOR c = GetColor(p);
  m_board[f] = NOPIECE;
  m_bits[p] ^= SquareBit(f);
  m_bitsAll[c] ^= SquareBit(f);
  m_hash ^= ZobristKey(f, p);
  m_hashPawn ^= ZobristPawnKey(f, p);
  m_matIndex[c] -= MAT_INDEX[p];
}

// Inline: the search asks after most moves it makes. The sets of side are read as kind + side,
// each a fixed offset from one base, where kind | side costs an OR and a zero-extension
// apiece. The leapers are tested together: one branch, rarely taken.
inline bool Position::IsAttacked(FLD f, COLOR side) const {
  assert(f <= H1);
  assert(side <= BLACK);
  const U64* their = m_bits + side;
  if ((BB_PAWN_ATTACKS[f][side ^ 1] & their[PAWN]) | (BB_KNIGHT_ATTACKS[f] & their[KNIGHT]) |
      (BB_KING_ATTACKS[f] & their[KING]))
    return true;
  const U64 occ = m_bitsAll[WHITE] | m_bitsAll[BLACK];
  const U64 queens = their[QUEEN];
  const U64 diag = their[BISHOP] | queens;
  if ((BB_BISHOP_ATTACKS[f] & diag) && (BishopAttacks(f, occ) & diag)) return true;
  const U64 line = their[ROOK] | queens;
  return (BB_ROOK_ATTACKS[f] & line) && (RookAttacks(f, occ) & line);
}

// One row of KING_RAYS answers both questions, the square left and the square reached, where
// the attack sets took two loads for the first and a switch on the kind, an indirect jump
// that the varied kinds of a move list mispredict, for the second.
inline bool Position::MayGiveCheck(Move mv) const {
  const MoveFields f = mv.Fields();
  const unsigned from = f.from, to = f.to;
  const unsigned them = m_side ^ 1;
  const uint8_t* rays = KING_RAYS[them][m_Kings[them]];
  if (rays[from] & (KING_RAY_DIAGONAL | KING_RAY_LINE)) return true;
  const unsigned kind = Kind(f.promotion != NOPIECE ? f.promotion : f.piece);
  // A king gives no check itself; castling brings its rook along.
  if (kind == KING) return to == from + 2 || to + 2 == from;
  if (to == m_ep && kind == PAWN) return true;  // en passant empties a second square
  // The rays each kind attacks along, a nibble per kind, at twice the kind's code.
  constexpr unsigned KIND_RAYS = KING_RAY_PAWN << (2 * PAWN) | KING_RAY_KNIGHT << (2 * KNIGHT) |
                                 KING_RAY_DIAGONAL << (2 * BISHOP) | KING_RAY_LINE << (2 * ROOK) |
                                 (KING_RAY_DIAGONAL | KING_RAY_LINE) << (2 * QUEEN);
  return (rays[to] & (KIND_RAYS >> (2 * kind))) != 0;
}

// The key rules of MakeMove, applied to the key alone. Only a capture asks whether it was en
// passant, and a pawn's double step is its one quiet move 16 squares long: to + 16 - from is
// then 0 or 32.
inline U64 Position::KeyAfter(Move mv) const {
  const auto [from, to, piece, captured, promotion, promotes] = mv.Fields();
  U64 hash = m_hash ^ g_zobristSide ^ ZobristKey(from, piece) ^
             ZobristKey(to, promotion != NOPIECE ? promotion : piece);
  unsigned ep = NF;
  if (captured != NOPIECE) {
    unsigned capSq = to;
    if (Kind(piece) == PAWN && to == m_ep) [[unlikely]]
      capSq = m_side == WHITE ? to + 8 : to - 8;
    hash ^= ZobristKey(capSq, captured);
  } else if (Kind(piece) == PAWN && ((to + 16 - from) & ~32u) == 0) {
    ep = (from + to) / 2;
  }
  const unsigned castlings = m_castlings & CASTLE_MASK[from] & CASTLE_MASK[to];
  return hash ^ U64(castlings) ^ U64(ep);
}

inline void Position::AddMaterial(unsigned side, unsigned piece) {
  m_material[side] += VAL[piece];
  m_matIndex[side] += MAT_INDEX[piece];
  ++m_count[piece];
}

// The hash keys come back from the record, which holds exactly the values the piece keys
// would XOR back to. Inline, with the rare moves out of line: the search takes back every move
// it makes, and the call is a large part of the take-back.
FORCE_INLINE void Position::UnmakeMove() {
  if (m_undoSize == 0) return;
  const Undo& u = m_undos[--m_undoSize];
  const unsigned data = u.m_mv.ToInt();
  const MoveFields f = u.m_mv.Fields();
  const unsigned from = f.from, to = f.to, piece = f.piece;
  const unsigned opp = m_side;
  const unsigned side = opp ^ 1;
  m_hash = u.m_hash;
  m_hashPawn = u.m_hashPawn;
  m_fifty = u.m_fifty;
  m_castlings = u.m_castlings;
  m_ep = u.m_ep;
  m_side = COLOR(side);
  --m_ply;
  // Whatever moved: the record holds the square the king stood on before.
  m_Kings[side] = u.m_king;
  if (!u.m_simple) [[unlikely]] {
    UnmakeSpecial(u);
    return;
  }
  // A simple move promotes nothing, so the word ends with the captured piece.
  const unsigned captured = data >> 16;
  const U64 toBit = SquareBit(FLD(to));
  const U64 fromTo = SquareBit(FLD(from)) | toBit;
  m_board[from] = PIECE(piece);
  m_board[to] = PIECE(captured);
  m_bits[piece] ^= fromTo;
  m_bitsAll[side] ^= fromTo;
  if (captured != NOPIECE) {
    m_bits[captured] ^= toBit;
    m_bitsAll[opp] ^= toBit;
    AddMaterial(opp, captured);
  }
}
