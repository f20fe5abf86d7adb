// Start-up, the command loop, line input, the configuration file and the log, through the
// real binary.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "command_input.h"
#include "engine_process.h"
#include "protocol_session.h"

namespace {

const std::string BANNER = "\nVorkin 8.1 RQ (05-July-2011)\n\n";
const std::string STARTUP = "\33[1m" + BANNER + "\33[minit input...\n";
const std::string PROMPT = "White(1): ";

// The output from the first prompt on.
std::string FromFirstPrompt(const std::string& output) {
  size_t at = output.find(PROMPT);
  return at == std::string::npos ? "<no prompt in: " + output + ">" : output.substr(at);
}

std::string Unknown(const std::string& line) { return "Unknown command: " + line + "\n"; }

// Input for a fresh engine, and the output expected from the first prompt on.
struct Run {
  std::string input;
  std::string output;
};

// Each input run to its end in a fresh engine, which must then end with status 0 and nothing
// on standard error.
void ExpectRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    SCOPED_TRACE("input: " + run.input);
    EngineProcess e;
    EngineProcess::Result r = e.RunToEnd(run.input);
    EXPECT_EQ(r.m_status, 0);
    EXPECT_EQ(FromFirstPrompt(r.m_output), run.output);
    EXPECT_EQ(e.Errors(), "");
  }
}

TEST(LoopTest, StartsWithBoldBannerAndNoEscapesAfterIt) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  EngineProcess e;
  ASSERT_TRUE(e.Start());
  auto startup = e.ReadUntil(PROMPT);
  ASSERT_TRUE(startup) << e.Output();
  EXPECT_EQ(startup->substr(0, STARTUP.size()), STARTUP);
  EXPECT_EQ(startup->substr(startup->size() - PROMPT.size() - 1), "\n" + PROMPT);
  // Input is a pipe: no highlighting after the banner.
  EXPECT_EQ(startup->find("\33[", STARTUP.size()), std::string::npos);
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);
  EXPECT_EQ(e.Errors(), "");
}

TEST(LoopTest, ConsoleRepliesToEachLine) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  struct Case {
    std::string line;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"isready", "readyok\n"},
      {"isready with words", "readyok\n"},
      {"isread", Unknown("isread")},  // shorter than its minimum
      {"ISREADY", Unknown("ISREADY")},
      {"isready\tx", Unknown("isready\tx")},  // a tab does not separate words
      // A CR before the newline is part of the line end, as on Windows; others stay.
      {"isready\r", "readyok\n"},
      {"isready\r\r", Unknown("isready\r")},
      {"is\rready", Unknown("is\rready")},
      {"", Unknown("")},
      {"   ", Unknown("   ")},
      {" isready", Unknown(" isready")},
      {"foo", Unknown("foo")},
      {"xb", Unknown("xb")},
      {"uci2", Unknown("uci2")},
      {"ucinewgame", Unknown("ucinewgame")},
      {"stop", Unknown("stop")},
      {"exit", Unknown("exit")},
      {"%s%n%x%%", Unknown("%s%n%x%%")},
      {"\x01\x7f\xfe\xff", Unknown("\x01\x7f\xfe\xff")},
  };
  EngineProcess e;
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.ReadUntil(PROMPT)) << e.Output();
  for (const Case& c : cases) {
    SCOPED_TRACE("line: " + c.line);
    ASSERT_TRUE(e.Send(c.line));
    auto reply = e.ReadUntil(PROMPT);
    ASSERT_TRUE(reply) << e.Output();
    EXPECT_EQ(*reply, c.reply + PROMPT);
  }
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);
  EXPECT_EQ(e.Errors(), "");
}

// Every way the input can end the process: "quit" and its prefixes, the end of input, and a
// last line without its newline, which must still be read whole.
TEST(LoopTest, EndsWithStatusZero) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  ExpectRuns({
      {"quit\n", PROMPT},
      {"qui\n", PROMPT},
      {"qu\n", PROMPT},
      {"q\n", PROMPT},
      {"quit now\n", PROMPT},
      {"quit", PROMPT},
      {"", PROMPT},
      {"isready\n", PROMPT + "readyok\n" + PROMPT},
      {"isready", PROMPT + "readyok\n" + PROMPT},
      {"foo", PROMPT + Unknown("foo") + PROMPT},
      {"isready\nquit\nisready\n", PROMPT + "readyok\n" + PROMPT},
      {"isready\r\nquit\r\nisready\r\n", PROMPT + "readyok\n" + PROMPT},
      {"isready\r", PROMPT + "readyok\n" + PROMPT},
      {"quit\r", PROMPT},
  });
}

TEST(LoopTest, ProtocolsDropPromptAndUnknownReplies) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  ExpectRuns({
      {"xboard\nfoo\n\nisready\n", PROMPT + "readyok\n"},
      {"uci\r\nisready\r\n", PROMPT + "\n" + UCI_REPLY + "readyok\n"},
      // The reply to "uci" starts on a line of its own, after the open prompt line.
      {"uci\nfoo\n\nisready\n", PROMPT + "\n" + UCI_REPLY + "readyok\n"},
      {"xboard\nuci\nfoo\nisready\nquit\nisready\n", PROMPT + UCI_REPLY + "readyok\n"},
      {"xboard 2\nfoo\n", PROMPT},
      {"xboa\n", PROMPT + Unknown("xboa") + PROMPT},
  });
}

// A line of up to 4095 characters is read whole. A longer one is read to its end and ignored:
// none of its pieces may run as a command of its own.
TEST(LoopTest, LongLinesAreReadWholeOrIgnored) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  const int FITS = COMMAND_BUFFER_SIZE - 1;
  const std::string IGNORED = "Line ignored: longer than 4095 characters\n";
  struct Case {
    std::string line;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {std::string(size_t(FITS - 1), 'a'), Unknown(std::string(size_t(FITS - 1), 'a'))},
      {std::string(size_t(FITS), 'a'), Unknown(std::string(size_t(FITS), 'a'))},
      {std::string(size_t(FITS + 1), 'a'), IGNORED},
      {std::string(5000, 'a'), IGNORED},
      {std::string(size_t(3 * FITS + 7), 'a'), IGNORED},
      // Neither the head nor the tail is a command or a move, whatever the last byte of the
      // head: a NUL there does not make the line fit.
      {"quit" + std::string(size_t(FITS), ' ') + "x", IGNORED},
      {std::string(size_t(FITS - 1), 'x') + std::string(1, '\0') + "fen", IGNORED},
      {std::string(size_t(FITS - 1), 'x') + std::string(1, '\0'),
       Unknown(std::string(size_t(FITS - 1), 'x'))},
      {std::string(size_t(FITS), ' ') + "e2e4", IGNORED},
      // A CR-LF end is no part of the line's length, even where the buffer fills on its CR.
      {std::string(size_t(FITS - 1), 'a') + "\r", Unknown(std::string(size_t(FITS - 1), 'a'))},
      {std::string(size_t(FITS), 'a') + "\r", Unknown(std::string(size_t(FITS), 'a'))},
      {std::string(size_t(FITS + 1), 'a') + "\r", IGNORED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.line.size()));
    EngineProcess e;
    EngineProcess::Result r = e.RunToEnd(c.line + "\nfen\n");
    EXPECT_EQ(r.m_status, 0);
    EXPECT_EQ(FromFirstPrompt(r.m_output),
              PROMPT + c.reply + PROMPT + START_FEN_TEXT + "\n\n" + PROMPT);
  }
}

#ifndef _WIN32
TEST(LoopTest, InterruptSignalIsIgnoredWhenInputIsAPipe) {
  EngineProcess e;
  ASSERT_TRUE(e.Start());
  ASSERT_TRUE(e.ReadUntil(PROMPT)) << e.Output();
  ASSERT_EQ(kill(e.Pid(), SIGINT), 0);
  e.Send("isready");
  EXPECT_TRUE(e.ReadUntil("readyok\n" + PROMPT)) << e.Output();
  e.Send("quit");
  EXPECT_EQ(e.WaitExit(), 0);
}
#endif

std::string Fillers(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "Key" + std::to_string(i) + " " + std::to_string(i) + "\n";
  return text;
}

TEST(ConfigFileTest, WriteLogKeyDecidesWhetherTheLogIsWritten) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  struct Case {
    const char* name;
    std::string ini;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"plain", "WriteLog 1\n", true},
      {"no final newline", "WriteLog 1", true},
      {"runs of spaces", "   WriteLog    1   ignored words\n", true},
      {"carriage return kept in value", "WriteLog 1\r\n", true},
      {"leading digits", "WriteLog 7abc\n", true},
      {"negative", "WriteLog -1\n", true},
      {"zero", "WriteLog 0\n", false},
      {"not a number", "WriteLog yes\n", false},
      {"tab is no separator", "WriteLog\t1\n", false},
      {"case matters", "writelog 1\n", false},
      {"first occurrence wins", "WriteLog 0\nWriteLog 1\n", false},
      {"lone word adds nothing", "WriteLog\nWriteLog 1\n", true},
      {"comment sign is a key", "# WriteLog 1\n", false},
      {"empty file", "", false},
      {"line of 512 characters continues", std::string(512, ' ') + "WriteLog 1\n", true},
      {"line of 511 characters does not", std::string(511, ' ') + "WriteLog 1\n", false},
      {"600-character word", std::string(600, 'x') + "\nWriteLog 1\n", true},
      {"last entry that fits", Fillers(255) + "WriteLog 1\n", true},
      {"entries beyond the table are dropped", Fillers(256) + "WriteLog 1\n", false},
      {"far beyond the table", Fillers(2000) + "WriteLog 1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineProcess e;
    EngineProcess::Result r = RunWithConfig(e, c.ini, "isready\n");
    EXPECT_EQ(FromFirstPrompt(r.m_output), PROMPT + "readyok\n" + PROMPT);
    EXPECT_EQ(e.ReadFile("vorkin.log").has_value(), c.logged);
    EXPECT_EQ(e.Errors(), "");
  }
}

TEST(ConfigFileTest, UnreadableConfigurationIsIgnored) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  EngineProcess e;
  e.MakeDir("Vorkin.ini");
  EngineProcess::Result r = e.RunToEnd("isready\n");
  EXPECT_EQ(r.m_status, 0);
  EXPECT_EQ(FromFirstPrompt(r.m_output), PROMPT + "readyok\n" + PROMPT);
  EXPECT_FALSE(e.ReadFile("vorkin.log"));
}

// The log is a transcript: earlier runs kept, the banner without highlighting, each prompt
// followed by the line typed after it, data with "%" and odd bytes copied literally.
TEST(LogFileTest, AppendsTranscriptOfOutputAndInput) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  EngineProcess e;
  e.WriteFile("vorkin.log", "earlier run\n");
  // A CR-LF line end is logged as a newline.
  RunWithConfig(e, "WriteLog 1\n", "isready\r\n100%s\x01\nquit\n");
  auto log = e.ReadFile("vorkin.log");
  ASSERT_TRUE(log);
  const std::string head = "earlier run\n" + BANNER + "init input...\n";
  const std::string tail = PROMPT + "isready\nreadyok\n" + PROMPT + "100%s\x01\n" +
                           Unknown("100%s\x01") + PROMPT + "quit\n";
  EXPECT_EQ(log->substr(0, head.size()), head);
  ASSERT_GE(log->size(), tail.size());
  EXPECT_EQ(log->substr(log->size() - tail.size()), tail);
  EXPECT_EQ(log->find("\33["), std::string::npos);
}

TEST(LogFileTest, SecondRunAppendsToTheFirst) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  EngineProcess e;
  e.WriteFile("Vorkin.ini", "WriteLog 1\n");
  ASSERT_EQ(e.RunToEnd("isready\n").m_status, 0);
  auto once = e.ReadFile("vorkin.log");
  ASSERT_TRUE(once);
  ASSERT_EQ(e.RunToEnd("isready\n").m_status, 0);
  EXPECT_EQ(e.ReadFile("vorkin.log"), *once + *once);
}

TEST(LogFileTest, LogThatCannotBeOpenedIsSimplyAbsent) {
  SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
  EngineProcess e;
  e.MakeDir("vorkin.log");
  EngineProcess::Result r = RunWithConfig(e, "WriteLog 1\n", "isready\n");
  EXPECT_EQ(FromFirstPrompt(r.m_output), PROMPT + "readyok\n" + PROMPT);
  EXPECT_EQ(e.Errors(), "");
}

TEST(CommandIsTest, FirstWordIsAPrefixOfAtLeastTheMinimumLength) {
  struct Case {
    const char* line;
    const char* keyword;
    int minLength;
    bool match;
  };
  const Case cases[] = {
      {"quit", "quit", 1, true},     {"q", "quit", 1, true},        {"qui extra", "quit", 1, true},
      {"quits", "quit", 1, false},   {"", "quit", 1, false},        {" quit", "quit", 1, false},
      {"xb", "xboard", 6, false},    {"xboard", "xboard", 6, true}, {"u", "uci", 3, false},
      {"u", "undo", 1, true},        {"uci2", "uci", 3, false},     {"ucinewgame", "uci", 3, false},
      {"quit\tx", "quit", 1, false}, {"Quit", "quit", 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandIs(c.line, c.keyword, c.minLength), c.match)
        << '"' << c.line << "\" vs " << c.keyword << " min " << c.minLength;
}

}  // namespace
