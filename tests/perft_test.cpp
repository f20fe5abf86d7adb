#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "movegen.h"
#include "perft.h"
#include "support.h"

namespace {

struct PerftCase {
  const char* fen;
  std::vector<U64> counts;  // depth 1, 2, ...
};

// Deep enough to reach every move kind (castling through attacked squares, en passant pins,
// under-promotions with capture) while staying around a million leaves.
const PerftCase PERFT_CASES[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {47, 1845, 81467}},
};

// The plain definition: every level, the last one included, makes each move.
U64 ReferencePerft(Position& pos, int depth) {
  if (depth == 0) return 1;
  MoveList list;
  list.GenAllMoves(pos);
  U64 total = 0;
  for (int i = 0; i < list.Size(); ++i) {
    if (!pos.MakeMove(list[i].m_mv)) continue;
    total += ReferencePerft(pos, depth - 1);
    pos.UnmakeMove();
  }
  return total;
}

class PerftTest : public ::testing::Test {
protected:
  void SetUp() override { InitTables(); }
};

TEST_F(PerftTest, KnownCounts) {
  for (const PerftCase& c : PERFT_CASES) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen));
    U64 hash = pos.m_hash;
    for (size_t d = 0; d < c.counts.size(); ++d)
      EXPECT_EQ(Perft(pos, int(d + 1)), c.counts[d]) << c.fen << " depth " << d + 1;
    EXPECT_EQ(pos.m_hash, hash);
    EXPECT_EQ(pos.m_undoSize, 0);
  }
}

TEST_F(PerftTest, DepthZeroCountsTheRoot) {
  Position pos;
  pos.SetInitial();
  EXPECT_EQ(Perft(pos, 0), 1u);
  EXPECT_EQ(Perft(pos, -3), 1u);
}

// The leaf level counts without making moves; it must agree with MakeMove everywhere,
// including checks, pins, en passant and the odd positions a FEN text can describe.
TEST_F(PerftTest, LeafCountAgreesWithMakingTheMoves) {
  std::vector<const char*> fens;
  for (const PerftCase& c : PERFT_CASES) fens.push_back(c.fen);
  const char* odd[] = {
      "8/8/8/8/8/8/8/8 w - -",             // nothing at all
      "8/8/8/3k4/8/8/8/8 w - -",           // no white king
      "4k3/8/8/8/8/8/8/4R1K1 w - -",       // the black king can be taken
      "K6K/8/8/3q4/8/8/8/k6k w - -",       // two kings each
      "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",  // castling both ways, both sides
      "8/8/8/KPp4r/8/8/8/7k w - c6",       // en passant along a pinned rank
      "8/8/3k4/2pP4/3K4/8/8/8 w - c6",     // en passant that removes a checker
      "4k3/8/8/8/8/8/8/q3K2R w K -",       // castling with the queen side attacked
  };
  for (const char* f : odd) fens.push_back(f);

  std::mt19937 rng(12345);
  for (const char* fen : fens) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(fen));
    for (int ply = 0; ply < 40; ++ply) {
      ASSERT_EQ(Perft(pos, 1), ReferencePerft(pos, 1)) << fen << " ply " << ply;
      ASSERT_EQ(Perft(pos, 2), ReferencePerft(pos, 2)) << fen << " ply " << ply;
      if (!PlayRandomMove(pos, rng)) break;
    }
  }
}

// With the history nearly full every deeper move is refused, so even the largest depth the
// command allows ends at once, and the leaf level must agree with the refusals.
TEST_F(PerftTest, FullUndoStackEndsTheTree) {
  Position pos;
  pos.SetInitial();
  pos.m_undoSize = MAX_UNDO - 1;
  EXPECT_EQ(Perft(pos, 1), 20u);
  EXPECT_EQ(Perft(pos, 2), 0u);
  EXPECT_EQ(Perft(pos, 63), 0u);
  EXPECT_EQ(pos.m_undoSize, MAX_UNDO - 1);
  pos.m_undoSize = MAX_UNDO;
  EXPECT_EQ(Perft(pos, 1), 0u);
}

}  // namespace
