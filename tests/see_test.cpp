#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "moveorder.h"
#include "search.h"
#include "support.h"

namespace {

// ---- the oracle: the exchange worked out the plain way, recursively ----

// The attacker of side that recaptures next: the least valuable (knights and bishops count
// alike), and of equals the one on the highest square. Empty when side has none.
U64 NextAttacker(const Position& pos, FLD to, COLOR side, U64 occ, int& value) {
  const U64 attackers = GetAttackers(pos, to, side, occ);
  const PIECE classes[][2] = {
      {PAWN, PAWN}, {KNIGHT, BISHOP}, {ROOK, ROOK}, {QUEEN, QUEEN}, {KING, KING}};
  for (const auto& kinds : classes) {
    const U64 set = attackers & (pos.m_bits[kinds[0] | side] | pos.m_bits[kinds[1] | side]);
    for (int f = H1; f >= A8; --f) {
      if (set & BB_SINGLE[f]) {
        value = SEE_VALUE[kinds[0]];
        return BB_SINGLE[f];
      }
    }
  }
  return 0;
}

// The balance of side, about to capture on to with the squares of occ occupied: score is what
// it has if it stops now, target the value of the piece it would take.
int Exchange(const Position& pos, FLD to, COLOR side, int score, int target, U64 occ) {
  int value = 0;
  const U64 a = NextAttacker(pos, to, side, occ, value);
  if (!a) return score;
  return std::max(score, -Exchange(pos, to, side ^ 1, -score - target, value, occ & ~a));
}

// SEE as the exchange from its start: the mover has made mv, the opponent recaptures or lets
// the gain stand.
int OracleSee(const Position& pos, Move mv) {
  const PIECE promotion = mv.Promotion();
  int gain = SEE_VALUE[mv.Captured()];
  if (promotion != NOPIECE) gain += SEE_VALUE[promotion] - SEE_VALUE[PAWN];
  const int standing = SEE_VALUE[promotion != NOPIECE ? promotion : mv.Piece()];
  const U64 occ = pos.Occupied() & ~BB_SINGLE[mv.From()];
  int value = 0;
  const U64 a = NextAttacker(pos, mv.To(), pos.m_side ^ 1, occ, value);
  if (!a) return gain;
  return std::min(gain, Exchange(pos, mv.To(), pos.m_side, gain - standing, value, occ & ~a));
}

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
  EXPECT_EQ(Exchange(pos, D5, WHITE, -500, 600, occ), 100);
  // Black to take next with nothing that reaches d5: the balance stands.
  EXPECT_EQ(Exchange(pos, D5, BLACK, -100, 600, occ & ~BB_SINGLE[D1]), -100);
}

// SEE against the oracle on every generated move of random positions: crowded random set-ups,
// where long exchanges with pieces behind pieces abound, and positions from random games.
TEST_F(SeeTest, AgreesWithThePlainExchange) {
  int compared = 0;
  auto compare = [&compared](const Position& pos) {
    MoveList list;
    list.GenAllMoves(pos);
    for (int i = 0; i < list.Size(); ++i) {
      const Move mv = list[i].m_mv;
      char fen[96], text[8];
      ASSERT_EQ(SEE(pos, mv), OracleSee(pos, mv)) << pos.FEN(fen) << " " << MoveToStrLong(mv, text);
      ++compared;
    }
  };

  std::mt19937 rng(14);
  for (int n = 0; n < 300; ++n) {
    // Both kings, then up to 24 men on free squares; pawns off the first and eighth ranks.
    std::string board(64, '.');
    for (char king : {'K', 'k'}) {
      int f;
      do f = int(rng() % 64);
      while (board[f] != '.');
      board[f] = king;
    }
    const int men = 4 + int(rng() % 21);
    for (int i = 0; i < men; ++i) {
      const int f = int(rng() % 64);
      const char piece = "PNBRQpnbrq"[rng() % 10];
      if (board[f] == '.' && !((piece == 'P' || piece == 'p') && (Row(f) == 0 || Row(f) == 7)))
        board[f] = piece;
    }
    std::string fen;
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col)
        fen += board[8 * row + col] == '.' ? '1' : board[8 * row + col];
      if (row < 7) fen += '/';
    }
    fen += n % 2 ? " b - -" : " w - -";
    Position pos;
    ASSERT_TRUE(pos.SetFEN(fen.c_str())) << fen;
    compare(pos);
    if (HasFatalFailure()) return;
  }
  for (int game = 0; game < 12; ++game) {
    Position pos;
    pos.SetFEN(PERFT_FENS[game % 6]);
    for (int ply = 0; ply < 80 && PlayRandomMove(pos, rng); ++ply) {
      if (ply % 4 == 0) compare(pos);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(compared, 5000);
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
  History(NW, E2) = 77;

  // A killer equal to a capture scores as the capture, which, though losing, still ranks
  // above both killer tiers.
  list.UpdateScores(pos, nh3, qxd5, nf3);
  for (int i = 0; i < list.Size(); ++i) {
    const Move mv = list[i].m_mv;
    int32_t expected = History(mv);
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

// Every entry against the tier rule written out plainly, for special moves drawn at random from
// the list or left empty: many share their target square, or its low five bits, with other
// moves, which must still score as the rule says.
TEST_F(SeeTest, UpdateScoresFollowsTheTiersWhateverTheSpecialMoves) {
  const char* const fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "4k3/8/2p5/3p4/8/8/3Q4/4K1N1 w - -",
      "1n2k3/P7/8/8/8/8/8/4K3 w - -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
  };
  std::mt19937 rng(7);
  for (const char* fen : fens) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(fen));
    MoveList list;
    list.GenAllMoves(pos);
    for (int i = 0; i < list.Size(); ++i) History(list[i].m_mv) = int32_t(rng() % 1000);
    const auto pick = [&](int k) { return k < 0 ? Move() : list[k % list.Size()].m_mv; };
    for (int round = 0; round < 200; ++round) {
      const int k = int(rng() % 64) - 8;
      const Move hashMove = pick(k), killer = pick(k + int(rng() % 3)),
                 mateKiller = pick(int(rng() % 40) - 8);
      list.UpdateScores(pos, hashMove, killer, mateKiller);
      for (int i = 0; i < list.Size(); ++i) {
        const Move mv = list[i].m_mv;
        const int32_t expected = mv == hashMove              ? SORT_HASH
                                 : mv.IsCaptureOrPromotion() ? SORT_CAPTURE + SEE(pos, mv)
                                 : mv == mateKiller          ? SORT_MATE_KILLER
                                 : mv == killer              ? SORT_KILLER
                                                             : History(mv);
        ASSERT_EQ(list[i].m_value, expected) << fen << " " << i;
      }
    }
  }
  ClearHistory();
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

// A full list: GetNthBest's end mark past the last entry must still lie inside the list (a
// sanitizer build reports any overrun), and the picks come first of the greatest, best first.
TEST_F(SeeTest, GetNthBestOnAFullList) {
  MoveList list;
  for (int i = 0; i < MAX_MOVES; ++i) {
    list.Add(Move(FLD(i % 64), FLD((i + 1) % 64), PW, NOPIECE, PIECE(2 + i / 64)));
    list[i].m_value = i % 7;
  }
  const Move first = list[6].m_mv;
  EXPECT_EQ(list.GetNthBest(0), first);
  for (int i = 1; i < MAX_MOVES; ++i) {
    list.GetNthBest(i);
    EXPECT_LE(list[i].m_value, list[i - 1].m_value) << i;
  }
  EXPECT_EQ(list.Size(), MAX_MOVES);
}

// Every selection step leaves the whole list as the plain walk does, which swaps each strictly
// better entry into the hand in turn: later steps, and so the search, see the same order. Ties
// and values of either sign, in lists of every length.
TEST_F(SeeTest, GetNthBestPermutesAsTheWalkOfSwaps) {
  const int32_t values[] = {INT32_MIN,
                            -20000,
                            -1,
                            0,
                            1,
                            5,
                            SORT_KILLER,
                            SORT_MATE_KILLER,
                            SORT_CAPTURE - 19999,
                            SORT_CAPTURE - 3,
                            SORT_CAPTURE + 2300,
                            SORT_HASH};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const int size = 1 + int(random() % MAX_MOVES);
    MoveList list;
    std::vector<MoveEntry> expected(size);
    for (int i = 0; i < size; ++i) {
      list.Add(Move(FLD(i % 64), FLD(i / 4), PW));
      list[i].m_value = values[random() % std::size(values)];
      expected[i] = list[i];
    }
    for (int n = 0; n < size; ++n) {
      MoveEntry hand = expected[n];
      for (int i = n + 1; i < size; ++i)
        if (expected[i].m_value > hand.m_value) std::swap(hand, expected[i]);
      expected[n] = hand;
      ASSERT_EQ(list.GetNthBest(n), hand.m_mv) << round << " " << n;
      for (int i = 0; i < size; ++i) {
        ASSERT_EQ(list[i].m_mv, expected[i].m_mv) << round << " " << n << " " << i;
        ASSERT_EQ(list[i].m_value, expected[i].m_value) << round << " " << n << " " << i;
      }
    }
  }
}

// The picker selects moves ahead of the one it hands out: whatever the list's length, it must
// hand out every move once, in the order of the plain selection steps, and then nothing.
Position g_pickerPos;

TEST_F(SeeTest, MovePickerHandsOutTheSelectionStepsInOrder) {
  const int32_t values[] = {-1, 0, 3, SORT_CAPTURE};
  std::mt19937 random(11);
  for (int size = 0; size <= MAX_MOVES; size += size < 12 ? 1 : 23) {
    MoveList list;
    for (int i = 0; i < size; ++i) {
      list.Add(Move(FLD(i % 64), FLD(i / 4), PW));
      list[i].m_value = values[random() % std::size(values)];
    }
    MoveList expected = list;
    MovePicker<g_pickerPos> picker(list);
    Move mv;
    for (int n = 0; n < size; ++n) {
      ASSERT_TRUE(picker.Next(mv)) << size << " " << n;
      ASSERT_EQ(mv, expected.GetNthBest(n)) << size << " " << n;
    }
    EXPECT_FALSE(picker.Next(mv)) << size;
  }
}

// The moves of the picker's position, as the search generates them.
void NodeList(MoveList& list) {
  if (g_pickerPos.InCheck())
    list.GenCheckEvasions(g_pickerPos);
  else
    list.GenAllMoves(g_pickerPos);
}

// The hash move is handed out before the other moves are scored, and the rest follow exactly
// in the order of the plain way, every value taken before the first move and one selection step
// per move, however a move's subtree changes the history and killers meanwhile (stirred here,
// the halving of every counter included). For every generated move as the hash move, for one
// that the node does not have, and for none; in and out of check.
TEST_F(SeeTest, PickerHandsOutTheHashMoveFirstAndTheRestAsBefore) {
  const char* const fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "1n2k3/P7/8/8/8/8/8/4K3 w - -",
      "r3k2r/1P6/8/8/8/3n4/2P5/R3K2R w KQkq -",                         // in check
      "4k3/8/8/8/1b6/8/8/RN2K2R w KQ -",                                // in check
      "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // checkmated
  };
  const Move foreign(A1, H8, QB);  // in none of the lists
  std::mt19937 rng(11);
  for (const char* fen : fens) {
    ASSERT_TRUE(g_pickerPos.SetFEN(fen)) << fen;
    MoveList all;
    NodeList(all);
    // A move of the list at random, empty when the list is (checkmate).
    const auto any = [&] { return all.Size() ? all[int(rng() % all.Size())].m_mv : Move(); };
    std::vector<Move> hashMoves = {Move(), foreign};
    for (int i = 0; i < all.Size(); ++i) hashMoves.push_back(all[i].m_mv);
    for (const Move hashMove : hashMoves) {
      for (int i = 0; i < all.Size(); ++i) History(all[i].m_mv) = int32_t(rng() % 3000);
      const Move killer = any(), mateKiller = any();

      MoveList plain;
      NodeList(plain);
      plain.UpdateScores(g_pickerPos, hashMove, killer, mateKiller);
      std::vector<Move> expected;
      for (int n = 0; n < plain.Size(); ++n) expected.push_back(plain.GetNthBest(n));

      MoveList list;
      NodeList(list);
      const int hash = ScoreNodeMoves(list, g_pickerPos, hashMove, killer, mateKiller);
      if (LAZY_EXCHANGE_SCORES) {
        ASSERT_EQ(hash >= 0, hashMove && hashMove != foreign) << fen;
      }
      if (hash >= 0) {
        ASSERT_EQ(list[hash].m_mv, hashMove) << fen;
      }
      MovePicker<g_pickerPos> picker(list, hash, hashMove);
      std::vector<Move> order;
      for (Move mv; picker.Next(mv);) {
        order.push_back(mv);
        for (int i = 0; i < all.Size(); ++i) History(all[i].m_mv) += int32_t(rng() % 5000);
        UpdateHistory(any(), 16384);  // past the limit: every counter halves
        g_killers[0] = any();
      }
      ASSERT_EQ(order, expected) << fen << " hash move " << int(hashMove.ToInt());
    }
  }
  ClearHistory();
  ClearKillers();
}

}  // namespace
