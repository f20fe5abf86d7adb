// Small value types every module speaks in: squares, colours, pieces, moves, bitboards.
#pragma once

#include <cstdint>

// Inlining decisions that must not hang on the compiler's limits, which give out differently in
// each program linking the same code (the engine once kept UnmakeMove out of line where the
// benchmark inlined it), in each compiler's own spelling.
#if defined(__GNUC__)
#define FORCE_INLINE inline __attribute__((always_inline))
#define NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define FORCE_INLINE __forceinline
#define NOINLINE __declspec(noinline)
#else
#define FORCE_INLINE inline
#define NOINLINE
#endif

// The target's general registers are 64 bits wide: a bitboard fits one register. So they are
// where pointers are; WebAssembly's pointers are 32 bits, but its integers are 64 bits wide, and
// so are the machines that run it. A macro, as some of the choices it makes are of layout.
#if defined(__wasm__)
#define TARGET_64BIT 1
#else
#define TARGET_64BIT (UINTPTR_MAX > 0xFFFFFFFFu)
static_assert(TARGET_64BIT == (sizeof(void*) == 8), "the word-size test reads the wrong width");
#endif

// The x86 processors of either width, and x86-64 alone: the forms measured to run faster there
// than their portable fallbacks are chosen by these.
#if defined(__x86_64__) || defined(_M_X64)
#define TARGET_X86_64 1
#else
#define TARGET_X86_64 0
#endif
#if TARGET_X86_64 || defined(__i386__) || defined(_M_IX86)
#define TARGET_X86 1
#else
#define TARGET_X86 0
#endif

using U64 = uint64_t;
using FLD = uint8_t;
using COLOR = uint8_t;
using PIECE = uint8_t;

// Squares are numbered from the black side: A8 = 0 ... H1 = 63.
// A rank a line.
// clang-format off
enum : FLD {
  A8, B8, C8, D8, E8, F8, G8, H8,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A1, B1, C1, D1, E1, F1, G1, H1,
  NF
};
// clang-format on

enum : COLOR { WHITE = 0, BLACK = 1 };

// A piece code is its kind OR-ed with its colour: white even, black odd.
// clang-format off
enum : PIECE {
  NOPIECE = 0,
  PAWN = 2, KNIGHT = 4, BISHOP = 6, ROOK = 8, QUEEN = 10, KING = 12,
  PW = 2, PB = 3, NW = 4, NB = 5, BW = 6, BB = 7,
  RW = 8, RB = 9, QW = 10, QB = 11, KW = 12, KB = 13
};
// clang-format on

constexpr const char* PIECE_LETTERS = "PpNnBbRrQqKk";

constexpr int Row(int f) { return f / 8; }  // 0 is the eighth rank
constexpr int Col(int f) { return f % 8; }  // 0 is the a-file
constexpr COLOR GetColor(PIECE p) { return p & 1; }
// The kind of a piece code, PAWN ... KING, as an unsigned value: the colour bit cleared.
constexpr unsigned Kind(unsigned piece) { return piece & ~1u; }
constexpr char PieceLetter(PIECE p) { return PIECE_LETTERS[p - 2]; }

// Mirrors a square top to bottom: A8 <-> A1, E2 <-> E7.
constexpr FLD FLIP(FLD f) { return f ^ 56; }

// A move's fields as unsigned values, for code that computes with them: through the byte-typed
// accessors the compiler keeps byte copies, which the make and unmake paths pay for.
struct MoveFields {
  unsigned from, to, piece, captured, promotion;
  bool promotes;  // tested on the whole word above bit 20, one instruction
};

// A move is a plain 32-bit word:
//   bits 0-5 from, 6-11 to, 12-15 piece, 16-19 captured, 20-23 promotion, 24-31 zero.
// The word itself is what tables, killers, the book and move lists store; 0 is "no move"
// (and the record of a null move).
class Move {
public:
  constexpr Move() : m_data(0) {}
  constexpr explicit Move(uint32_t data) : m_data(data) {}
  constexpr Move(FLD from, FLD to, PIECE piece, PIECE captured = NOPIECE, PIECE promotion = NOPIECE)
      : m_data(uint32_t(from) | uint32_t(to) << 6 | uint32_t(piece) << 12 |
               uint32_t(captured) << 16 | uint32_t(promotion) << 20) {}

  constexpr FLD From() const { return FLD(m_data & 0x3F); }
  constexpr FLD To() const { return FLD((m_data >> 6) & 0x3F); }
  constexpr PIECE Piece() const { return PIECE((m_data >> 12) & 0x0F); }
  constexpr PIECE Captured() const { return PIECE((m_data >> 16) & 0x0F); }
  constexpr PIECE Promotion() const { return PIECE((m_data >> 20) & 0x0F); }
  constexpr MoveFields Fields() const {
    return {m_data & 63,         (m_data >> 6) & 63,  (m_data >> 12) & 15,
            (m_data >> 16) & 15, (m_data >> 20) & 15, (m_data >> 20) != 0};
  }
  // piece * 64 + to, the word's bits 6-15 as they stand: the index of the tables kept by piece
  // and target square.
  constexpr unsigned PieceTo() const { return (m_data >> 6) & 0x3FF; }
  // Whether the captured or the promotion field (bits 16-23) is set: NOPIECE, 0, in both only
  // for a quiet move.
  constexpr bool IsCaptureOrPromotion() const { return (m_data & 0x00FF0000) != 0; }
  // A capture or a pawn move, after which no earlier position can come back: tested on the
  // word, a captured piece in bits 16-19 or a pawn, 2 or 3, in bits 12-15.
  constexpr bool CapturesOrMovesPawn() const {
    return (m_data & 0xF0000) != 0 || ((m_data >> 13) & 7) == PAWN / 2;
  }
  constexpr uint32_t ToInt() const { return m_data; }
  constexpr explicit operator bool() const { return m_data != 0; }

  friend constexpr bool operator==(Move a, Move b) { return a.m_data == b.m_data; }
  friend constexpr bool operator!=(Move a, Move b) { return a.m_data != b.m_data; }

private:
  uint32_t m_data;
};
static_assert(NOPIECE == 0 && Move(A2, A1, PB, RW, QB).ToInt() >> 16 == (QB << 4 | RW));

// Writes "a8" ... "h1", or "-" for NF; buf needs 3 bytes. Returns buf.
char* FldToStr(FLD f, char* buf);
// The square a two-character text names, or NF.
FLD StrToFld(const char* s);
