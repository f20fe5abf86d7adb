// Position::KeyAfter predicts the table key of a move's child so that the search can fetch its
// slot before making the move. A wrong prediction fails nothing but the speed, so it is pinned
// here: every move of random games, against the key MakeMove produces, and likewise the key of a
// null move, whose slot the search fetches before passing.
#include <gtest/gtest.h>

#include <random>

#include "support.h"
#include "tt.h"

namespace {

bool IsCastling(Move mv) {
  return (mv.Piece() & ~1) == KING && (mv.To() == mv.From() + 2 || mv.To() + 2 == mv.From());
}

// Every position of a few random games from each perft position.
template <class Visit>
void ForEachGamePosition(Visit visit) {
  InitTables();
  std::mt19937 rng(5);
  for (const char* fen : PERFT_FENS) {
    for (int game = 0; game < 4; ++game) {
      Position pos;
      ASSERT_TRUE(pos.SetFEN(fen));
      for (int ply = 0; ply < 80; ++ply) {
        visit(pos);
        if (!PlayRandomMove(pos, rng)) break;
      }
    }
  }
}

TEST(PositionKeysTest, KeyAfterPredictsTheKeyOfEveryMoveButCastling) {
  ForEachGamePosition([](Position& pos) {
    MoveList list;
    list.GenAllMoves(pos);
    for (int i = 0; i < list.Size(); ++i) {
      const Move mv = list[i].m_mv;
      // Castling's rook is left out of the prediction.
      if (IsCastling(mv)) continue;
      const U64 predicted = pos.KeyAfter(mv);
      if (!pos.MakeMove(mv)) continue;
      const U64 key = HashKey(pos);
      pos.UnmakeMove();
      char text[96];
      EXPECT_EQ(predicted, key) << pos.FEN(text) << " " << mv.ToInt();
    }
  });
}

// The games pass through en-passant squares, which a pass takes away.
TEST(PositionKeysTest, HashKeyAfterNullPredictsTheKeyOfAPass) {
  ForEachGamePosition([](Position& pos) {
    const U64 predicted = HashKeyAfterNull(pos);
    ASSERT_TRUE(pos.MakeNullMove());
    const U64 key = HashKey(pos);
    pos.UnmakeNullMove();
    char text[96];
    EXPECT_EQ(predicted, key) << pos.FEN(text);
  });
}

}  // namespace
