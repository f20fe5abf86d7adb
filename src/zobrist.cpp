// The generator's exact steps and the draw order: together they fix every key.
#include "zobrist.h"

U64 g_zobrist[KEY_ROWS * 64];
uint32_t g_zobristPawn[KEY_ROWS * 64];
U64 g_zobristSide;

namespace {
uint32_t g_randState = 42;
}

void RandSeed(uint32_t seed) { g_randState = seed; }

// Plain 32-bit linear congruential step; book files depend on this exact sequence.
uint32_t Rand32() {
  g_randState = g_randState * 1664525u + 1013904223u;
  return g_randState;
}

// Five draws on purpose: the first is shifted out entirely, but it still advances the state.
U64 Rand64() {
  U64 x = 0;
  for (int i = 0; i < 5; ++i) x = (x << 16) ^ Rand32();
  return x;
}

// The draw order (codes 0 and 1 included, pawn keys interleaved) fixes every key.
void InitHashNumbers() {
  RandSeed(42);
  for (int f = 0; f < 64; ++f) {
    for (int p = 0; p < 14; ++p) {
      g_zobrist[KeyIndex(f, p)] = Rand64();
      g_zobristPawn[KeyIndex(f, p)] = (p == PW || p == PB) ? Rand32() : 0;
    }
  }
  g_zobristSide = Rand64();
}
