// xboard sessions through the real binary: the feature line, ping, silence on what is ignored,
// a game with force mode and take-backs, the limit commands, thinking on a move and analysis.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "protocol_session.h"

namespace {

const std::string FEATURES =
    "\nfeature myname=\"Vorkin 8.1 RQ\" setboard=1 analyze=1 colors=0 san=0 ping=1 name=1 "
    "done=1\n\n";
const std::string AFTER_E4_E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6";

using XboardTest = SessionTest<Session::XBOARD>;

TEST_F(XboardTest, RepliesAndSilence) {
  struct Case {
    std::string line;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"protover 2", FEATURES},
      {"protover", FEATURES},
      {"ping 7", "pong 7\n"},
      {"ping", "pong\n"},
      {"ping  x %s", "pong  x %s\n"},
      {"pingpong", ""},
      {"pin 3", ""},
      // Ignored, with no reply.
      {"level 40 5 0", ""},
      {"otim 100", ""},
      {"hard", ""},
      {"easy", ""},
      {"post", ""},
      {"nopost", ""},
      {"computer", ""},
      {"name Someone Else", ""},
      {"rating 2000 1800", ""},
      {"accepted setboard", ""},
      {"rejected usermove", ""},
      {"random", ""},
      {"white", ""},
      {"black", ""},
      {"draw", ""},
      {"hint", ""},
      {".", ""},
      {"result 1-0 {White mates}", ""},
      {"?", ""},
      {"stop", ""},
      {"exit", ""},
      {"foo", ""},
      {"", ""},
      {"e2e5", ""},
      // Commands that answer nothing.
      {"xboard", ""},
      {"new", ""},
      {"force", ""},
      {"time 1000", ""},
      {"limit 40 5 2", ""},
      {"st 1", ""},
      {"sd 3", ""},
      {"sn 100", ""},
      {"undo", ""},
      {"remove", ""},
      {"setboard " + START_FEN_TEXT, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.line), c.reply) << c.line;
}

TEST_F(XboardTest, GameWithForceModeAndTakeBacks) {
  ASSERT_EQ(Ask("new\nsd 3"), "");
  // White's move is answered: the FEN line, thinking lines, the move.
  std::string output;
  std::string reply = m_session.Think("e2e4", &output);
  EXPECT_TRUE(IsLegalIn(AFTER_E4, reply)) << output;
  EXPECT_EQ(output.substr(0, AFTER_E4.size() + 3), "\n" + AFTER_E4 + "\n\n") << output;
  EXPECT_TRUE(
      std::regex_search(output, std::regex("\n  3 +-?[0-9]+ +[0-9]+ +[0-9]+  1\\. \\.\\.\\. ")))
      << output;
  EXPECT_EQ(Ask(""), "\n");  // the empty line after the move line
  EXPECT_TRUE(std::regex_match(m_session.Fen(), std::regex("[^ ]+ w KQkq (-|[a-h]6)")));

  // In force mode moves are only played; "go" moves for the side to move and ends force mode.
  ASSERT_EQ(Ask("new\nforce\ne2e4\ne7e5"), "");
  EXPECT_EQ(m_session.Fen(), AFTER_E4_E5);
  reply = m_session.Think("go", &output);
  EXPECT_TRUE(IsLegalIn(AFTER_E4_E5, reply)) << output;
  ASSERT_EQ(Ask(""), "\n");
  ASSERT_EQ(Ask("remove"), "");
  EXPECT_EQ(m_session.Fen(), AFTER_E4);
  ASSERT_EQ(Ask("undo"), "");
  EXPECT_EQ(m_session.Fen(), START_FEN_TEXT);
  ASSERT_EQ(Ask("undo\nremove"), "");  // nothing left to take back
  EXPECT_EQ(m_session.Fen(), START_FEN_TEXT);

  // A set-up position, and one where the game is over.
  ASSERT_EQ(Ask("setboard " + MATE_IN_2), "");
  reply = m_session.Think("go", &output);
  EXPECT_TRUE(reply == "a2a7" || reply == "b1b7") << output;
  ASSERT_EQ(Ask(""), "\n");
  EXPECT_EQ(Ask("setboard 4k3/8/8/8/8/8/5PPP/3r2K1 w - -\ngo"), "0-1 {Black mates}\n");
}

// The limit commands, measured as the time from the line to the move; "new" keeps them.
TEST_F(XboardTest, LimitCommandsBoundTheThink) {
  struct Case {
    std::string limits;
    long long minMs, maxMs;
  };
  const std::vector<Case> cases = {
      {"st 0.5", 480, 2500},
      {"st 0.5\nnew", 480, 2500},
      {"time 1000", 240, 2500},  // ten seconds left: hard limit 500 ms, soft 250 ms
      {"limit 40 5 0\ntime 1000", 240, 2500},
      // A clock that has run out still gets a move, at once.
      {"time 1", 0, 1000},
      {"time 0", 0, 1000},
      {"time -3", 0, 1000},
      {"sd 2", 0, 2500},
      {"sn 2000", 0, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    ASSERT_EQ(Ask("new\n" + c.limits), "");
    std::string output;
    long long ms = 0;
    std::string move = m_session.Think("go", &output, &ms);
    EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move)) << output;
    EXPECT_GE(ms, c.minMs) << output;
    EXPECT_LE(ms, c.maxMs) << output;
    ASSERT_EQ(Ask(""), "\n");
    std::smatch m;
    std::string last = output.substr(0, output.rfind("\n\nmove "));
    last = last.substr(last.rfind('\n') + 1);
    ASSERT_TRUE(std::regex_match(
        last, m, std::regex(" ([ 0-9]{2}) [ 0-9-]{9}  [ 0-9]{7}  ([ 0-9]{12})  .*")))
        << output;
    if (c.limits == "sd 2") {
      EXPECT_EQ(std::stoi(m[1]), 2) << output;
    }
    if (c.limits == "sn 2000") {
      EXPECT_LT(std::stoll(m[2]), 2000) << output;
    }
  }
}

TEST_F(XboardTest, InputWhileThinkingOnAMove) {
  // "?" moves at once; "new" abandons the think without a move and is not run.
  ASSERT_EQ(Ask("new\nsd 60"), "");
  ASSERT_TRUE(m_session.SendAndReadUntil("e2e4", "  1. ... "));
  std::string output;
  long long ms = 0;
  std::string move = m_session.Think("?", &output, &ms);
  EXPECT_TRUE(IsLegalIn(AFTER_E4, move)) << output;
  EXPECT_LT(ms, 2500);
  ASSERT_EQ(Ask("").substr(0, 1), "\n");

  ASSERT_EQ(Ask("new"), "");
  ASSERT_TRUE(m_session.SendAndReadUntil("e2e4", "  1. ... "));
  ASSERT_TRUE(m_session.Engine().Send("new"));
  std::string rest = Ask("");
  EXPECT_EQ(rest.find("\nmove "), std::string::npos) << rest;
  EXPECT_EQ(m_session.Fen(), AFTER_E4);
}

TEST_F(XboardTest, AnalysisFollowsMovesAndTakeBacks) {
  ASSERT_EQ(Ask("new\nforce"), "");
  ASSERT_TRUE(m_session.SendAndReadUntil("analyze", "\n" + START_FEN_TEXT + "\n\n"));
  ASSERT_TRUE(m_session.Engine().ReadUntil("  1. ")) << m_session.Engine().Output();
  ASSERT_TRUE(m_session.SendAndReadUntil("e2e4", "\n" + AFTER_E4 + "\n\n"));
  ASSERT_TRUE(m_session.Engine().ReadUntil("  1. ... ")) << m_session.Engine().Output();
  ASSERT_TRUE(m_session.SendAndReadUntil("undo", "\n" + START_FEN_TEXT + "\n\n"));
  ASSERT_TRUE(m_session.Engine().ReadUntil("  1. ")) << m_session.Engine().Output();
  ASSERT_TRUE(m_session.Engine().Send("exit"));
  std::string rest = Ask("");
  EXPECT_EQ(rest.find("\nmove "), std::string::npos) << rest;
  // Force mode is on after the analysis: a move is only played.
  EXPECT_EQ(Ask("d2d4"), "");
  EXPECT_EQ(m_session.Fen(), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3");
}

TEST(XboardBookTest, BookMovesAreListedAndPlayed) {
  Session s;
  s.Engine().WriteFile("book.txt", "e2e4 e7e5\n");
  ASSERT_TRUE(s.Start(Session::XBOARD));
  EXPECT_EQ(s.Ask("bk"), " e4 100%\n\n");
  std::string output;
  EXPECT_EQ(s.Think("go", &output), "e2e4");
  EXPECT_EQ(output, "\n" + START_FEN_TEXT + "\n\n 0 0 0 0      (e4 100%)\n\nmove e2e4\n");
  EXPECT_EQ(s.Ask(""), "\n");
  EXPECT_EQ(s.Ask("bk"), " e5 100%\n\n");
  EXPECT_EQ(s.Ask("force\ne7e5\nbk"), " \n\n");
  s.Quit();
}

}  // namespace
