/*
 * Checks the conversion between moves and text in both directions, and the verdict on finished
 * games, from tables of FEN positions. Writing starts from a move picked by its coordinate text,
 * while reading starts from typed text and compares the move found in coordinate form. The
 * game-over test relies on the reader too, since it plays its opening moves from short text.
 * Writing and the verdict must also leave the position as they found it, so both tests compare it
 * with a copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "notation.h"
#include "support.h"

namespace {

class NotationTest : public ::testing::Test {
protected:
  void SetUp() override { InitTables(); }
};

// In the three-queen rows, h4 shares its file with h1 and its rank with e4, so it needs both
// letters and digits: Qh4xe1. The e4 queen is alone on its file and h1 alone on its rank, so one
// character is enough for each.
TEST_F(NotationTest, ShortText) {
  const struct {
    const char* fen;
    const char* move;
    const char* san;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "Nf3"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "exd6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e1f1", "Kf1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h8", "Rxh8"},
      {"1r5k/P3P3/8/8/8/8/8/4K3 w - -", "e7e8q", "e8=Q"},
      {"1r5k/P3P3/8/8/8/8/8/4K3 w - -", "a7b8n", "axb8=N"},
      // Twins: the file if it tells them apart, else the rank, else both.
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", "b1d2", "Nbd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", "f3d2", "Nfd2"},
      {"4k3/8/8/8/8/4R3/8/4R1K1 w - -", "e1e2", "R1e2"},
      {"4k3/8/8/8/8/4R3/8/4R1K1 w - -", "e3e2", "R3e2"},
      {"4k3/8/8/8/4Q2Q/8/K7/4r2Q w - -", "h4e1", "Qh4xe1"},
      {"4k3/8/8/8/4Q2Q/8/K7/4r2Q w - -", "e4e1", "Qexe1"},
      {"4k3/8/8/8/4Q2Q/8/K7/4r2Q w - -", "h1e1", "Q1xe1"},
      // A twin that may not move (pinned) does not count.
      {"4k3/8/8/8/8/5N2/8/KN5r w - -", "f3d2", "Nd2"},
  };
  for (const auto& c : cases) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen));
    Position before = pos;
    Move mv = FindMove(pos, c.move);
    ASSERT_TRUE(mv) << c.fen << " " << c.move;
    // The longest texts here, such as axb8=N, take six characters and the terminator, seven of the
    // eight bytes.
    char buf[8];
    EXPECT_STREQ(MoveToStrShort(mv, pos, buf), c.san) << c.fen;
    // Telling whether a twin is pinned is a question of legality; an equal hash and undo depth
    // show that no trial move was left on the board.
    EXPECT_EQ(pos.m_hash, before.m_hash);
    EXPECT_EQ(pos.m_undoSize, before.m_undoSize);
  }
}

TEST_F(NotationTest, ReadingMoves) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
  const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
  const char* promote = "8/4P3/8/8/8/8/k7/4K3 w - -";
  const struct {
    const char* fen;
    const char* text;
    const char* move;  // coordinate text, "" for none
  } cases[] = {
      {start, "e2e4", "e2e4"},
      {start, "e4", "e2e4"},
      {start, "Nf3+", "g1f3"},
      {start, "e2e4 e7e5", "e2e4"},
      {start, "quit", ""},
      {start, "new", ""},
      {start, "nf3", ""},  // letters are case-sensitive
      {start, "e5", ""},
      {castles, "O-O-O", "e1c1"},
      {castles, "O-O", "e1g1"},
      {castles, "O-O+", "e1g1"},
      {castles, "0-0", ""},
      {promote, "e7e8q", "e7e8q"},
      {promote, "e8=N", "e7e8n"},
      {promote, "e7e8", ""},
      {promote, "e8Q", ""},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", "Nd2", ""},  // ambiguous
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", "Nbd2", "b1d2"},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "Nc3", "e2c3"},  // named, though MakeMove refuses it
  };
  for (const auto& c : cases) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen));
    Move mv = StrToMove(c.text, pos);
    char buf[8];
    // An empty move counts as "", so rows that expect no move compare like the others.
    EXPECT_EQ(std::string(mv ? MoveToStrLong(mv, buf) : ""), c.move) << c.text;
  }
}

TEST_F(NotationTest, GameOver) {
  const struct {
    const char* fen;
    // Short-text moves split by single spaces, played before the verdict; "" judges the FEN
    // position itself.
    const char* moves;
    const char* result;  // nullptr: the game goes on
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "f3 e5 g4 Qh4",
       "0-1 {Black mates}\n"},
      {"k7/1Q6/1K6/8/8/8/8/8 b - -", "", "1-0 {White mates}\n"},
      {"k7/8/1Q6/8/8/8/8/7K b - -", "", "1/2-1/2 {Draw: stalemate}\n"},
      {"4k3/8/8/8/8/8/8/4KN2 w - -", "", "1/2-1/2 {Draw: material}\n"},
      {"4k3/8/8/8/8/8/8/4K3 b - -", "", "1/2-1/2 {Draw: material}\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "", nullptr},
      {"4k3/8/8/8/8/8/8/4KR2 w - -", "", nullptr},
  };
  for (const auto& c : cases) {
    Position pos;
    ASSERT_TRUE(pos.SetFEN(c.fen));
    std::string moves = c.moves;
    for (size_t at = 0; at < moves.size();) {
      size_t end = moves.find(' ', at);
      // The last word has no space after it. Left at npos, end + 1 would wrap to 0 and the loop
      // would start again at the first word.
      if (end == std::string::npos) end = moves.size();
      std::string word = moves.substr(at, end - at);
      ASSERT_TRUE(pos.MakeMove(StrToMove(word.c_str(), pos))) << word;
      at = end + 1;
    }
    // Copied after the moves are played, so only changes made by IsGameOver can show.
    Position before = pos;
    char buf[32];
    EXPECT_EQ(IsGameOver(pos, buf), c.result != nullptr) << c.fen;
    // The buffer starts uninitialised, so it is read only where a result is expected.
    if (c.result != nullptr) {
      EXPECT_STREQ(buf, c.result) << c.fen;
    }
    EXPECT_EQ(pos.m_hash, before.m_hash);
    EXPECT_EQ(pos.m_undoSize, before.m_undoSize);
  }
}

}  // namespace
