// The program's one pseudo-random generator and the Zobrist keys drawn from it.
// The keys are part of the book file format and must never change.
#pragma once

#include "types.h"

// Keys by piece, then square: 16 rows of 64, of which the piece codes use 14. An index is
// then a shift and an addition; by square, then piece, it took a multiply by 14.
constexpr unsigned KEY_ROWS = 16;
extern U64 g_zobrist[KEY_ROWS * 64];
extern uint32_t g_zobristPawn[KEY_ROWS * 64];  // non-zero for pawns only
extern U64 g_zobristSide;

constexpr unsigned KeyIndex(unsigned f, unsigned p) { return p * 64 + f; }
inline U64 ZobristKey(unsigned f, unsigned p) { return g_zobrist[KeyIndex(f, p)]; }
inline uint32_t ZobristPawnKey(unsigned f, unsigned p) { return g_zobristPawn[KeyIndex(f, p)]; }

void RandSeed(uint32_t seed);
uint32_t Rand32();
U64 Rand64();

// Reseeds with 42 and fills the key tables.
void InitHashNumbers();
