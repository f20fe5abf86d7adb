// vorkin_signature: prints the search signature, a line for each of its searches and the
// "Bench:" total, and checks it against the pinned figures. Exit status 1 when a search gives
// another node count or move (each difference is named), 0 otherwise. Built with the engine
// on every target; it needs neither GoogleTest nor input.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "bitboards.h"
#include "eval.h"
#include "search_signature.h"
#include "zobrist.h"

int main() {
  InitBitboards();
  InitHashNumbers();
  InitEval();
  SignatureResult results[NUM_SIGNATURE];
  const U64 total = RunSignature(results);
  bool pinned = total == SIGNATURE_TOTAL;
  for (int i = 0; i < NUM_SIGNATURE; ++i) {
    const SignatureSearch& s = SIGNATURE[i];
    if (results[i].nodes == s.nodes && std::strcmp(results[i].move, s.move) == 0) continue;
    std::printf("%s depth %d: pinned %" PRIu64 " nodes and %s\n", s.position.name, s.depth, s.nodes,
                s.move);
    pinned = false;
  }
  if (!pinned) std::printf("not the pinned signature, Bench: %" PRIu64 "\n", SIGNATURE_TOTAL);
  return pinned ? 0 : 1;
}
