// Faults the fuzz targets found (fuzz/), each kept here with the smallest case that shows it.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"
#include "support.h"
#include "think.h"

namespace {

// More men than a game can have. Fifteen black pawns, eight of them about to promote: the
// first iteration's quiescence search ran for minutes, and a think reads no input and obeys no
// limit before its first iteration ends, so not even "quit" got through.
const char* const PAWN_PILE = "r1bqkbnr/ppp1ppp1/6pP/PPPPPPPP/PP6/RNBQKBnr/pppppppp/8 w - -";
// Thirty-eight queens: their material alone put the static value at the window's bound, so
// the first iteration failed low for ever.
const char* const QUEEN_PILE =
    "R2bqbqk/bnr5/Kppp4/pppqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq w - -";
const std::string MEN = "more men than a game allows";

TEST(ImpossibleMaterialTest, RefusedForSearchOnlyBeyondWhatPromotionsGive) {
  InitTables();
  struct Case {
    const char* fen;
    bool searchable;
  };
  const Case cases[] = {
      {PAWN_PILE, false},
      {QUEEN_PILE, false},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - -", false},    // nine pawns
      {"4k3/pppppppp/8/8/8/8/8/nnn1K3 b - -", false},  // a third knight with eight pawns
      {"4k3/ppppppp1/8/8/8/8/8/nnn1K3 b - -", true},   // ... or one pawn promoted
      {"qqqqkqqq/pp6/8/8/8/8/8/4K3 w - -", true},      // seven queens, six pawns gone
      {"qqqqkqqq/ppp5/8/8/8/8/8/4K3 w - -", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true},
  };
  for (const Case& c : cases) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen));
    const char* reason = UnsearchableReason(pos);
    if (c.searchable)
      EXPECT_EQ(reason, nullptr) << c.fen << ": " << reason;
    else
      EXPECT_EQ(reason != nullptr ? reason : "", MEN) << c.fen;
  }
  // A missing king is still the reason given first.
  Position pos;
  pos.SetFEN("qqqqqqqq/qqqqqqqq/8/8/8/8/8/4K3 w - -");
  EXPECT_NE(UnsearchableReason(pos), nullptr);
  EXPECT_NE(UnsearchableReason(pos), MEN);
}

TEST(ImpossibleMaterialTest, ThinksRefuseAtOnce) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  EngineProcess e;
  e.WriteFile("piles.epd", std::string(PAWN_PILE) + " bm Qxe2;\n" + QUEEN_PILE + " bm Rb8;\n");
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.ReadUntilPrompt());
  for (const char* fen : {PAWN_PILE, QUEEN_PILE}) {
    EXPECT_EQ(e.Ask(std::string("setboard ") + fen), "White(1): ");
    EXPECT_EQ(e.Ask("go"), "Illegal position: " + MEN + "\nWhite(1): ");
  }
  // The suite ends at the first record it cannot search.
  EXPECT_EQ(e.Ask("epdtest piles.epd 0.05 1"), std::string(PAWN_PILE) + " bm Qxe2;\n\nWhite(1): ");
  // UCI keeps its position and says why.
  ASSERT_TRUE(e.Send("uci"));
  ASSERT_TRUE(e.ReadUntil("uciok\n"));
  ASSERT_TRUE(e.Send(std::string("position fen ") + PAWN_PILE));
  ASSERT_TRUE(e.Send("isready"));
  EXPECT_EQ(e.ReadUntil("readyok\n").value_or(""),
            "info string Position not changed: " + MEN + "\nreadyok\n");
}

}  // namespace
