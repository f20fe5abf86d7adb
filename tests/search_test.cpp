#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "eval.h"
#include "platform.h"
#include "search.h"
#include "search_signature.h"
#include "support.h"
#include "timecontrol.h"

namespace {

class SearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitTables();
    InitEval();
    SetHashSize(4);
    g_multiPV = 1;
    g_limitStrength = false;
    ClearLimits();
    g_iterPV.clear();
    ResetThink(THINK_ANALYZE, false);
  }
  void TearDown() override {
    g_multiPV = 1;
    g_limits = SearchLimits{0, 0, 0, 0, 2000, 2000};
    g_iterPV.clear();
    ResetThink(THINK_NONE, false);
  }
};

Position FromFen(const char* fen) {
  Position pos;
  EXPECT_TRUE(pos.SetFEN(fen)) << fen;
  return pos;
}

// Iterative deepening with the full window, as the drivers do without aspiration.
int Deepen(const Position& pos, int depth) {
  int score = 0;
  for (int d = 1; d <= depth && !g_stop; ++d)
    score = RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, d);
  return score;
}

std::string LineText(const Line& line) {
  std::string out;
  char buf[8];
  for (Move mv : line) {
    if (!out.empty()) out += ' ';
    out += MoveToStrLong(mv, buf);
  }
  return out;
}

template <class Run>
std::string Captured(Run&& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// ---- transposition table ----

// Windows rounds the entry count where Linux truncates it.
#ifdef _WIN32
constexpr int32_t ENTRIES_1MB = 52429, ENTRIES_32MB = 1677722;
#else
constexpr int32_t ENTRIES_1MB = 52428, ENTRIES_32MB = 1677721;
#endif

// The table says what came of a resize and prints nothing: the messages are the caller's.
TEST_F(SearchTest, TableSizes) {
  const struct {
    double mb;
    int32_t entries;
    double budgetMb;
  } cases[] = {
      {1, ENTRIES_1MB, ENTRIES_1MB * 20 / 1048576.0},
      {32, ENTRIES_32MB, ENTRIES_32MB * 20 / 1048576.0},
      {0, 1, 20 / 1048576.0},
      {-7, 1, 20 / 1048576.0},
      {0.00001, 1, 20 / 1048576.0},
  };
  for (const auto& c : cases) {
    HashResize result = HashResize::KEPT;
    EXPECT_EQ(Captured([&] { result = SetHashSize(c.mb); }), "") << c.mb;
    EXPECT_EQ(result, HashResize::DONE) << c.mb;
    EXPECT_EQ(g_hashSize, c.entries) << c.mb;
    EXPECT_DOUBLE_EQ(HashBudgetMegabytes(), c.budgetMb) << c.mb;
  }
}

// Requests past the 32-bit entry count or past what memory holds keep the table in use; the
// table still works afterwards.
TEST_F(SearchTest, OversizedTableRequestKeepsTheTable) {
  SetHashSize(1);
  ASSERT_EQ(g_hashSize, ENTRIES_1MB);
  for (double mb : {1e12, 41000.0, 1e300}) {
    HashResize result = HashResize::DONE;
    EXPECT_EQ(Captured([&] { result = SetHashSize(mb); }), "") << mb;
    EXPECT_EQ(result, HashResize::KEPT) << mb;
    EXPECT_EQ(g_hashSize, ENTRIES_1MB) << mb;
  }

  Position pos = FromFen(START_FEN);
  RecordHash(pos, Move(E2, E4, PW), 3, 17, HASH_EXACT, 0);
  ASSERT_NE(ProbeHash(pos), nullptr);
  EXPECT_EQ(ProbeHash(pos)->m_score, 17);

  // With no table to keep (as at start-up), the default size stands in.
  ReleaseHash();
  EXPECT_EQ(g_hashSize, 1);
  EXPECT_EQ(ProbeHash(pos), nullptr);  // the single built-in entry is empty, and works
  RecordHash(pos, Move(E2, E4, PW), 3, 17, HASH_EXACT, 0);
  EXPECT_NE(ProbeHash(pos), nullptr);
  EXPECT_EQ(SetHashSize(1e12), HashResize::REDUCED);
  EXPECT_EQ(g_hashSize, TargetToInt(DEFAULT_HASH_MB * 52428.8));
}

// A table larger than the machine's memory would be granted on Linux and kill the engine when
// touched; it is refused like a failed allocation.
TEST_F(SearchTest, TableLargerThanMemoryIsRefused) {
  const double memoryMb = double(PhysicalMemoryBytes()) / 1048576.0;
  // Past 40 960 MB the entry count alone refuses the request; nothing more to learn there.
  if (memoryMb == 0 || memoryMb * 1.5 > 40000) GTEST_SKIP() << "memory unknown or too large";
  SetHashSize(1);
  EXPECT_EQ(SetHashSize(memoryMb * 1.5), HashResize::KEPT);
  EXPECT_EQ(g_hashSize, ENTRIES_1MB);
}

// The slot is the key modulo the entry count, for every count the sizing can produce.
TEST_F(SearchTest, SlotIsTheKeyModuloTheSize) {
  std::mt19937_64 rng(7);
  for (double mb : {0.0, 0.00002, 0.001, 1.0, 3.3, 32.0}) {
    SetHashSize(mb);
    const U64 size = U64(g_hashSize);
    for (U64 key : {U64(0), U64(1), size - 1, size, ~U64(0), ~U64(0) - size})
      EXPECT_EQ(HashIndex(key), key % size) << size << " " << key;
    for (int i = 0; i < 2000; ++i) {
      const U64 key = rng();
      ASSERT_EQ(HashIndex(key), key % size) << size << " " << key;
    }
  }
}

TEST_F(SearchTest, StoreProbeAndReplacement) {
  SetHashSize(1);
  ClearHash();
  Position pos = FromFen(START_FEN);
  Position other = FromFen("4k3/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(ProbeHash(pos), nullptr);

  const Move a(E2, E4, PW), b(D2, D4, PW), c(G1, F3, NW);
  RecordHash(pos, a, 6, 10, HASH_BETA, 0);
  const HashEntry* e = ProbeHash(pos);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_move, a);
  EXPECT_EQ(e->m_depth, 6);
  EXPECT_EQ(e->m_type, HASH_BETA);
  EXPECT_EQ(e->m_age, g_hashAge);
  EXPECT_EQ(e->m_lock, uint32_t(HashKey(pos)));

  RecordHash(pos, b, 5, 20, HASH_EXACT, 0);  // same generation, shallower: kept
  EXPECT_EQ(ProbeHash(pos)->m_move, a);
  RecordHash(pos, b, 6, 20, HASH_EXACT, 0);  // equal depth replaces
  EXPECT_EQ(ProbeHash(pos)->m_move, b);
  RecordHash(pos, a, 20, 0, HASH_EXACT, 0);
  ++g_hashAge;  // the next root search
  RecordHash(pos, c, 1, 5, HASH_ALPHA, 0);
  EXPECT_EQ(ProbeHash(pos)->m_move, c);
  EXPECT_EQ(ProbeHash(pos)->m_depth, 1);

  // The key folds in castling and en passant; other positions miss.
  EXPECT_EQ(HashKey(pos), pos.m_hash ^ U64(pos.m_castlings) ^ U64(pos.m_ep));
  EXPECT_EQ(ProbeHash(other), nullptr);
  ClearHash();
  EXPECT_EQ(ProbeHash(pos), nullptr);

  // A one-entry table: every position shares the slot and the lock tells them apart.
  SetHashSize(0);
  RecordHash(pos, a, 1, 0, HASH_EXACT, 0);
  EXPECT_NE(ProbeHash(pos), nullptr);
  RecordHash(other, b, 1, 0, HASH_EXACT, 0);
  EXPECT_EQ(ProbeHash(pos), nullptr);
  EXPECT_NE(ProbeHash(other), nullptr);
}

TEST_F(SearchTest, MateScoresCountFromTheStoredNode) {
  Position pos = FromFen(START_FEN);
  const struct {
    int score, storePly, stored, readPly, read;
  } cases[] = {
      {32760, 3, 32763, 5, 32758},    {-32760, 3, -32763, 5, -32758},
      {32718, 3, 32718, 5, 32718},  // below the mate window
      {-32765, 3, -32768, 3, -32765}, {150, 9, 150, 2, 150},
  };
  for (const auto& c : cases) {
    ClearHash();
    RecordHash(pos, Move(), 1, c.score, HASH_EXACT, c.storePly);
    const HashEntry* e = ProbeHash(pos);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_score, c.stored) << c.score;
    EXPECT_EQ(HashScore(*e, c.readPly), c.read) << c.score;
  }
}

// ---- history and killers ----

TEST_F(SearchTest, HistoryAddsDepthSquaredAndHalvesOnOverflow) {
  const Move quiet(G1, F3, NW), capture(D4, E5, PW, PB), promotion(A7, A8, PW, NOPIECE, QW);
  UpdateHistory(quiet, 3);
  UpdateHistory(capture, 3);
  UpdateHistory(promotion, 2);
  EXPECT_EQ(History(NW, F3), 9);
  EXPECT_EQ(History(PW, E5), 0);
  EXPECT_EQ(History(PW, A8), 4);

  History(NW, F3) = 268435454 - 4;
  History(BB, C5) = -7;
  UpdateHistory(quiet, 2);  // reaches exactly the limit: no halving
  EXPECT_EQ(History(NW, F3), 268435454);
  UpdateHistory(quiet, 1);  // 268435455: everything halves, toward zero
  EXPECT_EQ(History(NW, F3), 134217727);
  EXPECT_EQ(History(BB, C5), -3);
  EXPECT_EQ(History(PW, A8), 2);
}

TEST_F(SearchTest, KillerSlots) {
  const Move quiet(G1, F3, NW), other(B1, C3, NW), capture(D4, E5, PW, PB),
      promotion(A7, A8, PW, NOPIECE, QW);
  UpdateKillers(quiet, 32705, 4);
  UpdateKillers(other, 32704, 4);
  UpdateKillers(capture, 100, 5);
  UpdateKillers(promotion, 100, 5);
  EXPECT_EQ(g_mateKillers[4], quiet);
  EXPECT_EQ(g_killers[4], other);
  EXPECT_EQ(g_killers[5], Move());
  EXPECT_EQ(g_mateKillers[5], Move());
  ClearKillers();
  EXPECT_EQ(g_killers[4], Move());
  EXPECT_EQ(g_mateKillers[4], Move());
}

// ---- search results ----

TEST_F(SearchTest, MatesScoreByDistance) {
  const struct {
    const char* fen;
    int depth;
    int score;
    const char* first;  // null: any
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, 32767, "a1a8"},
      // The rook sacrifice is followed by a pawn check, which quiescence does not try, so the
      // shallow iterations prune it away as futile: depth 6 is the first to see it.
      {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 6, 32765, "a1a6"},
      {"k1K2R2/8/8/8/8/8/8/8 w - - 0 1", 6, 32763, nullptr},
      {"8/8/8/8/8/8/8/K1k2r2 b - - 0 1", 6, 32763, nullptr},
      // Black has one move and is mated after it.
      {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 3, -32766, "a8b8"},
  };
  for (const auto& c : cases) {
    ClearHash();
    Position pos = FromFen(c.fen);
    EXPECT_EQ(Deepen(pos, c.depth), c.score) << c.fen;
    ASSERT_FALSE(g_PV[0].empty()) << c.fen;
    char buf[8];
    if (c.first) {
      EXPECT_STREQ(MoveToStrLong(g_PV[0][0], buf), c.first) << c.fen;
    }
  }
}

TEST_F(SearchTest, RootWithoutMoves) {
  const struct {
    const char* fen;
    int score;
  } cases[] = {
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},       // stalemate
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", -32768},  // checkmate
  };
  for (const auto& c : cases) {
    Position pos = FromFen(c.fen);
    EXPECT_EQ(RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, 3), c.score) << c.fen;
    EXPECT_TRUE(g_PV[0].empty());
    EXPECT_TRUE(g_rootLines[0].m_line.empty());
    EXPECT_EQ(g_rootLines[0].m_score, -INFINITY_SCORE);
  }
}

// Nodes without moves, searched directly: a mate counts the ply, the table holds the distance
// from the node, and a stalemate is stored as an upper bound with no move.
TEST_F(SearchTest, MateAndStalemateNodes) {
  ClearHash();
  Position mated = FromFen("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  SearchPosition() = mated;
  EXPECT_EQ(AlphaBeta(-INFINITY_SCORE, INFINITY_SCORE, 2, 3, false), -32765);
  ASSERT_NE(ProbeHash(mated), nullptr);
  EXPECT_EQ(ProbeHash(mated)->m_score, -32768);

  Position stalemate = FromFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  SearchPosition() = stalemate;
  EXPECT_EQ(AlphaBeta(-INFINITY_SCORE, INFINITY_SCORE, 2, 3, false), 0);
  const HashEntry* e = ProbeHash(stalemate);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_score, 0);
  EXPECT_EQ(e->m_type, HASH_ALPHA);
  EXPECT_EQ(e->m_move, Move());
}

// Down a queen, Black can step back into a position the game has had before; the search
// scores that as a draw and prefers it to everything else.
TEST_F(SearchTest, RepetitionIsADraw) {
  Position pos = FromFen("k7/8/8/8/8/8/8/K1Q5 b - - 0 1");
  for (const char* text : {"a8a7", "c1d1", "a7a8", "d1c1"}) {
    Move mv = FindMove(pos, text);
    ASSERT_TRUE(mv) << text;
    ASSERT_TRUE(pos.MakeMove(mv)) << text;
  }
  ASSERT_EQ(pos.Repetitions(), 2);
  EXPECT_EQ(Deepen(pos, 4), 0);
  char buf[8];
  ASSERT_FALSE(g_PV[0].empty());
  EXPECT_STREQ(MoveToStrLong(g_PV[0][0], buf), "a8a7");
}

// With the fifty-move counter at 99 every quiet move draws, unless it mates at once.
TEST_F(SearchTest, FiftyMoveRule) {
  Position pos = FromFen("8/8/8/3k4/8/8/8/KQ6 w - - 99 80");
  EXPECT_EQ(Deepen(pos, 4), 0);
  pos = FromFen("8/8/8/3k4/8/8/8/KQ6 w - - 0 80");
  EXPECT_GT(Deepen(pos, 4), 900);
}

// Plies past the last one with tables are cut off with 0 before anything is generated.
TEST_F(SearchTest, DeepPliesAreCutOff) {
  SearchPosition() = FromFen(PERFT_FENS[1]);
  g_nodes = 0;
  EXPECT_EQ(Quiescence(-INFINITY_SCORE, INFINITY_SCORE, MAX_PLY, 0), 0);
  EXPECT_EQ(AlphaBeta(-INFINITY_SCORE, INFINITY_SCORE, 5, MAX_PLY, false), 0);
  EXPECT_EQ(g_nodes, 2u);
  // A search that starts just short of the limit runs into it on every line.
  int s = AlphaBeta(-INFINITY_SCORE, INFINITY_SCORE, 6, MAX_PLY - 3, false);
  EXPECT_GT(s, -INFINITY_SCORE);
  EXPECT_LT(s, INFINITY_SCORE);
}

// Quiescence's work and scores below every root move, in windows that cut off in different
// places, after a search has filled the killers and the history that order its quiet checks:
// pinned, so that a change in how its moves are generated or handed out cannot change which
// nodes it visits. qply 0 and 1 add the checks at the node searched (and at 0 its children),
// 2 none; the positions are rich in checks and in captures that lose. Windows, whose
// evaluation rounds differently, has pins of its own.
TEST_F(SearchTest, QuiescenceVisitsThePinnedNodes) {
  struct Case {
    const char* fen;
    U64 nodes[3];
    long scores[3];
  };
  const Case cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
       {SIGNATURE_PIN(10673, 10639), SIGNATURE_PIN(10673, 10639), SIGNATURE_PIN(10673, 10639)},
       {SIGNATURE_PIN(12853, 12914), SIGNATURE_PIN(12853, 12914), SIGNATURE_PIN(12853, 12914)}},
      {"r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1",
       {SIGNATURE_PIN(1211, 1217), SIGNATURE_PIN(1211, 1217), SIGNATURE_PIN(1169, 1175)},
       {SIGNATURE_PIN(120, 47), SIGNATURE_PIN(120, 47), SIGNATURE_PIN(120, 47)}},
      {"r2q1rk1/pp2ppbp/2p2np1/6B1/3PP1b1/Q1P2N2/P4PPP/3RKB1R b K - 0 13",
       {SIGNATURE_PIN(794, 790), SIGNATURE_PIN(794, 790), SIGNATURE_PIN(794, 790)},
       {SIGNATURE_PIN(2645, 2684), SIGNATURE_PIN(2645, 2684), SIGNATURE_PIN(2645, 2684)}},
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
       {SIGNATURE_PIN(353, 354), SIGNATURE_PIN(353, 354), SIGNATURE_PIN(317, 318)},
       {SIGNATURE_PIN(-93283, -93246), SIGNATURE_PIN(-93283, -93246),
        SIGNATURE_PIN(-93286, -93249)}},
      {"3r2k1/5ppp/8/8/1Q6/8/5PPP/R5K1 w - - 0 1",
       {310, 283, 211},
       {SIGNATURE_PIN(184660, 184666), SIGNATURE_PIN(188341, 188344),
        SIGNATURE_PIN(-15513, -15507)}},
      {"4k3/8/8/3q4/8/8/3R4/3QK3 w - - 0 1",
       {1369, 1162, 295},
       {SIGNATURE_PIN(-13351, -13352), SIGNATURE_PIN(-13327, -13328),
        SIGNATURE_PIN(-17091, -17092)}},
      {"6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1",
       {96, 96, 83},
       {SIGNATURE_PIN(-1812, -1801), SIGNATURE_PIN(-1812, -1801), SIGNATURE_PIN(-1812, -1801)}},
  };
  const int windows[][2] = {{-INFINITY_SCORE, INFINITY_SCORE}, {-300, -299}, {-1, 1}, {200, 201}};
  for (const Case& c : cases) {
    const Position root = FromFen(c.fen);
    ResetThink(THINK_ANALYZE, true);
    Deepen(root, 5);
    MoveList moves;
    moves.GenAllMoves(root);
    for (int qply = 0; qply < 3; ++qply) {
      g_nodes = 0;
      long scores = 0;
      Position& pos = SearchPosition();
      pos = root;
      for (int i = 0; i < moves.Size(); ++i) {
        if (!pos.MakeMove(moves[i].m_mv)) continue;
        for (const auto& w : windows) scores += Quiescence(w[0], w[1], 1, qply);
        pos.UnmakeMove();
      }
      EXPECT_EQ(g_nodes, c.nodes[qply]) << c.fen << " qply " << qply;
      EXPECT_EQ(scores, c.scores[qply]) << c.fen << " qply " << qply;
    }
  }
}

// A node far above the window at depth 2 returns beta straight from the evaluation.
TEST_F(SearchTest, FutilityCutsWithoutExpanding) {
  SearchPosition() = FromFen("3k4/8/8/8/8/8/8/3QK3 w - - 0 1");
  g_nodes = 0;
  EXPECT_EQ(AlphaBeta(0, 1, 2, 1, false), 1);
  EXPECT_EQ(g_nodes, 1u);
}

TEST_F(SearchTest, MultiPVScoresEveryRootMove) {
  g_multiPV = 3;
  Position pos = FromFen(START_FEN);
  Deepen(pos, 3);
  for (int k = 0; k < 20; ++k) {
    EXPECT_FALSE(g_rootLines[k].m_line.empty()) << k;
    EXPECT_GT(g_rootLines[k].m_score, -INFINITY_SCORE) << k;
    EXPECT_LT(g_rootLines[k].m_score, 300) << k;
  }
  EXPECT_TRUE(g_rootLines[20].m_line.empty());
  EXPECT_EQ(g_rootLines[20].m_score, -INFINITY_SCORE);
}

// The hook hears of every legal root move once, numbered from 1; the search itself prints
// nothing.
TEST_F(SearchTest, RootMovesGoToTheHook) {
  static std::vector<std::pair<Move, int>> s_heard;
  const RootMoveHook hear = [](Move mv, int number) { s_heard.emplace_back(mv, number); };
  const struct {
    const char* fen;
    int legal;
  } cases[] = {
      {START_FEN, 20},
      {PERFT_FENS[1], 48},
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", 3},  // in check: the evasions
  };
  for (const auto& c : cases) {
    const Position pos = FromFen(c.fen);
    s_heard.clear();
    ResetThink(THINK_ANALYZE, true, nullptr, hear);
    EXPECT_EQ(Captured([&] { RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, 1); }), "");
    ASSERT_EQ(int(s_heard.size()), c.legal) << c.fen;
    std::vector<Move> legal = [&] {
      Position copy = pos;
      return LegalMoves(copy);
    }();
    for (int i = 0; i < c.legal; ++i) {
      EXPECT_EQ(s_heard[i].second, i + 1) << c.fen;
      auto found = std::find(legal.begin(), legal.end(), s_heard[i].first);
      ASSERT_NE(found, legal.end()) << c.fen;
      legal.erase(found);  // each move once
    }
  }
  // Without a hook nothing is told.
  s_heard.clear();
  ResetThink(THINK_ANALYZE, false);
  RootSearch(FromFen(START_FEN), -INFINITY_SCORE, INFINITY_SCORE, 2);
  EXPECT_TRUE(s_heard.empty());
}

TEST_F(SearchTest, NodeLimitStopsOnlyOnceAMoveExists) {
  Position pos = FromFen(PERFT_FENS[5]);
  g_thinkMode = THINK_PLAY;
  SetNodeLimit(50);
  g_iterPV.clear();
  RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, 3);
  EXPECT_EQ(g_stop, STOP_NONE);
  EXPECT_GT(g_nodes, 50u);

  SaveIterationPV();
  ASSERT_FALSE(g_iterPV.empty());
  g_nodes = 0;
  RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, 6);
  EXPECT_EQ(g_stop, STOP_MOVE);
  EXPECT_GE(g_nodes, 50u);
  EXPECT_LT(g_nodes, 50u + 100u);  // only the nodes on the way back out follow

  // Analysis ignores the limit. Kept below 8192 nodes: with a move in g_iterPV the search
  // would poll the test's standard input there.
  g_stop = STOP_NONE;
  g_thinkMode = THINK_ANALYZE;
  g_nodes = 0;
  RootSearch(pos, -INFINITY_SCORE, INFINITY_SCORE, 3);
  EXPECT_EQ(g_stop, STOP_NONE);
  EXPECT_GT(g_nodes, 50u);
  EXPECT_LT(g_nodes, 8192u);
}

// The input poll runs at every 8192nd node count the search reaches; only a count that the
// root itself reaches, once per iteration, goes without it. A node at the horizon gives its
// count to quiescence, which polls again at that count.
std::vector<U64> s_polls;
void RecordPoll() { s_polls.push_back(g_nodes); }

TEST_F(SearchTest, InputPollRunsEvery8192NodesAndTwiceAtAHorizonNode) {
  constexpr int DEPTH = 7;
  s_polls.clear();
  ResetThink(THINK_ANALYZE, true, RecordPoll);
  Deepen(FromFen(PERFT_FENS[1]), DEPTH);
  const U64 due = g_nodes / 8192;
  ASSERT_GE(due, 10u);
  U64 distinct = 0, twice = 0;
  for (size_t i = 0; i < s_polls.size(); ++i) {
    EXPECT_EQ(s_polls[i] % 8192, 0u) << s_polls[i];
    if (i > 0 && s_polls[i] == s_polls[i - 1]) {
      ++twice;
      EXPECT_TRUE(i < 2 || s_polls[i - 2] != s_polls[i]) << "three polls at " << s_polls[i];
    } else {
      EXPECT_TRUE(i == 0 || s_polls[i] > s_polls[i - 1]) << s_polls[i];
      ++distinct;
    }
  }
  EXPECT_LE(distinct, due);
  EXPECT_GE(distinct + DEPTH, due);
  EXPECT_GT(twice, 0u);

  // Single nodes whose count is the next multiple: the horizon hands over by either road.
  struct Case {
    const char* what;
    const char* fen;
    int depth;  // -1: quiescence itself
    U64 nodesBefore;
    size_t polls;
  };
  const Case cases[] = {
      {"node at the horizon", START_FEN, 0, 8191, 2},
      {"first child at the horizon", START_FEN, 1, 8190, 2},
      {"drawn before quiescence", "8/8/8/4k3/8/8/8/4K3 w - - 0 1", 0, 8191, 1},
      {"quiescence node", START_FEN, -1, 8191, 1},
  };
  for (const Case& c : cases) {
    ResetThink(THINK_ANALYZE, true, RecordPoll);
    SearchPosition() = FromFen(c.fen);
    s_polls.clear();
    g_nodes = c.nodesBefore;
    if (c.depth < 0)
      Quiescence(-INFINITY_SCORE, INFINITY_SCORE, 1, 0);
    else
      AlphaBeta(-INFINITY_SCORE, INFINITY_SCORE, c.depth, 1, false);
    EXPECT_EQ(s_polls, std::vector<U64>(c.polls, 8192)) << c.what;
  }
}

TEST_F(SearchTest, FixedDepthSearchIsRepeatable) {
  const char* fens[] = {PERFT_FENS[1], PERFT_FENS[5], "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"};
  for (const char* fen : fens) {
    Position pos = FromFen(fen);
    int scores[2];
    U64 nodes[2];
    Line lines[2];
    for (int run = 0; run < 2; ++run) {
      ResetThink(THINK_ANALYZE, true);
      scores[run] = Deepen(pos, 6);
      nodes[run] = g_nodes;
      lines[run] = g_PV[0];
    }
    EXPECT_EQ(scores[0], scores[1]) << fen;
    EXPECT_EQ(nodes[0], nodes[1]) << fen;
    EXPECT_EQ(LineText(lines[0]), LineText(lines[1])) << fen;

    // A single shared entry changes the tree but not the soundness of the answer.
    SetHashSize(0);
    ResetThink(THINK_ANALYZE, false);
    Deepen(pos, 6);
    ASSERT_FALSE(g_PV[0].empty()) << fen;
    Position check = pos;
    EXPECT_TRUE(check.MakeMove(g_PV[0][0])) << fen;
    SetHashSize(4);
  }
}

// The principal variation is a legal line from the root: the standard positions, and
// positions from random games, which reach checks, promotions and bare kings.
TEST_F(SearchTest, PrincipalVariationIsLegal) {
  std::vector<std::string> fens(std::begin(PERFT_FENS), std::end(PERFT_FENS));
  std::mt19937 rng(3);
  for (int game = 0; game < 6; ++game) {
    Position pos = FromFen(PERFT_FENS[game % 6]);
    for (int ply = 0; ply < 40 + 20 * game && PlayRandomMove(pos, rng); ++ply) {
    }
    if (!LegalMoves(pos).empty()) {
      char buf[96];
      fens.push_back(pos.FEN(buf));
    }
  }
  for (const std::string& text : fens) {
    const char* fen = text.c_str();
    ClearHash();
    Position pos = FromFen(fen);
    Deepen(pos, 5);
    ASSERT_FALSE(g_PV[0].empty()) << fen;
    Position walk = pos;
    for (Move mv : g_PV[0]) {
      bool found = false;
      for (Move legal : LegalMoves(walk)) found |= legal == mv;
      ASSERT_TRUE(found) << fen << " " << LineText(g_PV[0]);
      walk.MakeMove(mv);
    }
  }
}

// A game history that leaves no room for the search's own moves: the null move declines,
// moves are refused, and the search still returns.
TEST_F(SearchTest, FullUndoStack) {
  Position pos = FromFen(PERFT_FENS[5]);
  while (pos.m_undoSize < MAX_UNDO - 2) ASSERT_TRUE(pos.MakeNullMove());
  if (pos.m_side != WHITE) pos.UnmakeNullMove();
  Deepen(pos, 4);
  SUCCEED();

  Position full = FromFen(START_FEN);
  while (full.MakeNullMove()) {
  }
  EXPECT_EQ(full.m_undoSize, MAX_UNDO);
  const U64 hash = full.m_hash;
  const COLOR side = full.m_side;
  EXPECT_FALSE(full.MakeNullMove());
  EXPECT_EQ(full.m_hash, hash);
  EXPECT_EQ(full.m_side, side);
  EXPECT_EQ(full.m_undoSize, MAX_UNDO);
}

}  // namespace
