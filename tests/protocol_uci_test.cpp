// UCI sessions through the real binary: identification, silence on what is ignored, position
// set-ups, the options and their effects, the limits of "go", "go infinite", MultiPV lines and
// the currmove lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "protocol_session.h"
#include "tt.h"

namespace {

const std::string D4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3";

std::string NotAMove(const std::string& word) {
  return "info string Position: \"" + word +
         "\" is not a legal move here; it and the moves after it are ignored\n";
}

using UciTest = SessionTest<Session::UCI>;

TEST(UciIdentificationTest, ReplyStartsOnALineOfItsOwn) {
  EngineProcess e;
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.Send("isready"));
  ASSERT_TRUE(e.ReadUntil("readyok\n")) << e.Output();
  if (PIPE_INPUT_STARTS_CONSOLE) {
    ASSERT_TRUE(e.ReadUntilPrompt()) << e.Output();
  }
  // Behind the console prompt the reply begins with a line break; the eight lines are exact.
  ASSERT_TRUE(e.Send("uci"));
  EXPECT_EQ(e.ReadUntil("uciok\n"), (PIPE_INPUT_STARTS_CONSOLE ? "\n" : "") + UCI_REPLY);
  // No prompt any more: the second reply starts at once.
  ASSERT_TRUE(e.Send("uci"));
  EXPECT_EQ(e.ReadUntil("uciok\n"), UCI_REPLY);
  ASSERT_TRUE(e.Send("quit"));
  EXPECT_EQ(e.WaitExit(), 0);
  EXPECT_EQ(e.Errors(), "");
}

// No size line, no prompt, no reply to what UCI ignores or does not know.
TEST_F(UciTest, SilentOnIgnoredAndUnknownLines) {
  for (const char* line : {"ucinewgame",
                           "ponderhit",
                           "debug on",
                           "register later",
                           "stop",
                           "foo",
                           "",
                           "   ",
                           "uci2",
                           "level 40 5 0",
                           "otim 100",
                           "result 1-0",
                           "?",
                           "exit",
                           "setoption name Hash value 2",
                           "setoption name MultiPV value 1",
                           "setoption name Foo value 3",
                           "setoption name UCI_Elo value 1800",
                           "setoption name UCI_LimitStrength value false",
                           "setoption name Hash",
                           "setoption",
                           "position startpos moves e2e4",
                           "position startpos",
                           "xb"}) {
    EXPECT_EQ(Ask(line), "") << line;
  }
}

TEST_F(UciTest, PositionSetUps) {
  struct Case {
    std::string line;
    std::string fen;
    std::string reply = "";
  };
  const std::vector<Case> cases = {
      {"position startpos", START_FEN_TEXT},
      {"position startpos moves", START_FEN_TEXT},
      {"position startpos moves e2e4 e7e5",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"},
      {"position   startpos   moves   e2e4  ", AFTER_E4},
      {"position startpos moves e4 e5 Nf3",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -"},
      // The third word is skipped whatever it is.
      {"position startpos e2e4 e7e5", START_FEN_TEXT, NotAMove("e7e5")},
      {"position startpos moves e2e4 e7e5 e1e3 d7d5",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6", NotAMove("e1e3")},
      {"position fen 4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - -"},
      {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", AFTER_E4},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8q e8d7",
       "Q7/3k4/8/8/8/8/8/4K3 w - -"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - moves e1g1 e8c8",
       "2kr3r/8/8/8/8/8/8/R4RK1 w - -"},
      // The pinned knight may not move.
      {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - moves e2c3", "4k3/4r3/8/8/8/8/4N3/4K3 w - -",
       NotAMove("e2c3")},
      // Nothing to set up: the position stays.
      {"position", D4},
      {"position foo moves e7e5", D4},
      {"position Startpos", D4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(Ask("position startpos moves d2d4"), "");
    EXPECT_EQ(Ask(c.line), c.reply);
    EXPECT_EQ(m_session.Fen(), c.fen);
  }
}

// The table's size shows in the message that refuses an impossible one.
TEST(UciOptionTest, HashSetsTheTableSize) {
  const std::string REFUSE = "setoption name Hash value 99999999";
  struct Case {
    std::string ini;
    std::vector<std::string> lines;
    double mb;
  };
  const std::vector<Case> cases = {
      {"", {}, 32},
      {"HashMB 2\n", {}, 2},
      {"", {"setoption name Hash value 1"}, 1},
      {"", {"setoption name Hash value 0.5"}, 0.5},
      {"", {"setoption name Hash value 3", "setoption name Hash"}, 3},
      {"", {"setoption name Hash value 3", "setoption name hash value 5"}, 5},  // names in any case
      {"", {"setoption name HASH value 4"}, 4},
      {"", {"setoption x Hash y 4"}, 4},  // only the third and fifth words count
      {"", {"setoption name Hash value -5"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini + (c.lines.empty() ? "" : c.lines.front()));
    Session s;
    ASSERT_TRUE(s.Start(Session::UCI, c.ini)) << s.Engine().Output();
    for (const std::string& line : c.lines) EXPECT_EQ(s.Ask(line), "");
    EXPECT_EQ(s.Ask(REFUSE), HashRefusal(99999999, c.mb));
    s.Quit();
  }
}

// The machine may have the memory in all, but not free: the table's pages are written at
// once, and the kernel would kill the engine. Such a size is refused and the table kept; at
// start, with no table to keep, the default size is had.
TEST(UciOptionTest, HashBeyondTheMemoryAvailableIsRefused) {
  if (AvailableMemoryBytes() == 0) GTEST_SKIP() << "the memory available cannot be told here";
  // All of the machine's memory, in the megabytes of the option (20 bytes an entry there).
  const long long mb = (long long)(double(PhysicalMemoryBytes()) / 16.0 * 20.0 / 1048576.0);
  const std::string REFUSE = "setoption name Hash value " + std::to_string(mb);
  Session s;
  ASSERT_TRUE(s.Start(Session::UCI));
  EXPECT_EQ(s.Ask("setoption name Hash value 2"), "");
  EXPECT_EQ(s.Ask(REFUSE), HashRefusal(double(mb), 2));
  s.Quit();

  EngineProcess e;
  EngineProcess::Result r = RunWithConfig(e, "HashMB " + std::to_string(mb) + "\n", "");
  char refusal[128];
  snprintf(refusal, sizeof refusal, "hash size %g MB refused: using %d nodes\n", double(mb),
           TargetToInt(DEFAULT_HASH_MB * 1048576.0 / 20.0));
  EXPECT_NE(r.m_output.find(refusal), std::string::npos) << r.m_output;
}

// Blocks of "info multipv" lines, one per printed iteration; each line gives its index and score.
struct PvLine {
  int m_index;
  int m_score;
};

std::vector<std::vector<PvLine>> MultiPvBlocks(const std::string& output) {
  static const std::regex line("info multipv ([0-9]+) depth [0-9]+ score cp (-?[0-9]+) .*");
  std::vector<std::vector<PvLine>> blocks;
  bool inBlock = false;
  for (const std::string& text : SplitLines(output)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) {
      inBlock = false;
      continue;
    }
    PvLine pv{std::stoi(m[1]), std::stoi(m[2])};
    if (!inBlock || pv.m_index == 1) blocks.emplace_back();
    inBlock = true;
    blocks.back().push_back(pv);
  }
  return blocks;
}

TEST_F(UciTest, MultiPVLinesPerIteration) {
  struct Case {
    std::string value;
    size_t lines;  // per iteration
    std::string name = "MultiPV";
  };
  // The start position has 20 moves: that many lines at most. The name in any case (Scid
  // sends "MultiPv").
  const std::vector<Case> cases = {{"1", 1}, {"3", 3},  {"20", 20},          {"200", 20},
                                   {"0", 0}, {"-5", 0}, {"3", 3, "MultiPv"}, {"2", 2, "multipv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.value);
    ASSERT_EQ(Ask("setoption name " + c.name + " value " + c.value + "\nposition startpos\nsd 3"),
              "");
    std::string output;
    std::string move = m_session.Think("go", &output);
    EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move)) << output;
    std::vector<std::vector<PvLine>> blocks = MultiPvBlocks(output);
    if (c.lines == 0) {
      EXPECT_TRUE(blocks.empty()) << output;
      continue;
    }
    ASSERT_GE(blocks.size(), 3u) << output;  // depths 1 to 3
    for (const std::vector<PvLine>& block : blocks) {
      ASSERT_EQ(block.size(), c.lines) << output;
      for (size_t i = 0; i < block.size(); ++i) {
        EXPECT_EQ(block[i].m_index, int(i) + 1);
        if (i > 0) {
          EXPECT_LE(block[i].m_score, block[i - 1].m_score) << output;
        }
      }
    }
  }
}

// The limits of "go", measured as the time from the line to the move, with room for slow
// builds; limits not mentioned keep their values.
TEST_F(UciTest, GoLimitsBoundTheThink) {
  struct Case {
    std::string setup;
    std::string go;
    long long minMs, maxMs;
  };
  const std::vector<Case> cases = {
      {"position startpos", "go movetime 500", 480, 2500},
      // Black's clock: hard limit 500 ms, soft 250 ms.
      {"position startpos moves e2e4", "go wtime 60000 btime 10000", 240, 2500},
      {"position startpos", "go", 240, 2500},           // the same limits again
      {"position startpos", "go depth 30", 240, 2500},  // depth is ignored
      {"position startpos", "go mate 2 movestogo 5", 240, 2500},
      // A clock nearly or entirely run out still gets a move, at once.
      {"position startpos", "go wtime 15 btime 15", 0, 1000},
      {"position startpos", "go wtime 0", 0, 1000},
      {"position startpos", "go wtime -5", 0, 1000},
      {"position startpos", "go movetime 0", 0, 1000},
      {"position startpos", "go nodes 3000", 0, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    ASSERT_EQ(Ask(c.setup), "");
    std::string output;
    long long ms = 0;
    std::string move = m_session.Think(c.go, &output, &ms);
    EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move) || IsLegalIn(AFTER_E4, move)) << output;
    EXPECT_GE(ms, c.minMs) << output;
    EXPECT_LE(ms, c.maxMs) << output;
    if (c.go == "go nodes 3000") {
      for (const UciSummary& s : UciSummaries(output)) EXPECT_LT(s.m_nodes, 3000) << output;
    }
  }
}

// After "go infinite" the move comes only on "stop", even when the search has ended by itself
// (a mate found, a book move); "isready" is still answered meanwhile.
TEST(UciInfiniteTest, MoveWaitsForStop) {
  struct Case {
    const char* name;
    std::string book;
    std::string position;
    std::string waitFor;  // output that shows the think has got that far
    std::vector<std::string> moves;
  };
  const std::vector<Case> cases = {
      {"mate found", "", "position fen " + MATE_IN_2, "score mate 2 ", {"a2a7", "b1b7"}},
      {"endless search", "", "position startpos", "info multipv 1 depth 3 ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    if (!c.book.empty()) s.Engine().WriteFile("book.txt", c.book);
    ASSERT_TRUE(s.Start(Session::UCI)) << s.Engine().Output();
    ASSERT_EQ(s.Ask(c.position), "");
    ASSERT_TRUE(s.Engine().Send("go infinite"));
    if (!c.waitFor.empty()) {
      ASSERT_TRUE(s.Engine().ReadUntil(c.waitFor)) << s.Engine().Output();
    }
    SleepMs(300);
    std::string waiting = s.Ask("");
    EXPECT_EQ(waiting.find("bestmove"), std::string::npos) << waiting;
    std::string output;
    std::string move = s.Think("stop", &output);
    if (c.moves.empty())
      EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move)) << move;
    else
      EXPECT_NE(std::find(c.moves.begin(), c.moves.end(), move), c.moves.end()) << move;
    // A later "go" with the same (cleared) limits is no endless think any more.
    if (std::string(c.name) == "mate found") {
      ASSERT_EQ(s.Ask(c.position), "");
      move = s.Think("go");
      EXPECT_TRUE(move == "a2a7" || move == "b1b7") << move;
    }
    s.Quit();
  }

  // "quit" ends the wait without a move.
  Session s;
  ASSERT_TRUE(s.Start(Session::UCI));
  ASSERT_TRUE(s.StartThink("position fen " + MATE_IN_2, "go infinite", "score mate 2 "));
  ASSERT_TRUE(s.Engine().Send("quit"));
  EXPECT_EQ(s.Engine().WaitExit(), 0);
  EXPECT_EQ(s.Engine().ReadAll().find("bestmove"), std::string::npos);
}

// "go infinite" is analysis: in a book position it searches and shows its lines, where every
// timed "go" plays the book move at once, without info lines.
TEST(UciInfiniteTest, AnalysesBookPositionsThatTimedGoPlaysFromTheBook) {
  Session s;
  s.Engine().WriteFile("book.txt", "e2e4\n");
  ASSERT_TRUE(s.Start(Session::UCI)) << s.Engine().Output();
  for (const char* go :
       {"go movetime 5000", "go nodes 5000000", "go wtime 60000 btime 60000", "go"}) {
    SCOPED_TRACE(go);
    ASSERT_EQ(s.Ask("position startpos"), "");
    std::string output;
    EXPECT_EQ(s.Think(go, &output), "e2e4");
    EXPECT_EQ(output, "\nbestmove e2e4\n");
  }
  ASSERT_EQ(s.Ask("position startpos"), "");
  ASSERT_TRUE(s.Engine().Send("go infinite"));
  ASSERT_TRUE(s.Engine().ReadUntil("info multipv 1 depth 4 ")) << s.Engine().Output();
  std::string output;
  EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, s.Think("stop", &output))) << output;
  s.Quit();
}

// Root moves are announced once a think has run for more than a second, under UCI only.
TEST(UciCurrmoveTest, AnnouncedAfterOneSecondInUciOnly) {
  const std::regex currmove("info currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber [0-9]+\n");
  struct Case {
    Session::Protocol protocol;
    std::string limit;
    bool announced;
  };
  const std::vector<Case> cases = {
      {Session::UCI, "go movetime 2500", true},
      {Session::UCI, "go movetime 600", false},
      {Session::XBOARD, "st 2.5\ngo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    Session s;
    ASSERT_TRUE(s.Start(c.protocol));
    std::string output;
    size_t split = c.limit.rfind('\n');
    if (split != std::string::npos) {
      ASSERT_EQ(s.Ask(c.limit.substr(0, split)), "");
    }
    std::string move = s.Think(c.limit.substr(split == std::string::npos ? 0 : split + 1), &output);
    EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move)) << output;
    EXPECT_EQ(std::regex_search(output, currmove), c.announced) << output;
    if (c.announced) {
      // None before the first second: ahead of the first announcement only the iteration
      // that was running at the second's end may finish after it, and every line after the
      // announcement is from later than the second.
      const size_t first = output.find("info currmove");
      std::vector<UciSummary> before = UciSummaries(output.substr(0, first));
      if (!before.empty()) before.pop_back();
      for (const UciSummary& summary : before) EXPECT_LE(summary.m_time, 1000) << output;
      for (const UciSummary& summary : UciSummaries(output.substr(first)))
        EXPECT_GT(summary.m_time, 1000) << output;
    }
    s.Quit();
  }
}

#if defined(_WIN32) || defined(VORKIN_EMULATOR)
constexpr double SLOWEST_SHARE = 0.1;
#else
constexpr double SLOWEST_SHARE = 0.6;
#endif

// Nodes per second from the last summary line of a short think.
double MeasuredSpeed(Session& s, std::string* output) {
  std::string move = s.Think("go movetime 700", output);
  EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move)) << *output;
  std::vector<UciSummary> summaries = UciSummaries(*output);
  if (summaries.empty() || summaries.back().m_time == 0) return 0;
  return double(summaries.back().m_nodes) * 1000.0 / double(summaries.back().m_time);
}

// The speed limit from the configuration and from the options. A limited search never runs
// ahead of its target and, being mostly asleep, keeps close to it.
TEST(UciStrengthTest, SpeedFollowsTheLimit) {
  struct Case {
    std::string ini;
    std::vector<std::string> lines;
    double nps;  // 0: no limit
  };
  const std::string ON = "setoption name UCI_LimitStrength value ";
  const std::vector<Case> cases = {
      {"", {ON + "true", "setoption name UCI_Elo value 1200"}, 1124},
      // Names and "false" in any case.
      {"",
       {"setoption name uci_limitstrength value TRUE", "setoption name uci_elo value 1200"},
       1124},
      {"", {"setoption name LIMITKNPS value 100"}, 100000},
      {"LimitKNPS 1\n", {ON + "False"}, 0},
      {"LimitKNPS 1\n", {"setoption name Uci_LimitStrength value FALSE"}, 0},
      {"", {"setoption name UCI_Elo value 1200", ON + "falsey"}, 1124},  // any other value is on
      {"", {"setoption name LimitKNPS value 100"}, 100000},
      {"", {"setoption name LimitKNPS value 100", "setoption name LimitKNPS value 9999"}, 100000},
      {"UCI_LimitStrength 1\nUCI_Elo 1200\n", {}, 1124},
      {"LimitKNPS 100\n", {}, 100000},
      {"UCI_Elo 1200\n", {}, 0},
      {"", {"setoption name UCI_Elo value 1200"}, 0},  // the rating alone does not switch it on
      {"UCI_LimitStrength 1\nUCI_Elo 1200\n", {ON + "0"}, 0},
      {"LimitKNPS 1\n", {ON + "false"}, 0},
      // Below the announced minimum of 1: the minimum, not a node a second or none.
      {"LimitKNPS 0\n", {}, 1000},
      {"", {"setoption name LimitKNPS value 0"}, 1000},
      {"", {"setoption name LimitKNPS value -5"}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini + (c.lines.empty() ? "" : c.lines.back()));
    Session s;
    ASSERT_TRUE(s.Start(Session::UCI, c.ini));
    for (const std::string& line : c.lines) ASSERT_EQ(s.Ask(line), "");
    std::string output;
    double speed = MeasuredSpeed(s, &output);
    if (c.nps == 0) {
      EXPECT_GT(speed, 20000.0) << output;
    } else {
      // Ahead by at most one node and the clock's grain; behind by a little on a busy machine,
      // by much more under an emulator, whose sleeps overrun.
      EXPECT_LE(speed, c.nps * 1.05 + 20) << output;
      EXPECT_GE(speed, c.nps * SLOWEST_SHARE) << output;
    }
    s.Quit();
  }
}

// At 1124 nodes a second the regular input poll comes every seven seconds; the lines of the
// interface are still answered at once.
TEST(UciStrengthTest, SlowSearchAnswersAtOnce) {
  Session s;
  ASSERT_TRUE(s.Start(Session::UCI));
  ASSERT_TRUE(
      s.StartThink("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1200",
                   "go infinite", "info multipv 1 depth 1 "));
  SessionClock::time_point start = SessionClock::now();
  ASSERT_TRUE(s.Engine().Send("isready"));
  EXPECT_TRUE(s.Engine().ReadUntil("readyok\n", 1500)) << s.Engine().Output();
  long long ms = 0;
  std::string output;
  EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, s.Think("stop", &output, &ms, 1500))) << output;
  EXPECT_LT(MsSince(start), 1500);

  ASSERT_TRUE(s.SendAndReadUntil("go infinite", "info multipv 1 depth 1 "));
  ASSERT_TRUE(s.Engine().Send("quit"));
  EXPECT_EQ(s.Engine().WaitExit(1500), 0);
}

// Before its first iteration has ended a think may not stop, but "isready" and "quit" must not
// wait: at 1000 nodes a second the first iteration here takes seconds. Any other line waits
// for the think to read it, so a "stop" still plays a move of a finished iteration.
TEST(UciStrengthTest, FirstIterationAnswersIsreadyAndQuitAtOnce) {
  const std::string KIWIPETE =
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
  struct Case {
    std::string setup;
    std::string then;  // after "isready"
  };
  const std::vector<Case> cases = {
      {KIWIPETE + "\nsetoption name MultiPV value 128", "quit"},
      {"position startpos", "stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.then);
    Session s;
    ASSERT_TRUE(s.Start(Session::UCI, "LimitKNPS 1\n"));
    ASSERT_EQ(s.Ask(c.setup), "");
    ASSERT_TRUE(s.Engine().SendRaw("go infinite\nisready\n" + c.then + "\n"));
    auto ready = s.Engine().ReadUntil("readyok\n");
    ASSERT_TRUE(ready) << s.Engine().Output();
    if (c.then == "quit") {
      EXPECT_EQ(ready->find("info multipv"), std::string::npos) << *ready;
      EXPECT_EQ(s.Engine().WaitExit(), 0);
      EXPECT_EQ(s.Engine().Output().find("info multipv"), std::string::npos) << s.Engine().Output();
      continue;
    }
    auto reply = s.Engine().ReadUntil("\nbestmove ");
    ASSERT_TRUE(reply) << s.Engine().Output();
    EXPECT_NE((*ready + *reply).find("info multipv 1 depth 1 "), std::string::npos) << *reply;
    auto move = s.Engine().ReadUntil("\n");
    ASSERT_TRUE(move);
    EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move->substr(0, move->size() - 1))) << *move;
    s.Quit();
  }
}

}  // namespace

namespace {

// With no move to play the interface still gets its "bestmove" (the null move), or it would
// wait for ever; after "go infinite" only once "stop" comes. A position the search refuses
// (set with the console's "setboard") is reported as an info string.
TEST_F(UciTest, FinishedGameAnswersGoWithTheNullMove) {
  const struct {
    const char* position;
    const char* text;
  } cases[] = {
      {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "1-0 {White mates}\n"},
      {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Draw: stalemate}\n"},
      {"position fen 7k/8/6K1/8/8/8/8/8 w - - 0 1", "1/2-1/2 {Draw: material}\n"},
      {"setboard 8/8/8/8/8/8/8/K7 w - -",
       "info string Illegal position: each side needs one king, and the side not to move must not "
       "be in check\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(Ask(c.position), "");
    EXPECT_EQ(Ask("go"), std::string(c.text) + "\nbestmove 0000\n");
    // The wait answers "isready" (that of Ask) and prints nothing else.
    EXPECT_EQ(Ask("go infinite"), c.text);
    SleepMs(300);
    EXPECT_EQ(Ask("setoption name MultiPV value 2"), "");
    std::string output;
    EXPECT_EQ(m_session.Think("stop", &output), "0000");
    EXPECT_EQ(output, "\nbestmove 0000\n");
  }
}

// "quit" ends the wait for "stop" without a move.
TEST(UciNoMoveTest, QuitWhileWaitingPrintsNothing) {
  Session s;
  ASSERT_TRUE(s.Start(Session::UCI));
  EXPECT_EQ(s.Ask("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\ngo infinite"),
            "1-0 {White mates}\n");
  ASSERT_TRUE(s.Engine().Send("quit"));
  EXPECT_EQ(s.Engine().WaitExit(), 0);
  EXPECT_EQ(s.Engine().ReadAll(), "");
  EXPECT_EQ(s.Engine().Errors(), "");
}

}  // namespace
