#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "bitops.h"

namespace {

TEST(MulHigh64, MatchesTheFullProduct) {
  struct Case {
    U64 a, b, high;
  };
  const Case cases[] = {
      {0, 0xFFFFFFFFFFFFFFFFull, 0},
      {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull},
      {0x100000000ull, 0x100000000ull, 1},
      {0x8000000000000000ull, 2, 1},
      {0xFFFFFFFF00000001ull, 0xFFFFFFFF00000001ull, 0xFFFFFFFE00000002ull},
      {0x123456789ABCDEF0ull, 0xFEDCBA9876543210ull, 0x121FA00AD77D7422ull},
      {0xCF248BA230D54445ull, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulHigh64Limbs(c.a, c.b), c.high) << std::hex << c.a << " * " << c.b;
    EXPECT_EQ(MulHigh64(c.a, c.b), c.high) << std::hex << c.a << " * " << c.b;
  }
  std::mt19937_64 rng(5);
  for (int i = 0; i < 10000; ++i) {
    U64 a = rng(), b = rng() >> (i % 64);
    ASSERT_EQ(MulHigh64Limbs(a, b), MulHigh64(a, b)) << std::hex << a << " * " << b;
  }
}

// The estimate is off by one just below each multiple of the divisor and at the top of the
// range, so those keys are tried for every divisor, the extremes among them.
TEST(Modulus, IsTheExactRemainder) {
  std::mt19937_64 rng(11);
  std::vector<uint32_t> divisors = {1, 2, 3, 7, 1000, 1677721, 1677722, 0x7FFFFFFF, 0x80000000};
  for (int i = 0; i < 40; ++i) divisors.push_back(uint32_t(rng() >> (33 + i % 31)) | 1);
  for (uint32_t d : divisors) {
    const Modulus m(d);
    std::vector<U64> keys = {0, 1, d - 1ull, d, d + 1ull, ~U64(0), ~U64(0) - d, U64(1) << 63};
    for (int i = 0; i < 2000; ++i) {
      const U64 key = rng();
      keys.push_back(key);
      keys.push_back(key - key % d + d - 1);  // may wrap to a small key: just another case
      keys.push_back(key - key % d);
    }
    for (U64 key : keys) ASSERT_EQ(m.Of(key), key % d) << d << " " << key;
  }
}

// The 32-bit form must agree with the plain 64-bit one, carries into the upper word included.
TEST(ProductTopBits, IsTheShiftedProduct) {
  std::mt19937_64 rng(7);
  for (unsigned shift = 32; shift < 64; ++shift) {
    const U64 fixed[][2] = {{~U64(0), ~U64(0)}, {0xFFFFFFFFull, 0xFFFFFFFFull}, {0, 1}};
    for (const auto& c : fixed)
      ASSERT_EQ(ProductTopBits(c[0], c[1], shift), size_t((c[0] * c[1]) >> shift)) << shift;
    for (int i = 0; i < 2000; ++i) {
      const U64 a = rng(), b = rng();
      ASSERT_EQ(ProductTopBits(a, b, shift), size_t((a * b) >> shift))
          << std::hex << a << " * " << b << " >> " << std::dec << shift;
    }
  }
}

// The square of the lowest bit: both halves, the boundary between them, and the extremes.
TEST(LowestBit, Xor63IsSixtyThreeMinusTheCount) {
  for (int bit = 0; bit < 64; ++bit) {
    const U64 one = U64(1) << bit;
    EXPECT_EQ(LowestBitXor63(one), unsigned(63 - bit)) << bit;
    EXPECT_EQ(LowestBitXor63(~U64(0) << bit), unsigned(63 - bit)) << bit;
    EXPECT_EQ(LowestBitXor63(one | U64(1) << 63), unsigned(63 - bit)) << bit;
  }
}

TEST(LowestBit, IsTheTrailingZeroCount) {
  for (int bit = 0; bit < 64; ++bit) {
    const U64 one = U64(1) << bit;
    EXPECT_EQ(LowestBit(one), bit);
    EXPECT_EQ(LowestBit(~U64(0) << bit), bit);
    EXPECT_EQ(LowestBit(one | U64(1) << 63), bit);
  }
  std::mt19937_64 rng(3);
  for (int i = 0; i < 10000; ++i) {
    const U64 bb = rng() >> (i % 64) << (i % 61) | U64(1) << 63;
    ASSERT_EQ(LowestBit(bb), std::countr_zero(bb)) << std::hex << bb;
  }
}

}  // namespace
