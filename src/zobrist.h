// The program's one pseudo-random generator and the Zobrist keys drawn from it.
// The keys are part of the book file format and must never change.
#pragma once

#include "types.h"

extern U64 g_zobrist[64][14];
extern uint32_t g_zobristPawn[64][14];
extern U64 g_zobristSide;

void RandSeed(uint32_t seed);
uint32_t Rand32();
U64 Rand64();

// Reseeds with 42 and fills the key tables.
void InitHashNumbers();
