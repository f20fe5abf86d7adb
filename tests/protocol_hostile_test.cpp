// Hostile protocol input through the real binary: broken set-ups and moves, options with
// missing words or absurd values, odd bytes, over-long lines and a game longer than the
// history. After each the engine still answers "isready", keeps a sound game position and
// plays a legal move; and a think under a clock never runs out of time, however slow the
// strength limit or short the clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol_session.h"

namespace {

const std::string AFTER_E4_E5_NF3 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -";
const std::string D4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3";
const std::string NOT_SET = "info string Position not changed: ";
const std::string UNSEARCHABLE =
    NOT_SET + "each side needs one king, and the side not to move must not be in check\n";
const std::string LINE_IGNORED = "info string Line ignored: longer than 4095 characters\n";
const std::string HISTORY_FULL =
    "info string Move not played: the game history is full (528 moves)\n";
constexpr size_t PIECE = 4095;  // characters the engine reads of a line at a time

// Bytes of a literal, NULs included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

std::string NotAMove(const std::string& word) {
  return "info string Position: \"" + word +
         "\" is not a legal move here; it and the moves after it are ignored\n";
}

// "position startpos moves e2e4", padded with spaces so that "e7e5" starts at index at, then
// " g1f3": the line crosses the engine's pieces wherever the test needs it.
std::string PaddedPosition(size_t at) {
  std::string line = "position startpos moves e2e4 ";
  line += std::string(at - line.size(), ' ');
  return line + "e7e5 g1f3";
}

std::string KnightShuffles(int plies) {
  static const char* const MOVES[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::string text;
  for (int i = 0; i < plies; ++i) text += std::string(" ") + MOVES[i % 4];
  return text;
}

TEST(HostileInputTest, EngineKeepsItsPositionAndStillPlays) {
  struct Case {
    const char* name;
    std::string input;  // sent as raw bytes
    std::string reply;  // everything printed before "readyok"
    std::string fen;    // the game position afterwards
  };
  const std::vector<Case> cases = {
      {"no FEN", "position fen\n", NOT_SET + "no FEN given\n", AFTER_E4},
      {"short FEN", "position fen 8/8\n", NOT_SET + "no FEN given\n", AFTER_E4},
      {"garbage FEN", "position fen garbage\n", UNSEARCHABLE, AFTER_E4},
      {"empty board", "position fen 8/8/8/8/8/8/8/8 w - - moves e2e4\n", UNSEARCHABLE, AFTER_E4},
      {"king to take", "position fen 4k3/8/8/8/8/8/4R3/4K3 w - -\n", UNSEARCHABLE, AFTER_E4},
      {"odd bytes in FEN", "position fen \x01\xff%s%n zz 99 -7\n", UNSEARCHABLE, AFTER_E4},
      {"FEN and no moves", "position fen " + START_FEN_TEXT + " moves\n", "", START_FEN_TEXT},
      {"impossible move", "position startpos moves e2e4 e7e5 g1g3 b8c6\n", NotAMove("g1g3"),
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"},
      {"format text as a move", "position startpos moves e2e4 %s%n\n", NotAMove("%s%n"), AFTER_E4},
      {"high bytes as a move", "position startpos moves e2e4 \xff\xfe\n", NotAMove("\xff\xfe"),
       AFTER_E4},
      {"long word as a move", "position startpos moves e2e4 e7e5" + std::string(40, 'x') + "\n",
       NotAMove("e7e5" + std::string(40, 'x')), AFTER_E4},
      {"missing words",
       "setoption\nsetoption name\nsetoption name MultiPV\nsetoption name Hash value\n", "",
       AFTER_E4},
      {"absurd MultiPV", "setoption name MultiPV value -5\n", "", AFTER_E4},
      {"huge MultiPV", "setoption name MultiPV value 99999999\n", "", AFTER_E4},
      {"absurd ratings",
       "setoption name UCI_Elo value 99999999\nsetoption name UCI_Elo value -99999999\n", "",
       AFTER_E4},
      {"huge table", "setoption name Hash value 99999999\n", HashRefusal(99999999, 32), AFTER_E4},
      {"NUL in a command", Bytes("isr\0eady\n"), "", AFTER_E4},
      {"NUL in a move list", Bytes("position startpos moves d2d4\0 d7d5\n"), "", D4},
      {"NUL alone", Bytes("\0\n\xff\xfe\xfd\n\x80position startpos\n"), "", AFTER_E4},
      // The piece is full whatever its last byte: the tail is no command of its own.
      {"NUL at the border", std::string(PIECE - 1, 'x') + Bytes("\0fen\n"), LINE_IGNORED, AFTER_E4},
      {"NUL at the border of a position line",
       "position startpos moves d2d4" + std::string(PIECE - 28, ' ') + Bytes("\0d7d5 quit\n"), "",
       D4},
      // A NUL ends a line that goes on across pieces as it ends one that fits.
      {"NUL in a long position line",
       "position startpos moves d2d4" + std::string(5000, ' ') + Bytes("\0 d7d5\n"), "", D4},
      {"NUL before a long position line's end",
       Bytes("position startpos moves d2d4\0") + std::string(5000, ' ') + "d7d5 quit\n", "", D4},
      {"over-long line", std::string(5000, 'x') + "\n", LINE_IGNORED, AFTER_E4},
      {"move after padding", std::string(PIECE, ' ') + "e7e5\n", LINE_IGNORED, AFTER_E4},
      {"command after padding", "isready" + std::string(PIECE, ' ') + "quit\n", LINE_IGNORED,
       AFTER_E4},
      // A position line goes on across the pieces, whatever falls on their border.
      {"move cut by the border", PaddedPosition(PIECE - 2) + "\n", "", AFTER_E4_E5_NF3},
      {"move ends at the border", PaddedPosition(PIECE - 4) + "\n", "", AFTER_E4_E5_NF3},
      {"move starts at the border", PaddedPosition(PIECE) + "\n", "", AFTER_E4_E5_NF3},
      {"three pieces", PaddedPosition(2 * PIECE + 1) + "\n", "", AFTER_E4_E5_NF3},
      {"moves across pieces",
       "position startpos moves" + KnightShuffles(400) + std::string(3000, ' ') +
           KnightShuffles(100) + " e2e4\n",
       "", AFTER_E4},
      // More moves than the history holds: those that fit are kept.
      {"thousands of moves", "position startpos moves" + KnightShuffles(1200) + "\n", HISTORY_FULL,
       START_FEN_TEXT},
  };
  Session s;
  ASSERT_TRUE(s.Start(Session::UCI)) << s.Engine().Output();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(s.Ask("position startpos moves e2e4"), "");
    EXPECT_EQ(s.Ask(c.input, true), c.reply);
    EXPECT_EQ(s.Fen(), c.fen);
    std::string output;
    std::string move = s.Think("go nodes 2000", &output);
    EXPECT_TRUE(IsLegalIn(c.fen, move)) << output;
    s.Ask("");  // what follows the move (a full history says so again)
  }
  s.Quit();
}

// A position line read in pieces means what it means in one: wherever a piece ends (inside a
// word, just after it, just after its space), on the moves, on "startpos", on "moves" or inside
// the FEN.
TEST(HostileInputTest, PositionLinesCrossPiecesAnywhere) {
  const std::string START_PLACEMENT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
  const std::string RUY_LOPEZ = "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
  struct Shape {
    std::string head;  // padded with spaces up to the border
    std::string tail;  // its first character lands near the border
    std::string fen;
  };
  const std::vector<Shape> shapes = {
      {"position startpos moves e2e4 e7e5 g1f3 b8c6", "f1b5 a7a6 b5a4 g8f6", RUY_LOPEZ},
      {"position startpos", "moves e2e4 e7e5 g1f3", AFTER_E4_E5_NF3},
      {"position", "startpos moves e2e4 e7e5 g1f3", AFTER_E4_E5_NF3},
      {"position fen " + START_PLACEMENT, "w KQkq - moves e2e4 e7e5 g1f3", AFTER_E4_E5_NF3},
      {"position fen " + START_FEN_TEXT, "moves e2e4 e7e5 g1f3", AFTER_E4_E5_NF3},
  };
  Session s;
  ASSERT_TRUE(s.Start(Session::UCI)) << s.Engine().Output();
  for (const Shape& shape : shapes) {
    for (size_t border : {PIECE, 2 * PIECE}) {
      for (size_t at = border - 8; at <= border + 2; ++at) {
        SCOPED_TRACE(shape.tail + " at " + std::to_string(at));
        std::string line = shape.head + std::string(at - shape.head.size(), ' ') + shape.tail;
        EXPECT_EQ(s.Ask(line), "");
        EXPECT_EQ(s.Fen(), shape.fen);
      }
    }
  }
  s.Quit();
}

// An endless think from an absurd node count still answers and plays when stopped.
TEST(HostileInputTest, NegativeNodeCountThinksUntilStopped) {
  Session s;
  ASSERT_TRUE(s.Start(Session::UCI));
  ASSERT_TRUE(
      s.StartThink("position startpos moves e2e4", "go nodes -1", "info multipv 1 depth 2 "));
  EXPECT_EQ(s.Ask("").find("bestmove"), std::string::npos);
  std::string output;
  EXPECT_TRUE(IsLegalIn(AFTER_E4, s.Think("stop", &output))) << output;
  s.Quit();
}

// Under a clock the move comes before the time runs out, also when the strength limit would
// need far longer for a single iteration (a speed of 0 counts as one node a second) and when
// almost no time is left.
TEST(HostileInputTest, ClockIsNeverOverstepped) {
  struct Case {
    std::string options;
    std::string go;
    long long maxMs;  // well inside the time on the clock
  };
  const std::string ON = "setoption name UCI_LimitStrength value true\n";
  const std::vector<Case> cases = {
      {"setoption name LimitKNPS value 0", "go wtime 4000 btime 4000", 2000},
      {ON + "setoption name UCI_Elo value -99999999", "go wtime 4000 btime 4000", 2000},
      {"setoption name LimitKNPS value 0", "go movetime 300", 2000},
      {ON + "setoption name UCI_Elo value 1200", "go wtime 15 btime 15", 1000},
      {ON + "setoption name UCI_Elo value 1200", "go wtime -5 btime -5", 1000},
      {"setoption name LimitKNPS value 1", "go wtime 4000 btime 4000 winc 100000", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " / " + c.go);
    Session s;
    ASSERT_TRUE(s.Start(Session::UCI));
    ASSERT_EQ(s.Ask(c.options), "");
    std::string output;
    long long ms = 0;
    std::string move = s.Think(c.go, &output, &ms, 30000);
    EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move)) << output;
    EXPECT_LE(ms, c.maxMs) << output;
    s.Quit();
  }
}

// The same in xboard, where the clock arrives in centiseconds.
TEST(HostileInputTest, XboardClockIsNeverOverstepped) {
  for (const char* limit : {"time 400", "time 1", "time -3", "st 0.3"}) {
    SCOPED_TRACE(limit);
    Session s;
    ASSERT_TRUE(s.Start(Session::XBOARD, "LimitKNPS 0\n"));
    ASSERT_EQ(s.Ask(std::string("new\n") + limit), "");
    std::string output;
    long long ms = 0;
    std::string move = s.Think("go", &output, &ms, 30000);
    EXPECT_TRUE(IsLegalIn(START_FEN_TEXT, move)) << output;
    EXPECT_LE(ms, 2000) << output;
    s.Quit();
  }
}

}  // namespace
