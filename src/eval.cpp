// The base tables, pawn terms from whole-file fills, and sliders scored at their magic index.
#include "eval.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform.h"

// clang-format off
// constexpr (the header declares it const): the pawn terms below rely on its layout.
constexpr int PSQ_PAWN_BASE[64] = {
   0, 0, 0, 0, 0, 0, 0, 0,
   0, 0, 0, 0, 0, 0, 0, 0,
   0, 0, 0, 2, 2, 0, 0, 0,
   0, 0, 1, 2, 2, 1, 0, 0,
   0, 0, 1, 2, 2, 1, 0, 0,
   0, 0, 1, 1, 1, 1, 0, 0,
   0, 0, 0, 0, 0, 0, 0, 0,
   0, 0, 0, 0, 0, 0, 0, 0,
};

// 3 minus the file + rank distance to the four central squares.
const int PSQ_CENTER_BASE[64] = {
  -3, -2, -1,  0,  0, -1, -2, -3,
  -2, -1,  0,  1,  1,  0, -1, -2,
  -1,  0,  1,  2,  2,  1,  0, -1,
   0,  1,  2,  3,  3,  2,  1,  0,
   0,  1,  2,  3,  3,  2,  1,  0,
  -1,  0,  1,  2,  2,  1,  0, -1,
  -2, -1,  0,  1,  1,  0, -1, -2,
  -3, -2, -1,  0,  0, -1, -2, -3,
};

const int PSQ_KING_BASE[64] = {
   4, 4, 4, 4, 4, 4, 4, 4,
   4, 4, 4, 4, 4, 4, 4, 4,
   4, 4, 4, 4, 4, 4, 4, 4,
   4, 4, 4, 4, 4, 4, 4, 4,
   4, 4, 4, 4, 4, 4, 4, 4,
   4, 4, 4, 4, 4, 4, 4, 4,
   2, 2, 2, 2, 2, 2, 2, 2,
   1, 0, 0, 1, 0, 1, 0, 1,
};

const double SHIELD_FACTORS[10] = {
  0.0, -0.056, -0.111, -0.222, -0.389, -0.611, -0.778, -0.889, -0.944, -1.0,
};

const int OUTPOST_SQUARES[64] = {
   0, 0, 0, 0, 0, 0, 0, 0,
   0, 0, 0, 0, 0, 0, 0, 0,
   0, 0, 0, 1, 1, 0, 0, 0,
   0, 0, 1, 1, 1, 1, 0, 0,
   0, 1, 1, 1, 1, 1, 1, 0,
   0, 0, 0, 0, 0, 0, 0, 0,
   0, 0, 0, 0, 0, 0, 0, 0,
   0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

int g_psqPawn[64];
int g_psqKnight[64];
int g_psqBishop[64];
int g_psqKingMid[64];
int g_psqKingEnd[64];
int g_bishopMobility[14];
int g_rookMobility[15];
int g_queenKingTropism[15];
int g_kingPawnShield[10];

PawnEntry g_pawnHash[PAWN_HASH_SIZE];

namespace {

// Curve from -1 (no square attacked) through 1 (all n squares), steepest at the low end.
void BuildMobility(int* table, int n, int weight) {
  const double nn = double(n * n);
  for (int i = 0; i <= n; ++i) {
    double factor = double(n * n - 2 * (n - i) * (n - i)) / nn;
    table[i] = TargetToInt(weight * factor);
  }
}

// Shelter value of one file by the row of the rearmost own pawn (an empty file reads 0 for
// White, 7 for Black): a pawn on its start rank shelters fully, one or two steps up less.
constexpr int SHELTER_WHITE[8] = {3, 3, 3, 3, 2, 1, 0, 3};
constexpr int SHELTER_BLACK[8] = {3, 0, 1, 2, 3, 3, 3, 3};

constexpr U64 FILE_A_BITS = 0x8080808080808080ULL;
constexpr U64 FILE_H_BITS = 0x0101010101010101ULL;
constexpr U64 RANK_8_BITS = 0xFF00000000000000ULL;  // row 0
constexpr U64 RANK_1_BITS = 0x00000000000000FFULL;  // row 7
constexpr U64 RANK_7_BITS = RANK_8_BITS >> 8;
constexpr U64 RANK_2_BITS = RANK_1_BITS << 8;

// Each member's file from its square towards row 0 (north) or row 7 (south), square included.
constexpr U64 FillNorth(U64 b) {
  b |= b << 8;
  b |= b << 16;
  return b | b << 32;
}
constexpr U64 FillSouth(U64 b) {
  b |= b >> 8;
  b |= b >> 16;
  return b | b >> 32;
}
// The squares left and right of the members.
constexpr U64 Beside(U64 b) { return ((b << 1) & ~FILE_H_BITS) | ((b >> 1) & ~FILE_A_BITS); }

// Bit j of a byte (file 7 - j of a rank) spread to the four-bit lane of that file.
constexpr auto SPREAD = [] {
  std::array<uint32_t, 256> t{};
  for (int byte = 0; byte < 256; ++byte)
    for (int j = 0; j < 8; ++j)
      if (byte >> j & 1) t[byte] |= 1u << 4 * (7 - j);
  return t;
}();

// The shelter counts of all eight king files in four-bit lanes, from the rearmost pawn of each
// file (rear) and the value table of one colour. Lanes sum as plain integers: one lane's
// intermediate negatives borrow from the next but cancel, as every final lane lies in 0..9.
template <const int (&TABLE)[8]>
uint32_t ShelterLanes(U64 rear, int emptyRow) {
  // Three files make a count, which must fit a lane and index the shield tables (0..9).
  static_assert(
      *std::min_element(TABLE, TABLE + 8) >= 0 && *std::max_element(TABLE, TABLE + 8) * 3 <= 9,
      "shelter count outside 0..9");
  const uint32_t empty = uint32_t(TABLE[emptyRow]);
  uint32_t v = empty * 0x11111111u;
  for (int row = 0; row < 8; ++row)
    v += uint32_t(TABLE[row] - TABLE[emptyRow]) * SPREAD[(rear >> 8 * (7 - row)) & 0xFF];
  // A file and both neighbours; beyond the edges the files read as empty.
  return v + (v << 4) + (v >> 4) + empty + (empty << 28);
}

// The pawn square terms are read a row at a time, from rows 2 to 5: no other row has any.
constexpr bool PawnTermsOnlyInRows2To5() {
  for (int sq = 0; sq < 64; ++sq)
    if (PSQ_PAWN_BASE[sq] != 0 && (Row(sq) < 2 || Row(sq) > 5)) return false;
  return true;
}
static_assert(PawnTermsOnlyInRows2To5(), "pawn square terms outside rows 2..5");

// [row - 2][the row's byte of a pawn set]: the sum of g_psqPawn over the pawns in that byte.
int8_t g_pawnRow[4][256];

inline int PawnRowByte(U64 pawns, int row) { return int(pawns >> 8 * (7 - row)) & 0xFF; }

inline bool Has(U64 set, FLD f) { return (set >> (63 - f)) & 1; }

// The king terms for material indexes 0..32, where nearly every position lies: by index and
// square the square-table part, by index and shelter count the shelter part. Each is the sum
// of the separately truncated quotients the formula in KingTerms takes.
constexpr int PHASES = 33;
// The parts of one index side by side, as ints, which an addition can take from memory.
struct KingPhase {
  int square[2][64];  // [colour]: Black's mirrored, so that its king square needs no FLIP
  int shelter[16];    // 0..9 used
};
KingPhase g_kingPhase[PHASES];
// &g_kingPhase[i]: one load in place of two instructions multiplying by the record's size.
const KingPhase* g_kingPhaseRow[PHASES];

// g_queenKingTropism by king square and the queen's bit index (63 - square).
int8_t g_tropism[64][64];

// The walks below take each piece's bit index (63 - square) and read tables indexed by it: the
// square itself would cost an XOR a piece. Sums do not depend on the order of the walk.
//
// FOR_EACH_BIT runs the statements that follow the set with i the bit index of each member in
// turn. On 32-bit targets GCC would carry a 64-bit set through SSE registers to take a bit off,
// and split it again for every use: there a lambda walks over each half of the set in turn. On
// x86-64 the lambda costs instructions elsewhere, through GCC's inlining budget.
#if TARGET_64BIT
inline size_t PopBit(U64& bb) {
  const size_t i = unsigned(LowestBit(bb));
  bb &= bb - 1;
  return i;
}

#define FOR_EACH_BIT(i, set, ...)   \
  for (U64 walk_ = (set); walk_;) { \
    const size_t i = PopBit(walk_); \
    __VA_ARGS__                     \
  }
#else
template <class Visit>
inline void ForEachHalfBit(U64 set, Visit&& visit) {
  for (uint32_t h = uint32_t(set); h; h &= h - 1) visit(size_t(std::countr_zero(h)));
  for (uint32_t h = uint32_t(set >> 32); h; h &= h - 1) visit(size_t(32 + std::countr_zero(h)));
}
#define FOR_EACH_BIT(i, set, ...) ForEachHalfBit(set, [&](size_t i) { __VA_ARGS__ })
#endif

// The number of members of a set that seldom has more than a few: a step for each.
inline int FewBits(U64 set) {
  int n = 0;
  FOR_EACH_BIT(i, set, (void)i; ++n;);
  return n;
}

// A slider's mobility term, with a bishop's square term folded in (the centre table reads the
// same from both sides), at the magic index of its attack set: a score row in place of the
// attack sets, and the lookup fields by bit index. On 64-bit targets each field sits in an array
// of its own, read at the bit index scaled, with no multiplication for a record's size (a copy
// of the whole record counted more instructions); 32-bit targets index by a record of another
// form, and take a copy of it.
#if TARGET_64BIT
struct SliderTerms {
  U64 mask[64];
  U64 magic[64];
  const int8_t* score[64];
  unsigned shift[64];
};

void SetSliderLookup(SliderTerms& t, size_t i, const Magic& m) {
  t.mask[i] = m.mask;
  t.magic[i] = m.magic;
  t.shift[i] = unsigned(m.shift);
}

inline size_t SliderIndex(const SliderTerms& t, size_t i, U64 occ) {
  return ProductTopBits(occ & t.mask[i], t.magic[i], t.shift[i]);
}
#else
struct SliderTerms {
  Magic magic[64];
  const int8_t* score[64];
};

void SetSliderLookup(SliderTerms& t, size_t i, const Magic& m) { t.magic[i] = m; }

inline size_t SliderIndex(const SliderTerms& t, size_t i, U64 occ) {
  return MagicIndex(t.magic[i], occ);
}
#endif
SliderTerms g_bishopTerms;
SliderTerms g_rookTerms;
int8_t g_bishopScores[5248];
int8_t g_rookScores[102400];

inline int SliderScore(const SliderTerms& t, size_t i, U64 occ) {
  return t.score[i][SliderIndex(t, i, occ)];
}

// By bit index: the knight square terms of White (the table as it is) and of Black (mirrored).
int g_knightWhite[64];
int g_knightBlack[64];
// By bit index: the bit of that bit's file in a pawn entry's file set (a whole table spares
// the index its & 7).
constexpr auto FILE_BIT_OF = [] {
  std::array<uint8_t, 64> t{};
  for (int i = 0; i < 64; ++i) t[i] = uint8_t(1u << (i & 7));
  return t;
}();
// The outpost squares of White and of Black, as sets.
U64 g_outpostWhite;
U64 g_outpostBlack;

// From the bitboard module's magic tables, which must be built: the same index, another value.
// square, if not null, is the square table folded in.
template <size_t N>
void BuildSliderTerms(const Magic (&magics)[64], const int (&bits)[64], SliderTerms& terms,
                      int8_t (&scores)[N], const int* mobility, const int* square) {
  size_t used = 0;
  for (int sq = 0; sq < 64; ++sq) {
    const Magic& m = magics[sq];
    const size_t size = size_t(1) << bits[sq];
    if (used + size > N) std::abort();  // the magics fix the size; a mismatch would overrun
    for (size_t k = 0; k < size; ++k) {
      const int v = mobility[m.count[k]] + (square ? square[sq] : 0);
      if (v != int8_t(v)) std::abort();  // weights too large for the table's type
      scores[used + k] = int8_t(v);
    }
    SetSliderLookup(terms, size_t(63 - sq), m);
    terms.score[63 - sq] = scores + used;
    used += size;
  }
}

// The terms of a king of colour C on sq with shelter count shelter, row being the opponent's
// material index (its game phase), in that king's own view.
template <int C>
inline int KingTerms(unsigned row, size_t sq, uint32_t shelter) {
  if (row < unsigned(PHASES)) [[likely]]
    return g_kingPhaseRow[row]->square[C][sq] + g_kingPhaseRow[row]->shelter[shelter];
  const int phase = int(row);
  if (C == BLACK) sq ^= 56;
  return phase * g_psqKingMid[sq] / 32 + g_psqKingEnd[sq] * (32 - phase) / 32 +
         phase * g_kingPawnShield[shelter] / 32;
}

}  // namespace

void ClearPawnHash() {
  for (uint32_t i = 0; i < uint32_t(PAWN_HASH_SIZE); ++i) g_pawnHash[i].m_pawnKey = ~i;
}

void InitEval() {
  for (int s = 0; s < 64; ++s) {
    g_psqPawn[s] = PAWN_CENTER * PSQ_PAWN_BASE[s] / 2;
    g_psqKnight[s] = KNIGHT_CENTER * PSQ_CENTER_BASE[s] / 3;
    g_psqBishop[s] = BISHOP_CENTER * PSQ_CENTER_BASE[s] / 3;
    g_psqKingMid[s] = KING_CENTER_MID * PSQ_KING_BASE[s] / 4;
    g_psqKingEnd[s] = KING_CENTER_END * PSQ_CENTER_BASE[s] / 3;
  }
  for (int row = 2; row <= 5; ++row) {
    for (int byte = 0; byte < 256; ++byte) {
      int sum = 0;
      for (int j = 0; j < 8; ++j)
        if (byte >> j & 1) sum += g_psqPawn[8 * row + 7 - j];
      if (sum != int8_t(sum)) std::abort();  // weights too large for the table's type
      g_pawnRow[row - 2][byte] = int8_t(sum);
    }
  }
  BuildMobility(g_bishopMobility, 13, BISHOP_MOBILITY);
  BuildMobility(g_rookMobility, 14, ROOK_MOBILITY);
  for (int d = 0; d <= 14; ++d) g_queenKingTropism[d] = QUEEN_KING_TROPISM * (14 - d) / 14;
  for (int n = 0; n < 10; ++n) g_kingPawnShield[n] = int(KING_PAWN_SHIELD * SHIELD_FACTORS[n]);
  for (int i = 0; i < PHASES; ++i) {
    for (int sq = 0; sq < 64; ++sq)
      g_kingPhase[i].square[WHITE][sq] = g_kingPhase[i].square[BLACK][FLIP(FLD(sq))] =
          i * g_psqKingMid[sq] / 32 + g_psqKingEnd[sq] * (32 - i) / 32;
    for (int n = 0; n < 10; ++n) g_kingPhase[i].shelter[n] = i * g_kingPawnShield[n] / 32;
    g_kingPhaseRow[i] = &g_kingPhase[i];
  }
  for (int k = 0; k < 64; ++k)
    for (int q = 0; q < 64; ++q)
      g_tropism[k][63 - q] =
          int8_t(g_queenKingTropism[std::abs(Row(q) - Row(k)) + std::abs(Col(q) - Col(k))]);
  BuildSliderTerms(B_MAGICS, B_BITS, g_bishopTerms, g_bishopScores, g_bishopMobility, g_psqBishop);
  BuildSliderTerms(R_MAGICS, R_BITS, g_rookTerms, g_rookScores, g_rookMobility, nullptr);
  g_outpostWhite = g_outpostBlack = 0;
  for (int sq = 0; sq < 64; ++sq) {
    g_knightWhite[63 - sq] = g_psqKnight[sq];
    g_knightBlack[63 - sq] = g_psqKnight[FLIP(FLD(sq))];
    if (OUTPOST_SQUARES[sq] && (Col(sq) == 0 || Col(sq) == 7)) std::abort();  // see the shifts
    if (OUTPOST_SQUARES[sq]) g_outpostWhite |= BB_SINGLE[sq];
    if (OUTPOST_SQUARES[FLIP(FLD(sq))]) g_outpostBlack |= BB_SINGLE[sq];
  }
  // Entries cached before this point could hold scores from unbuilt tables.
  ClearPawnHash();
}

// Set-wise: a pawn's file and the two beside it decide its terms. A pawn on its own last rank
// (only a hand-made board has one) counts as no pawn wherever a file's pawns are looked at.
void EvaluatePawnStructure(PawnEntry& e, const Position& pos) {
  const U64 white = pos.m_bits[PW];
  const U64 black = pos.m_bits[PB];
  const U64 w = white & ~RANK_8_BITS;
  const U64 b = black & ~RANK_1_BITS;
  const U64 aheadW = FillNorth(w << 8);  // in front of a white pawn on its file
  const U64 aheadB = FillSouth(b >> 8);
  const U64 filesW = FillSouth(aheadW | w);
  const U64 filesB = FillNorth(aheadB | b);
  const U64 besideW = Beside(filesW);
  const U64 besideB = Beside(filesB);

  // Passed: no enemy pawn on its file, nor in front of it beside it.
  e.m_passed[WHITE] = white & ~filesB & ~Beside(aheadB);
  e.m_passed[BLACK] = black & ~filesW & ~Beside(aheadW);
  int passed = 0;
  for (U64 bb = e.m_passed[WHITE]; bb;) passed += PAWN_PASSED * (7 - Row(PopLSB(bb))) / 6;
  for (U64 bb = e.m_passed[BLACK]; bb;) passed -= PAWN_PASSED * Row(PopLSB(bb)) / 6;

  int score = 0;
  // A black pawn on row r reads the table on row 7 - r.
  score += g_pawnRow[0][PawnRowByte(white, 2)] + g_pawnRow[1][PawnRowByte(white, 3)] +
           g_pawnRow[2][PawnRowByte(white, 4)] + g_pawnRow[3][PawnRowByte(white, 5)];
  score -= g_pawnRow[3][PawnRowByte(black, 2)] + g_pawnRow[2][PawnRowByte(black, 3)] +
           g_pawnRow[1][PawnRowByte(black, 4)] + g_pawnRow[0][PawnRowByte(black, 5)];
  // Doubled: an own pawn behind it. Isolated: no own pawn beside its file. Backward: own pawns
  // beside its file, but every one of them in front of it.
  score += PAWN_DOUBLED * (FewBits(white & aheadW) - FewBits(black & aheadB));
  score += PAWN_ISOLATED * (FewBits(white & ~besideW) - FewBits(black & ~besideB));
  score += PAWN_BACKWARDS * (FewBits(white & besideW & ~Beside(aheadW | w)) -
                             FewBits(black & besideB & ~Beside(aheadB | b)));
  e.m_pawnKey = pos.m_hashPawn;
  e.m_pawnScore = int16_t(score + passed);
  e.m_pawnFiles[WHITE] = uint8_t(filesW);
  e.m_pawnFiles[BLACK] = uint8_t(filesB);
  e.m_shelter[WHITE] = ShelterLanes<SHELTER_WHITE>(w & ~aheadW, 0);
  e.m_shelter[BLACK] = ShelterLanes<SHELTER_BLACK>(b & ~aheadB, 7);
}

namespace {

// Against a bare king a passer outside the king's square runs home. With the defender to
// move the pawn is looked up one step back, which costs the attacker a tempo. Set-up keeps
// pawns off the first and last rank; the bounds tests only guard the table index. Out of line:
// few positions have a bare king, and the registers are better spent on the pieces.
NOINLINE int FreePassers(const Position& pos, const PawnEntry& e, bool whiteRuns, bool blackRuns,
                         size_t wk, size_t bk) {
  int score = 0;
  if (whiteRuns) {
    for (U64 bb = e.m_passed[WHITE]; bb;) {
      FLD sq = PopLSB(bb);
      FLD back = (pos.m_side == BLACK && sq < A1) ? FLD(sq + 8) : sq;
      if (!Has(BB_PAWN_SQUARE[back][WHITE], FLD(bk)))
        score += PAWN_PASSED_FREE * (7 - Row(back)) / 6;
    }
  }
  if (blackRuns) {
    for (U64 bb = e.m_passed[BLACK]; bb;) {
      FLD sq = PopLSB(bb);
      FLD back = (pos.m_side == WHITE && sq > H8) ? FLD(sq - 8) : sq;
      if (!Has(BB_PAWN_SQUARE[back][BLACK], FLD(wk))) score -= PAWN_PASSED_FREE * Row(back) / 6;
    }
  }
  return score;
}

}  // namespace

NOINLINE int EvaluatePieces(const Position& pos, int mat) {
  PawnEntry& e = g_pawnHash[pos.m_hashPawn & (PAWN_HASH_SIZE - 1)];
  if (e.m_pawnKey != pos.m_hashPawn) EvaluatePawnStructure(e, pos);

  // Unsigned for the king rows, which then need no extension; the tests below read them signed.
  const unsigned Iw = unsigned(pos.m_matIndex[WHITE]);
  const unsigned Ib = unsigned(pos.m_matIndex[BLACK]);
  // Masked so that even a stale king square cannot index past the tables.
  const size_t wk = pos.m_Kings[WHITE] & 63u;
  const size_t bk = pos.m_Kings[BLACK] & 63u;

  // Everything read from the entry first, while its address is at hand. The opponent's
  // material index is each king's game phase; deliberately not clamped.
  int score = e.m_pawnScore;
  const unsigned filesW = e.m_pawnFiles[WHITE], filesB = e.m_pawnFiles[BLACK];
  score += KingTerms<WHITE>(Ib, wk, (e.m_shelter[WHITE] >> 4 * (wk & 7)) & 15);
  score -= KingTerms<BLACK>(Iw, bk, (e.m_shelter[BLACK] >> 4 * (bk & 7)) & 15);
  if ((Ib == 0 && e.m_passed[WHITE]) || (Iw == 0 && e.m_passed[BLACK]))
    score += FreePassers(pos, e, Ib == 0, Iw == 0, wk, bk);

  const U64 occ = pos.m_bitsAll[WHITE] | pos.m_bitsAll[BLACK];

  // Knights: the square terms one by one, the outposts (defended by an own pawn) as a set.
  FOR_EACH_BIT(i, pos.m_bits[NW], score += g_knightWhite[i];);
  FOR_EACH_BIT(i, pos.m_bits[NB], score -= g_knightBlack[i];);
  // No outpost lies on an edge file, where the shifts of the pawns wrap round.
  if (U64 o = pos.m_bits[NW] & g_outpostWhite) {
    o &= pos.m_bits[PW] << 9 | pos.m_bits[PW] << 7;
    for (; o; o &= o - 1) score += KNIGHT_OUTPOST;
  }
  if (U64 o = pos.m_bits[NB] & g_outpostBlack) {
    o &= pos.m_bits[PB] >> 9 | pos.m_bits[PB] >> 7;
    for (; o; o &= o - 1) score -= KNIGHT_OUTPOST;
  }

  FOR_EACH_BIT(i, pos.m_bits[BW], score += SliderScore(g_bishopTerms, i, occ););
  FOR_EACH_BIT(i, pos.m_bits[BB], score -= SliderScore(g_bishopTerms, i, occ););

  // Rooks on the seventh are rare: one test for all of them, a step for each.
  const U64 rooksW = pos.m_bits[RW], rooksB = pos.m_bits[RB];
  if (rooksW & RANK_7_BITS) FOR_EACH_BIT(i, rooksW & RANK_7_BITS, (void)i; score += ROOK_ON_7TH;);
  if (rooksB & RANK_2_BITS) FOR_EACH_BIT(i, rooksB & RANK_2_BITS, (void)i; score -= ROOK_ON_7TH;);
  FOR_EACH_BIT(i, rooksW, score += SliderScore(g_rookTerms, i, occ);
               if (!(filesW & FILE_BIT_OF[i])) score += ROOK_OPEN_FILE;);
  FOR_EACH_BIT(i, rooksB, score -= SliderScore(g_rookTerms, i, occ);
               if (!(filesB & FILE_BIT_OF[i])) score -= ROOK_OPEN_FILE;);

  FOR_EACH_BIT(i, pos.m_bits[QW], score += g_tropism[bk][i];);
  FOR_EACH_BIT(i, pos.m_bits[QB], score -= g_tropism[wk][i];);

  int total = mat + score;

  // A side without pawns and with at most a minor piece cannot win.
  if (pos.m_count[PW] == 0 && int(Iw) <= 4 && total > 0) total = 0;
  if (pos.m_count[PB] == 0 && int(Ib) <= 4 && total < 0) total = 0;

  return ForSideToMove(pos, total);
}
