/*
 * Checks the engine's attack tables, bit scans and slider lookups against answers worked out
 * independently. Expected values come from squares listed by hand, from a ray walk that uses no
 * engine table, or from a 32-bit bit scan rebuilt here. The fixture sets the tables up before each
 * test, so a test can run alone. Slider lookups are tested in stages: mask widths and block
 * offsets, then a few positions, then every subset of every mask, then the multipliers of both
 * index forms. The last test initialises a second time and compares the tables with copies taken
 * before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "support.h"

namespace {

// Square f is bit 63 - f, so A8 is the top bit and H1 is bit 0: Set({G1, H1}) is 3. Naming a
// square twice changes nothing, as the bits are OR-ed.
U64 Set(std::initializer_list<FLD> squares) {
  U64 bb = 0;
  for (FLD f : squares) bb |= U64(1) << (63 - f);
  return bb;
}

// Independent of the engine's tables: plain row/column walk, stopping on the first blocker.
U64 WalkRays(int f, bool diagonal, U64 occ) {
  // The flag picks the row: false gives the four rook steps, true the four bishop steps, each as a
  // row and a column change.
  static const int DIRS[2][4][2] = {{{0, 1}, {0, -1}, {1, 0}, {-1, 0}},
                                    {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
  U64 att = 0;
  for (const auto& d : DIRS[diagonal]) {
    // Starts one step away, so the slider's own square is never in the result. Row and column are
    // bounded separately; stepping a bare square number would let a ray run from the h-file onto
    // the next rank.
    for (int r = f / 8 + d[0], c = f % 8 + d[1]; r >= 0 && r < 8 && c >= 0 && c < 8;
         r += d[0], c += d[1]) {
      U64 bit = U64(1) << (63 - (r * 8 + c));
      att |= bit;
      // Tested after the bit is added: the blocker's square counts as attacked, whatever its
      // colour.
      if (occ & bit) break;
    }
  }
  return att;
}

// The folded 32-bit De Bruijn scan, as a 32-bit target would do it.
int FoldedIndex(U64 bb) {
  // Keeps the lowest set bit and fills everything below it, so higher bits have no influence. Zero
  // gives all ones, the same as bit 63 alone, so callers must pass a non-empty set.
  U64 x = bb ^ (bb - 1);
  // The 64 possible masks stay distinct after folding: bit 31 gives 0xFFFFFFFF, bit 32 gives
  // 0xFFFFFFFE and bit 63 gives 0. The top six bits of the product then make an index from 0 to
  // 63.
  uint32_t folded = uint32_t(x) ^ uint32_t(x >> 32);
  return int((folded * 0x78291ACFu) >> 26);
}

struct BitboardsTest : ::testing::Test {
  void SetUp() override { InitTables(); }
};

}  // namespace

TEST_F(BitboardsTest, PopLSBSingleSquares) {
  for (int f = 0; f < 64; ++f) {
    U64 bb = BB_SINGLE[f];
    EXPECT_EQ(bb, U64(1) << (63 - f));
    EXPECT_EQ(PopLSB(bb), f);
    EXPECT_EQ(bb, 0u);
  }
}

// The lowest bit is the highest square number, so the first rank, 0xFF, comes out from H1 (63)
// down to A1 (56).
TEST_F(BitboardsTest, PopLSBWalksHighestSquareFirst) {
  const struct {
    U64 set;
    std::vector<FLD> order;
  } cases[] = {
      {Set({A8, E4, H1}), {H1, E4, A8}},
      {Set({A1, H2, B8, A8}), {A1, H2, B8, A8}},
      {~U64(0) & 0xFFULL, {H1, G1, F1, E1, D1, C1, B1, A1}},
  };
  for (const auto& c : cases) {
    U64 bb = c.set;
    std::vector<FLD> got;
    while (bb) got.push_back(PopLSB(bb));
    EXPECT_EQ(got, c.order);
  }
}

// The hardware scan must agree with the table scan 32-bit builds rely on.
TEST_F(BitboardsTest, PopLSBMatchesFoldedScan) {
  int scan[64];
  bool seen[64] = {};
  for (int b = 0; b < 64; ++b) {
    int index = FoldedIndex(U64(1) << b);
    // Must hold before the entry is written: a collision would overwrite another bit's square and
    // make the comparisons below meaningless.
    ASSERT_FALSE(seen[index]) << "index collision at bit " << b;
    seen[index] = true;
    scan[index] = 63 - b;
  }
  // Pins actual entries, not just the absence of collisions. Entry 0 is 0 because bit 63 folds to
  // 0 and stands for square 63 - 63, A8.
  const int head[16] = {0, 33, 60, 31, 4, 49, 52, 30, 3, 39, 13, 54, 8, 44, 42, 29};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(scan[i], head[i]) << i;

  const U64 samples[] = {~U64(0),
                         0x8000000000000000ULL,
                         0x0000000100000000ULL,
                         0x00000000FFFF0000ULL,
                         0x0123456789ABCDEFULL,
                         0xF000000000000000ULL};
  for (int b = 0; b < 64; ++b) {
    U64 bb = U64(1) << b;
    // The scan gets a fresh value instead of bb, because PopLSB clears the bit in bb and the order
    // in which the two arguments are evaluated is not fixed.
    EXPECT_EQ(PopLSB(bb), scan[FoldedIndex(U64(1) << b)]) << b;
  }
  for (U64 s : samples) {
    U64 bb = s;
    EXPECT_EQ(PopLSB(bb), scan[FoldedIndex(s)]) << std::hex << s;
  }
}

TEST_F(BitboardsTest, CountBits) {
  const U64 samples[] = {0,
                         ~U64(0),
                         1,
                         0x8000000000000000ULL,
                         0x5555555555555555ULL,
                         0xFF00FF00FF00FF00ULL,
                         0x0123456789ABCDEFULL,
                         0x00000000FFFFFFFFULL};
  for (U64 s : samples) EXPECT_EQ(CountBits(s), std::popcount(s)) << std::hex << s;

  // On an empty board a rook reaches seven squares along its rank and seven along its file from
  // anywhere.
  for (int f = 0; f < 64; ++f) EXPECT_EQ(CountBits(BB_ROOK_ATTACKS[f]), 14) << f;
  EXPECT_EQ(CountBits(BB_KNIGHT_ATTACKS[A8]), 2);
  EXPECT_EQ(CountBits(BB_KNIGHT_ATTACKS[E4]), 8);
}

// Squares near the a- and h-files show up a step that wraps round the board. Pawn entries exist
// for the edge ranks too, and are empty where no rank lies ahead.
TEST_F(BitboardsTest, StepAttacksAtEdges) {
  const struct {
    const char* what;
    U64 got, want;
  } cases[] = {
      {"knight a8", BB_KNIGHT_ATTACKS[A8], Set({B6, C7})},
      {"knight h1", BB_KNIGHT_ATTACKS[H1], Set({G3, F2})},
      {"knight h5", BB_KNIGHT_ATTACKS[H5], Set({G7, F6, F4, G3})},
      {"knight b7", BB_KNIGHT_ATTACKS[B7], Set({D8, D6, A5, C5})},
      {"king a8", BB_KING_ATTACKS[A8], Set({B8, A7, B7})},
      {"king h4", BB_KING_ATTACKS[H4], Set({H5, G5, G4, G3, H3})},
      {"king e4", BB_KING_ATTACKS[E4], Set({D5, E5, F5, D4, F4, D3, E3, F3})},
      {"white pawn a2", BB_PAWN_ATTACKS[A2][WHITE], Set({B3})},
      {"black pawn h7", BB_PAWN_ATTACKS[H7][BLACK], Set({G6})},
      {"white pawn e4", BB_PAWN_ATTACKS[E4][WHITE], Set({D5, F5})},
      {"black pawn e4", BB_PAWN_ATTACKS[E4][BLACK], Set({D3, F3})},
      {"white pawn h1", BB_PAWN_ATTACKS[H1][WHITE], Set({G2})},
      {"white pawn c8", BB_PAWN_ATTACKS[C8][WHITE], 0},
      {"black pawn c1", BB_PAWN_ATTACKS[C1][BLACK], 0},
      {"black pawn a8", BB_PAWN_ATTACKS[A8][BLACK], Set({B7})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(BitboardsTest, Between) {
  const struct {
    FLD a, b;
    U64 want;
  } cases[] = {
      {A1, H8, Set({B2, C3, D4, E5, F6, G7})},
      {E1, G1, Set({F1})},
      {E1, F1, 0},  // neighbours
      {E1, F3, 0},  // no common line
      {E1, E1, 0},
      {A8, A1, Set({A7, A6, A5, A4, A3, A2})},
      {H1, A8, Set({B7, C6, D5, E4, F3, G2})},
      {H1, A7, 0},  // one column short of a diagonal
      {B1, H7, Set({C2, D3, E4, F5, G6})},
      {H8, A8, Set({B8, C8, D8, E8, F8, G8})},
      {H1, A2, 0},  // a wrapped row would pass here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BB_BETWEEN[c.a][c.b], c.want) << int(c.a) << "-" << int(c.b);
    EXPECT_EQ(BB_BETWEEN[c.b][c.a], c.want) << int(c.b) << "-" << int(c.a);
  }
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      ASSERT_EQ(BB_BETWEEN[a][b], BB_BETWEEN[b][a]) << a << "-" << b;
      // The squares between two line-mates are exactly where the rays from each end meet.
      U64 want = 0;
      // Two different squares share a rank or file, or a diagonal, but not both, so at most one
      // pass sets the result. For E1 and G1, the rays from each end, stopped at the other, meet
      // only on F1.
      for (bool diagonal : {false, true})
        if (a != b && (WalkRays(a, diagonal, 0) & BB_SINGLE[b]))
          want = WalkRays(a, diagonal, BB_SINGLE[b]) & WalkRays(b, diagonal, BB_SINGLE[a]) &
                 ~BB_SINGLE[a] & ~BB_SINGLE[b];
      ASSERT_EQ(BB_BETWEEN[a][b], want) << a << "-" << b;
    }
}

// The square spans the ranks from the pawn to its promotion rank, and as many files to each side
// as steps remain. White on d6 has two steps left: files b to f on three ranks, 15 squares. Black
// on c8 has seven, which covers the whole board.
TEST_F(BitboardsTest, PawnSquare) {
  const struct {
    const char* what;
    U64 got, want;
  } cases[] = {
      {"white a7", BB_PAWN_SQUARE[A7][WHITE], Set({A8, B8, A7, B7})},
      {"black h2", BB_PAWN_SQUARE[H2][BLACK], Set({G2, H2, G1, H1})},
      {"white d6", BB_PAWN_SQUARE[D6][WHITE],
       Set({B8, C8, D8, E8, F8, B7, C7, D7, E7, F7, B6, C6, D6, E6, F6})},
      {"black e3", BB_PAWN_SQUARE[E3][BLACK],
       Set({C3, D3, E3, F3, G3, C2, D2, E2, F2, G2, C1, D1, E1, F1, G1})},
      {"white c8", BB_PAWN_SQUARE[C8][WHITE], Set({C8})},
      {"black c8", BB_PAWN_SQUARE[C8][BLACK], ~U64(0)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(BitboardsTest, IndexWidthsAndOffsets) {
  const U64 centre = Set({D4, E4, D5, E5});
  const U64 ring = Set({C3, D3, E3, F3, C6, D6, E6, F6, C4, C5, F4, F5});
  const U64 corners = Set({A1, H1, A8, H8});
  const U64 edges = 0xFF818181818181FFULL;
  int b_total = 0, r_total = 0;
  for (int f = 0; f < 64; ++f) {
    U64 sq = BB_SINGLE[f];
    int b_want = (sq & corners) ? 6 : (sq & centre) ? 9 : (sq & ring) ? 7 : 5;
    // Corners also belong to the edge set, so they have to be tested first. A corner has 6 + 6
    // relevant squares, another edge square 6 + 5, an inner one 5 + 5.
    int r_want = (sq & corners) ? 12 : (sq & edges) ? 11 : 10;
    EXPECT_EQ(B_BITS[f], b_want) << f;
    EXPECT_EQ(R_BITS[f], r_want) << f;
    EXPECT_EQ(CountBits(B_MASK[f]), B_BITS[f]) << f;
    EXPECT_EQ(CountBits(R_MASK[f]), R_BITS[f]) << f;
    // Only the bishop mask is simply the attacks without the edges. A rook on an edge still needs
    // the squares along it, as the A8 mask below shows with B8 to G8.
    EXPECT_EQ(B_MASK[f], BB_BISHOP_ATTACKS[f] & ~edges) << f;
    // Blocks lie back to back in square order, each with one entry per subset of its mask, so an
    // offset is the sum of all earlier block sizes.
    EXPECT_EQ(R_OFFSET[f], r_total) << f;
    EXPECT_EQ(B_OFFSET[f], b_total) << f;
    b_total += 1 << B_BITS[f];
    r_total += 1 << R_BITS[f];
  }
  EXPECT_EQ(b_total, 5248);
  EXPECT_EQ(r_total, 102400);
  EXPECT_EQ(R_MASK[E4], Set({E7, E6, E5, E3, E2, B4, C4, D4, F4, G4}));
  EXPECT_EQ(R_MASK[A8], Set({B8, C8, D8, E8, F8, G8, A7, A6, A5, A4, A3, A2}));
}

TEST_F(BitboardsTest, SliderLookups) {
  U64 rook = RookAttacks(E4, Set({E6, C4, E4}));
  EXPECT_EQ(rook, Set({E5, E6, E3, E2, E1, D4, C4, F4, G4, H4}));
  EXPECT_EQ(BishopAttacks(C1, Set({E3, B2})), Set({B2, D2, E3}));
  EXPECT_EQ(QueenAttacks(A8, ~U64(0)), Set({B8, A7, B7}));
  for (int f = 0; f < 64; ++f) {
    EXPECT_EQ(BishopAttacks(FLD(f), 0), BB_BISHOP_ATTACKS[f]) << f;
    EXPECT_EQ(RookAttacks(FLD(f), 0), BB_ROOK_ATTACKS[f]) << f;
    EXPECT_EQ(BB_BISHOP_ATTACKS[f], WalkRays(f, true, 0)) << f;
    EXPECT_EQ(BB_ROOK_ATTACKS[f], WalkRays(f, false, 0)) << f;
  }
}

// Every stored attack set, for every square and every subset of its mask, matches the ray
// walk; squares outside the mask and the slider's own square are added to show they are ignored.
TEST_F(BitboardsTest, EveryStoredSliderSetMatchesRayWalk) {
  for (int diagonal = 0; diagonal < 2; ++diagonal) {
    const U64* masks = diagonal ? B_MASK : R_MASK;
    for (int f = 0; f < 64; ++f) {
      // Extra occupied squares outside the mask; the expected set is walked from the subset alone,
      // so any influence they had would show as a mismatch.
      U64 mask = masks[f], noise = ~mask & 0xA5C3F00F0FF03C5AULL;
      U64 sub = 0;
      int count = 0;
      do {
        U64 occ = sub | noise | BB_SINGLE[f];
        U64 got = diagonal ? BishopAttacks(FLD(f), occ) : RookAttacks(FLD(f), occ);
        ASSERT_EQ(got, WalkRays(f, diagonal, sub))
            << (diagonal ? "bishop " : "rook ") << f << " occ " << std::hex << sub;
        ++count;
        // Steps to the next subset of the mask and returns to 0 after the full one. With mask 5
        // the order is 0, 1, 4, 5, 0. The test comes at the end of the loop so that the empty
        // subset is included.
        sub = (sub - mask) & mask;
      } while (sub != 0);
      EXPECT_EQ(count, 1 << (diagonal ? B_BITS[f] : R_BITS[f])) << f;
    }
  }
}

// Both index forms, whichever the target uses: within each square's block, subsets that share
// an index must share the attack set, or a lookup on the other word size would go wrong.
TEST_F(BitboardsTest, MultipliersOfBothIndexFormsAreValid) {
  const struct {
    const char* what;
    bool diagonal, split;
    const U64* masks;
    const int* bits;
    const U64* magics;
  } cases[] = {
      {"bishop 64", true, false, B_MASK, B_BITS, B_MAGIC},
      {"rook 64", false, false, R_MASK, R_BITS, R_MAGIC},
      {"bishop 32", true, true, B_MASK, B_BITS, B_MAGIC32},
      {"rook 32", false, true, R_MASK, R_BITS, R_MAGIC32},
  };
  for (const auto& c : cases) {
    for (int f = 0; f < 64; ++f) {
      const U64 mask = c.masks[f], magic = c.magics[f];
      const int bits = c.bits[f];
      std::vector<U64> seen(size_t(1) << bits, 0);  // attack sets are never empty
      U64 sub = 0;
      do {
        // Both forms keep the top bits of their result as the index: the split form shifts a
        // 32-bit value, the plain one a 64-bit product.
        const size_t index =
            c.split ? SplitProductTopBits(uint32_t(sub), uint32_t(sub >> 32), uint32_t(magic),
                                          uint32_t(magic >> 32), unsigned(32 - bits))
                    : size_t((sub * magic) >> (64 - bits));
        // Stops the test before an index past the block could be used on the vector.
        ASSERT_LT(index, seen.size()) << c.what << " " << f;
        const U64 want = WalkRays(f, c.diagonal, sub);
        // Zero marks an unused entry. The first subset to land here sets the attack set that later
        // ones must match; a rook on A8 blocked on B8 attacks the same squares whether or not C8
        // is occupied.
        if (seen[index] == 0) seen[index] = want;
        ASSERT_EQ(seen[index], want) << c.what << " " << f << " occ " << std::hex << sub;
        sub = (sub - mask) & mask;
      } while (sub != 0);
    }
  }
}

TEST_F(BitboardsTest, SecondInitKeepsTables) {
  U64* b_data = B_DATA;
  U64* r_data = R_DATA;
  static U64 between[64][64];
  // Real copies are needed, taken before the second call: it refills the same memory, so comparing
  // through the saved pointers would compare the tables with themselves.
  std::vector<U64> bishops(B_DATA, B_DATA + 5248), rooks(R_DATA, R_DATA + 102400);
  std::memcpy(between, BB_BETWEEN, sizeof between);
  InitBitboards();
  EXPECT_EQ(B_DATA, b_data);  // refilled in place, nothing leaked
  EXPECT_EQ(R_DATA, r_data);
  EXPECT_TRUE(std::equal(bishops.begin(), bishops.end(), B_DATA));
  EXPECT_TRUE(std::equal(rooks.begin(), rooks.end(), R_DATA));
  EXPECT_EQ(std::memcmp(between, BB_BETWEEN, sizeof between), 0);
}
