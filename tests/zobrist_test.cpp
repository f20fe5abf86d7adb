#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace {

// Leaves the generator where start-up leaves it, so other tests see the usual state.
struct ZobristTest : ::testing::Test {
  void SetUp() override { InitTables(); }
  void TearDown() override { InitHashNumbers(); }
};

// Hash of a board given as 64 piece codes (A8 first), computed straight from the keys.
U64 HashOf(const PIECE* board, bool black_to_move) {
  U64 h = black_to_move ? g_zobristSide : 0;
  for (int f = 0; f < 64; ++f)
    if (board[f] != NOPIECE) h ^= ZobristKey(f, board[f]);
  return h;
}

uint32_t PawnHashOf(const PIECE* board) {
  uint32_t h = 0;
  for (int f = 0; f < 64; ++f)
    if (board[f] == PW || board[f] == PB) h ^= ZobristPawnKey(f, board[f]);
  return h;
}

const PIECE START[64] = {
    RB, NB, BB, QB, KB, BB, NB, RB, PB, PB, PB, PB, PB, PB, PB, PB, 0,  0,  0,  0,  0, 0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
    0,  0,  0,  0,  PW, PW, PW, PW, PW, PW, PW, PW, RW, NW, BW, QW, KW, BW, NW, RW,
};

}  // namespace

TEST_F(ZobristTest, GeneratorSequence) {
  RandSeed(42);
  EXPECT_EQ(Rand32(), 0x4099B181u);
  EXPECT_EQ(Rand32(), 0x168F5CECu);
  EXPECT_EQ(Rand32(), 0x93C8B35Bu);

  RandSeed(42);
  EXPECT_EQ(Rand64(), 0xCF248BA230D54445ULL);

  // Five draws per value: the first is shifted out but still consumed.
  RandSeed(12345);
  U64 r[5];
  for (U64& x : r) x = Rand32();
  uint32_t after = Rand32();
  RandSeed(12345);
  EXPECT_EQ(Rand64(), r[1] << 48 ^ r[2] << 32 ^ r[3] << 16 ^ r[4]);
  EXPECT_EQ(Rand32(), after);
}

TEST_F(ZobristTest, ReferenceKeys) {
  EXPECT_EQ(ZobristKey(A8, 0), 0xCF248BA230D54445ULL);
  EXPECT_EQ(ZobristKey(A8, PW), 0x743CF005FC3A3E47ULL);
  EXPECT_EQ(ZobristPawnKey(A8, PW), 0x173B66FAu);
  EXPECT_EQ(ZobristPawnKey(A8, PB), 0x2E365530u);
  EXPECT_EQ(g_zobristSide, 0xF108CC16D095C645ULL);

  for (int f = 0; f < 64; ++f)
    for (int p = 0; p < 14; ++p)
      EXPECT_EQ(ZobristPawnKey(f, p) != 0, p == PW || p == PB) << f << " " << p;

  // Whole-table check: these hashes touch the keys of every piece kind on many squares.
  EXPECT_EQ(HashOf(START, false), 0x1481CABC1E0B57A8ULL);
  EXPECT_EQ(PawnHashOf(START), 0x2D9427C0u);
  PIECE after_e4[64];
  std::memcpy(after_e4, START, sizeof after_e4);
  after_e4[E2] = NOPIECE;
  after_e4[E4] = PW;
  EXPECT_EQ(HashOf(after_e4, true), 0x270EF058A119D56DULL);
}

TEST_F(ZobristTest, FinalGeneratorState) {
  // The generator step is a bijection, so equal next draws mean equal states.
  InitHashNumbers();
  uint32_t next = Rand32();
  RandSeed(0x8A6BC645u);
  EXPECT_EQ(Rand32(), next);
}

TEST_F(ZobristTest, RegenerationIsIdentical) {
  static U64 keys[KEY_ROWS * 64];
  static uint32_t pawn_keys[KEY_ROWS * 64];
  std::memcpy(keys, g_zobrist, sizeof keys);
  std::memcpy(pawn_keys, g_zobristPawn, sizeof pawn_keys);
  U64 side = g_zobristSide;

  RandSeed(7);  // a reseeded generator must not leak into the tables
  Rand64();
  InitHashNumbers();
  EXPECT_EQ(std::memcmp(keys, g_zobrist, sizeof keys), 0);
  EXPECT_EQ(std::memcmp(pawn_keys, g_zobristPawn, sizeof pawn_keys), 0);
  EXPECT_EQ(side, g_zobristSide);
}
