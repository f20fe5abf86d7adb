// Thinks through the real binary: the lines a think prints at the console and in UCI, moves
// entered and "go", input during a think, analysis and its command queue, the opening book
// in a think, game-end texts and EPD test suites.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "protocol_session.h"

namespace {

struct ThinkingLine {
  int depth;
  int score;
  std::string moves;
};

// Parses a console thinking line and checks its fixed-width fields by printing them again.
bool ParseThinkingLine(const std::string& line, ThinkingLine& out) {
  std::smatch m;
  static const std::regex shape(" ([ 0-9]{2}) ([ 0-9-]{9})  ([ 0-9]{7})  ([ 0-9]{12})  (.*)");
  if (!std::regex_match(line, m, shape)) return false;
  try {
    out.depth = std::stoi(m[1]);
    out.score = std::stoi(m[2]);
    int cs = std::stoi(m[3]);
    unsigned long long nodes = std::stoull(m[4]);
    char fields[64];
    snprintf(fields, sizeof fields, " %2d %9d  %7d  %12llu  ", out.depth, out.score, cs, nodes);
    out.moves = m[5];
    return line.compare(0, 38, fields) == 0;
  } catch (...) {
    return false;
  }
}

// The reply to a console think: the FEN line, thinking lines, the move line and the prompt.
struct ConsoleThink {
  std::string fen;
  std::vector<ThinkingLine> lines;
  std::string move;
  std::string prompt;
  std::string error;  // empty when the reply had that shape
};

ConsoleThink ParseConsoleThink(const std::string& reply) {
  ConsoleThink t;
  static const std::regex shape(
      "\n([^\n]+)\n\n((?:[^\n]*\n)*)\nmove ([a-h][1-8][a-h][1-8][qrbn]?)\n\n"
      "((?:White|Black)\\([0-9]+\\): )");
  std::smatch m;
  if (!std::regex_match(reply, m, shape)) {
    t.error = "not a think: " + reply;
    return t;
  }
  t.fen = m[1];
  t.move = m[3];
  t.prompt = m[4];
  for (const std::string& line : SplitLines(m[2])) {
    ThinkingLine parsed;
    if (!ParseThinkingLine(line, parsed)) t.error = "bad thinking line: [" + line + "]";
    t.lines.push_back(parsed);
  }
  if (t.lines.empty()) t.error = "no thinking line: " + reply;
  return t;
}

class ThinkTest : public ConsoleSessionTest {
protected:
  // Sets the depth at the first move, then reads the think that command starts: from fen, to
  // that depth, ending at prompt.
  ConsoleThink ThinkToDepth(int depth, const std::string& command, const std::string& fen,
                            const std::string& prompt) {
    EXPECT_EQ(Ask("sd " + std::to_string(depth)), "White(1): ");
    ConsoleThink t = ParseConsoleThink(Ask(command));
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.fen, fen);
    EXPECT_EQ(t.prompt, prompt);
    EXPECT_EQ(t.lines.empty() ? 0 : t.lines.back().depth, depth);
    return t;
  }
  // Starts an endless think on a move and waits for its first thinking line.
  void StartLongThink(const std::string& command) {
    ASSERT_EQ(Ask("sd 60"), "White(1): ");
    ASSERT_TRUE(m_engine.Send(command));
    ASSERT_TRUE(m_engine.ReadUntil("\n\n")) << m_engine.Output();  // the FEN line
    ASSERT_TRUE(m_engine.ReadUntil("\n")) << m_engine.Output();    // a thinking line
  }
};

TEST_F(ThinkTest, ConsoleThinkPrintsFenLinesAndMove) {
  ConsoleThink t = ThinkToDepth(3, "go", START_FEN_TEXT, "Black(1): ");
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.lines.front().depth, 1);
  for (const ThinkingLine& line : t.lines)
    EXPECT_TRUE(std::regex_match(line.moves, std::regex("1\\. .*")));
  // The move was played: the position after it is Black's.
  std::string fen = Ask("fen");
  EXPECT_NE(fen, START_FEN_TEXT + "\n\nBlack(1): ");
  EXPECT_TRUE(std::regex_match(fen, std::regex("[^ ]+ b [^\n]*\n\nBlack\\(1\\): "))) << fen;
}

TEST_F(ThinkTest, MoveEnteredIsAnswered) {
  ConsoleThink t = ThinkToDepth(2, "e2e4", AFTER_E4, "White(2): ");
  ASSERT_EQ(t.error, "");
  EXPECT_TRUE(
      std::regex_match(t.lines.back().moves, std::regex("1\\. \\.\\.\\. \\S+ 2\\. \\S+ .*")))
      << t.lines.back().moves;
  // In force mode moves are only played; "go" makes the engine move for the side to move.
  EXPECT_EQ(Ask("force"), "White(2): ");
  EXPECT_EQ(Ask("undo"), "Black(1): ");
  EXPECT_EQ(Ask("undo"), "White(1): ");
  EXPECT_EQ(Ask("e4"), "Black(1): ");
  EXPECT_EQ(Ask("e5"), "White(2): ");
  t = ParseConsoleThink(Ask("go"));
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.prompt, "Black(2): ");
  // "go" ended force mode.
  t = ParseConsoleThink(Ask("a6"));
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.prompt, "Black(3): ");
}

// A move that would leave the own king in check is not played, but the engine still moves.
TEST_F(ThinkTest, RefusedMoveStillStartsAThink) {
  Ask("setboard 4k3/4r3/8/8/8/8/4N3/4K3 w - -");
  Ask("sd 1");
  ConsoleThink t = ParseConsoleThink(Ask("e2c3"));
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.fen, "4k3/4r3/8/8/8/8/4N3/4K3 w - -");
  EXPECT_EQ(t.prompt, "Black(1): ");
}

TEST_F(ThinkTest, MateInTwoStopsAfterDepthThree) {
  Ask("setboard " + MATE_IN_2);
  Ask("sd 20");
  ConsoleThink t = ParseConsoleThink(Ask("go"));
  ASSERT_EQ(t.error, "");
  const ThinkingLine& last = t.lines.back();
  EXPECT_EQ(last.depth, 3);
  EXPECT_EQ(last.score, 32765);
  EXPECT_TRUE(
      std::regex_match(last.moves, std::regex("1\\. R[ab]7 Kg8 2\\. R[ab]8# \\{\\+Mate in 2\\} ")))
      << last.moves;
  EXPECT_TRUE(t.move == "a2a7" || t.move == "b1b7") << t.move;
}

TEST_F(ThinkTest, MatedSideShowsItsMateAndUciShowsMateScores) {
  Ask("setboard 7k/8/6K1/8/8/8/8/R7 b - -");
  Ask("sd 2");
  ConsoleThink t = ParseConsoleThink(Ask("go"));
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.lines.back().score, -32766);
  EXPECT_TRUE(std::regex_match(t.lines.back().moves,
                               std::regex("1\\. \\.\\.\\. Kg8 2\\. R[a-e]8# \\{-Mate in 1\\} ")))
      << t.lines.back().moves;
  EXPECT_EQ(t.move, "h8g8");

  ASSERT_TRUE(m_engine.Send("uci"));
  m_engine.Send("sd 20");
  m_engine.Send("setboard " + MATE_IN_2);
  m_engine.Send("go");
  auto reply = m_engine.ReadUntil("\nbestmove ");
  ASSERT_TRUE(reply) << m_engine.Output();
  auto move = m_engine.ReadUntil("\n");
  ASSERT_TRUE(move);
  EXPECT_TRUE(*move == "a2a7\n" || *move == "b1b7\n") << *move;
  EXPECT_NE(reply->find("info multipv 1 depth 3 score mate 2 time "), std::string::npos) << *reply;
  // UCI prints neither the FEN line nor thinking lines.
  EXPECT_EQ(reply->find(MATE_IN_2), std::string::npos);
  EXPECT_EQ(reply->find("Mate in"), std::string::npos);
  for (const std::string& line : SplitLines(reply->substr(reply->find("info"))))
    EXPECT_TRUE(line.empty() || line == "bestmove " ||
                std::regex_match(
                    line, std::regex("info (multipv 1 depth [0-9]+ score (cp|mate) -?[0-9]+ "
                                     "time [0-9]+ nodes [0-9]+( nps [0-9]+)? pv ([a-h1-8qrbn]+ )+"
                                     "|time [0-9]+ nodes [0-9]+ nps [0-9]+)")))
        << line;
}

TEST_F(ThinkTest, FinishedGamesPrintTheResultInsteadOfThinking) {
  struct Case {
    std::string fen;
    std::string reply;
  };
  const std::string REFUSED =
      "Illegal position: each side needs one king, and the side not to move must not be in check\n";
  const std::vector<Case> cases = {
      {"4k3/8/8/8/8/8/5PPP/3r2K1 w - -", "0-1 {Black mates}\n"},
      {"3R2k1/5ppp/8/8/8/8/8/4K3 b - -", "1-0 {White mates}\n"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", "1/2-1/2 {Draw: stalemate}\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - -", "1/2-1/2 {Draw: material}\n"},
      {"8/8/8/8/8/8/8/8 w - -", REFUSED},
      {"8/8/8/8/8/8/PPPPPPPP/RNBQ1BNR w - -", REFUSED},
      {"4k3/8/8/8/8/8/4R3/4K3 w - -", REFUSED},
      {"4k3/8/8/8/8/8/8/K3K3 w - -", REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    std::string prompt = Ask("setboard " + c.fen);
    EXPECT_EQ(Ask("go"), c.reply + prompt);
    EXPECT_EQ(Ask("fen"), c.fen + "\n\n" + prompt);
  }
  EXPECT_EQ(Ask("analyze"), REFUSED + "White(1): ");
}

// Lines typed while the engine thinks on its move.
TEST_F(ThinkTest, InputDuringAThinkOnAMove) {
  struct Case {
    std::string line;
    bool moves;  // the think ends with a move; otherwise it ends without one
  };
  const std::vector<Case> cases = {
      {"?", true},        {"stop", true},
      {"stop now", true}, {"stop\r", true},  // a CR-LF line end
      {"new", false},     {"result 1-0 {White wins}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Ask("new");
    StartLongThink("e2e4");
    ASSERT_TRUE(m_engine.Send(c.line));
    auto reply = m_engine.ReadUntilPrompt();
    ASSERT_TRUE(reply) << m_engine.Output();
    EXPECT_EQ(reply->find("\nmove ") != std::string::npos, c.moves) << *reply;
    EXPECT_EQ(reply->substr(reply->size() - 10), c.moves ? "White(2): " : "Black(1): ");
    // "new" and "result" only stop the think: the game position stays.
    if (!c.moves) {
      EXPECT_EQ(Ask("fen"), AFTER_E4 + "\n\nBlack(1): ");
    }
  }
}

// Lines that do not end a think on a move: answered or dropped without a word.
TEST_F(ThinkTest, OtherInputDuringAThinkIsAnsweredOrDropped) {
  StartLongThink("go");
  for (const char* line : {"board", "sto", "exit", "undo", "e7e5", "xboard", "isready"})
    ASSERT_TRUE(m_engine.Send(line));
  auto reply = m_engine.ReadUntil("readyok\n");
  ASSERT_TRUE(reply) << m_engine.Output();
  ASSERT_TRUE(m_engine.Send("?"));
  auto rest = m_engine.ReadUntilPrompt();
  ASSERT_TRUE(rest);
  std::string all = *reply + *rest;
  for (const std::string& line : SplitLines(all)) {
    ThinkingLine parsed;
    EXPECT_TRUE(line.empty() || line == "readyok" || line.rfind("move ", 0) == 0 ||
                line == "Black(1): " || ParseThinkingLine(line, parsed))
        << line;
  }
  EXPECT_EQ(Ask("isready"), "readyok\nBlack(1): ");  // still the console: "xboard" was dropped
}

TEST_F(ThinkTest, AnalysisRunsQueuedCommandsAfterAMoveOrUndo) {
  ASSERT_TRUE(m_engine.Send("analyze"));
  ASSERT_TRUE(m_engine.ReadUntil("\n" + START_FEN_TEXT + "\n\n")) << m_engine.Output();
  ASSERT_TRUE(m_engine.ReadUntil(" 1. ")) << m_engine.Output();

  // The board is shown at once and the analysis goes on.
  ASSERT_TRUE(m_engine.Send("board"));
  ASSERT_TRUE(m_engine.ReadUntil(" R N B Q K B N R\n\n")) << m_engine.Output();
  ASSERT_TRUE(m_engine.Send("isready"));
  ASSERT_TRUE(m_engine.ReadUntil("readyok\n")) << m_engine.Output();

  // A move restarts the analysis from the new position: "force", the move, "analyze".
  ASSERT_TRUE(m_engine.Send("e4"));
  auto reply = m_engine.ReadUntil("\n" + AFTER_E4 + "\n\n");
  ASSERT_TRUE(reply) << m_engine.Output();
  EXPECT_EQ(reply->find("): "), std::string::npos) << "no prompt for queued lines: " << *reply;
  ASSERT_TRUE(m_engine.ReadUntil(" 1. ... ")) << m_engine.Output();

  // "undo" takes the move back and analyses again.
  ASSERT_TRUE(m_engine.Send("undo"));
  ASSERT_TRUE(m_engine.ReadUntil("\n" + START_FEN_TEXT + "\n\n")) << m_engine.Output();
  ASSERT_TRUE(m_engine.ReadUntil(" 1. ")) << m_engine.Output();

  ASSERT_TRUE(m_engine.Send("exit"));
  ASSERT_TRUE(m_engine.ReadUntil("White(1): ")) << m_engine.Output();
  // The queue left force mode on: a move is only played.
  EXPECT_EQ(Ask("e2e4"), "Black(1): ");

  ASSERT_TRUE(m_engine.Send("an"));
  ASSERT_TRUE(m_engine.ReadUntil(" 1. ... ")) << m_engine.Output();
  ASSERT_TRUE(m_engine.Send("stop"));
  EXPECT_TRUE(m_engine.ReadUntil("Black(1): ")) << m_engine.Output();
}

TEST(ThinkEndTest, QuitOrEndOfInputDuringAThinkEndsWithStatusZero) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  struct Case {
    const char* name;
    std::string start;  // starts an endless think
    std::string end;    // empty: close the input
  };
  const std::vector<Case> cases = {
      {"quit during analysis", "analyze\n", "quit"},
      {"q during analysis", "analyze\n", "q"},
      {"quit during a think on a move", "sd 60\ngo\n", "quit"},
      {"end of input during analysis", "analyze\n", ""},
      {"end of input during a think on a move", "st 0\ngo\n", ""},
      {"end of input during an EPD test", "epdtest endless.epd 0\n", ""},
      {"quit during an EPD test", "epdtest endless.epd 0\n", "quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineProcess e;
    e.WriteFile("endless.epd", START_FEN_TEXT + " bm Kf2;\n");
    ASSERT_TRUE(e.Start());
    ASSERT_TRUE(e.SendRaw(c.start));
    ASSERT_TRUE(e.ReadUntil("  1. ")) << e.Output();
    if (c.end.empty())
      e.CloseInput();
    else
      e.Send(c.end);
    EXPECT_EQ(e.WaitExit(), 0);
    EXPECT_EQ(e.Errors(), "");
  }
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Input that ends while the engine thinks, as with "printf 'sd 8\ngo\n' | vorkin": a think
// with a limit ends as if no input had come; one without ends as on "stop" (a move) or "exit"
// (no move; a test suite's score line). Then the engine ends with status 0.
struct EndOfInputCase {
  const char* name;
  std::string input;
  std::vector<std::string> parts;  // each appears in the output once
  bool moves;                      // a move line comes
};

void ExpectEndOfInput(const std::vector<EndOfInputCase>& cases) {
  for (const EndOfInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineProcess e;
    e.WriteFile("two.epd",
                "6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - bm Re8#;\n" + START_FEN_TEXT + " bm Kf2;\n");
    e.WriteFile("endless.epd", START_FEN_TEXT + " bm Kf2;\n" + START_FEN_TEXT + " bm Ke2;\n");
    EngineProcess::Result r = e.RunToEnd(c.input);
    EXPECT_EQ(r.m_status, 0);
    EXPECT_EQ(e.Errors(), "");
    for (const std::string& part : c.parts)
      EXPECT_EQ(Occurrences(r.m_output, part), 1u) << part << r.m_output;
    bool moved = r.m_output.find("\nmove ") != std::string::npos ||
                 r.m_output.find("\nbestmove ") != std::string::npos;
    EXPECT_EQ(moved, c.moves) << r.m_output;
  }
}

TEST(ThinkEndTest, EndOfInputFinishesLimitedThinksAndStopsEndlessOnes) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  ExpectEndOfInput({
      {"depth limit", "sd 6\ngo\n", {"\n  6 "}, true},
      {"time limit", "st 0.3\ngo\n", {}, true},
      {"test suite with a limit",
       "epdtest two.epd 0.3\n",
       {"\nScore: 1 / 1\n", "\nScore: 1 / 2\n"},
       false},
      {"no limit", "st 0\ngo\n", {}, true},
      {"node count never reached", "sn -1\ngo\n", {}, true},
      {"analysis", "analyze\n", {}, false},
      {"test suite without a limit", "epdtest endless.epd 0\n", {"\nScore: 0 / 1\n", "Kf2"}, false},
      {"xboard analysis", "xboard\nanalyze\n", {}, false},
  });
}

TEST(ThinkUciTest, EndOfInputFinishesLimitedThinksAndStopsEndlessOnes) {
  const std::string MATED = "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\n";
  ExpectEndOfInput({
      {"move time", "uci\nposition startpos\ngo movetime 300\n", {"\nbestmove "}, true},
      {"nodes", "uci\nposition startpos\ngo nodes 300000\n", {"\nbestmove "}, true},
      {"clock", "uci\nposition startpos\ngo wtime 6000 btime 6000\n", {"\nbestmove "}, true},
      {"infinite", "uci\nposition startpos\ngo infinite\n", {"\nbestmove "}, true},
      {"infinite with no move",
       "uci\n" + MATED + "go infinite\n",
       {"1-0 {White mates}\n\nbestmove 0000\n"},
       true},
  });
  // The move time is used up: the think does not end early.
  EngineProcess e;
  auto start = std::chrono::steady_clock::now();
  EngineProcess::Result r = e.RunToEnd("uci\nposition startpos\ngo movetime 500\n");
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  EXPECT_EQ(r.m_status, 0);
  EXPECT_GE(ms, 480) << r.m_output;
}

// A think in each protocol and mode on a position, the line that ends it, and what that end
// prints.
struct ThinkEnd {
  const char* name;
  std::string start;   // starts an endless think
  std::string marker;  // printed once the think has ended an iteration of the depth asked
  std::string end;     // ends the think
  std::string ending;  // printed when it ends, or empty
};

// The EPD test reads "endless.epd", which must hold the position.
std::vector<ThinkEnd> ThinkEnds(const std::string& fen, int depth) {
  const std::string setboard = "setboard " + fen + "\n";
  const std::string line = "\n  " + std::to_string(depth) + " ";
  return {
      {"console move", setboard + "sd 60\ngo\n", line, "?", "\nmove "},
      {"console analysis", setboard + "analyze\n", line, "exit", ""},
      {"EPD test", "epdtest endless.epd 0\n", "no   " + std::to_string(depth) + " ", "exit",
       "\nScore: 0 / 1\n"},
      {"xboard move", "xboard\n" + setboard + "sd 60\ngo\n", line, "?", "\nmove "},
      {"xboard analysis", "xboard\n" + setboard + "analyze\n", line, "exit", ""},
      {"UCI go infinite", "uci\nposition fen " + fen + "\ngo infinite\n",
       "info multipv 1 depth " + std::to_string(depth) + " ", "stop", "\nbestmove "},
  };
}

// xboard's "ping" asks for its "pong" once everything before it is done, so a ping read
// during a think is answered after the think: after its move, once the analysis stops.
TEST(ThinkInputTest, PingIsAnsweredOnceTheThinkHasEnded) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  for (const ThinkEnd& c : ThinkEnds(START_FEN_TEXT, 1)) {
    SCOPED_TRACE(c.name);
    EngineProcess e;
    e.WriteFile("endless.epd", START_FEN_TEXT + " bm Kf2;\n");
    ASSERT_TRUE(e.Start());
    ASSERT_TRUE(e.SendRaw(c.start));
    ASSERT_TRUE(e.ReadUntil(c.marker)) << e.Output();
    // The think goes on after the ping: it still answers lines of its own.
    const bool analysis = c.end == "exit";
    const std::string probe = analysis ? "board" : "isready";
    ASSERT_TRUE(e.Send("ping 9"));
    ASSERT_TRUE(e.Send(probe));
    auto during = e.ReadUntil(analysis ? " R N B Q K B N R\n" : "readyok\n");
    ASSERT_TRUE(during) << e.Output();
    EXPECT_EQ(during->find("pong"), std::string::npos) << *during;
    ASSERT_TRUE(e.Send(c.end));
    auto after = e.ReadUntil("pong 9\n");
    ASSERT_TRUE(after) << e.Output();
    EXPECT_NE(after->find(c.ending), std::string::npos) << *after;
    e.Send("quit");
    EXPECT_EQ(e.WaitExit(), 0);
  }
}

// Once a think has been told to stop, the line behind the one that stopped it is left for the
// command loop, also where the limiter makes every node that waits read the input. In this
// position the unwinding after the stop met such nodes in about half the thinks.
TEST(ThinkInputTest, LineBehindTheStopIsRunAfterTheThink) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  const std::string FEN = "2k2r2/1bqrb3/p7/1pPp1Q2/1P3PP1/2N5/P1P2P1P/R4RK1 w - -";
  for (const ThinkEnd& c : ThinkEnds(FEN, 4)) {
    SCOPED_TRACE(c.name);
    EngineProcess e;
    e.WriteFile("Vorkin.ini", "UCI_LimitStrength 1\nUCI_Elo 1500\n");
    e.WriteFile("endless.epd", FEN + " bm Kf2;\n");
    ASSERT_TRUE(e.Start());
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(e.SendRaw(c.start));
      ASSERT_TRUE(e.ReadUntil(c.marker)) << e.Output();
      ASSERT_TRUE(e.SendRaw(c.end + "\neval\n"));
      auto after = e.ReadUntil("eval = ");
      ASSERT_TRUE(after) << "round " << round << ": " << e.Output();
      EXPECT_NE(after->find(c.ending), std::string::npos) << *after;
    }
    e.Send("quit");
    EXPECT_EQ(e.WaitExit(), 0);
  }
}

TEST(ThinkUciTest, MultiPVChangesDuringAThinkAndStopReportsTheMove) {
  EngineProcess e;
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.SendRaw("uci\nsd 60\ngo\n"));
  ASSERT_TRUE(e.ReadUntil("info multipv 1 depth 2 ")) << e.Output();
  // Only the name and the value word count; the name in any case.
  ASSERT_TRUE(e.Send("setoption x multiPv y 3"));
  ASSERT_TRUE(e.ReadUntil("info multipv 3 depth ")) << e.Output();
  auto rest = e.ReadUntil("\n");
  ASSERT_TRUE(rest);
  ASSERT_TRUE(e.Send("stop"));
  auto reply = e.ReadUntil("\nbestmove ");
  ASSERT_TRUE(reply) << e.Output();
  // Each later iteration prints its lines best first.
  std::regex info("info multipv ([0-9]+) depth ([0-9]+) score cp (-?[0-9]+) .*");
  int lastIndex = 0, lastDepth = 0, lastScore = 0;
  for (const std::string& line : SplitLines(*reply)) {
    std::smatch m;
    if (!std::regex_match(line, m, info)) continue;
    int index = std::stoi(m[1]), depth = std::stoi(m[2]), score = std::stoi(m[3]);
    if (index > 1) {
      EXPECT_EQ(index, lastIndex + 1) << line;
      EXPECT_EQ(depth, lastDepth) << line;
      EXPECT_LE(score, lastScore) << line;
    }
    lastIndex = index;
    lastDepth = depth;
    lastScore = score;
  }
  EXPECT_TRUE(e.ReadUntil("\n"));
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);
}

// Lines already waiting are read one at each poll, at every 8192nd node count. A node at the
// horizon hands its count to quiescence, which polls again at that count: so by the end of
// each iteration more lines have been answered than there were multiples of 8192 counted, and
// never more than twice as many.
TEST(ThinkUciTest, WaitingLinesAreReadTwiceAtAHorizonPoll) {
  EngineProcess e;
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.SendRaw("uci\nposition startpos\n"));
  ASSERT_TRUE(e.ReadUntil("uciok\n")) << e.Output();
  constexpr int WAITING = 200;
  std::string batch = "go infinite\n";  // in one write: every line waits before the first poll
  for (int i = 0; i < WAITING; ++i) batch += "isready\n";
  ASSERT_TRUE(e.SendRaw(batch + "stop\n"));
  auto reply = e.ReadUntil("\nbestmove ");
  ASSERT_TRUE(reply) << e.Output();

  std::regex info("info multipv 1 depth ([0-9]+) .* nodes ([0-9]+) .*");
  int answered = 0, checked = 0, polledTwice = 0;
  for (const std::string& line : SplitLines(*reply)) {
    std::smatch m;
    if (line == "readyok") {
      ++answered;
    } else if (std::regex_match(line, m, info) && answered < WAITING) {
      const int polls = int(std::stoull(m[2]) / 8192);
      EXPECT_GE(answered, polls) << line;
      EXPECT_LE(answered, 2 * polls) << line;
      polledTwice += answered > polls;
      ++checked;
    }
  }
  EXPECT_EQ(answered, WAITING);
  EXPECT_GE(checked, 4) << *reply;
  EXPECT_GT(polledTwice, 0) << *reply;
  EXPECT_TRUE(e.ReadUntil("\n"));
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);
}

TEST(ThinkBookTest, BookMoveIsPlayedWithItsListing) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  EngineProcess e;
  e.WriteFile("book.txt", "e2e4\n");
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.ReadUntilPrompt()) << e.Output();
  EXPECT_EQ(e.Ask("bk"), " e4 100%\n\nWhite(1): ");
  EXPECT_EQ(e.Ask("go"),
            "\n" + START_FEN_TEXT + "\n\n 0 0 0 0      (e4 100%)\n\nmove e2e4\n\nBlack(1): ");
  // Out of the book: "bk" shows an empty listing, and the engine searches.
  EXPECT_EQ(e.Ask("bk"), " \n\nBlack(1): ");
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);

  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.SendRaw("uci\ngo\nquit\n"));
  std::string out = e.ReadAll();
  EXPECT_NE(out.find("\nbestmove e2e4\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("100%"), std::string::npos) << out;
}

// ---- EPD test suites ----

class EpdTestTest : public ThinkTest {};

TEST_F(EpdTestTest, ScoresEachRecordAndRestoresThePosition) {
  m_engine.WriteFile("three.epd", "6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - bm Re8#; id \"back rank\";\n" +
                                      START_FEN_TEXT + " am Nh3; id \"avoid\";\n" + START_FEN_TEXT +
                                      " bm Kf2; id \"impossible\";\n");
  Ask("force");
  Ask("d4");
  std::string reply = Ask("epdtest three.epd 0.3 2");
  // Per record: the record, an empty line, verdict and thinking lines, the running score.
  const std::string verdict = "(?:(?: yes |  no ) [^\n]*\n)+";
  const std::string score = "\nScore: ([0-3]) / ([1-3])\n<Sq. time> = [0-9]+\\.[0-9]{6}\n\n";
  std::regex shape(
      "6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - bm Re8#; id \"back rank\";\n\n" + verdict + score +
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - am Nh3; id \"avoid\";\n\n" + verdict +
      score +
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm Kf2; id \"impossible\";\n\n" +
      "(?:  no [^\n]*\n)+" + score + "Black\\(1\\): ");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(reply, m, shape)) << reply;
  EXPECT_EQ(m[1].str() + "/" + m[2].str(), "1/1");
  EXPECT_EQ(m[3].str() + "/" + m[4].str(), "2/2");
  EXPECT_EQ(m[5].str() + "/" + m[6].str(), "2/3");
  // The mate is found and its line says so.
  EXPECT_NE(reply.find(" yes "), std::string::npos);
  EXPECT_NE(reply.find("1. Re8# {+Mate in 1}"), std::string::npos) << reply;
  // The unsolved record is charged its full time: (t1^2 + t2^2 + 0.3^2) / 3 >= 0.03.
  std::smatch last;
  std::string tail = reply.substr(reply.rfind("<Sq. time> = "));
  ASSERT_TRUE(std::regex_search(tail, last, std::regex("= ([0-9.]+)")));
  EXPECT_GE(std::stod(last[1]), 0.03);
  EXPECT_EQ(Ask("fen"), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3\n\nBlack(1): ");
}

TEST_F(EpdTestTest, MessagesAndRecordsThatEndTheSuite) {
  EXPECT_EQ(Ask("epdtest"), "usage: epdtest <file.epd> <seconds>\nWhite(1): ");
  EXPECT_EQ(Ask("epd missing.epd"), "Unable to open file: missing.epd\nWhite(1): ");
  EXPECT_EQ(Ask("epdtest %s%n.epd"), "Unable to open file: %s%n.epd\nWhite(1): ");
  EXPECT_EQ(Ask("ep x"), "Unknown command: ep x\nWhite(1): ");

  const std::string mate = "6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - bm Re8;";
  struct Case {
    const char* name;
    std::string file;
    std::string printed;  // the records printed before the suite ended, each with its newline
    int scored;           // records searched
  };
  const std::vector<Case> cases = {
      {"text that is no position", mate + "\nno position here at all\n" + mate + "\n",
       mate + "\n" + "no position here at all\n", 1},
      {"no kings", "8/8/8/8/8/8/8/8 w - - bm e4;\n" + mate + "\n", "8/8/8/8/8/8/8/8 w - - bm e4;\n",
       0},
      {"a king to take", "4k3/8/8/8/8/8/4R3/4K3 w - - bm Rxe8;\n",
       "4k3/8/8/8/8/8/4R3/4K3 w - - bm Rxe8;\n", 0},
      {"too short", "\n" + mate + "\n", "\n", 0},
      {"binary bytes", std::string("\x01\xff%s%n\0zz\n", 10) + mate + "\n", "\x01\xff%s%n\n", 0},
      // The rest of an over-long record is dropped, not read as a record of its own.
      {"over-long record", mate + " c0 \"" + std::string(400, 'x') + "\";\n" + mate,
       (mate + " c0 \"" + std::string(400, 'x')).substr(0, 255) + "\n" + mate + "\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_engine.WriteFile("suite.epd", c.file);
    std::string reply = Ask("epdtest suite.epd 0.05 1");
    // Drop what the searches printed; what remains are the records and the prompt.
    std::string records;
    int scored = 0;
    for (const std::string& line : SplitLines(reply)) {
      if (line.rfind(" yes ", 0) == 0 || line.rfind("  no ", 0) == 0 ||
          line.rfind("<Sq. time>", 0) == 0)
        continue;
      if (line.rfind("Score: ", 0) == 0) {
        ++scored;
        continue;
      }
      if (line.empty() || line == "White(1): ") continue;
      records += line + "\n";
    }
    std::string expected;
    for (const std::string& line : SplitLines(c.printed))
      if (!line.empty()) expected += line + "\n";
    EXPECT_EQ(records, expected) << reply;
    EXPECT_EQ(scored, c.scored) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 10), "White(1): ");
    EXPECT_EQ(Ask("fen"), START_FEN_TEXT + "\n\nWhite(1): ");
  }
}

// Mates in one to three and simple wins of material, each with one best move: the search, the
// drivers and the solving test together must get every one.
TEST_F(EpdTestTest, TacticsSuiteIsSolved) {
  std::string source = __FILE__;
  std::string path = source.substr(0, source.rfind('/') + 1) + "data/tactics.epd";
  ASSERT_TRUE(m_engine.Send("epdtest " + path + " 5"));
  auto reply = m_engine.ReadUntilPrompt(120000);
  ASSERT_TRUE(reply) << m_engine.Output();
  EXPECT_NE(reply->find("\nScore: 39 / 39\n"), std::string::npos) << *reply;
}

TEST_F(EpdTestTest, ExitAbandonsTheSuite) {
  m_engine.WriteFile("endless.epd", START_FEN_TEXT + " bm Kf2;\n" + START_FEN_TEXT + " bm Ke2;\n");
  ASSERT_TRUE(m_engine.Send("epdtest endless.epd 0"));
  ASSERT_TRUE(m_engine.ReadUntil("  no ")) << m_engine.Output();
  ASSERT_TRUE(m_engine.Send("board"));
  ASSERT_TRUE(m_engine.ReadUntil(" R N B Q K B N R\n\n")) << m_engine.Output();
  ASSERT_TRUE(m_engine.Send("exit"));
  auto reply = m_engine.ReadUntilPrompt();
  ASSERT_TRUE(reply) << m_engine.Output();
  EXPECT_NE(reply->find("\nScore: 0 / 1\n<Sq. time> = 0.000000\n\nWhite(1): "), std::string::npos)
      << *reply;
  EXPECT_EQ(reply->find("Ke2"), std::string::npos) << *reply;
}

}  // namespace

namespace {

// Start-up reads the table size and the speed limit from the configuration file.
TEST(ThinkStartupTest, ConfigurationSizesTheTableAndLimitsTheSpeed) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  struct Case {
    std::string ini;
    std::string hashLine;
  };
  const std::vector<Case> cases = {
      {"", "main hash:  1677721 nodes = 31.999989 MB\n"},
      {"HashMB 1\n", "main hash:    52428 nodes = 0.999985 MB\n"},
      {"HashMB 0\n", "main hash:        1 nodes = 0.000019 MB\n"},
      {"hashmb 1\n", "main hash:  1677721 nodes = 31.999989 MB\n"},
      // No table to keep yet: the default size stands in.
      {"HashMB 1e12\n", "hash size 1e+12 MB refused: using 1677721 nodes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    EngineProcess e;
    EngineProcess::Result r = RunWithConfig(e, c.ini, "quit\n");
    EXPECT_NE(
        r.m_output.find("init input...\n" + c.hashLine +
                        "can't open book.bin\nbook.txt missing: no opening book\n\nWhite(1): "),
        std::string::npos)
        << r.m_output;
  }

  // 20 000 nodes a second at most: the speed shown never passes it by more than the clock's grain.
  EngineProcess e;
  e.WriteFile("Vorkin.ini", "LimitKNPS 20\n");
  // A limited search reads its input while it waits, so "quit" must follow the move, not
  // arrive with "go".
  ASSERT_TRUE(e.Start());
  e.Send("uci");
  e.Send("sn 3000");
  e.Send("go");
  std::optional<std::string> out = e.ReadUntil("\nbestmove ");
  ASSERT_TRUE(out) << e.Output();
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);
  const std::vector<UciSummary> summaries = UciSummaries(*out);
  EXPECT_FALSE(summaries.empty()) << *out;
  for (const UciSummary& summary : summaries)
    EXPECT_LE(summary.m_nodes * 1000, 20000 * (summary.m_time + 5))
        << "time " << summary.m_time << " nodes " << summary.m_nodes;
}

}  // namespace

namespace {

// At 1000 nodes a second the regular poll comes every 8 seconds; a node that waited on the
// limiter looks at the input as well, so "stop" is answered at once.
TEST(ThinkStartupTest, LimitedSearchAnswersStopPromptly) {
  EngineProcess e;
  e.WriteFile("Vorkin.ini", "LimitKNPS 1\n");
  ASSERT_TRUE(e.Start());
  e.Send("uci");
  e.Send("go infinite");
  ASSERT_TRUE(e.ReadUntil("info time ")) << e.Output();
  e.Send("stop");
  EXPECT_TRUE(e.ReadUntil("\nbestmove ", 3000)) << e.Output();
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);
}

}  // namespace
