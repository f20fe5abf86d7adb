// Faults the fuzz targets found (fuzz/), each kept here with the smallest case that shows it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine_process.h"
#include "eval.h"
#include "search.h"
#include "support.h"

namespace {

// White to move with a king and a rook against a king and 38 queens: more material than a
// game can reach. Black's material alone is past the search window's bound.
const char* const QUEEN_PILE = "R2bqbqk/bnr5/Kppp4/pppqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq w - -";

// Such a set-up once evaluated to the window's bound itself, so the first iteration of a think
// failed low for ever: no limit was armed and no input read, not even "quit".
TEST(HugeMaterialTest, EvaluationStaysInsideTheSearchWindow) {
  InitTables();
  InitEval();
  const char* const fens[] = {
      QUEEN_PILE,
      "R2bqbqk/bnr5/Kppp4/pppqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq b - -",
      "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQkQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQK w - -",
      "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQkQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQK b - -",
  };
  // The window of a first iteration, and one just inside it: neither may be met by the value
  // (a window beyond the value legitimately gets its own bound back).
  const std::pair<int, int> windows[] = {{-INFINITY_SCORE, INFINITY_SCORE},
                                         {1 - INFINITY_SCORE, INFINITY_SCORE - 1}};
  for (const char* fen : fens) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(fen));
    for (auto [alpha, beta] : windows) {
      int e = Evaluate(pos, alpha, beta);
      EXPECT_LE(e, EVAL_LIMIT) << fen << ", window " << alpha << " " << beta;
      EXPECT_GE(e, -EVAL_LIMIT) << fen << ", window " << alpha << " " << beta;
    }
  }
  ClearPawnHash();
}

TEST(HugeMaterialTest, ThinkAndTestSuiteEnd) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  EngineProcess e;
  e.WriteFile("pile.epd", std::string(QUEEN_PILE) + " bm Rb8;\n");
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.ReadUntilPrompt());
  ASSERT_TRUE(e.Send(std::string("setboard ") + QUEEN_PILE));
  ASSERT_TRUE(e.ReadUntilPrompt());
  ASSERT_TRUE(e.Send("sd 2"));
  ASSERT_TRUE(e.ReadUntilPrompt());
  ASSERT_TRUE(e.Send("go"));
  EXPECT_TRUE(e.ReadUntil("\nmove ")) << e.Output();
  ASSERT_TRUE(e.ReadUntilPrompt());
  ASSERT_TRUE(e.Send("epdtest pile.epd 0.05 1"));
  EXPECT_TRUE(e.ReadUntil("Score: ")) << e.Output();
  ASSERT_TRUE(e.ReadUntilPrompt());
  ASSERT_TRUE(e.Send("quit"));
  EXPECT_EQ(e.WaitExit(), 0);
}

}  // namespace
