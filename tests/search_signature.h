// The search signature: fixed positions searched to fixed depths from empty tables, whose node
// counts and chosen moves pin the search's exact behaviour. Any change to the search, move
// ordering, the tables or the evaluation changes them; pure speed work leaves them as they are.
// The total is the "Bench:" figure quoted in commit messages. One table and one run, for the
// signature test and for vorkin_signature, which prints it on any target without GoogleTest.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdio>

#include "position.h"
#include "search_positions.h"
#include "tt.h"

struct SignatureSearch {
  NamedPosition position;
  int depth;
  U64 nodes;
  const char* move;
};

// Windows rounds the mobility tables and the entry count, which moves the node counts.
#ifdef _WIN32
#define SIGNATURE_PIN(linux, windows) windows
#else
#define SIGNATURE_PIN(linux, windows) linux
#endif

inline constexpr SignatureSearch SIGNATURE[] = {
    {SEARCH_POSITIONS[0], 8, SIGNATURE_PIN(206510, 300255), SIGNATURE_PIN("d2d4", "b1c3")},
    {SEARCH_POSITIONS[1], 7, SIGNATURE_PIN(339903, 312016), "d5e6"},
    {SEARCH_POSITIONS[2], 7, SIGNATURE_PIN(79867, 77937), "c3d5"},
    {SEARCH_POSITIONS[3], 7, SIGNATURE_PIN(49670, 48759), "f1b5"},
    {SEARCH_POSITIONS[4], 7, SIGNATURE_PIN(98267, 97974), "e5e6"},
    {SEARCH_POSITIONS[5], 7, SIGNATURE_PIN(196400, 181067), SIGNATURE_PIN("e8d8", "h8g8")},
    {SEARCH_POSITIONS[6], 12, SIGNATURE_PIN(459257, 678911), "b4f4"},
    {SEARCH_POSITIONS[7], 10, SIGNATURE_PIN(151752, 195439), "f3d3"},
    // Deep enough to meet pawn structures that share the pawn table's key check, where what
    // the table still holds decides the score: a change to its size or replacement shows here
    // and not in the searches above.
    {{"start", START_FEN}, 13, SIGNATURE_PIN(9046663, 12638923), SIGNATURE_PIN("e2e4", "g1f3")},
    {{"advance", "2r2rk1/pp3ppp/2n1p3/3pP3/3P4/P1N2N2/1P3PPP/2R2RK1 w - - 0 18"},
     14,
     SIGNATURE_PIN(2871836, 2449903),
     "c3b5"},
    {{"pawn-ending", "8/p4pk1/1p4p1/2pP3p/2P4P/1P3PP1/P5K1/8 w - - 0 35"},
     14,
     SIGNATURE_PIN(3040961, 3303405),
     "g3g4"},
};
inline constexpr int NUM_SIGNATURE = int(sizeof(SIGNATURE) / sizeof(SIGNATURE[0]));
inline constexpr U64 SIGNATURE_TOTAL = SIGNATURE_PIN(16541086, 20284589);

struct SignatureResult {
  U64 nodes;
  char move[8];
};

// Runs every search of SIGNATURE from empty 32 MB tables (the table's size is part of what is
// pinned) and prints a line for each and the "Bench:" total, which it returns; results[i]
// gets what search i gave. The bitboard, key and evaluation tables must be built first.
inline U64 RunSignature(SignatureResult results[NUM_SIGNATURE]) {
  SetHashSize(32);
  U64 total = 0;
  for (int i = 0; i < NUM_SIGNATURE; ++i) {
    const SignatureSearch& s = SIGNATURE[i];
    Position pos;
    Move best;
    results[i].nodes = pos.SetFEN(s.position.fen) ? SearchToDepth(pos, s.depth, &best) : 0;
    MoveToStrLong(best, results[i].move);
    std::printf("%-12s depth %2d  %10" PRIu64 " nodes  %s\n", s.position.name, s.depth,
                results[i].nodes, results[i].move);
    total += results[i].nodes;
  }
  std::printf("Bench: %" PRIu64 "\n", total);
  std::fflush(stdout);
  return total;
}
