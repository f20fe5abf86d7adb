// Sessions with the real binary: an engine at its console prompt, or switched to UCI or xboard
// with lines sent with a synchronising command after them (UCI "isready", xboard "ping"), so
// that the exact output of each line can be compared, and helpers for the lines a think prints.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "platform.h"
#include "position.h"
#include "support.h"

const std::string START_FEN_TEXT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const std::string AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
// White mates in 2 (1. Ra7 or Rb7, 2. R8#); no mate in 1.
const std::string MATE_IN_2 = "7k/8/8/8/8/8/R7/1R4K1 w - -";

const std::string UCI_REPLY =
    "id name Vorkin 8.1 RQ\n"
    "id author Tamselor\n"
    "option name Hash type spin default 32 min 1 max 1024\n"
    "option name MultiPV type spin default 1 min 1 max 128\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 2100 min 1200 max 2400\n"
    "option name LimitKNPS type spin default 9999 min 1 max 9999\n"
    "uciok\n";

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether move (coordinate text) is a legal move of the position the FEN describes.
inline bool IsLegalIn(const std::string& fen, const std::string& move) {
  InitTables();
  static Position pos;
  if (!pos.SetFEN(fen.c_str())) return false;
  char text[8];
  for (Move mv : LegalMoves(pos))
    if (move == MoveToStrLong(mv, text)) return true;
  return false;
}

// The refusal of a table of mb megabytes under UCI, naming the size kept: a table of keptMb
// megabytes (20 bytes an entry as the size line counts them), or one entry for 0.
inline std::string HashRefusal(double mb, double keptMb) {
  char text[160];
  snprintf(text, sizeof text, "info string hash size %g MB refused: kept %d nodes\n", mb,
           keptMb > 0 ? TargetToInt(keptMb * 1048576.0 / 20.0) : 1);
  return text;
}

// One summary line of a UCI think ("info time T nodes N nps S").
struct UciSummary {
  long long m_time;
  long long m_nodes;
};

inline std::vector<UciSummary> UciSummaries(const std::string& output) {
  static const std::regex summary("info time ([0-9]+) nodes ([0-9]+) nps [0-9]+\n");
  std::vector<UciSummary> found;
  for (std::sregex_iterator it(output.begin(), output.end(), summary), end; it != end; ++it)
    found.push_back({std::stoll((*it)[1]), std::stoll((*it)[2])});
  return found;
}

// Runs the engine, with ini as its Vorkin.ini, on the input to its end; it must exit cleanly.
inline EngineProcess::Result RunWithConfig(EngineProcess& e, const std::string& ini,
                                           const std::string& input) {
  e.WriteFile("Vorkin.ini", ini);
  EngineProcess::Result r = e.RunToEnd(input);
  EXPECT_EQ(r.m_status, 0);
  return r;
}

using SessionClock = std::chrono::steady_clock;

inline long long MsSince(SessionClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SessionClock::now() - start).count();
}

class Session {
public:
  enum Protocol { UCI, XBOARD };

  // Starts the engine in its own directory (with ini as Vorkin.ini when given) and switches
  // it to the protocol.
  bool Start(Protocol protocol, const std::string& ini = "") {
    m_protocol = protocol;
    if (!ini.empty()) m_engine.WriteFile("Vorkin.ini", ini);
    if (!m_engine.Start()) return false;
    if (protocol == UCI) return m_engine.Send("uci") && m_engine.ReadUntil("uciok\n").has_value();
    return m_engine.Send("xboard") && Sync(nullptr);
  }

  // Sends the lines (each with its newline, or as raw bytes when raw), then the synchronising
  // command, and returns what the engine printed before its answer to that command.
  std::string Ask(const std::string& lines, bool raw = false) {
    if (!lines.empty() && !(raw ? m_engine.SendRaw(lines) : m_engine.Send(lines)))
      return "<engine no longer reads its input>";
    std::string before;
    if (!Sync(&before))
      return "<no answer to the synchronising command; output so far: " + m_engine.Output() + ">";
    return before;
  }

  // The game position as the "fen" command prints it (without its empty line).
  std::string Fen() {
    std::string reply = Ask("fen");
    return reply.size() >= 2 && reply.compare(reply.size() - 2, 2, "\n\n") == 0
               ? reply.substr(0, reply.size() - 2)
               : "<not a FEN reply: " + reply + ">";
  }

  // Sends a line that starts a think and waits for its move; the think's output (up to and
  // including the move line) goes to output, its duration to ms. The move, or "" on timeout.
  std::string Think(const std::string& line, std::string* output = nullptr, long long* ms = nullptr,
                    int timeoutMs = EngineProcess::TIMEOUT_MS) {
    SessionClock::time_point start = SessionClock::now();
    if (!m_engine.Send(line)) return "";
    const std::string marker = m_protocol == UCI ? "\nbestmove " : "\nmove ";
    auto head = m_engine.ReadUntil(marker, timeoutMs);
    if (!head) return "";
    auto move = m_engine.ReadUntil("\n");
    if (ms != nullptr) *ms = MsSince(start);
    if (!move) return "";
    if (output != nullptr) *output = *head + *move;
    return move->substr(0, move->size() - 1);
  }

  // Sends the line and reads until text appears (a think under way), without synchronising.
  ::testing::AssertionResult SendAndReadUntil(const std::string& line, const std::string& text) {
    if (!m_engine.Send(line)) return ::testing::AssertionFailure() << "the engine no longer reads";
    if (!m_engine.ReadUntil(text))
      return ::testing::AssertionFailure() << "no \"" << text << "\" in: " << m_engine.Output();
    return ::testing::AssertionSuccess();
  }

  // Sends the set-up lines, which must print nothing, then a line that starts a think, and
  // reads until text appears.
  ::testing::AssertionResult StartThink(const std::string& setup, const std::string& line,
                                        const std::string& text) {
    const std::string reply = Ask(setup);
    if (!reply.empty()) return ::testing::AssertionFailure() << "the set-up printed: " << reply;
    return SendAndReadUntil(line, text);
  }

  EngineProcess& Engine() { return m_engine; }

  // Ends the engine with "quit"; its status and standard error are checked.
  void Quit() {
    m_engine.Send("quit");
    EXPECT_EQ(m_engine.WaitExit(), 0);
    EXPECT_EQ(m_engine.Errors(), "");
  }

private:
  // Sends "isready" or "ping N" and reads up to its answer; before gets the output ahead of it.
  bool Sync(std::string* before) {
    std::string sync = m_protocol == UCI ? "isready" : "ping " + std::to_string(++m_pings);
    std::string answer = m_protocol == UCI ? "readyok\n" : "pong " + std::to_string(m_pings) + "\n";
    if (!m_engine.Send(sync)) return false;
    auto reply = m_engine.ReadUntil(answer);
    if (!reply) return false;
    if (before != nullptr) *before = reply->substr(0, reply->size() - answer.size());
    return true;
  }

  EngineProcess m_engine;
  Protocol m_protocol = UCI;
  int m_pings = 0;
};

// A fixture with a session in the protocol for each test, quit and checked after it.
template <Session::Protocol PROTOCOL>
class SessionTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_session.Start(PROTOCOL)) << m_session.Engine().Output(); }
  void TearDown() override { m_session.Quit(); }
  std::string Ask(const std::string& lines) { return m_session.Ask(lines); }

  Session m_session;
};

// A fixture with an engine at its first console prompt, talked to line by line, that must quit
// cleanly after each test.
class ConsoleSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE();
    ASSERT_TRUE(m_engine.Start());
    ASSERT_TRUE(m_engine.ReadUntilPrompt()) << m_engine.Output();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    m_engine.Send("quit");
    EXPECT_EQ(m_engine.WaitExit(), 0);
    EXPECT_EQ(m_engine.Errors(), "");
  }
  std::string Ask(const std::string& line) { return m_engine.Ask(line); }

  EngineProcess m_engine;
};
