#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board_check.h"
#include "movegen.h"
#include "perft.h"
#include "support.h"
#include "zobrist.h"

namespace {

class PositionTest : public ::testing::Test {
protected:
  void SetUp() override { InitTables(); }
};

Position FromFen(const char* fen) {
  Position pos;
  EXPECT_TRUE(pos.SetFEN(fen)) << fen;
  return pos;
}

std::string Fen(const Position& pos) {
  char buf[96];
  return pos.FEN(buf);
}

// The position's invariants (board_check.h); the king square is followed in real games.
::testing::AssertionResult Consistent(const Position& pos, bool realGame = true) {
  const std::string fault = BoardFault(pos, realGame);
  if (fault.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << fault;
}

::testing::AssertionResult Same(const Position& a, const Position& b) {
  const std::string difference = StateDifference(a, b);
  if (difference.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << difference << " differs";
}

// Makes every generated move below pos to the given depth, checking MakeMove's verdict
// against IsLegal (which never takes MakeMove's short way), the board after each make and the
// exact restoration after each unmake.
void Walk(Position& pos, int depth, const char* fen, bool realGame = true) {
  if (depth == 0) return;
  MoveList list;
  list.GenAllMoves(pos);
  ASSERT_LE(list.Size(), MAX_MOVES);
  Position before = pos;
  for (int i = 0; i < list.Size(); ++i) {
    const bool legal = pos.IsLegal(list[i].m_mv);
    ASSERT_EQ(pos.MakeMove(list[i].m_mv), legal) << fen << " " << list[i].m_mv.ToInt();
    if (legal) {
      ASSERT_TRUE(Consistent(pos, realGame)) << fen;
      Walk(pos, depth - 1, fen, realGame);
      pos.UnmakeMove();
    }
    ASSERT_TRUE(Same(pos, before)) << fen;
  }
}

TEST_F(PositionTest, ReferenceHashes) {
  Position pos;
  pos.SetInitial();
  EXPECT_EQ(pos.m_hash, 0x1481CABC1E0B57A8ULL);
  EXPECT_EQ(pos.m_hashPawn, 0x2D9427C0u);
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "e2e4")));
  EXPECT_EQ(pos.m_hash, 0x270EF058A119D56DULL);
  EXPECT_EQ(pos.m_ep, E3);
}

// Random games from positions full of castling, en passant, promotions and pins: every move
// made is checked against a from-scratch recount, and every take-back against the copy.
TEST_F(PositionTest, MakeUnmakeOverRandomGames) {
  std::mt19937 rng(2024);
  for (const char* fen : PERFT_FENS) {
    for (int game = 0; game < 8; ++game) {
      Position pos = FromFen(fen);
      ASSERT_TRUE(Consistent(pos));
      for (int ply = 0; ply < 100; ++ply) {
        Walk(pos, 1, fen);
        if (HasFatalFailure()) return;

        Position before = pos;
        if (pos.MakeNullMove()) {
          EXPECT_EQ(pos.m_ep, NF);
          EXPECT_TRUE(Consistent(pos));
          pos.UnmakeNullMove();
        }
        ASSERT_TRUE(Same(pos, before));

        if (!PlayRandomMove(pos, rng)) break;
      }
      // Taking the whole game back returns to the set-up position.
      Position start = FromFen(fen);
      while (pos.m_undoSize > 0) pos.UnmakeMove();
      EXPECT_TRUE(Same(pos, start)) << fen;
    }
  }
}

// The shortcuts for a side known to be out of check: MakeMoveOutOfCheck must agree with
// MakeMove on every move, and MayGiveCheck must never rule out a check that a move gives.
TEST_F(PositionTest, OutOfCheckShortcutsAgreeWithTheFullTests) {
  std::mt19937 rng(77);
  const char* const extra[] = {
      "3k4/8/8/8/8/8/8/R3K2R w KQ - 0 1",  // checks by castling rooks
      "5k2/8/8/8/8/8/8/R3K2R w KQ - 0 1",
      "8/8/8/KPp4r/8/8/8/6k1 w - c6 0 1",    // en passant along the king's rank
      "8/1k6/8/3pP3/8/5B2/8/7K w - d6 0 1",  // en passant opening a check
      "3r1k2/4P3/8/8/8/8/8/4K2B w - - 0 1",  // promotions, discovered checks
      "4k3/8/2n5/1P1Q4/8/8/8/4K2R w K - 0 1",
  };
  std::vector<const char*> fens(std::begin(PERFT_FENS), std::end(PERFT_FENS));
  fens.insert(fens.end(), std::begin(extra), std::end(extra));
  int tested = 0, checks = 0, ruledOut = 0;
  for (const char* fen : fens) {
    for (int game = 0; game < 6; ++game) {
      Position pos = FromFen(fen);
      for (int ply = 0; ply < 80; ++ply) {
        // A position from a legal move never has the side not to move in check.
        const bool lawful = !pos.IsAttacked(pos.m_Kings[pos.m_side ^ 1], pos.m_side);
        if (lawful && !pos.InCheck()) {
          MoveList list;
          list.GenAllMoves(pos);
          for (int i = 0; i < list.Size(); ++i) {
            const Move mv = list[i].m_mv;
            Position full = pos, fast = pos;
            const bool accepted = full.MakeMove(mv);
            ASSERT_EQ(fast.MakeMoveOutOfCheck(mv), accepted) << Fen(pos) << " " << mv.ToInt();
            ASSERT_TRUE(Same(full, fast)) << Fen(pos);
            if (!accepted) continue;
            ++tested;
            if (full.InCheck()) {
              ++checks;
              EXPECT_TRUE(pos.MayGiveCheck(mv)) << Fen(pos) << " " << mv.ToInt();
            } else if (!pos.MayGiveCheck(mv)) {
              ++ruledOut;
            }
          }
        }
        if (!PlayRandomMove(pos, rng)) break;
      }
    }
  }
  EXPECT_GT(checks, 500);
  // Worth its test only if it spares most moves the test after the move.
  EXPECT_GT(ruledOut, tested / 2);
  RecordProperty("moves", tested);
}

TEST_F(PositionTest, Castling) {
  Position pos = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  Position before = pos;
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "e1g1")));
  EXPECT_EQ(pos.m_board[F1], RW);
  EXPECT_EQ(pos.m_board[H1], NOPIECE);
  EXPECT_EQ(pos.m_board[G1], KW);
  EXPECT_EQ(pos.m_Kings[WHITE], G1);
  EXPECT_EQ(pos.m_castlings, BLACK_CAN_O_O | BLACK_CAN_O_O_O | WHITE_DID_O_O);
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "e8c8")));
  EXPECT_EQ(pos.m_board[D8], RB);
  EXPECT_EQ(pos.m_castlings, WHITE_DID_O_O | BLACK_DID_O_O_O);
  pos.UnmakeMove();
  pos.UnmakeMove();
  EXPECT_TRUE(Same(pos, before));

  // A capture on a corner and a rook leaving one each remove one right.
  pos = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "h1h8")));
  EXPECT_EQ(pos.m_castlings, WHITE_CAN_O_O_O | BLACK_CAN_O_O_O);
  pos = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "a1a2")));
  EXPECT_EQ(pos.m_castlings, WHITE_CAN_O_O | BLACK_CAN_O_O | BLACK_CAN_O_O_O);
}

TEST_F(PositionTest, EnPassantAndPromotion) {
  Position pos;
  pos.SetInitial();
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "e2e4")));
  EXPECT_EQ(pos.m_ep, E3);  // set although no black pawn can take
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "g8f6")));
  EXPECT_EQ(pos.m_ep, NF);

  pos = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  Position before = pos;
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "e5d6")));
  EXPECT_EQ(pos.m_board[D5], NOPIECE);
  EXPECT_EQ(pos.m_board[D6], PW);
  EXPECT_EQ(pos.m_count[PB], 0);
  EXPECT_EQ(pos.m_material[BLACK], 0);
  pos.UnmakeMove();
  EXPECT_EQ(pos.m_board[D5], PB);
  EXPECT_EQ(pos.m_board[D6], NOPIECE);
  EXPECT_TRUE(Same(pos, before));

  pos = FromFen("r3k3/1P6/8/8/8/8/8/4K3 w - -");
  before = pos;
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "b7a8q")));
  EXPECT_EQ(pos.m_count[QW], 1);
  EXPECT_EQ(pos.m_count[PW], 0);
  EXPECT_EQ(pos.m_count[RB], 0);
  EXPECT_EQ(pos.m_material[WHITE], before.m_material[WHITE] + 1100);
  EXPECT_EQ(pos.m_material[BLACK], before.m_material[BLACK] - 600);
  pos.UnmakeMove();
  EXPECT_TRUE(Same(pos, before));
}

TEST_F(PositionTest, IllegalMoveLeavesPositionUnchanged) {
  const struct {
    const char* fen;
    const char* move;
  } cases[] = {
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e2c3"},  // pinned knight
      {"8/8/8/3k4/8/3K4/8/8 w - -", "d3d4"},      // next to the other king
      {"4k3/8/8/8/8/8/8/r3K3 w - -", "e1f1"},     // along the checking rook's rank
  };
  for (const auto& c : cases) {
    Position pos = FromFen(c.fen);
    Position before = pos;
    Move mv = FindMove(pos, c.move);
    ASSERT_TRUE(mv) << c.move;
    EXPECT_FALSE(pos.MakeMove(mv)) << c.move;
    EXPECT_TRUE(Same(pos, before)) << c.move;
  }
}

TEST_F(PositionTest, FullUndoStackRefusesInsteadOfOverrunning) {
  Position pos;
  pos.SetInitial();
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < MAX_UNDO; ++i) ASSERT_TRUE(pos.MakeMove(FindMove(pos, shuffle[i % 4])));
  EXPECT_EQ(pos.m_undoSize, MAX_UNDO);
  Position before = pos;
  EXPECT_FALSE(pos.MakeMove(FindMove(pos, "e2e4")));
  EXPECT_TRUE(Same(pos, before));
#ifdef NDEBUG  // the contract is asserted in builds that check contracts
  EXPECT_FALSE(pos.MakeNullMove());
  EXPECT_TRUE(Same(pos, before));
#endif
  while (pos.m_undoSize > 0) pos.UnmakeMove();
  EXPECT_EQ(pos.m_hash, 0x1481CABC1E0B57A8ULL);
}

TEST_F(PositionTest, Repetitions) {
  Position pos;
  pos.SetInitial();
  EXPECT_EQ(pos.Repetitions(), 1);
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (const char* m : cycle) ASSERT_TRUE(pos.MakeMove(FindMove(pos, m)));
  EXPECT_EQ(pos.Repetitions(), 2);
  for (const char* m : cycle) ASSERT_TRUE(pos.MakeMove(FindMove(pos, m)));
  EXPECT_EQ(pos.Repetitions(), 3);
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "e2e4")));
  EXPECT_EQ(pos.Repetitions(), 1);

  pos.SetInitial();
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "g1f3")));
  pos.MakeNullMove();
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "f3g1")));
  pos.MakeNullMove();
  EXPECT_EQ(pos.Repetitions(), 0);
}

TEST_F(PositionTest, MaterialDraw) {
  const struct {
    const char* fen;
    bool draw;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - -", true},    {"4k3/8/8/8/8/8/8/4KN2 w - -", true},
      {"4k3/8/8/8/8/8/8/4KB2 b - -", true},   {"4kb2/8/8/8/8/8/8/4K3 w - -", true},
      {"4k3/8/8/8/8/8/8/4KR2 w - -", false},  {"4k3/8/8/8/8/8/8/3NKN2 w - -", false},
      {"4kn2/8/8/8/8/8/8/4KB2 w - -", false}, {"4k3/8/8/8/8/8/4P3/4K3 w - -", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FromFen(c.fen).IsMaterialDraw(), c.draw) << c.fen;
}

TEST_F(PositionTest, UnmakeOnFreshPositionDoesNothing) {
  Position pos;
  pos.SetInitial();
  Position before = pos;
  pos.UnmakeMove();
  pos.UnmakeNullMove();
  EXPECT_TRUE(Same(pos, before));
}

TEST_F(PositionTest, FenFields) {
  const struct {
    const char* in;
    const char* out;
    int fifty, ply;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 0},
      {"8/8/8/8/8/8/8/8 w - -", "8/8/8/8/8/8/8/8 w - -", 0, 0},
      {"4k3/8/8/8/8/8/8/4K3", "4k3/8/8/8/8/8/8/4K3 w - -", 0, 0},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 7 1", "r3k2r/8/8/8/8/8/8/4K3 b kq -", 7, 1},
      {"4k3/8/8/8/8/8/8/4K3 w - - -5 0", "4k3/8/8/8/8/8/8/4K3 w - -", 0, 0},
      {"4k3/8/8/8/8/8/8/4K3 b - - 3 30", "4k3/8/8/8/8/8/8/4K3 b - -", 3, 59},
      // A side word other than w or b ends the reading: no rights, white to move.
      {"r3k2r/8/8/8/8/8/8/R3K2R x KQkq - 5 9", "r3k2r/8/8/8/8/8/8/R3K2R w - -", 0, 0},
      // Blanks of any run length separate the words; other placement bytes are skipped.
      {"  4k3/8/8/8/8/8/8/4K2R    w   K  -  ", "4k3/8/8/8/8/8/8/4K2R w K -", 0, 0},
      {"4k3/8/8/8/8/8/8/4K2Rxyz w", "4k3/8/8/8/8/8/8/4K2R w - -", 0, 0},
  };
  for (const auto& c : cases) {
    Position pos = FromFen(c.in);
    EXPECT_EQ(Fen(pos), c.out) << c.in;
    EXPECT_EQ(pos.m_fifty, c.fifty) << c.in;
    EXPECT_EQ(pos.m_ply, c.ply) << c.in;
    EXPECT_EQ(pos.m_undoSize, 0);
    EXPECT_TRUE(Consistent(pos)) << c.in;
  }

  Position pos;
  pos.SetInitial();
  Position before = pos;
  EXPECT_FALSE(pos.SetFEN("8/8"));
  EXPECT_FALSE(pos.SetFEN(""));
  EXPECT_TRUE(Same(pos, before));

  // With no rights left after castling the field is "-".
  pos = FromFen("4k3/8/8/8/8/8/8/4K2R w K -");
  ASSERT_TRUE(pos.MakeMove(FindMove(pos, "e1g1")));
  EXPECT_EQ(Fen(pos), "4k3/8/8/8/8/8/8/5RK1 b - -");
}

TEST_F(PositionTest, Mirror) {
  Position start;
  start.SetInitial();
  Position pos = start;
  pos.Mirror();
  EXPECT_EQ(Fen(pos), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  EXPECT_EQ(pos.m_hash, start.m_hash ^ g_zobristSide);
  EXPECT_EQ(pos.m_castlings, start.m_castlings);

  ASSERT_TRUE(start.MakeMove(FindMove(start, "e2e4")));
  pos = start;
  pos.Mirror();
  EXPECT_EQ(pos.m_board[E5], PB);
  EXPECT_EQ(pos.m_side, WHITE);
  EXPECT_EQ(pos.m_ep, E6);
  EXPECT_EQ(pos.m_ply, start.m_ply);
  EXPECT_EQ(pos.m_undoSize, 0);
  EXPECT_TRUE(Consistent(pos));

  // Twice gives back the board, side, castling byte and hash, done-castling bits included.
  const char* fens[] = {"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", PERFT_FENS[1], PERFT_FENS[3]};
  for (const char* fen : fens) {
    Position a = FromFen(fen);
    if (Move mv = FindMove(a, "e1g1")) {
      ASSERT_TRUE(a.MakeMove(mv));
    }
    Position b = a;
    b.Mirror();
    EXPECT_TRUE(Consistent(b)) << fen;
    b.Mirror();
    EXPECT_EQ(Fen(a), Fen(b));
    EXPECT_EQ(a.m_castlings, b.m_castlings);
    EXPECT_EQ(a.m_hash, b.m_hash);
    EXPECT_EQ(a.m_Kings[WHITE], b.m_Kings[WHITE]);
    EXPECT_EQ(a.m_Kings[BLACK], b.m_Kings[BLACK]);
  }
}

TEST_F(PositionTest, CoordinateText) {
  char buf[8];
  EXPECT_STREQ(MoveToStrLong(Move(E1, G1, KW), buf), "e1g1");
  EXPECT_STREQ(MoveToStrLong(Move(A7, A8, PW, NOPIECE, NW), buf), "a7a8n");
  EXPECT_STREQ(MoveToStrLong(Move(B2, A1, PB, RW, QB), buf), "b2a1q");
}

// Text that describes no sane position must still give one that every operation can work
// on: walking two plies with checks after every move and a perft 3 show nothing is
// corrupted (under the sanitizers, nothing is overrun), and what set-up drops is visible in
// the FEN written back.
TEST_F(PositionTest, HostileFen) {
  std::string garbage = "rnbqk\x01\xff\x80/pp\xc3\xa9pp/8/8/8\x7f/8/PPP/RNBQKBNR w KQkq e3 0 1";
  std::string queens40 = "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/k6K w - -";
  std::string longText(6000, 'Q');
  const struct {
    std::string fen;
    const char* expected;  // FEN written back, nullptr to skip the comparison
  } cases[] = {
      {"8/8/8/3q4/8/8/2P5/8 w - -", "8/8/8/3q4/8/8/2P5/8 w - -"},  // no kings
      {"8/8/8/3q4/8/8/2P5/8 b - -", nullptr},
      {"K6K/8/8/2q5/8/8/3Q4/k6k w - -", nullptr},  // two kings each
      {"K6K/8/8/2q5/8/8/3Q4/k6k b - -", nullptr},
      {"4k3/8/8/8/8/8/8/4R1K1 w - -", nullptr},  // king can be taken
      {queens40, nullptr},
      {"QQQQkQQn/Q5Q1/Q6Q/Q6Q/Q3Q2Q/Q6Q/Q6Q/QQQQQQQK w - -", nullptr},  // over 256 moves
      {"P3k2p/8/8/8/8/8/8/p3K2P w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},   // edge-rank pawns
      {"r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq -", "r3k2r/8/8/8/8/8/8/1R2K1R1 w kq -"},  // no rooks
      {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq -", "r3k2r/8/8/8/8/8/8/R2K3R w kq -"},      // no king
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq e3", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"},   // no pawn
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3", "4k3/8/8/3pP3/8/8/8/4K3 w - -"},           // wrong rank
      {"4k3/8/3p4/3pP3/8/8/8/4K3 w - d6", "4k3/8/3p4/3pP3/8/8/8/4K3 w - -"},       // occupied
      {"3pk3/8/8/3pP3/8/8/8/4K3 w - d6", "4k3/8/8/3pP3/8/8/8/4K3 w - d6"},         // kept
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3"},          // kept
      {"4k3/8/8/8/3Pp3/8/8/4K3 w - d3", "4k3/8/8/8/3Pp3/8/8/4K3 w - -"},           // wrong side
      {"4k3/8/8/8/8/8/8/4K3 w - a1", "4k3/8/8/8/8/8/8/4K3 w - -"},
      {"rnbqkbnr/ppp", "rnbqkbnr/ppp5/8/8/8/8/8/8 w - -"},  // truncated
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ", nullptr},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e", nullptr},
      {"999999999/////////kK w - - 99999999999999999999 -99999999999999", nullptr},
      {"12345678", "8/8/8/8/8/8/8/8 w - -"},
      {garbage, nullptr},
      {longText, nullptr},
  };
  for (const auto& c : cases) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen.c_str())) << c.fen;
    ASSERT_TRUE(Consistent(pos, false)) << c.fen;
    if (c.expected != nullptr) {
      EXPECT_EQ(Fen(pos), c.expected) << c.fen;
    }
    EXPECT_GE(pos.m_ply, 0);
    EXPECT_GE(pos.m_fifty, 0);
    Position mirrored = pos;
    mirrored.Mirror();
    ASSERT_TRUE(Consistent(mirrored, false)) << c.fen;
    Walk(pos, 2, c.fen.c_str(), false);
    if (HasFatalFailure()) return;
    (void)Perft(pos, 3);
    (void)Perft(mirrored, 2);
    if (pos.InCheck()) {
      MoveList list;
      list.GenCheckEvasions(pos);
      EXPECT_LE(list.Size(), MAX_MOVES);
    }
    MoveList list;
    list.GenCaptures(pos);
    list.AddSimpleChecks(pos);
    EXPECT_LE(list.Size(), MAX_MOVES);
  }
}

}  // namespace
