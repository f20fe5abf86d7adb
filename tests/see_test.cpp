#include <gtest/gtest.h>

#include "movegen.h"
#include "search.h"
#include "support.h"

namespace {

class SeeTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitTables();
    ClearHistory();
  }
};

// The generated move of pos with this coordinate text.
Move MoveOf(const Position& pos, const char* text) {
  Move mv = FindMove(pos, text);
  EXPECT_TRUE(mv) << text;
  return mv;
}

TEST_F(SeeTest, ExchangeValues) {
  const struct {
    const char* fen;
    const char* move;
    int see;
  } cases[] = {
    // Pawn takes a knight that a pawn defends: 400 - 100.
    {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - -", "e4d5", 300},
    // Queen takes a pawn that a pawn defends.
    {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - -", "d2d5", -1100},
    // Rook takes an undefended rook.
    {"4k3/8/8/3r4/8/8/8/3RK3 w - -", "d1d5", 600},
    // Rook takes a pawn defended by a rook; the second rook behind the first recaptures once
    // the first has gone: min(100, max(-500, 100)).
    {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - -", "d2d5", 100},
    // A quiet knight move onto a square an enemy pawn guards, undefended, then defended.
    {"4k3/8/4p3/8/8/2N5/8/4K3 w - -", "c3d5", -400},
    {"4k3/8/4p3/8/4P3/2N5/8/4K3 w - -", "c3d5", -300},
    // Queen promotion on a free square, then with the capture of a rook.
    {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8q", 1100},
    {"1r2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8q", 1700},
    // En passant counts as taking a pawn on the target square.
    {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "d5e6", 100},
    // A king never takes into a defended square: the exchange stops before it.
    {"4k3/8/2p5/3p4/4K3/8/8/8 w - -", "e4d5", -19900},
    // Black to move: the same rule from the other side.
    {"4k3/8/8/3p4/4P3/8/8/3RK3 b - -", "d5e4", 100},
  };
  for (const auto& c : cases) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen));
    EXPECT_EQ(SEE(pos, MoveOf(pos, c.move)), c.see) << c.fen << " " << c.move;
  }
}

// The exchange from a point inside it: after Rd2xd5 Rd8xd5, White's second rook, no longer
// blocked, retakes (+600 on a balance of -500) and Black has nothing left.
TEST_F(SeeTest, ExchangeFromAPointInside) {
  Position pos;
  ASSERT_TRUE(pos.SetFEN("3rk3/8/8/3p4/8/8/3R4/3RK3 w - -"));
  const U64 occ = pos.Occupied() & ~BB_SINGLE[D2] & ~BB_SINGLE[D8];
  EXPECT_EQ(SEE_Exchange(pos, D5, WHITE, -500, 600, occ), 100);
  // Black to take next with nothing that reaches d5: the balance stands.
  EXPECT_EQ(SEE_Exchange(pos, D5, BLACK, -100, 600, occ & ~BB_SINGLE[D1]), -100);
}

// Two black queens can retake on a8. The one on the higher square index (b7) goes first, and
// its leaving uncovers White's bishop on e4, so White wins the exchange; had the queen on c8
// gone first, the bishop would have stayed hidden and the promotion would lose the pawn.
TEST_F(SeeTest, EqualValuedAttackersGoHighestSquareFirst) {
  Position pos;
  ASSERT_TRUE(pos.SetFEN("2q5/Pq6/8/8/3kB2b/8/3K4/8 w - -"));
  const U64 occ = pos.Occupied() & ~BB_SINGLE[A7];
  EXPECT_EQ(GetAttackers(pos, A8, BLACK, occ), BB_SINGLE[B7] | BB_SINGLE[C8]);
  EXPECT_EQ(GetAttackers(pos, A8, WHITE, occ), 0u);
  EXPECT_EQ(GetAttackers(pos, A8, WHITE, occ & ~BB_SINGLE[B7]), BB_SINGLE[E4]);
  EXPECT_EQ(SEE(pos, MoveOf(pos, "a7a8q")), 700);
  EXPECT_EQ(SEE(pos, MoveOf(pos, "a7a8n")), 300);
}

TEST_F(SeeTest, SortTiers) {
  Position pos;
  // The queen can take a pawn that a pawn defends; the knight has quiet moves.
  ASSERT_TRUE(pos.SetFEN("4k3/8/2p5/3p4/8/8/3Q4/4K1N1 w - -"));
  MoveList list;
  list.GenAllMoves(pos);
  const Move qxd5 = MoveOf(pos, "d2d5");
  const Move nf3 = MoveOf(pos, "g1f3");
  const Move nh3 = MoveOf(pos, "g1h3");
  const Move ne2 = MoveOf(pos, "g1e2");
  g_history[NW][E2] = 77;

  // A killer equal to a capture scores as the capture, which, though losing, still ranks
  // above both killer tiers.
  list.UpdateScores(pos, nh3, qxd5, nf3);
  for (int i = 0; i < list.Size(); ++i) {
    const Move mv = list[i].m_mv;
    int32_t expected = g_history[mv.Piece()][mv.To()];
    if (mv == nh3) expected = SORT_HASH;
    if (mv == qxd5) expected = 536869812;
    if (mv == nf3) expected = SORT_MATE_KILLER;
    if (mv == ne2) expected = 77;
    EXPECT_EQ(list[i].m_value, expected) << i;
  }

  // The hash move scores SORT_HASH even when it captures; the ordinary killer sits below the
  // mate killer.
  list.UpdateScores(pos, qxd5, nf3, Move());
  for (int i = 0; i < list.Size(); ++i) {
    if (list[i].m_mv == qxd5) {
      EXPECT_EQ(list[i].m_value, SORT_HASH);
    }
    if (list[i].m_mv == nf3) {
      EXPECT_EQ(list[i].m_value, SORT_KILLER);
    }
  }
}

TEST_F(SeeTest, GetNthBestIsAStableSelectionStep) {
  MoveList list;
  const int values[] = {5, 7, 6, 7};
  for (int i = 0; i < 4; ++i) {
    list.Add(Move(FLD(A2 + i), FLD(A3 + i), PW));
    list[i].m_value = values[i];
  }
  const Move m1 = list[1].m_mv, m3 = list[3].m_mv;
  EXPECT_EQ(list.GetNthBest(0), m1);
  EXPECT_EQ(list[0].m_value, 7);
  EXPECT_EQ(list[1].m_value, 5);
  EXPECT_EQ(list[2].m_value, 6);
  EXPECT_EQ(list[3].m_value, 7);
  EXPECT_EQ(list.GetNthBest(1), m3);
  EXPECT_EQ(list[1].m_value, 7);
  EXPECT_EQ(list[2].m_value, 5);
  EXPECT_EQ(list[3].m_value, 6);
}

}  // namespace
