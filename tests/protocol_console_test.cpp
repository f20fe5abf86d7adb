// The console and position commands through the real binary: board, fen, list, load, mirror,
// new, perft, setboard, undo, remove, force, moves typed as text, eval and mt.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "protocol_session.h"

namespace {

// Written without the two counters, just as the engine prints a FEN, so one string serves as both
// input and expected reply.
const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

// Ask sends one line and returns the output up to and including the next prompt. The session keeps
// its state between calls, so the order of commands within a test matters.
class ConsoleTest : public ConsoleSessionTest {
protected:
  std::string Fen() { return Ask("fen"); }
  // The engine answers "fen" with the text, an empty line and the prompt.
  static std::string FenReply(const std::string& fen, const std::string& prompt) {
    return fen + "\n\n" + prompt;
  }
  // Sends each line and expects nothing but the prompt in reply.
  void Quietly(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      std::string reply = Ask(line);
      // The whole reply has to match, so any message before the prompt fails. The prompt names the
      // side to move and the full move number.
      EXPECT_TRUE(std::regex_match(reply, std::regex("(White|Black)\\([0-9]+\\): ")))
          << line << " -> " << reply;
    }
  }
};

// A depth that is missing, zero, negative or not a number counts as depth 1, hence the 20 nodes.
// Commands may be shortened, as "per" shows.
TEST_F(ConsoleTest, PerftTotals) {
  struct Case {
    std::string setup;  // setboard text, or empty for the start position
    std::string command;
    std::string nodes;
  };
  const std::vector<Case> cases = {
      {"", "perft", "20"},     {"", "perft 1", "20"},
      {"", "perft 0", "20"},   {"", "perft -2", "20"},
      {"", "perft x", "20"},   {"", "perft 2", "400"},
      {"", "perft 3", "8902"}, {"", "perft 4", "197281"},
      {"", "per 2", "400"},    {KIWIPETE, "perft 3", "97862"},
  };
  // Time and speed differ from run to run, so only their format is fixed and just the node count
  // is captured. The closing anchor ensures that nothing follows the prompt.
  const std::regex totals(
      "\n Nodes: ([0-9]+)\n Time:  [0-9]+\\.[0-9]{6}\n Knps:  [0-9]+\\.[0-9]{6}\n\n"
      "White\\(1\\): $");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup + " / " + c.command);
    Ask("setboard " + (c.setup.empty() ? START_FEN_TEXT : c.setup));
    std::string reply = Ask(c.command);
    std::smatch m;
    // A search and not a full match, because the list of root moves precedes the totals.
    ASSERT_TRUE(std::regex_search(reply, m, totals)) << reply;
    EXPECT_EQ(m[1].str(), c.nodes);
    // The game position is not touched.
    EXPECT_EQ(Fen(), FenReply(c.setup.empty() ? START_FEN_TEXT : c.setup, "White(1): "));
  }
}

// Pins the order of move generation: pawns from the h-file to the a-file, single step before
// double, then the knights. Each of the 20 moves has 20 replies, which add up to 400.
TEST_F(ConsoleTest, PerftListsRootMovesInGenerationOrder) {
  const std::string reply = Ask("perft 2");
  const std::string roots =
      "\n h2h3 - 20\n h2h4 - 20\n g2g3 - 20\n g2g4 - 20\n f2f3 - 20\n f2f4 - 20\n"
      " e2e3 - 20\n e2e4 - 20\n d2d3 - 20\n d2d4 - 20\n c2c3 - 20\n c2c4 - 20\n"
      " b2b3 - 20\n b2b4 - 20\n a2a3 - 20\n a2a4 - 20\n g1h3 - 20\n g1f3 - 20\n"
      " b1c3 - 20\n b1a3 - 20\n\n Nodes: 400\n";
  // Only the start is compared, since the time and speed lines that follow vary.
  EXPECT_EQ(reply.substr(0, roots.size()), roots);
}

TEST_F(ConsoleTest, PerftRefusesDepthsBeyondItsLists) {
  EXPECT_EQ(Ask("perft 64"), "Perft depth 64 refused: at most 63\nWhite(1): ");
  // The number saturates at INT_MAX while being read, so the refusal shows 2147483647 and not the
  // typed text.
  EXPECT_EQ(Ask("perft 99999999999"), "Perft depth 2147483647 refused: at most 63\nWhite(1): ");
}

// Lines typed during a perft are read after each root move: "exit" (or "ex") stops it at
// once without totals, anything else is dropped.
TEST_F(ConsoleTest, PerftStopsOnExitBetweenRootMoves) {
  struct Case {
    std::string input;  // sent in one piece, so every line waits before the first root move ends
    std::string reply;
  };
  // One waiting line is consumed per root move. In the last case "e" is dropped after h2h3 and
  // "isready" after h2h4, then "exit now" stops the count after g2g3, so three moves are printed.
  // The first word is enough to recognise the exit.
  const std::vector<Case> cases = {
      {"perft 5\nexit\n", "\n h2h3 - 181044\nWhite(1): "},
      {"perft 5\nex\n", "\n h2h3 - 181044\nWhite(1): "},
      {"perft 3\ne\nisready\nexit now\n", "\n h2h3 - 380\n h2h4 - 420\n g2g3 - 420\nWhite(1): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Ask would wait for the prompt before the next line could go out; raw sending queues all the
    // lines at once.
    ASSERT_TRUE(m_engine.SendRaw(c.input));
    auto reply = m_engine.ReadUntilPrompt();
    ASSERT_TRUE(reply) << m_engine.Output();
    EXPECT_EQ(*reply, c.reply);
  }
}

TEST_F(ConsoleTest, ListShowsEveryGeneratedMove) {
  EXPECT_EQ(Ask("list"),
            "h2h3 h2h4 g2g3 g2g4 f2f3 f2f4 e2e3 e2e4 d2d3 d2d4 c2c3 c2c4 b2b3 b2b4 a2a3 a2a4 "
            "g1h3 g1f3 b1c3 b1a3  -- total 20 moves\nWhite(1): ");
  // Moves that leave the own king attacked are listed too: the pinned knight's moves here.
  Ask("setboard 4k3/4r3/8/8/8/8/4N3/4K3 w - -");
  std::string reply = Ask("lis");  // "li" is "limit", which comes first
  EXPECT_NE(reply.find("e2c3"), std::string::npos) << reply;
  // The knight has six moves from e2, all illegal because of the rook on e7, and the king has
  // four: d1, d2, f1 and f2.
  EXPECT_NE(reply.find(" -- total 10 moves\n"), std::string::npos) << reply;
}

TEST_F(ConsoleTest, SetboardAndFenRoundTrip) {
  struct Case {
    std::string setboard;
    std::string fen;
    std::string prompt;
  };
  // The counters are not written back by "fen", but the move number shows in the prompt, as in
  // Black(40). The en passant square e6 is kept although no white pawn can capture there.
  const std::vector<Case> cases = {
      {KIWIPETE, KIWIPETE, "White(1): "},
      {START_FEN_TEXT + " 0 1", START_FEN_TEXT, "White(1): "},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6", "White(2): "},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 5 40", "r3k2r/8/8/8/8/8/8/4K3 b kq -", "Black(40): "},
      {"8/8/8/8/8/8/8/8 w - -", "8/8/8/8/8/8/8/8 w - -", "White(1): "},
      {"  4k3/8/8/8/8/8/8/4K3   w  -  -", "4k3/8/8/8/8/8/8/4K3 w - -", "White(1): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setboard);
    EXPECT_EQ(Ask("setboard " + c.setboard), c.prompt);
    EXPECT_EQ(Fen(), FenReply(c.fen, c.prompt));
  }
  // Too short or missing texts leave the position alone.
  Ask("setboard " + KIWIPETE);
  // Each of these is turned down without a message, so only the following "fen" shows that nothing
  // changed.
  Quietly({"setboard", "setboard ", "setboard 8/8"});
  EXPECT_EQ(Fen(), FenReply(KIWIPETE, "White(1): "));
  // Unlike "perft" or "list", this command must be spelled in full.
  EXPECT_EQ(Ask("setboar " + START_FEN_TEXT),
            "Unknown command: setboar " + START_FEN_TEXT + "\nWhite(1): ");
}

TEST_F(ConsoleTest, MovesAsTextThenUndoAndRemove) {
  // After "force" the engine does not answer, so the test can enter the moves of both sides.
  EXPECT_EQ(Ask("force"), "White(1): ");
  EXPECT_EQ(Ask("e2e4"), "Black(1): ");
  // Short algebraic and coordinate notation can be mixed freely within a game.
  EXPECT_EQ(Ask("e5"), "White(2): ");
  EXPECT_EQ(Ask("Nf3+"), "Black(2): ");  // trailing characters after the move are allowed
  EXPECT_EQ(Ask("b8c6"), "White(3): ");
  EXPECT_EQ(Ask("Bb5"), "Black(3): ");
  EXPECT_EQ(Ask("Nf6"), "White(4): ");
  EXPECT_EQ(Ask("O-O"), "Black(4): ");
  EXPECT_EQ(Fen(), FenReply("r1bqkb1r/pppp1ppp/2n2n2/1B2p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq -",
                            "Black(4): "));
  // Not a move of this position, and not a command.
  EXPECT_EQ(Ask("e2e4"), "Unknown command: e2e4\nBlack(4): ");
  // "undo" takes back one half-move, "remove" two. From Black(4), undoing the castling gives
  // White(4); removing Nf6 and Bb5 then gives White(3).
  EXPECT_EQ(Ask("undo"), "White(4): ");
  EXPECT_EQ(Ask("remove"), "White(3): ");
  EXPECT_EQ(Fen(),
            FenReply("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", "White(3): "));
  EXPECT_EQ(Ask("u"), "Black(2): ");
  EXPECT_EQ(Ask("un"), "White(2): ");
  EXPECT_EQ(Ask("remove"), "White(1): ");
  // With an empty history both commands print just the prompt and leave the start position in
  // place.
  EXPECT_EQ(Ask("undo"), "White(1): ");  // nothing left to take back
  EXPECT_EQ(Ask("remove"), "White(1): ");
  EXPECT_EQ(Fen(), FenReply(START_FEN_TEXT, "White(1): "));
  // "undo" may be shortened to a single letter, "remove" may not be shortened even by one.
  EXPECT_EQ(Ask("remov"), "Unknown command: remov\nWhite(1): ");
}

// The knight is pinned by the rook on e7. Its move is recognised, so no "Unknown command" appears,
// but it is not played.
TEST_F(ConsoleTest, MoveIntoCheckIsRefusedSilently) {
  Quietly({"force", "setboard 4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e2c3"});
  EXPECT_EQ(Fen(), FenReply("4k3/4r3/8/8/8/8/4N3/4K3 w - -", "White(1): "));
}

TEST_F(ConsoleTest, BoardShowsPiecesAndMovesMade) {
  const std::string startBoard =
      "\n r n b q k b n r\n p p p p p p p p\n - - - - - - - -\n - - - - - - - -\n"
      " - - - - - - - -\n - - - - - - - -\n P P P P P P P P\n R N B Q K B N R\n";
  // Without moves in the history the board is followed directly by an empty line and the prompt.
  EXPECT_EQ(Ask("board"), startBoard + "\nWhite(1): ");
  Quietly({"force", "e2e4", "e7e5"});
  // The moves made are listed in coordinate notation below the board, all on one line.
  EXPECT_EQ(Ask("b"),
            "\n r n b q k b n r\n p p p p - p p p\n - - - - - - - -\n - - - - p - - -\n"
            " - - - - P - - -\n - - - - - - - -\n P P P P - P P P\n R N B Q K B N R\n"
            "\n e2e4 e7e5 \n \nWhite(2): ");
  // A new set-up starts a new history.
  Ask("new");
  EXPECT_EQ(Ask("board"), startBoard + "\nWhite(1): ");
}

TEST_F(ConsoleTest, MirrorSwapsColours) {
  Ask("mirror");
  EXPECT_EQ(Fen(), FenReply("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", "Black(1): "));
  Ask("new");
  // After e2e4 Black is to move with e3 as en passant square. Mirroring turns this into a black
  // pawn on e5, White to move and e6, so the en passant square has to be flipped along with the
  // board and the side.
  Quietly({"force", "e2e4", "mi"});
  EXPECT_EQ(Fen(),
            FenReply("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6", "White(1): "));
}

TEST_F(ConsoleTest, NewRestoresTheStartPosition) {
  Quietly({"setboard " + KIWIPETE, "new"});
  EXPECT_EQ(Fen(), FenReply(START_FEN_TEXT, "White(1): "));
  // The command must be complete; a shortened form neither resets the game nor passes as a move.
  EXPECT_EQ(Ask("ne"), "Unknown command: ne\nWhite(1): ");
}

// Both colours have the same pieces on mirrored squares, so their terms must cancel whichever side
// is to move. A term counted for one colour only would show up here.
TEST_F(ConsoleTest, EvalOfSymmetricPositionsIsZero) {
  EXPECT_EQ(Ask("eval"), "eval = 0\nWhite(1): ");
  Ask("mirror");
  EXPECT_EQ(Ask("e"), "eval = 0\nBlack(1): ");
}

TEST_F(ConsoleTest, LoadReadsTheNumberedLine) {
  m_engine.WriteFile("two.fen", KIWIPETE + "\n4k3/8/8/8/8/8/8/4K3 b - - 0 1\n");
  // The last line has no newline and must still be loaded.
  m_engine.WriteFile("noeol.fen", "8/8/8/8/8/8/8/K6k w - -");
  struct Case {
    std::string command;
    std::string reply;
    std::string fen;  // afterwards
  };
  const std::string kingsOnly = "4k3/8/8/8/8/8/8/4K3 b - -";
  // The cases run in one session and build on each other: a failed load keeps the position of the
  // last successful one. Lines count from 1, which is also the default, and "x" is refused like 0.
  // The file name is echoed literally, so "%s%n" must not act as a format.
  const std::vector<Case> cases = {
      {"load two.fen", KIWIPETE + "\n\nWhite(1): ", KIWIPETE},
      {"load two.fen 2", kingsOnly + " 0 1\n\nBlack(1): ", kingsOnly},
      {"lo two.fen 1", KIWIPETE + "\n\nWhite(1): ", KIWIPETE},
      {"load two.fen 3", "Incorrect line number\nWhite(1): ", KIWIPETE},
      {"load two.fen 0", "Incorrect line number\nWhite(1): ", KIWIPETE},
      {"load two.fen -1", "Incorrect line number\nWhite(1): ", KIWIPETE},
      {"load two.fen x", "Incorrect line number\nWhite(1): ", KIWIPETE},
      {"load noeol.fen", "8/8/8/8/8/8/8/K6k w - -\n\nWhite(1): ", "8/8/8/8/8/8/8/K6k w - -"},
      {"load missing.fen", "Can't open file: missing.fen\nWhite(1): ", "8/8/8/8/8/8/8/K6k w - -"},
      {"load %s%n.fen", "Can't open file: %s%n.fen\nWhite(1): ", "8/8/8/8/8/8/8/K6k w - -"},
      {"load", "White(1): ", "8/8/8/8/8/8/8/K6k w - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string reply = Ask(c.command);
    EXPECT_EQ(reply, c.reply);
    // The last line of the reply is the prompt. For a reply without any newline rfind gives npos,
    // and adding 1 wraps to 0, which selects the whole reply.
    std::string prompt = reply.substr(reply.rfind('\n') + 1);
    EXPECT_EQ(Fen(), FenReply(c.fen, prompt));
  }
}

TEST_F(ConsoleTest, MtPrintsEachLineAndKeepsTheGamePosition) {
  m_engine.WriteFile("sym.epd",
                     START_FEN_TEXT + " bm e4;\n" + KIWIPETE + "\n4k3/8/8/8/8/8/8/4K3 w - -\n");
  Quietly({"force", "d2d4", "d7d5"});
  // The saved reply includes the prompt, so the comparison further down covers the side to move
  // and move number as well as the board.
  const std::string before = Fen();
  // The lines are echoed exactly as they stand in the file, the "bm e4;" included, followed by one
  // empty line.
  EXPECT_EQ(Ask("mt sym.epd"),
            START_FEN_TEXT + " bm e4;\n" + KIWIPETE + "\n4k3/8/8/8/8/8/8/4K3 w - -\n\nWhite(2): ");
  EXPECT_EQ(Fen(), before);
  // The history came back too.
  std::string board = Ask("board");
  EXPECT_NE(board.find("\n d2d4 d7d5 \n"), std::string::npos) << board;
  EXPECT_EQ(Ask("mt missing.epd"), "Can't open file: missing.epd\nWhite(2): ");
  EXPECT_EQ(Ask("mt"), "White(2): ");
  // One letter is not enough for either "mt" or "mirror", although "mi" is accepted for the
  // latter.
  EXPECT_EQ(Ask("m"), "Unknown command: m\nWhite(2): ");
}

// A long game must not overrun the history the search needs below the game position.
TEST_F(ConsoleTest, GameMovesStopWhenTheHistoryIsFull) {
  std::string shuffle;
  for (int i = 0; i < 132; ++i) shuffle += "g1f3\ng8f6\nf3g1\nf6g8\n";  // 528 moves
  Ask("force");
  ASSERT_TRUE(m_engine.SendRaw(shuffle));
  // Every move prints a prompt of its own, so waiting for just any prompt would stop after the
  // first. 528 half-moves are 264 full moves, so White(265) appears only once the last one has
  // been played.
  ASSERT_TRUE(m_engine.ReadUntil("White(265): "))
      << m_engine.Output().substr(m_engine.Output().size() - 200);
  EXPECT_EQ(Ask("g1f3"), "Move not played: the game history is full (528 moves)\nWhite(265): ");
  EXPECT_EQ(Fen(), FenReply(START_FEN_TEXT, "White(265): "));
  // Nor does the engine think when its move could not be played.
  EXPECT_EQ(Ask("go"), "Move not played: the game history is full (528 moves)\nWhite(265): ");
  // The refused "go" must not leave the engine trying to answer: a typed move gets the same
  // refusal.
  EXPECT_EQ(Ask("g1f3"), "Move not played: the game history is full (528 moves)\nWhite(265): ");
  // Switches the engine back to entering moves only, so that it does not reply to f6g8 below.
  Ask("force");
  // Taking one move back frees exactly one place, and the next move fills it again.
  EXPECT_EQ(Ask("undo"), "Black(264): ");
  EXPECT_EQ(Ask("f6g8"), "White(265): ");
  // Even with the game history full, the undo stack has room for a tree below the game position,
  // so the normal count of 400 is reached.
  std::string reply = Ask("perft 2");
  EXPECT_NE(reply.find("\n Nodes: 400\n"), std::string::npos);
}

// Inconsistent set-ups are accepted as text; the commands that work on them must survive.
TEST_F(ConsoleTest, OddPositionsDoNotBreakTheCommands) {
  const std::vector<std::string> positions = {
      "8/8/8/8/8/8/8/8 w KQkq -",
      "K7/8/8/8/8/8/8/8 b - -",
      "PPPPPPPP/8/8/8/8/8/8/pppppppp w - -",
      "pppppppp/8/8/8/8/8/8/PPPPPPPP b - -",
      "4k3/8/8/8/8/8/8/4K2R w KQkq -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq h9",
      "4k3/8/8/8/8/8/8/4K3 w - e4",
      "\x01\xff%s%n zz 99 -7 abc",
  };
  for (const std::string& fen : positions) {
    SCOPED_TRACE(fen);
    Ask("setboard " + fen);
    // The second "list" runs move generation on the mirrored position as well.
    for (const char* command : {"list", "board", "eval", "fen", "perft 2", "mirror", "list"}) {
      std::string reply = Ask(command);
      // Only the end of the prompt is required, which shows that the process is still alive and
      // answering. The length test keeps the subtraction from wrapping on a very short reply.
      ASSERT_EQ(reply.substr(reply.size() < 3 ? 0 : reply.size() - 3), "): ")
          << command << ": " << reply;
    }
  }
}

#ifndef _WIN32
// Starts its own process, because the terminal mode has to be chosen at start-up.
TEST(ConsoleTerminalTest, WhitePiecesAreBoldWhenInputIsATerminal) {
  EngineProcess e;
  ASSERT_TRUE(e.Start(true));
  // The first prompt must be consumed here, or the reply to "board" would begin with it.
  ASSERT_TRUE(e.ReadUntilPrompt()) << e.Output();
  std::string board = e.Ask("board");
  // Black pieces and empty squares carry only the reset sequence after the character; white pieces
  // also have the bold sequence before it.
  const std::string black = " r\33[m n\33[m b\33[m q\33[m k\33[m b\33[m n\33[m r\33[m\n";
  const std::string white =
      "\33[1m R\33[m\33[1m N\33[m\33[1m B\33[m\33[1m Q\33[m"
      "\33[1m K\33[m\33[1m B\33[m\33[1m N\33[m\33[1m R\33[m\n";
  EXPECT_EQ(board.substr(0, 1 + black.size()), "\n" + black);
  EXPECT_NE(board.find(" -\33[m -\33[m -\33[m -\33[m -\33[m -\33[m -\33[m -\33[m\n"),
            std::string::npos);
  EXPECT_NE(board.find(white + "\nWhite(1): "), std::string::npos) << board;
  EXPECT_EQ(e.Ask("foo"), "Unknown command: foo\nWhite(1): ");
  e.Send("quit");
  // Waiting for the exit code confirms that "quit" ends the process normally.
  EXPECT_EQ(e.WaitExit(), 0);
}
#endif

}  // namespace
