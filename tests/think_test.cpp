// In-process tests of what the protocol cannot show exactly: the shapes of the result lines
// for chosen lines, scores and records, the limits the commands set, and the positions the
// drivers refuse to search.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "command_input.h"
#include "commands.h"
#include "commands_handlers.h"
#include "eval.h"
#include "game.h"
#include "platform.h"
#include "search.h"
#include "support.h"
#include "think.h"
#include "think_output.h"
#include "think_shared.h"
#include "timecontrol.h"

namespace {

// Calls the printing, limit-parsing and window code directly and checks exact results, passing
// most inputs through the engine's globals. Console lines take their moves from g_iterPV, while
// UCI lines take moves and scores from g_rootLines, so a test must fill the right one before it
// prints. The limit tests compare g_limits after each command sequence, and the window test runs
// short searches. These globals outlive a test, so set-up and tear-down put them back to a known
// state.
class PrintPVTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitTables();
    InitEval();
    g_protocol = PROTOCOL_CONSOLE;
    g_limitStrength = false;
    g_multiPV = 1;
    g_startTime = NowMs();
  }
  // Globals survive into the next test of the process. A record left in g_rootLines would show up
  // as an extra UCI line, so lines are emptied and scores set back to -INFINITY_SCORE.
  void TearDown() override {
    g_protocol = PROTOCOL_CONSOLE;
    g_multiPV = 1;
    g_iterPV.clear();
    for (RootLine& r : g_rootLines) {
      r.m_line.clear();
      r.m_score = -INFINITY_SCORE;
    }
  }

  // g_iterPV from coordinate texts played out from fen.
  Line LineOf(const char* fen, const std::vector<const char*>& moves) {
    Position pos;
    pos.SetFEN(fen);
    Line line;
    for (const char* text : moves) {
      Move mv = FindMove(pos, text);
      // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
      // value. An unknown text is reported, and the null move is still appended.
      EXPECT_TRUE(mv) << text;
      line.push_back(mv);
      // The move must be played before the next text is looked up, since FindMove generates moves
      // from the current position. After e2e4, for example, e7e5 is found among Black's moves.
      pos.MakeMove(mv);
    }
    return line;
  }

  // Output is captured around PrintPV alone. The caller sets g_protocol, g_nodes, g_startTime and
  // the line or records beforehand, because PrintPV gets just the position, depth, score and
  // suffix as arguments.
  std::string Print(const char* fen, int depth, int score, const char* suffix) {
    Position pos;
    pos.SetFEN(fen);
    testing::internal::CaptureStdout();
    PrintPV(pos, depth, score, suffix);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(PrintPVTest, ThinkingLineShapes) {
  struct Case {
    const char* name;
    const char* fen;
    std::vector<const char*> line;
    int depth, score;
    const char* suffix;
    std::string moves;              // the text after the fixed-width fields
    const char* lineFen = nullptr;  // where the line comes from, when not fen
  };
  // The suffix follows the first move alone, after a check sign if there is one: "Rh8+!". Mate
  // scores count down from 32767 by one less than the plies of the line: three plies give 32765,
  // shown as mate in 2, and two plies give -32766, mated in 1.
  const std::vector<Case> cases = {
      {"start", START_FEN, {"e2e4"}, 1, 35, "", "1. e4 "},
      {"black to move at move 12",
       "4k3/8/8/8/8/8/4P3/4K3 b - - 0 12",
       {"e8d7", "e2e4"},
       2,
       -10,
       "",
       "12. ... Kd7 13. e4 "},
      {"mate in 2",
       "7k/8/8/8/8/8/R7/1R4K1 w - -",
       {"a2a7", "h8g8", "b1b8"},
       3,
       32765,
       "",
       "1. Ra7 Kg8 2. Rb8# {+Mate in 2} "},
      {"mated in 1",
       "7k/8/6K1/8/8/8/8/R7 b - -",
       {"h8g8", "a1a8"},
       2,
       -32766,
       "?",
       "1. ... Kg8? 2. Ra8# {-Mate in 1} "},
      {"fail high on a check",
       "4k3/8/8/8/8/8/8/4K2R w - -",
       {"h1h8", "e8e7"},
       4,
       600,
       "!",
       "1. Rh8+! Ke7 "},
      // The same check without the matching mate score is only a check.
      {"check, not mate",
       "7k/8/8/8/8/8/R7/1R4K1 w - -",
       {"a2a7", "h8g8", "b1b8"},
       3,
       500,
       "",
       "1. Ra7 Kg8 2. Rb8+ "},
      // A line left by another position shows only the moves that fit.
      {"stale line", "4k3/8/8/8/8/8/8/4K3 w - -", {"e2e4", "e7e5"}, 5, 0, "", "", START_FEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the stale line the moves come from the start position, but printing uses a board with
    // two kings. e2e4 does not fit there, so the expected move text is empty.
    g_iterPV = LineOf(c.lineFen != nullptr ? c.lineFen : c.fen, c.line);
    g_nodes = 21;
    g_startTime = NowMs();
    const std::string out = Print(c.fen, c.depth, c.score, c.suffix);
    // The time column is whatever has elapsed, which a loaded machine can make a centisecond.
    int centis = -1;
    // Skips depth and score and reads the third column. If the line has another shape, centis
    // stays -1 and the next check fails with the output shown.
    std::sscanf(out.c_str(), "%*d %*d %d", &centis);
    EXPECT_GE(centis, 0) << out;
    // ElapsedMs is read after the line was printed, so it is an upper bound for the printed time.
    EXPECT_LE(centis, ElapsedMs() / 10) << out;
    char fields[64];
    // The time just read is put back into the expected text, so widths, spacing and the other
    // fields can be compared exactly without depending on the clock.
    snprintf(fields, sizeof fields, " %2d %9d  %7d  %12d  ", c.depth, c.score, centis, 21);
    EXPECT_EQ(out, fields + c.moves + "\n");
  }
}

TEST_F(PrintPVTest, ThinkingLineFieldsHoldFullValues) {
  g_iterPV.clear();
  g_nodes = 123456789012ULL;  // beyond 32 bits
  // 1234567 ms is 123456 centiseconds. The pattern accepts up to 123499, which leaves a little
  // over 0.4 s for a slow machine.
  g_startTime = NowMs() - 1234567;
  std::string line = Print(START_FEN, 63, -32767, "");
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(line, m, std::regex(" 63    -32767   1234[5-9]\\d  123456789012  \n")))
      << line;
}

// Records and scores: best score first, the earlier record on a tie, no record after the
// first empty one, and none at -50000.
TEST_F(PrintPVTest, UciLinesSelectRecordsByScore) {
  g_protocol = PROTOCOL_UCI;
  const char* fen = START_FEN;
  struct Rec {
    std::vector<const char*> line;
    int score;
  };
  // Ranked, these give d2d4 (30, earlier record), g1f3 (30), then e2e4 (10). c2c4 is skipped for
  // its score without ending the scan; the empty fifth record ends it, so a2a3 stays hidden
  // despite the highest score.
  const std::vector<Rec> recs = {
      {{"e2e4", "e7e5"}, 10},      {{"d2d4"}, 30},        {{"g1f3", "d7d5"}, 30},
      {{"c2c4"}, -INFINITY_SCORE}, {{}, -INFINITY_SCORE}, {{"a2a3"}, 100},
  };
  for (size_t i = 0; i < recs.size(); ++i) {
    g_rootLines[i].m_line = LineOf(fen, recs[i].line);
    g_rootLines[i].m_score = recs[i].score;
  }
  g_nodes = 5000000;
  g_startTime = NowMs() - 1000;
  const std::string tail = " time (\\d+) nodes 5000000 nps (\\d+) pv ";
  struct Case {
    int multiPV;
    std::string expected;  // a regular expression of the whole output
  };
  const std::string info = "info time \\d+ nodes 5000000 nps \\d+\n";
  // A count above the usable records prints just those three, and zero or a negative count leaves
  // the closing info line alone.
  const std::vector<Case> cases = {
      {1, "info multipv 1 depth 7 score cp 30" + tail + "d2d4 \n" + info},
      {3, "info multipv 1 depth 7 score cp 30" + tail + "d2d4 \n" +
              "info multipv 2 depth 7 score cp 30" + tail + "g1f3 d7d5 \n" +
              "info multipv 3 depth 7 score cp 10" + tail + "e2e4 e7e5 \n" + info},
      {200, "info multipv 1 depth 7 score cp 30" + tail + "d2d4 \n" +
                "info multipv 2 depth 7 score cp 30" + tail + "g1f3 d7d5 \n" +
                "info multipv 3 depth 7 score cp 10" + tail + "e2e4 e7e5 \n" + info},
      {0, info},
      {-5, info},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiPV);
    g_multiPV = c.multiPV;
    // The score 0 and the suffix "!" must not appear in the output: under UCI the scores come from
    // the records.
    std::string out = Print(fen, 7, 0, "!");
    EXPECT_TRUE(std::regex_match(out, std::regex(c.expected))) << out;
  }
}

TEST_F(PrintPVTest, UciScoresAndCounts) {
  g_protocol = PROTOCOL_UCI;
  struct Case {
    int score;
    std::string shown;
  };
  // With n = 32767 minus the absolute score, a win shows n / 2 + 1 and a loss (n + 1) / 2, in
  // whole numbers. So 32719 has n = 48 and gives mate 25, while -32719 gives mate -24. One step
  // further, at 32718, the score is printed as centipawns.
  const std::vector<Case> cases = {
      {32765, " mate 2"},   {32767, " mate 1"},    {32719, " mate 25"},    {32718, " cp 32718"},
      {-32766, " mate -1"}, {-32719, " mate -24"}, {-32718, " cp -32718"}, {0, " cp 0"},
  };
  g_nodes = 123456789012ULL;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    g_rootLines[0].m_line = LineOf(START_FEN, {"e2e4"});
    g_rootLines[0].m_score = c.score;
    g_startTime = NowMs() - 2000;
    // Kept in a named string because the match results point into it. The back-references in the
    // pattern require the closing line to repeat the same time and speed.
    std::string out = Print(START_FEN, 3, 0, "");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m,
                                 std::regex("info multipv 1 depth 3 score" + c.shown +
                                            " time (\\d+) nodes 123456789012 nps (\\d+) pv e2e4 \n"
                                            "info time \\1 nodes 123456789012 nps \\2\n")))
        << out;
    // The division comes first, so the speed is rounded down to whole nodes per millisecond. At
    // 2000 ms that is 61728394 * 1000 = 61728394000, whereas multiplying first would give
    // 61728394506.
    EXPECT_EQ(std::stoull(m[2]), 123456789012ULL / std::stoull(m[1]) * 1000);
  }
}

TEST_F(PrintPVTest, UciOmitsSpeedBeforeTheFirstMillisecond) {
  g_protocol = PROTOCOL_UCI;
  g_rootLines[0].m_line = LineOf(START_FEN, {"e2e4"});
  g_rootLines[0].m_score = 12;
  g_nodes = 7;
  // A start in the future makes the elapsed time negative. The pattern then expects neither a
  // speed nor the closing info line.
  g_startTime = NowMs() + 60000;  // the clock has not reached the start yet
  std::string out = Print(START_FEN, 1, 0, "");
  EXPECT_TRUE(std::regex_match(
      out, std::regex("info multipv 1 depth 1 score cp 12 time -[0-9]+ nodes 7 pv e2e4 \n")))
      << out;
}

// A UCI interface is told which root move is being searched only once a think has run for
// more than a second; the other protocols never.
TEST_F(PrintPVTest, RootMoveLinesOnlyAfterASecondUnderUci) {
  struct Case {
    int protocol;
    int64_t elapsedMs;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {PROTOCOL_UCI, 5000, "info currmove e7e8q currmovenumber 17\n"},
      {PROTOCOL_UCI, 0, ""},
      {PROTOCOL_XBOARD, 5000, ""},
      {PROTOCOL_CONSOLE, 5000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    g_protocol = c.protocol;
    g_startTime = NowMs() - c.elapsedMs;
    testing::internal::CaptureStdout();
    // A white pawn promoting to a queen without a capture, so the move text must carry the
    // promotion letter: e7e8q.
    PrintRootMove(Move(E7, E8, PW, NOPIECE, QW), 17);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown);
  }
}

// Each case starts from the same limits, with 2000 ms for both soft and hard time. A command that
// should change nothing must leave exactly these values, and one that replaces the time limit must
// overwrite them.
class LimitCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitTables();
    g_game.SetFEN(START_FEN);
    g_limits = {0, 0, 0, 0, 2000, 2000};
  }
  // Copies the text into a writable buffer of the size used for commands; a longer text would be
  // cut off there.
  void Run(const char* text) {
    static char line[COMMAND_BUFFER_SIZE];
    snprintf(line, sizeof line, "%s", text);
    RunCommand(line);
  }
};

TEST_F(LimitCommandTest, CommandsSetTheLimitsRecord) {
  struct Case {
    std::vector<const char*> lines;
    SearchLimits expected;  // rest, depth, inc, nodes, soft, hard
  };
  // All 64 bits set, which is what -1 becomes as an unsigned node count.
  const U64 NEVER = ~U64(0);
  // "time" is in centiseconds: 6000 becomes 60000 ms, with soft 60000 / 40 = 1500 and hard 60000 /
  // 20 = 3000. After an increment of 2000 ms, 300000 ms gives soft 7500 + 1000 = 8500 and hard
  // twice that. Values too large for 32 signed bits stop at 2147483647. "st", "sd" and "sn"
  // replace one another, so the last one given decides.
  const std::vector<Case> cases = {
      {{"time 6000"}, {60000, 0, 0, 0, 1500, 3000}},
      {{"ti 6000"}, {60000, 0, 0, 0, 1500, 3000}},
      {{"limit 40 5 2", "time 30000"}, {300000, 0, 2000, 0, 8500, 17000}},
      {{"li 40 5 2"}, {0, 0, 2000, 0, 2000, 2000}},
      {{"limit 40 5"}, {0, 0, 0, 0, 2000, 2000}},  // fewer than three numbers: no change
      {{"limit 1 2 3000000"}, {0, 0, 2147483647, 0, 2000, 2000}},
      {{"st 0.5"}, {500, 0, 0, 0, 500, 500}},
      {{"st 2"}, {2000, 0, 0, 0, 2000, 2000}},
      {{"sd 5"}, {0, 5, 0, 0, 0, 0}},
      {{"sn 100000"}, {0, 0, 0, 100000, 0, 0}},
      {{"sn -1"}, {0, 0, 0, NEVER, 0, 0}},
      {{"sn 99999999999"}, {0, 0, 0, 2147483647, 0, 0}},
      {{"st 1", "sd 4"}, {0, 4, 0, 0, 0, 0}},
      {{"sd 4", "sn 50"}, {0, 0, 0, 50, 0, 0}},
      {{"time 999999999"}, {2147483647, 0, 0, 0, 53687091, 107374182}},
      // Missing numbers change nothing.
      {{"time", "st", "sd", "sn", "limit"}, {0, 0, 0, 0, 2000, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    // Reset per case but not between its lines, so that a sequence such as "limit" then "time"
    // builds on the earlier command.
    g_limits = {0, 0, 0, 0, 2000, 2000};
    for (const char* line : c.lines) Run(line);
    EXPECT_EQ(g_limits, c.expected);
  }
}

TEST_F(LimitCommandTest, GoReadsTheClockOfTheSideToMove) {
  struct Case {
    const char* fen;
    const char* line;
    SearchLimits expected;
    bool infinite = false;
  };
  const char* BLACK_TO_MOVE = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  // Increments are read for the side to move too: Black gets 7, not 1000. "infinite" clears the
  // limits whether it stands before or after a clock, but must match as a whole word. Depth,
  // ponder and mate leave the limits alone. A clock read as 0 still yields a hard limit of 1 ms.
  const std::vector<Case> cases = {
      {START_FEN, "go", {0, 0, 0, 0, 2000, 2000}},
      {BLACK_TO_MOVE, "go wtime 10000 btime 10000", {10000, 0, 0, 0, 250, 500}},
      {START_FEN, "go wtime 60000 btime 1000 winc 1000 binc 7", {60000, 0, 1000, 0, 1500, 3000}},
      {BLACK_TO_MOVE, "go wtime 60000 btime 60000 winc 1000 binc 7", {60000, 0, 7, 0, 1500, 3000}},
      {START_FEN, "go movetime 500", {500, 0, 0, 0, 500, 500}},
      {START_FEN, "go nodes 5000", {0, 0, 0, 5000, 0, 0}},
      {START_FEN, "go nodes -3", {0, 0, 0, ~U64(0) - 2, 0, 0}},
      {START_FEN, "go infinite wtime 60000", {0, 0, 0, 0, 0, 0}, true},
      {START_FEN, "go wtime 60000 infinite", {0, 0, 0, 0, 0, 0}, true},
      {START_FEN, "go infinitely", {0, 0, 0, 0, 2000, 2000}},
      {START_FEN, "go depth 6 ponder mate 3", {0, 0, 0, 0, 2000, 2000}},
      {START_FEN, "go   movetime   700", {700, 0, 0, 0, 700, 700}},
      {START_FEN, "go wtime", {0, 0, 0, 0, 2000, 2000}},
      {START_FEN, "go wtime movetime 900", {0, 0, 0, 0, 0, 1}},  // "movetime" is wtime's number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The position has to be set first, because its side to move decides which clock is read.
    g_game.SetFEN(c.fen);
    g_limits = {0, 0, 0, 0, 2000, 2000};
    // One object serves all cases, so Split must drop the words of the previous line.
    static Words words;
    words.Split(c.line);
    EXPECT_EQ(ReadGoParameters(words), c.infinite);
    EXPECT_EQ(g_limits, c.expected);
  }
}

TEST(SearchableTest, OneKingEachAndNoKingToTake) {
  InitTables();
  struct Case {
    const char* fen;
    bool searchable;
  };
  const Case cases[] = {
      {START_FEN, true},
      {"4k3/8/8/8/8/8/4r3/4K3 w - -", true},  // the side to move in check
      {"4k3/8/8/8/8/8/4R3/4K3 b - -", true},
      {"4k3/8/8/8/8/8/4R3/4K3 w - -", false},  // Black's king could be taken
      {"8/8/8/8/8/8/8/8 w - -", false},
      {"8/8/8/8/8/8/8/4K3 w - -", false},
      {"4k3/8/8/8/8/8/8/8 b - -", false},
      {"4k3/8/8/8/8/8/8/K3K3 w - -", false},
      {"bogus text, no position", false},
  };
  for (const Case& c : cases) {
    // A new Position per case, so text that cannot be read is not judged by the board of the case
    // before. The result of SetFEN is ignored on purpose: IsSearchable itself has to refuse what
    // is left.
    Position pos;
    pos.SetFEN(c.fen);
    EXPECT_EQ(IsSearchable(pos), c.searchable) << c.fen;
  }
}

// The drivers' iterations: a window round every score that fell inside the last one; after a
// fail the same depth again, with the side that failed opened (ThinkAndPlay) or the whole
// window (the others); and a stopped iteration that changes nothing.
TEST(AspirationTest, WindowsFollowTheScoreAndReopenAfterAFail) {
  InitTables();
  InitEval();
  ClearLimits();
  g_limitStrength = false;
  g_multiPV = 1;
  struct Case {
    const char* fen;
    int failDepth;  // the first iteration whose score leaves its window
    const char* suffix;
  };
  // These depths and directions come from real searches: the first position drops below its window
  // at depth 3, the second rises above it at depth 2. A change to the search or evaluation can
  // move them.
  const Case cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, "?"},
      {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2, "!"},
  };
  for (const Case& c : cases) {
    for (Reopen reopen : {Reopen::FAILED_SIDE, Reopen::WHOLE_WINDOW}) {
      SCOPED_TRACE(std::string(c.fen) + (reopen == Reopen::FAILED_SIDE ? " failed side" : ""));
      ResetThink(THINK_ANALYZE, true);
      ASSERT_TRUE(g_thinkRoot.SetFEN(c.fen));
      g_iterPV.clear();
      Aspiration window(reopen);
      // No score is known before the first iteration, so it must start with the whole window.
      EXPECT_EQ(window.Alpha(), -INFINITY_SCORE);
      EXPECT_EQ(window.Beta(), INFINITY_SCORE);
      for (int d = 1; d < c.failDepth; ++d) {
        ASSERT_TRUE(window.Iterate(d));
        EXPECT_TRUE(window.Inside()) << d;
        EXPECT_STREQ(window.Suffix(), "");
        // After a score inside the window, the next one reaches half of VAL_P to either side of
        // that score.
        EXPECT_EQ(window.Alpha(), window.Score() - VAL_P / 2);
        EXPECT_EQ(window.Beta(), window.Score() + VAL_P / 2);
      }
      // Saved now because Iterate replaces both bounds, and the checks below compare against the
      // window that failed.
      const int alpha = window.Alpha(), beta = window.Beta();
      ASSERT_TRUE(window.Iterate(c.failDepth));
      EXPECT_FALSE(window.Inside());
      EXPECT_STREQ(window.Suffix(), c.suffix);
      const bool high = std::string(c.suffix) == "!";
      const bool whole = reopen == Reopen::WHOLE_WINDOW;
      // After a fail low with FAILED_SIDE, alpha drops to -INFINITY_SCORE and beta stays; after a
      // fail high, alpha stays and beta opens. WHOLE_WINDOW opens both in either case.
      EXPECT_EQ(window.Alpha(), high && !whole ? alpha : -INFINITY_SCORE);
      EXPECT_EQ(window.Beta(), !high && !whole ? beta : INFINITY_SCORE);
      // Equality counts as a fail, since a score on the bound tells just that the true value is
      // there or beyond.
      if (high)
        EXPECT_GE(window.Score(), beta);
      else
        EXPECT_LE(window.Score(), alpha);

      // The same depth is searched again with the opened window. The score must now fall inside,
      // which also leaves a line whose first move can be compared after the stop.
      ASSERT_TRUE(window.Iterate(c.failDepth));
      EXPECT_TRUE(window.Inside());
      ASSERT_FALSE(g_iterPV.empty());
      const Move best = g_iterPV[0];

      // Stopped during the search: no line kept, the window as it was.
      const int nextAlpha = window.Alpha(), nextBeta = window.Beta();
      // Set before the call, so the deeper iteration is stopped from its start and must return
      // false.
      g_stop = STOP_MOVE;
      EXPECT_FALSE(window.Iterate(c.failDepth + 1));
      EXPECT_EQ(window.Alpha(), nextAlpha);
      EXPECT_EQ(window.Beta(), nextBeta);
      EXPECT_EQ(g_iterPV[0], best);
      // The flag is global and would otherwise stay set after this pass.
      g_stop = STOP_NONE;
    }
  }
}

}  // namespace
