// Bitboards (square f is bit 63 - f), bit walks, attack tables and magic slider lookups.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>

#include "bitops.h"
#include "types.h"

extern U64 BB_SINGLE[64];
extern U64 BB_KNIGHT_ATTACKS[64];
extern U64 BB_KING_ATTACKS[64];
extern U64 BB_PAWN_ATTACKS[64][2];
extern U64 BB_BISHOP_ATTACKS[64];
extern U64 BB_ROOK_ATTACKS[64];
extern U64 BB_BETWEEN[64][64];
extern U64 BB_PAWN_SQUARE[64][2];
// By the colour and square of a king, and another square: which kinds of the other side's
// pieces would attack that king from there on an empty board, as the bits below.
enum : uint8_t { KING_RAY_PAWN = 1, KING_RAY_KNIGHT = 2, KING_RAY_DIAGONAL = 4, KING_RAY_LINE = 8 };
extern uint8_t KING_RAYS[2][64][64];

extern U64 B_MASK[64];
extern U64 R_MASK[64];
extern int B_BITS[64];
extern int R_BITS[64];
extern const U64 B_MAGIC[64];
extern const U64 R_MAGIC[64];
// The multipliers for SplitProductTopBits, the low half's in the low 32 bits.
extern const U64 B_MAGIC32[64];
extern const U64 R_MAGIC32[64];
extern int B_OFFSET[64];
extern int R_OFFSET[64];
extern U64* B_DATA;  // 5248 entries
extern U64* R_DATA;  // 102400 entries

// Takes the least significant set bit, which is the set square with the highest index,
// so every walk over a set runs H1, G1 ... A8. The order is observable in move generation.
// 63 - i written as i ^ 63, the same for 0..63: the compiler cannot know the range, and the
// subtraction is dearer in every bit walk of the search, on every target.
inline FLD PopLSB(U64& bb) {
  const unsigned f = LowestBitXor63(bb);
  bb &= bb - 1;
  return FLD(f);
}

// Masked additions: no table, and no popcount instruction assumed.
inline int CountBits(U64 bb) {
  bb = bb - ((bb >> 1) & 0x5555555555555555ULL);
  bb = (bb & 0x3333333333333333ULL) + ((bb >> 2) & 0x3333333333333333ULL);
  bb = (bb + (bb >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return int((bb * 0x0101010101010101ULL) >> 56);
}

// Everything one lookup needs, side by side: the tables above scatter it over five arrays.
// count holds the number of squares of each attack set, for evaluation terms that need no more.
// 32-bit targets index by SplitProductTopBits, so they keep the mask and their own multipliers
// as halves, and the shift for a 32-bit word. Either way the shift leaves at most 12 bits, so
// nothing needs cutting off, and as a size_t the index goes into the address without a
// zero-extension on 64-bit targets.
#if TARGET_64BIT
struct Magic {
  U64 mask;
  U64 magic;
  const U64* data;
  const uint8_t* count;
  int shift;
};

inline size_t MagicIndex(const Magic& m, U64 occ) {
  return ProductTopBits(occ & m.mask, m.magic, unsigned(m.shift));
}
#else
// The pointers and shift first: in this order GCC needs one register fewer at most lookups on
// i386.
struct Magic {
  const U64* data;
  const uint8_t* count;
  unsigned shift;
  uint32_t maskLo, maskHi;
  uint32_t magicLo, magicHi;
};

inline size_t MagicIndex(const Magic& m, U64 occ) {
  return SplitProductTopBits(uint32_t(occ) & m.maskLo, uint32_t(occ >> 32) & m.maskHi, m.magicLo,
                             m.magicHi, m.shift);
}
#endif
extern Magic B_MAGICS[64];
extern Magic R_MAGICS[64];

inline U64 SliderAttacks(const Magic& m, U64 occ) { return m.data[MagicIndex(m, occ)]; }
inline U64 BishopAttacks(FLD f, U64 occ) { return SliderAttacks(B_MAGICS[f], occ); }
inline U64 RookAttacks(FLD f, U64 occ) { return SliderAttacks(R_MAGICS[f], occ); }
inline U64 QueenAttacks(FLD f, U64 occ) { return BishopAttacks(f, occ) | RookAttacks(f, occ); }

// CountBits(BishopAttacks(f, occ)) and CountBits(RookAttacks(f, occ)), read from a table.
inline int SliderMobility(const Magic& m, U64 occ) { return m.count[MagicIndex(m, occ)]; }
inline int BishopMobility(FLD f, U64 occ) { return SliderMobility(B_MAGICS[f], occ); }
inline int RookMobility(FLD f, U64 occ) { return SliderMobility(R_MAGICS[f], occ); }

// Builds every table above; called once at start-up, before the hash keys.
void InitBitboards();
