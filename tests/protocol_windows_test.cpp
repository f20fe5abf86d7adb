// Windows start-up and input over anonymous pipes, the way interfaces there run an engine:
// UCI from the first line, no highlighting in a pipe, and an input poll that tells an idle
// pipe from a waiting line, including lines the C library has already buffered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

#ifdef _WIN32

namespace {

// The banner, the book messages (no table size under UCI), then the empty line the command
// loop starts with; no "init input..." here.
const std::string STARTUP =
    "\nVorkin 8.1 RQ (05-July-2011)\n\ncan't open book.bin\nbook.txt missing: no opening book\n\n";

TEST(WindowsPipeTest, StartsInUciWithoutPromptOrHighlighting) {
  struct Case {
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"", STARTUP},
      {"isready\n", STARTUP + "readyok\n"},
      {"foo\n\nisready\n", STARTUP + "readyok\n"},  // unknown lines are ignored silently
      {"xboard\nfoo\nisready\nquit\nisready\n", STARTUP + "readyok\n"},
      {"isready\r\nisready", STARTUP + "readyok\nreadyok\n"},  // CR-LF, no last newline
      // Ctrl-Z is a byte like any other, not the end of the input.
      {"isready\n\x1a\nisready\n\x1aisready\nisready\n", STARTUP + "readyok\nreadyok\nreadyok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    EngineProcess e;
    EngineProcess::Result r = e.RunToEnd(c.input);
    EXPECT_EQ(r.m_status, 0);
    EXPECT_EQ(r.m_output, c.output);
    EXPECT_EQ(e.Errors(), "");
  }
}

// An idle pipe is no input: perft runs to its totals without another line arriving, and the
// line sent afterwards reaches the command loop instead of being taken by the perft.
TEST(WindowsPipeTest, IdlePipeDoesNotHoldUpPerft) {
  EngineProcess e;
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.ReadUntil(STARTUP)) << e.Output();
  ASSERT_TRUE(e.Send("perft 3"));
  auto perft = e.ReadUntil(" Knps:");
  ASSERT_TRUE(perft) << e.Output();
  EXPECT_NE(perft->find("\n b1a3 - 400\n\n Nodes: 8902\n"), std::string::npos) << *perft;
  ASSERT_TRUE(e.Send("isready"));
  EXPECT_TRUE(e.ReadUntil("readyok\n")) << e.Output();
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);
}

// Lines that arrive with the perft command sit in the C library's buffer, not in the pipe;
// the poll must still see them after each root move. Only once the perft has stopped does the
// next line go out: had the perft missed "exit", a further root move would precede its reply.
TEST(WindowsPipeTest, PerftSeesLinesAlreadyBuffered) {
  struct Case {
    std::string input;  // sent in one piece
    std::string roots;  // printed before the perft stops
  };
  const std::vector<Case> cases = {
      {"perft 5\nexit\n", "\n h2h3 - 181044\n"},
      {"perft 3\ne\nisready\nexit now\n", "\n h2h3 - 380\n h2h4 - 420\n g2g3 - 420\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EngineProcess e;
    ASSERT_TRUE(e.Start());
    ASSERT_TRUE(e.ReadUntil(STARTUP)) << e.Output();
    ASSERT_TRUE(e.SendRaw(c.input));
    auto roots = e.ReadUntil(c.roots);
    ASSERT_TRUE(roots) << e.Output();
    EXPECT_EQ(*roots, c.roots);
    ASSERT_TRUE(e.Send("isready"));
    auto reply = e.ReadUntil("readyok\n");
    ASSERT_TRUE(reply) << e.Output();
    EXPECT_EQ(*reply, "readyok\n");
    e.Send("quit");
    EXPECT_EQ(e.WaitExit(), 0);
  }
}

// The end of input during a perft lets the count finish; the loop then ends the process.
TEST(WindowsPipeTest, EndOfInputDuringPerftEndsWithStatusZero) {
  EngineProcess e;
  EngineProcess::Result r = e.RunToEnd("perft 4\n");
  EXPECT_EQ(r.m_status, 0);
  EXPECT_NE(r.m_output.find("\n Nodes: 197281\n"), std::string::npos) << r.m_output;
}

// The log is a text file like any other here: the transcript reads back with LF line ends.
TEST(WindowsPipeTest, LogHoldsTheTranscript) {
  EngineProcess e;
  e.WriteFile("Vorkin.ini", "WriteLog 1\n");
  EngineProcess::Result r = e.RunToEnd("isready\n100%s\nquit\n");
  EXPECT_EQ(r.m_status, 0);
  auto log = e.ReadFile("vorkin.log");
  ASSERT_TRUE(log);
  std::string text;
  for (char ch : *log)
    if (ch != '\r') text += ch;
  EXPECT_EQ(text, STARTUP + "isready\nreadyok\n100%s\nquit\n");
}

}  // namespace

#endif
