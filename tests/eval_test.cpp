#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "eval.h"
#include "movegen.h"
#include "support.h"

namespace {

constexpr int FULL = 50000;

struct EvalTest : ::testing::Test {
  void SetUp() override {
    InitTables();
    InitEval();
  }
  // Tests below poke at slots on purpose; leave the cache clean for whoever runs next.
  void TearDown() override { ClearPawnHash(); }
};

Position FromFen(const char* fen) {
  Position pos;
  EXPECT_TRUE(pos.SetFEN(fen)) << fen;
  return pos;
}

int Full(const Position& pos) { return Evaluate(pos, -FULL, FULL); }

// The passed pawns' bonus by their rows, which the entry keeps in its pawn score.
int ReferencePassedScore(const PawnEntry& e) {
  int score = 0;
  for (FLD sq = 0; sq < 64; ++sq) {
    if (e.m_passed[WHITE] & BB_SINGLE[sq]) score += PAWN_PASSED * (7 - Row(sq)) / 6;
    if (e.m_passed[BLACK] & BB_SINGLE[sq]) score -= PAWN_PASSED * Row(sq) / 6;
  }
  return score;
}

template <size_t N>
std::vector<int> AsVector(const int (&t)[N]) {
  return std::vector<int>(t, t + N);
}

TEST_F(EvalTest, DerivedTablesMatchTheirLists) {
  // Square tables are checked square by square against the base table they scale.
  const int bishopBy[7] = {-20, -13, -6, 0, 6, 13, 20};  // base -3 .. 3
  const int kingEndBy[7] = {-40, -26, -13, 0, 13, 26, 40};
  for (int s = 0; s < 64; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(g_psqPawn[s], 10 * PSQ_PAWN_BASE[s]);
    EXPECT_EQ(g_psqKnight[s], 10 * PSQ_CENTER_BASE[s]);
    EXPECT_EQ(g_psqKingMid[s], -10 * PSQ_KING_BASE[s]);
    EXPECT_EQ(g_psqBishop[s], bishopBy[PSQ_CENTER_BASE[s] + 3]);
    EXPECT_EQ(g_psqKingEnd[s], kingEndBy[PSQ_CENTER_BASE[s] + 3]);
  }
  const int kingMidRank1[8] = {-10, 0, 0, -10, 0, -10, 0, -10};
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(g_psqKingMid[A1 + f], kingMidRank1[f]);
    EXPECT_EQ(g_psqKingMid[A2 + f], -20);
    EXPECT_EQ(g_psqKingMid[A3 + f], -40);
  }
  EXPECT_EQ(g_psqBishop[C1], -6);
  EXPECT_EQ(g_psqBishop[FLIP(C8)], -6);

#ifdef _WIN32
  const std::vector<int> bishopMob = {-45, -32, -19, -8, 2, 11, 19, 26, 32, 36, 40, 43, 44, 45};
  const std::vector<int> rookMob = {-30, -22, -14, -7, -1, 5, 10, 15, 19, 22, 25, 27, 29, 30, 30};
#else
  const std::vector<int> bishopMob = {-45, -31, -19, -8, 1, 10, 18, 25, 31, 36, 40, 42, 44, 45};
  const std::vector<int> rookMob = {-30, -21, -14, -7, 0, 5, 10, 15, 18, 22, 25, 27, 28, 29, 30};
#endif
  const std::vector<int> tropism = {40, 37, 34, 31, 28, 25, 22, 20, 17, 14, 11, 8, 5, 2, 0};
  const std::vector<int> shield = {0, -5, -11, -22, -38, -61, -77, -88, -94, -100};
  EXPECT_EQ(AsVector(g_bishopMobility), bishopMob);
  EXPECT_EQ(AsVector(g_rookMobility), rookMob);
  EXPECT_EQ(AsVector(g_queenKingTropism), tropism);
  EXPECT_EQ(AsVector(g_kingPawnShield), shield);

  // Building again gives the same tables.
  InitEval();
  EXPECT_EQ(AsVector(g_bishopMobility), bishopMob);
  EXPECT_EQ(AsVector(g_kingPawnShield), shield);
}

// Each position isolates one term; the sums are worked out by hand from the rules.
// Shorthand: K(wk) / K(bk) are the two king terms (square table blend + shelter).
struct HandCase {
  const char* fen;
  int expected;  // side to move's view, full window
  const char* why;
};

// Windows rounds the mobility tables where Linux truncates: a rook seeing 13 squares gets 30
// there (29 here), a bishop seeing one square -32 (-31 here).
#ifdef _WIN32
constexpr int ROOK_13_ROUNDING = 1;
constexpr int BISHOP_1_ROUNDING = -1;
#else
constexpr int ROOK_13_ROUNDING = 0;
constexpr int BISHOP_1_ROUNDING = 0;
#endif

const HandCase HAND_CASES[] = {
    // Passer a4 against a bare king (Ib = 0). mat 100; a4 isolated -15; passer 120*3/6 = 60;
    // K(h1) = end -40; K(f4) reads f5 = 26, subtracted. Black cannot lose its clamp (max 0).
    // White to move: f4 is outside the square of a4 (files a-e): free bonus 120*3/6 = 60.
    // 100 - 15 + 60 + 60 - 40 - 26 = 139.
    {"8/8/8/8/P4k2/8/8/7K w - -", 139, "free passer, attacker to move"},
    // Black to move: looked up from a3, whose square reaches the f-file: no bonus.
    // 100 - 15 + 60 - 40 - 26 = 79, seen by Black.
    {"8/8/8/8/P4k2/8/8/7K b - -", -79, "one step back catches the pawn"},
    // King g4 is outside even the a3 square: bonus from the a3 advance, 120*2/6 = 40.
    // K(g4) reads g5 = 13. 100 - 15 + 60 + 40 - 40 - 13 = 132, seen by Black.
    {"8/8/8/8/P5k1/8/8/7K b - -", -132, "free passer, defender to move"},
    {"8/8/8/8/P5k1/8/8/7K w - -", 152, "free passer from the pawn's own square"},
    // e4 doubled and isolated: 20 - 15 - 15; e3 isolated: 10 - 15; e6: -10 + 15.
    // Nothing passed. Kings g1/g8 cancel (-26 each side). 100 - 10 = 90.
    {"6k1/8/4p3/8/4P3/4P3/8/6K1 w - -", 90, "doubled and isolated pawns"},
    // e3 backward (d4 and f-file ahead of it): 10 - 5; d4: 20; e5 isolated: -20 + 15.
    // 100 + 20 = 120.
    {"6k1/8/8/4p3/3P4/4P3/8/6K1 w - -", 120, "backward pawn"},
    // Rd1 sees 13 squares: 29, open file +10. Iw = 5, Ib = 0.
    // K(g1) = -26; K(g8) = 5*0/32 + 27*(-26)/32 + 5*(-100)/32 = 0 - 21 - 15 = -36.
    // 600 + 29 + 10 - 26 + 36 = 649. Not drawish: a rook is index 5.
    {"6k1/8/8/8/8/8/8/3R2K1 w - -", 649 + ROOK_13_ROUNDING, "rook on an open file"},
    // The same rook behind its own d2 pawn: 7 squares 15, no open-file bonus. d2 isolated -15,
    // passed 120*1/6 = 20 (Kg8 inside its square). 700 - 15 + 20 + 15 - 26 + 36 = 730.
    {"6k1/8/8/8/8/8/3P4/3R2K1 w - -", 730, "rook behind its own pawn"},
    // Ka1 with a2, b2: the edge slot counts 3, so hw = 3 and the shield is -22.
    // Rg8: 14 squares, 30, open +10, subtracted. a2, b2 passed: 20 each (Ib = 5).
    // K(a1) = 5*(-10)/32 + (-40)*27/32 + 5*(-22)/32 = -1 - 33 - 3 = -37; K(h8) = -40 (Iw = 0).
    // -400 + 40 - 40 - 37 + 40 = -397.
    {"6rk/8/8/8/8/8/PP6/K7 w - -", -397, "shelter of a king on the a-file"},
    // Qg7 two steps from Kh8: tropism 34. Iw = 10, Ib = 0.
    // K(g1) = -26; K(h8) = 10*(-10)/32 + 22*(-40)/32 + 10*(-100)/32 = -3 - 27 - 31 = -61.
    // 1200 + 34 - 26 + 61 = 1269, seen by Black.
    {"7k/6Q1/8/8/8/8/8/6K1 b - -", -1269, "queen next to the king"},
    // Ne5 on an outpost, defended by d4: square 30 + outpost 10. d4 isolated: 20 - 15, passed
    // 120*3/6 = 60 but Kg8 is inside its square. K(g1) = -26 (Ib = 0);
    // K(g8) = 3*0/32 + 29*(-26)/32 + 3*(-100)/32 = -23 - 9 = -32. 500 + 5 + 60 + 40 - 26 + 32 =
    // 611.
    {"6k1/8/8/4N3/3P4/8/8/6K1 w - -", 611, "knight outpost"},
    // Rb7: 14 squares 30, seventh rank 20, open 10; kings as for Rd1 (-26, +36). 600 + 70 = 670.
    {"6k1/1R6/8/8/8/8/8/6K1 w - -", 670, "rook on the seventh"},
    // Ba1 blocked by b2 sees one square: -31, square -20. b2: -15 isolated, +20 passed.
    // Kings as for the knight (-26, +32). 500 - 15 + 20 - 51 - 26 + 32 = 460.
    {"6k1/8/8/8/8/8/1P6/B5K1 w - -", 460 + BISHOP_1_ROUNDING, "bishop mobility"},
    // King and bishop cannot win: clamped to 0 for either side to move.
    {"7k/8/8/8/8/8/8/2B1K3 w - -", 0, "lone bishop clamped"},
    {"7k/8/8/8/8/8/8/2B1K3 b - -", 0, "lone bishop clamped, black to move"},
    // Black's lone bishop cannot win against a pawn either: -300-ish raised to 0.
    {"7k/8/8/8/8/8/P7/K6b w - -", 0, "defender's clamp"},
    // Both rooks on open files; pawnless key 0 must not hit an empty slot.
    {"3r2k1/8/8/8/8/8/8/3R2K1 w - -", 0, "pawnless, symmetric"},
};

TEST_F(EvalTest, HandComputedPositions) {
  for (const HandCase& c : HAND_CASES) {
    ClearPawnHash();  // first evaluation after start-up, cache empty
    Position pos = FromFen(c.fen);
    EXPECT_EQ(Full(pos), c.expected) << c.why << ": " << c.fen;
    EXPECT_EQ(Full(pos), c.expected) << c.why << " (cached): " << c.fen;
  }
}

struct PawnCase {
  const char* fen;
  int pawnScore;
  U64 passedWhite, passedBlack;
};

U64 Sq(FLD f) { return BB_SINGLE[f]; }

TEST_F(EvalTest, PawnStructure) {
  const PawnCase cases[] = {
      // e5 vs e3 behind it: any pawn on the file bars it. Both isolated, squares 20 each.
      {"4k3/8/8/4P3/8/4p3/8/4K3 w - -", 0, 0, 0},
      // d6 is ahead on a neighbouring file: not passed. 20 - 15 - 10 + 15.
      {"4k3/8/3p4/4P3/8/8/8/4K3 w - -", 10, 0, 0},
      // d5 level with e5: both passed. 20 - 15 - 20 + 15.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - -", 0, Sq(E5), Sq(D5)},
      // Three white pawns on a file: the two front ones are doubled. All isolated.
      // e2 0, e3 10, e4 20; doubled -30; isolated -45.
      {"4k3/8/8/8/4P3/4P3/4P3/4K3 w - -", -45, Sq(E4) | Sq(E3) | Sq(E2), 0},
      // a3 alone: the edge slot holds 0, so it is isolated.
      {"4k3/8/8/8/8/P7/8/4K3 w - -", -15, Sq(A3), 0},
      // a3 with b4: not isolated, but backward (edge slot and b-pawn both ahead of it).
      {"4k3/8/8/8/1P6/P7/8/4K3 w - -", -5, Sq(A3) | Sq(B4), 0},
      // The same for Black, mirrored: a6 backward behind b5.
      {"4k3/8/p7/1p6/8/8/8/4K3 w - -", 5, 0, Sq(A6) | Sq(B5)},
  };
  for (const PawnCase& c : cases) {
    Position pos = FromFen(c.fen);
    PawnEntry e;
    EvaluatePawnStructure(e, pos);
    EXPECT_EQ(e.m_pawnScore - ReferencePassedScore(e), c.pawnScore) << c.fen;
    EXPECT_EQ(e.m_passed[WHITE], c.passedWhite) << c.fen;
    EXPECT_EQ(e.m_passed[BLACK], c.passedBlack) << c.fen;
    EXPECT_EQ(e.m_pawnKey, pos.m_hashPawn);
  }
}

TEST_F(EvalTest, LazyCutOff) {
  struct LazyCase {
    const char* fen;
    int alpha, beta;
    bool lazy;  // true: the result is the bound named by `bound`
    int bound;
  };
  const LazyCase cases[] = {
      {"6k1/8/8/8/8/8/8/R5K1 w - -", 0, 1, true, 1},           // a rook up: beta
      {"6k1/8/8/8/8/8/8/R5K1 b - -", -400, -399, true, -400},  // a rook down: alpha
      {"6k1/8/8/8/8/8/8/R5K1 w - -", -1000, 450, true, 450},   // 600 - 150 = 450: still cut
      {"6k1/8/8/8/8/8/8/R5K1 w - -", -1000, 451, false, 0},    // one short: full value
      {"6k1/8/8/8/8/8/8/R5K1 b - -", -450, 1000, true, -450},
      {"6k1/8/8/8/8/8/8/R5K1 b - -", -451, 1000, false, 0},
      // Two bishops count the pair: 800 + 50 - 600 = 250, cut needs alpha >= 400.
      {"r5k1/8/8/8/8/8/8/2BB2K1 w - -", 400, 1000, true, 400},
      {"r5k1/8/8/8/8/8/8/2BB2K1 w - -", 399, 1000, false, 0},
      // Three bishops get no pair: 600, cut needs beta <= 450.
      {"r5k1/8/8/8/8/8/8/1BBB2K1 w - -", -1000, 451, false, 0},
      {"r5k1/8/8/8/8/8/8/1BBB2K1 w - -", -1000, 450, true, 450},
  };
  for (const LazyCase& c : cases) {
    ClearPawnHash();
    Position pos = FromFen(c.fen);
    const PawnEntry& slot = g_pawnHash[pos.m_hashPawn & (PAWN_HASH_SIZE - 1)];
    int got = Evaluate(pos, c.alpha, c.beta);
    if (c.lazy) {
      EXPECT_EQ(got, c.bound) << c.fen << " [" << c.alpha << ", " << c.beta << "]";
      EXPECT_NE(slot.m_pawnKey, pos.m_hashPawn)
          << "a cut-off must not touch the pawn hash: " << c.fen;
    } else {
      EXPECT_EQ(got, Full(pos)) << c.fen << " [" << c.alpha << ", " << c.beta << "]";
      EXPECT_EQ(slot.m_pawnKey, pos.m_hashPawn) << c.fen;
    }
  }
}

TEST_F(EvalTest, PawnHashSharesAndChecksKeys) {
  // Same pawns, different pieces: one slot, one key.
  Position a = FromFen("r3k3/pp3ppp/8/3p4/3P4/8/PP3PPP/4K2R w - -");
  Position b = FromFen("4k1n1/pp3ppp/8/3p4/3P4/8/PP3PPP/1N2K3 w - -");
  ASSERT_EQ(a.m_hashPawn, b.m_hashPawn);
  const int refA = Full(a), refB = Full(b);

  // A doctored score shows which evaluations read the cached entry.
  PawnEntry& slot = g_pawnHash[a.m_hashPawn & (PAWN_HASH_SIZE - 1)];
  ASSERT_EQ(slot.m_pawnKey, a.m_hashPawn);
  slot.m_pawnScore += 1000;
  EXPECT_EQ(Full(a), refA + 1000);
  EXPECT_EQ(Full(b), refB + 1000);

  // A pawn move changes the key: the new structure is computed, not read from the old slot.
  Position c = FromFen("r3k3/pp3ppp/8/3p4/3P4/7P/PP3PP1/4K2R b - -");
  EXPECT_NE(c.m_hashPawn, a.m_hashPawn);
  const int doctoredC = Full(c);
  ClearPawnHash();
  EXPECT_EQ(Full(c), doctoredC);

  // A key that shares the index bits but differs above them must not match.
  Full(a);
  slot.m_pawnKey ^= 1u << 20;
  slot.m_pawnScore += 1000;
  EXPECT_EQ(Full(a), refA);
  EXPECT_EQ(slot.m_pawnKey, a.m_hashPawn);
}

TEST_F(EvalTest, AStructureSharingTheWholeKeyScoresAsItsEntrySays) {
  // Different pawns, one 32-bit key: every pawn term comes from the entry the other filled, the
  // rooks' open files too (the f1 rook stands on a file the entry's pawns leave open).
  const Position filler = FromFen("r4rk1/ppp1n1pp/3b1q2/3np3/5P2/PP1BP3/2PB1P1P/R2Q1RK1 b - -");
  const Position reader = FromFen("r5k1/pppbq1pp/2n5/3P4/4p3/P2BP3/1P1B1rPN/R2Q1RK1 w - -");
  ASSERT_EQ(filler.m_hashPawn, reader.m_hashPawn);
  EXPECT_EQ(Full(reader), 251);
  ClearPawnHash();
  Full(filler);
  EXPECT_EQ(Full(reader), 261);
}

// Odd set-ups must evaluate without reading outside any table (run under the sanitizers).
TEST_F(EvalTest, OddPositionsStayOnTheBoard) {
  const char* const kingless[] = {
      "8/8/8/8/8/8/8/8 w - -",
      "8/pppppppp/8/8/8/8/PPPPPPPP/8 b - -",
      "K7/8/8/8/8/8/8/K6K w - -",
  };
  for (const char* fen : kingless) {
    Position pos = FromFen(fen);
    Full(pos);
  }
  const char* const odd[] = {
      "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQ1kQQQ/QQQQQQQQ/8/8/4K3 w - -",
      "k7/8/8/8/8/8/8/7K b - -",
      "k7/PPPPPPPP/8/8/8/8/pppppppp/7K w - -",
  };
  for (const char* fen : odd) {
    Position pos = FromFen(fen);
    Position m = pos;
    m.Mirror();
    EXPECT_EQ(Full(pos), Full(m)) << fen;
  }
  // Pawns on the first and last rank, placed directly (set-up would drop them): the
  // one-step-back square must not leave the board.
  Position pos = FromFen("k7/8/8/8/8/8/8/7K w - -");
  pos.PutPiece(C1, PW);
  pos.PutPiece(F8, PB);
  for (COLOR side : {WHITE, BLACK}) {
    pos.m_side = side;
    ClearPawnHash();
    Full(pos);
  }
}

// Visits the usual perft positions, two pawn endings, and the positions of random legal games
// played out of them.
template <class Visit>
int ForSamplePositions(uint64_t seed, int gamesPerStart, int plies, Visit&& visit) {
  // Pawn endings, where the bare-king passer rule and the clamps come into play.
  static const char* const ENDINGS[] = {
      "8/8/8/8/P4k2/8/8/7K w - -",
      "4k3/pppp4/8/8/8/8/5PPP/4K3 w - -",
  };
  std::vector<const char*> starts(std::begin(PERFT_FENS), std::end(PERFT_FENS));
  starts.insert(starts.end(), std::begin(ENDINGS), std::end(ENDINGS));
  std::mt19937 rng{uint32_t(seed)};
  int visited = 0;
  Position pos;
  for (const char* fen : starts) {
    for (int g = 0; g < gamesPerStart; ++g) {
      pos.SetFEN(fen);
      visit(pos);
      ++visited;
      for (int ply = 0; ply < plies && PlayRandomMove(pos, rng); ++ply) {
        visit(pos);
        ++visited;
      }
    }
  }
  return visited;
}

TEST_F(EvalTest, ColourSymmetry) {
  // Pawnless first, with an empty cache: both sides' rooks must see open files.
  ClearPawnHash();
  {
    Position p = FromFen("r3k3/8/8/8/8/8/8/4K2R w - -");
    Position m = p;
    m.Mirror();
    EXPECT_EQ(Full(p), Full(m));
  }
  EXPECT_EQ(Full(FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -")), 0);
  EXPECT_EQ(Full(FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -")), 0);

  Position m;
  int failures = 0;
  const int visited = ForSamplePositions(20240601, 12, 60, [&](const Position& p) {
    m = p;
    m.Mirror();
    const int e1 = Full(p), e2 = Full(m);
    if (e1 != e2 && ++failures <= 10) {
      char fen[96];
      ADD_FAILURE() << "asymmetric: " << p.FEN(fen) << " gives " << e1 << ", mirror " << e2;
    }
  });
  EXPECT_EQ(failures, 0);
  EXPECT_GT(visited, 2000) << "the game generator produced too few positions";
  RecordProperty("positions", visited);
}

// The pawn structure score a pawn at a time. A pawn on its own last rank counts as no pawn
// wherever a file's pawns are looked at.
int ReferencePawnScore(const Position& pos) {
  int score = 0;
  for (COLOR c : {WHITE, BLACK}) {
    const int sign = c == WHITE ? 1 : -1;
    const int forward = c == WHITE ? -1 : 1;  // the row step of an advance
    const int lastRow = c == WHITE ? 0 : 7;
    const U64 own = pos.m_bits[PAWN | c];
    // Whether an own pawn, not on its last rank, is on file f with a row satisfying test.
    auto any = [&](int f, auto test) {
      if (f < 0 || f > 7) return false;
      for (int r = 0; r < 8; ++r)
        if (r != lastRow && (own & BB_SINGLE[8 * r + f]) && test(r)) return true;
      return false;
    };
    for (FLD sq = 0; sq < 64; ++sq) {
      if (!(own & BB_SINGLE[sq])) continue;
      const int r = Row(sq), f = Col(sq);
      const auto behind = [&](int r2) { return (r2 - r) * forward < 0; };
      const auto levelOrBehind = [&](int r2) { return (r2 - r) * forward <= 0; };
      const auto anywhere = [](int) { return true; };
      score += sign * g_psqPawn[c == WHITE ? sq : FLIP(sq)];
      if (any(f, behind)) score += sign * PAWN_DOUBLED;
      const bool neighbours = any(f - 1, anywhere) || any(f + 1, anywhere);
      if (!neighbours) score += sign * PAWN_ISOLATED;
      if (neighbours && !any(f - 1, levelOrBehind) && !any(f + 1, levelOrBehind))
        score += sign * PAWN_BACKWARDS;
    }
  }
  return score;
}

// The evaluation a piece at a time from the public tables and the board's squares, as the
// terms are defined: the engine works several of them out by sets and from tables of its own.
int ReferenceEval(const Position& pos) {
  PawnEntry e;
  EvaluatePawnStructure(e, pos);
  int score = ReferencePawnScore(pos) + ReferencePassedScore(e);
  const int Iw = pos.m_matIndex[WHITE], Ib = pos.m_matIndex[BLACK];
  const FLD wk = pos.m_Kings[WHITE] & 63, bk = pos.m_Kings[BLACK] & 63;
  const U64 occ = pos.Occupied();
  int mat = pos.m_material[WHITE] - pos.m_material[BLACK];
  if (pos.m_count[BW] == 2) mat += BISHOP_PAIR;
  if (pos.m_count[BB] == 2) mat -= BISHOP_PAIR;

  for (FLD sq = 0; sq < 64; ++sq) {
    const U64 bit = BB_SINGLE[sq];
    if (Ib == 0 && (e.m_passed[WHITE] & bit)) {
      const FLD back = (pos.m_side == BLACK && sq < A1) ? FLD(sq + 8) : sq;
      if (!(BB_PAWN_SQUARE[back][WHITE] & BB_SINGLE[bk]))
        score += PAWN_PASSED_FREE * (7 - Row(back)) / 6;
    }
    if (Iw == 0 && (e.m_passed[BLACK] & bit)) {
      const FLD back = (pos.m_side == WHITE && sq > H8) ? FLD(sq - 8) : sq;
      if (!(BB_PAWN_SQUARE[back][BLACK] & BB_SINGLE[wk])) score -= PAWN_PASSED_FREE * Row(back) / 6;
    }
    const PIECE p = pos.m_board[sq];
    const COLOR c = GetColor(p);
    const int sign = c == WHITE ? 1 : -1;
    const FLD own = c == WHITE ? sq : FLIP(sq);  // the square as its owner sees it
    const U64 ownPawns = pos.m_bits[PAWN | c];
    switch (p & ~1) {
      case KNIGHT:
        score += sign * g_psqKnight[own];
        if (OUTPOST_SQUARES[own] && (BB_PAWN_ATTACKS[sq][c ^ 1] & ownPawns))
          score += sign * KNIGHT_OUTPOST;
        break;
      case BISHOP:
        score += sign * (g_psqBishop[own] + g_bishopMobility[CountBits(BishopAttacks(sq, occ))]);
        break;
      case ROOK: {
        score += sign * g_rookMobility[CountBits(RookAttacks(sq, occ))];
        if (Row(own) == 1) score += sign * ROOK_ON_7TH;
        U64 file = 0;
        for (int r = 1; r < 7; ++r) file |= BB_SINGLE[8 * r + Col(sq)];
        if (!(ownPawns & file)) score += sign * ROOK_OPEN_FILE;
        break;
      }
      case QUEEN: {
        const FLD k = c == WHITE ? bk : wk;
        score += sign * g_queenKingTropism[std::abs(Row(sq) - Row(k)) + std::abs(Col(sq) - Col(k))];
        break;
      }
      default: break;
    }
  }
  for (COLOR c : {WHITE, BLACK}) {
    const FLD k = c == WHITE ? wk : bk;
    const int phase = c == WHITE ? Ib : Iw;
    const FLD own = c == WHITE ? k : FLIP(k);
    const int shelter = (e.m_shelter[c] >> 4 * Col(k)) & 15;
    const int terms = phase * g_psqKingMid[own] / 32 + g_psqKingEnd[own] * (32 - phase) / 32 +
                      phase * g_kingPawnShield[shelter] / 32;
    score += c == WHITE ? terms : -terms;
  }
  int total = mat + score;
  if (pos.m_count[PW] == 0 && Iw <= 4 && total > 0) total = 0;
  if (pos.m_count[PB] == 0 && Ib <= 4 && total < 0) total = 0;
  return pos.m_side == WHITE ? total : -total;
}

TEST_F(EvalTest, AgreesWithTermByTermReference) {
  std::vector<Position> positions;
  for (const HandCase& c : HAND_CASES) positions.push_back(FromFen(c.fen));
  // Pieces on every outpost, rooks on both sevenths and on half-open files, queens near kings.
  positions.push_back(FromFen("r2q1rk1/1P1N1pP1/2N1n3/1pNnNp2/2PnP3/3P1N2/1p1n1Pp1/R2Q1RK1 w - -"));
  positions.push_back(FromFen("1r1q2k1/R1R4r/8/3QBb2/2bBq3/8/r4r1R/1R1Q2K1 b - -"));
  // Pawns on their own last rank, placed directly (set-up would drop them).
  Position odd = FromFen("4k3/2p2p2/3p4/8/8/3P4/2P2P2/4K3 w - -");
  odd.PutPiece(B1, PW);
  odd.PutPiece(H1, PB);
  odd.PutPiece(D8, PW);
  odd.PutPiece(G8, PB);
  positions.push_back(odd);
  ForSamplePositions(20270102, 12, 60, [&](const Position& p) {
    positions.push_back(p);
    positions.back().Mirror();
    positions.push_back(p);
  });
  int failures = 0;
  for (const Position& p : positions) {
    PawnEntry e;
    EvaluatePawnStructure(e, p);
    const int pawns = ReferencePawnScore(p);
    const int got = Full(p), want = ReferenceEval(p);
    if ((got != want || e.m_pawnScore - ReferencePassedScore(e) != pawns) && ++failures <= 10) {
      char fen[96];
      ADD_FAILURE() << p.FEN(fen) << ": " << got << ", term by term " << want << "; pawns "
                    << e.m_pawnScore << ", pawn by pawn " << pawns;
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
