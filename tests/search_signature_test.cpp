// The search signature, pinned: every search of it must visit exactly the pinned node count
// and choose exactly the pinned move.
#include "search_signature.h"

#include <gtest/gtest.h>

#include "eval.h"
#include "support.h"

namespace {

TEST(SearchSignatureTest, NodeCountsAndMovesArePinned) {
  InitTables();
  InitEval();
  SignatureResult results[NUM_SIGNATURE];
  const U64 total = RunSignature(results);
  for (int i = 0; i < NUM_SIGNATURE; ++i) {
    const SignatureSearch& s = SIGNATURE[i];
    EXPECT_EQ(results[i].nodes, s.nodes) << s.position.name << " depth " << s.depth;
    EXPECT_STREQ(results[i].move, s.move) << s.position.name << " depth " << s.depth;
  }
  EXPECT_EQ(total, SIGNATURE_TOTAL);

  g_thinkMode = THINK_NONE;
  g_limits = SearchLimits{0, 0, 0, 0, 2000, 2000};
  SetHashSize(4);
}

}  // namespace
