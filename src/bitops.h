// 64-bit arithmetic that 32-bit targets lack in hardware: a multiply-high, a remainder by a
// divisor fixed for many calls, the top bits of a product and the lowest-bit scan. Each has one
// portable form; a target that has something better says so here and nowhere else.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "types.h"

// The high 64 bits of the 128-bit product a * b, from four 32 x 32 -> 64-bit products. Public
// so that the tests check it on targets that would otherwise never use it.
constexpr U64 MulHigh64Limbs(U64 a, U64 b) {
  const U64 aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
  const U64 bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const U64 lowLow = aLo * bLo;
  const U64 lowHigh = aLo * bHi;
  const U64 highLow = aHi * bLo;
  // Below 2^34: the carries into the upper half cannot be lost.
  const U64 middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  return aHi * bHi + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
}

// One instruction where the compiler has a 128-bit type (64-bit targets).
inline U64 MulHigh64(U64 a, U64 b) {
#if defined(__SIZEOF_INT128__)
  return U64((unsigned __int128)a * b >> 64);
#else
  return MulHigh64Limbs(a, b);
#endif
}

// x % d by a precomputed reciprocal: 64-bit division is a library call on 32-bit targets, and
// a slow instruction on the others. With m = floor((2^64 - 1) / d), the quotient estimate
// MulHigh64(x, m) is the true quotient or one less, so one conditional subtraction gives the
// exact remainder; as that lies below 2d <= 2^32, it is worked out in 32 bits.
class Modulus {
public:
  static constexpr uint32_t MAX_DIVISOR = 0x80000000u;

  constexpr explicit Modulus(uint32_t d = 1) : m_divisor(d), m_reciprocal(~U64(0) / d) {
    assert(d >= 1 && d <= MAX_DIVISOR);
  }
  uint32_t Of(U64 x) const {
    const U64 q = MulHigh64(x, m_reciprocal);
    const uint32_t r = uint32_t(x) - uint32_t(q) * m_divisor;
    return r >= m_divisor ? r - m_divisor : r;
  }

private:
  uint32_t m_divisor;
  U64 m_reciprocal;
};

// (a * b) >> shift, modulo 2^64, for a shift of 32 to 63. A 32-bit target holds the product in
// two registers: shifting the upper one alone spares a variable 64-bit shift, and the lower
// word of the product is not needed.
inline size_t ProductTopBits(U64 a, U64 b, unsigned shift) {
  assert(shift >= 32 && shift < 64);
#if TARGET_64BIT
  return size_t((a * b) >> shift);
#else
  return size_t(uint32_t((a * b) >> 32) >> (shift - 32));
#endif
}

// The index form 32-bit targets use for magic lookups: each half of a word times its own 32-bit
// multiplier, the two products combined by XOR, and the top bits of that word (shift 32 - n for
// n bits). Two 32 x 32-bit multiplies where the upper word of a 64-bit product takes three and
// a carry chain. It needs multipliers found for this form (tools/findmagics).
constexpr size_t SplitProductTopBits(uint32_t lo, uint32_t hi, uint32_t magicLo, uint32_t magicHi,
                                     unsigned shift) {
  return size_t((lo * magicLo ^ hi * magicHi) >> shift);
}

// The index of the lowest set bit of a non-zero word. 32-bit GCC turns the 64-bit count into a
// library call (__ctzdi2); two 32-bit counts are a bit scan or two each.
inline int LowestBit(U64 bb) {
  assert(bb != 0);
#if TARGET_64BIT
  return std::countr_zero(bb);
#else
  const uint32_t low = uint32_t(bb);
  return low != 0 ? std::countr_zero(low) : 32 + std::countr_zero(uint32_t(bb >> 32));
#endif
}

// LowestBit(bb) ^ 63 (which is 63 minus it), the form bit walks use. On 32-bit targets the upper
// half's count c gives (32 + c) ^ 63 = c ^ 31, sparing the addition. Unsigned, not a byte: the
// caller's narrowing comes after, so the index needs no extension on its way into addresses.
inline unsigned LowestBitXor63(U64 bb) {
  assert(bb != 0);
#if TARGET_64BIT
  return unsigned(std::countr_zero(bb)) ^ 63;
#else
  const uint32_t low = uint32_t(bb);
  return low != 0 ? unsigned(std::countr_zero(low)) ^ 63
                  : unsigned(std::countr_zero(uint32_t(bb >> 32))) ^ 31;
#endif
}

// Whether a select by BranchFreeMask beats a branch that no predictor guesses: on x86 of either
// width. ARM code, under the emulator it is measured with, ran slower with it.
constexpr bool BRANCH_FREE_SELECTS = TARGET_X86;

// All ones when condition holds, else 0, as a word the compiler cannot see through: a select
// made with it stays free of branches, where the compiler would make a plain one a branch when
// it judges the condition predictable. For conditions no predictor guesses.
inline U64 BranchFreeMask(bool condition) {
  U64 mask = U64(0) - U64(condition);
#if defined(__GNUC__)
  asm("" : "+r"(mask));
#endif
  return mask;
}

// One step of the branch-free selection walk: where value exceeds bestValue, entry and best
// trade places and bestValue becomes value. x86-64 does it with conditional moves from one
// comparison, which the compiler would make a branch: the walk's chain from entry to entry is
// then the comparison and one move, where the masks' is three operations. Elsewhere the two
// words are exchanged through a mask.
inline void SelectStep(U64& best, int32_t& bestValue, U64& entry, int32_t value) {
#if TARGET_X86_64 && defined(__GNUC__)
  U64 previous;
  asm("movq %[best], %[previous]\n\t"
      "cmpl %[bestValue], %[value]\n\t"
      "cmovg %[entry], %[best]\n\t"
      "cmovg %[previous], %[entry]\n\t"
      "cmovg %[value], %[bestValue]"
      : [best] "+r"(best), [entry] "+r"(entry), [bestValue] "+r"(bestValue),
        [previous] "=&r"(previous)
      : [value] "r"(value)
      : "cc");
#else
  const U64 swap = (entry ^ best) & BranchFreeMask(value > bestValue);
  bestValue = value > bestValue ? value : bestValue;
  best ^= swap;
  entry ^= swap;
#endif
}
