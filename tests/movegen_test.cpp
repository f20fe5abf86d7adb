#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "movegen.h"
#include "support.h"

namespace {

class MoveGenTest : public ::testing::Test {
protected:
  void SetUp() override { InitTables(); }
};

enum Generator { ALL, CAPTURES, EVASIONS, CHECKS };

std::string Texts(const MoveList& list) {
  std::string out;
  char buf[8];
  for (int i = 0; i < list.Size(); ++i) {
    if (i > 0) out += ' ';
    out += MoveToStrLong(list[i].m_mv, buf);
  }
  return out;
}

MoveList Generate(const Position& pos, Generator g) {
  MoveList list;
  if (g == ALL) list.GenAllMoves(pos);
  if (g == CAPTURES) list.GenCaptures(pos);
  if (g == EVASIONS) list.GenCheckEvasions(pos);
  if (g == CHECKS) {
    list.Clear();
    list.AddSimpleChecks(pos);
  }
  return list;
}

bool Contains(const MoveList& list, Move mv) {
  for (int i = 0; i < list.Size(); ++i)
    if (list[i].m_mv == mv) return true;
  return false;
}

Move Find(const MoveList& list, const char* text) {
  char buf[8];
  for (int i = 0; i < list.Size(); ++i)
    if (std::strcmp(MoveToStrLong(list[i].m_mv, buf), text) == 0) return list[i].m_mv;
  return Move();
}

std::vector<uint32_t> LegalWords(Position& pos, const MoveList& list) {
  std::vector<uint32_t> out;
  for (int i = 0; i < list.Size(); ++i)
    if (pos.MakeMove(list[i].m_mv)) {
      out.push_back(list[i].m_mv.ToInt());
      pos.UnmakeMove();
    }
  std::sort(out.begin(), out.end());
  return out;
}

// Positions (as FEN, which keeps everything the generators read) from random legal games out
// of the standard test positions: enough checks, pins, promotions and en-passant chances to
// exercise every generator branch.
const std::vector<std::string>& GamePositions() {
  static const std::vector<std::string> positions = [] {
    InitTables();
    std::vector<std::string> out;
    std::mt19937 rng(99);
    for (const char* fen : PERFT_FENS) {
      for (int game = 0; game < 12; ++game) {
        Position pos;
        pos.SetFEN(fen);
        for (int ply = 0; ply < 80; ++ply) {
          char buf[96];
          out.push_back(pos.FEN(buf));
          if (!PlayRandomMove(pos, rng)) break;
        }
      }
    }
    return out;
  }();
  return positions;
}

TEST_F(MoveGenTest, GenerationOrder) {
  const struct {
    const char* fen;
    Generator gen;
    const char* moves;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ALL,
       "h2h3 h2h4 g2g3 g2g4 f2f3 f2f4 e2e3 e2e4 d2d3 d2d4 c2c3 c2c4 b2b3 b2b4 a2a3 a2a4 "
       "g1h3 g1f3 b1c3 b1a3"},
      // Push-promotions before capture-promotions, queen first; the king's steps H1-first.
      {"1n2k3/P7/8/8/8/8/8/4K3 w - -", ALL,
       "a7a8q a7a8r a7a8b a7a8n a7b8q a7b8r a7b8b a7b8n e1f1 e1d1 e1f2 e1e2 e1d2"},
      {"1n2k3/P7/8/8/8/8/8/4K3 w - -", CAPTURES, "a7a8q a7a8r a7a8b a7a8n a7b8q a7b8r a7b8b a7b8n"},
      {"4k3/6P1/8/8/8/8/8/4K3 w - -", CAPTURES, "g7g8q g7g8r g7g8b g7g8n"},
      // Two en-passant captures: the pawn with the higher square index first, after all pushes.
      {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6", ALL, "f5f6 d5d6 f5e6 d5e6 e1f1 e1d1 e1f2 e1e2 e1d2"},
      {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6", CAPTURES, "f5e6 d5e6"},
      // Black pieces in square order: knights, bishops, rooks, queens, king, castling last.
      {"r3k2r/8/8/8/8/8/8/4K3 b kq -", ALL,
       "h8h1 h8h2 h8h3 h8h4 h8h5 h8h6 h8h7 h8g8 h8f8 a8a1 a8a2 a8a3 a8a4 a8a5 a8a6 a8a7 "
       "a8d8 a8c8 a8b8 e8f7 e8e7 e8d7 e8f8 e8d8 e8g8 e8c8"},
      // Evasions of a bishop check: pawns (b2 only by its double step onto the line), knight,
      // rook taking the checker, then the king's safe steps.
      {"4k3/8/8/b7/8/8/1PP5/RN2K3 w - -", EVASIONS, "c2c3 b2b4 b1d2 b1c3 a1a5 e1f1 e1d1 e1f2 e1e2"},
      // Quiet direct checks: knights, bishops, rooks, queens, each in square order.
      {"3k4/8/8/8/3N4/1Q6/3B4/R3K3 w - -", CHECKS, "d4e6 d4c6 d2g5 d2a5 a1a8 b3d5 b3b6 b3g8 b3b8"},
  };
  for (const auto& c : cases) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen));
    EXPECT_EQ(Texts(Generate(pos, c.gen)), c.moves) << c.fen;
  }
}

TEST_F(MoveGenTest, WhichMovesAreGenerated) {
  const struct {
    const char* fen;
    Generator gen;
    const char* move;
    bool generated;
    bool legal;  // when generated
  } cases[] = {
      // Castling: every square the king crosses must be safe; b1 only needs to be empty.
      {"4k3/8/b7/8/8/8/8/4K2R w K -", ALL, "e1g1", false, false},
      {"4k3/8/8/8/8/8/8/4K2R w K -", ALL, "e1g1", true, true},
      {"1r2k3/8/8/8/8/8/8/R3K3 w Q -", ALL, "e1c1", true, true},
      {"4k3/8/8/8/8/8/8/RN2K3 w Q -", ALL, "e1c1", false, false},
      {"4k3/8/8/8/8/8/8/R3K2r w Q -", ALL, "e1c1", false, false},  // in check
      // Pawn pushes from the start row.
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - -", ALL, "e2e3", true, true},
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - -", ALL, "e2e4", false, false},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", ALL, "e2e4", false, false},
      // Evasions: blocks and captures of one checker are tried in double check, and a step
      // along the checking rook's line passes the generator but not MakeMove.
      {"4k3/8/8/8/8/5n2/3R4/r3K3 w - -", EVASIONS, "d2d1", true, false},
      {"4k3/8/8/8/8/5n2/3R4/r3K3 w - -", EVASIONS, "e1e2", true, true},
      {"4k3/8/8/8/8/8/8/r3K3 w - -", EVASIONS, "e1f1", true, false},
      {"4k3/8/8/8/8/8/8/r3K3 w - -", EVASIONS, "e1e2", true, true},
      {"4k3/8/8/8/8/8/8/r3K3 w - -", EVASIONS, "e1d1", false, false},
      // The pawn taken en passant is the checker; its skipped square blocks nothing.
      {"8/8/3k4/2pP4/3K4/8/8/8 w - c6", EVASIONS, "d5c6", true, true},
      {"8/8/3k4/2pP4/3K4/8/8/8 w - c6", EVASIONS, "d4c5", false, false},  // guarded
  };
  for (const auto& c : cases) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen));
    MoveList list = Generate(pos, c.gen);
    Move mv = Find(list, c.move);
    EXPECT_EQ(bool(mv), c.generated) << c.fen << " " << c.move;
    if (mv) {
      EXPECT_EQ(pos.MakeMove(mv), c.legal) << c.fen << " " << c.move;
      pos.UnmakeMove();
    }
  }

  // Double check: whatever else the generator tries, only king moves survive.
  Position pos;
  ASSERT_TRUE(pos.SetFEN("4k3/8/8/8/8/5n2/3R4/r3K3 w - -"));
  MoveList list;
  list.GenCheckEvasions(pos);
  for (uint32_t w : LegalWords(pos, list)) EXPECT_EQ(Move(w).Piece(), KW);
}

TEST_F(MoveGenTest, CapturesAreTheCapturesOfAllMoves) {
  for (const std::string& fen : GamePositions()) {
    Position pos;
    pos.SetFEN(fen.c_str());
    MoveList all, captures, expected;
    all.GenAllMoves(pos);
    captures.GenCaptures(pos);
    for (int i = 0; i < all.Size(); ++i)
      if (all[i].m_mv.Captured() != NOPIECE || all[i].m_mv.Promotion() != NOPIECE)
        expected.Add(all[i].m_mv);
    ASSERT_EQ(Texts(captures), Texts(expected));
  }
}

TEST_F(MoveGenTest, EvasionsGiveTheLegalRepliesToCheck) {
  int checks = 0;
  for (const std::string& fen : GamePositions()) {
    Position pos;
    pos.SetFEN(fen.c_str());
    if (!pos.InCheck()) continue;
    ++checks;
    MoveList all, evasions;
    all.GenAllMoves(pos);
    evasions.GenCheckEvasions(pos);
    for (int i = 0; i < evasions.Size(); ++i)
      ASSERT_TRUE(Contains(all, evasions[i].m_mv)) << fen << " " << evasions[i].m_mv.ToInt();
    ASSERT_EQ(LegalWords(pos, evasions), LegalWords(pos, all)) << fen;
  }
  EXPECT_GT(checks, 100);  // the games must actually reach checks for this to mean anything
}

TEST_F(MoveGenTest, SimpleChecksAreQuietDirectChecks) {
  for (const std::string& fen : GamePositions()) {
    Position pos;
    pos.SetFEN(fen.c_str());
    COLOR side = pos.m_side;
    FLD ek = pos.m_Kings[side ^ 1];
    MoveList captures, list;
    captures.GenCaptures(pos);
    list.GenCaptures(pos);
    list.AddSimpleChecks(pos);
    ASSERT_GE(list.Size(), captures.Size());
    for (int i = 0; i < captures.Size(); ++i) ASSERT_EQ(list[i].m_mv, captures[i].m_mv);

    // The quiet knight, bishop, rook and queen moves whose piece sees the king afterwards.
    MoveList all, expected, checks;
    all.GenAllMoves(pos);
    for (int i = 0; i < all.Size(); ++i) {
      Move mv = all[i].m_mv;
      PIECE kind = mv.Piece() & ~1;
      if (mv.Captured() != NOPIECE || kind == PAWN || kind == KING) continue;
      U64 occ = (pos.Occupied() & ~BB_SINGLE[mv.From()]) | BB_SINGLE[mv.To()];
      U64 seen = kind == KNIGHT   ? BB_KNIGHT_ATTACKS[mv.To()]
                 : kind == BISHOP ? BishopAttacks(mv.To(), occ)
                 : kind == ROOK   ? RookAttacks(mv.To(), occ)
                                  : QueenAttacks(mv.To(), occ);
      if (seen & BB_SINGLE[ek]) expected.Add(mv);
    }
    for (int i = captures.Size(); i < list.Size(); ++i) checks.Add(list[i].m_mv);
    ASSERT_EQ(Texts(checks), Texts(expected));
  }
}

TEST_F(MoveGenTest, ListNeverGrowsPastItsCapacity) {
  MoveList list;
  for (int i = 0; i < MAX_MOVES + 10; ++i) list.Add(Move(E2, E4, PW));
  EXPECT_EQ(list.Size(), MAX_MOVES);

  // 26 queens with room to move have more pseudo-legal moves than a list holds.
  Position pos;
  ASSERT_TRUE(pos.SetFEN("QQQQkQQn/Q5Q1/Q6Q/Q6Q/Q3Q2Q/Q6Q/Q6Q/QQQQQQQK w - -"));
  list.GenAllMoves(pos);
  EXPECT_EQ(list.Size(), MAX_MOVES);
  list.GenCaptures(pos);
  list.AddSimpleChecks(pos);
  EXPECT_LE(list.Size(), MAX_MOVES);
}

// The full generator skips the room test at every move when the side's pieces cannot have more
// moves than the list holds; crowded set-ups just inside that bound must give the same list as
// the generator that tests the room.
TEST_F(MoveGenTest, CrowdedSetUpsWithinTheBoundGiveTheCheckedList) {
  for (const char* fen : {
           "Q2k3Q/8/2Q2Q2/8/8/2Q2Q2/8/Q2K3Q w - -",           // eight queens in the open
           "q2k3q/8/2q2q2/8/8/2q2q2/8/q2K3q b - -",           // and for Black
           "n1n1n1nk/1P1P1P1P/8/8/3Q4/8/RB4BR/R3K2R w KQ -",  // promotions, castling
           "4k3/8/8/3pP3/8/1Q4Q1/8/R3K2R w KQ d6 0 1",        // en passant
       }) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(fen)) << fen;
    MoveList fast, checked;
    fast.GenAllMoves(pos);
    checked.GenAllMovesInto<true>(pos);
    ASSERT_LT(checked.Size(), MAX_MOVES) << fen;
    ASSERT_EQ(fast.Size(), checked.Size()) << fen;
    for (int i = 0; i < fast.Size(); ++i) EXPECT_EQ(fast[i].m_mv, checked[i].m_mv) << fen;
  }
}

TEST_F(MoveGenTest, IsAttacked) {
  Position pos;
  ASSERT_TRUE(pos.SetFEN("4k3/8/8/3p4/8/1n6/6B1/R3K3 w - -"));
  const struct {
    FLD f;
    COLOR by;
    bool attacked;
  } cases[] = {
      {C4, BLACK, true},   // pawn
      {E4, BLACK, true},   // pawn
      {D4, BLACK, true},   // knight b3
      {D5, WHITE, true},   // bishop g2 through e4, f3
      {C6, WHITE, false},  // behind the pawn on d5
      {A8, WHITE, true},   // rook up the a-file
      {D1, WHITE, true},   // rook along the rank and the king
      {F1, WHITE, true},   // bishop g2 and king
      {H3, WHITE, true},   // bishop g2
      {E7, BLACK, true},   // king
      {E6, WHITE, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pos.IsAttacked(c.f, c.by), c.attacked) << int(c.f) << " by " << int(c.by);
}

}  // namespace
