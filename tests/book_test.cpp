// The opening book in-process: building from text and PGN, the probe and its odds, the binary
// file, the "book" command, hostile input, and the shipped book.txt.
#include <gtest/gtest.h>
#include <unistd.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "book.h"
#include "notation.h"
#include "search.h"
#include "support.h"

namespace {

// Every test runs in a fresh temporary directory: Init reads "book.bin" and "book.txt" from
// the working directory, and nothing may land in the source tree.
class BookTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitTables();
    m_oldDir = std::filesystem::current_path();
    m_dir = MakeTempDir("vorkin-book-");
    ASSERT_FALSE(m_dir.empty());
    std::filesystem::current_path(m_dir);
    m_book.Clean();
  }
  void TearDown() override {
    std::filesystem::current_path(m_oldDir);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  static void WriteFile(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  // The names in the directory, sorted: what a save leaves beside its book.
  static std::vector<std::string> Entries(const std::string& dir = ".") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The key of the position the moves (SAN or coordinates, space separated) lead to.
  static U64 KeyAfter(const std::string& moves) {
    static Position pos;
    pos.SetInitial();
    std::istringstream words(moves);
    std::string word;
    while (words >> word) {
      Move mv = StrToMove(word.c_str(), pos);
      EXPECT_TRUE(mv && pos.MakeMove(mv)) << moves << ": " << word;
    }
    return HashKey(pos);
  }
  // The count of that position, or -1 when it is not in the book.
  int CountOf(const std::string& moves) const {
    auto it = m_book.m_positions.find(KeyAfter(moves));
    return it == m_book.m_positions.end() ? -1 : it->second;
  }
  void AddLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      m_book.m_pos.SetInitial();
      m_book.ProcessLine(line.c_str());
    }
  }
  static const Position& Start() {
    static Position start;
    start.SetInitial();
    return start;
  }
  // Coordinate text of each of n probes of the start position.
  std::vector<std::string> Probes(int n) {
    std::vector<std::string> choices;
    std::string listing;
    char buf[8];
    for (int i = 0; i < n; ++i)
      choices.push_back(MoveToStrLong(m_book.GetMove(Start(), listing), buf));
    return choices;
  }
  static double Share(const std::vector<std::string>& choices, const std::string& move) {
    return double(std::count(choices.begin(), choices.end(), move)) / double(choices.size());
  }

  std::filesystem::path m_oldDir;
  std::string m_dir;
  Book m_book;
};

struct Expected {
  const char* moves;
  int count;  // -1: not in the book
};

std::string Captured() {
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(BookTest, TextLinesCountEveryPositionReached) {
  struct Case {
    std::vector<std::string> lines;
    int nodes;
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      // Move numbers yield no move and are skipped.
      {{"1. e4 e5 2. Nf3"}, 4, {{"", 1}, {"e4", 1}, {"e4 e5", 1}, {"e4 e5 Nf3", 1}}},
      {{"e4 e5", "e4 c5"}, 4, {{"e4", 2}, {"e4 e5", 1}, {"e4 c5", 1}}},
      // Runs of spaces, a line end on the last word, coordinates, a check sign, and words that
      // name nothing or an illegal move (f6 with the f-pawn pinned) go on from the same spot.
      {{"  e2e4   foo e7e5 Ke7 Qh5 f6 Nc6 Bc4 Nf6 Qxf7+\n"},
       8,
       {{"e4 e5", 1}, {"e4 e5 Qh5 Nc6 Bc4 Nf6", 1}, {"e4 e5 Qh5 Nc6 Bc4 Nf6 Qxf7", 1}}},
      // A tab does not separate: "e4\te5" is read as e4 alone.
      {{"e4\te5 Nf3"}, 2, {{"e4", 1}, {"e4 e5", -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    m_book.Clean();
    AddLines(c.lines);
    EXPECT_EQ(m_book.Nodes(), c.nodes);
    for (const Expected& e : c.expected) EXPECT_EQ(CountOf(e.moves), e.count) << e.moves;
  }
}

TEST_F(BookTest, InitReadsBinaryElseTextElseStartsEmpty) {
  ::testing::internal::CaptureStdout();
  m_book.Init();
  EXPECT_EQ(Captured(), "can't open book.bin\nbook.txt missing: no opening book\n");
  EXPECT_EQ(m_book.Nodes(), 1);
  EXPECT_EQ(CountOf(""), 1);

  // A line longer than 255 characters is read as two lines, each from the start position:
  // the d4 after the break is White's first move, not a reply to e4.
  WriteFile("book.txt", "e4 e5\ne4 c5\ne4" + std::string(300, ' ') + "d4\n");
  ::testing::internal::CaptureStdout();
  m_book.Init();
  EXPECT_EQ(Captured(), "can't open book.bin\nreading book.txt...\nbook.txt: 5 nodes\n");
  EXPECT_EQ(CountOf(""), 1);
  EXPECT_EQ(CountOf("e4"), 3);
  EXPECT_EQ(CountOf("d4"), 1);

  ASSERT_TRUE(m_book.Save("book.bin"));
  ::testing::internal::CaptureStdout();
  m_book.Init();
  EXPECT_EQ(Captured(), "book.bin: 5 nodes\n");
  EXPECT_EQ(CountOf(""), 2);  // counted by Init, then loaded on top
  EXPECT_EQ(CountOf("e4"), 3);
}

TEST_F(BookTest, ListingSortsByCountKeepingGenerationOrderOnTies) {
  struct Case {
    std::vector<std::string> lines;
    const char* listing;
  };
  const std::vector<Case> cases = {
      {{"e2e4"}, "e4 100%"},
      {{"e4", "e4", "e4", "d4", "d4", "Nf3"}, "e4 50%, d4 33%, Nf3 16%"},
      {{"Nf3", "d4", "d4", "e4"}, "d4 50%, e4 25%, Nf3 25%"},
      {{"d4", "e4"}, "e4 50%, d4 50%"},
      {{"Nf3", "c4", "b3"}, "c4 33%, b3 33%, Nf3 33%"},
  };
  for (const Case& c : cases) {
    m_book.Clean();
    AddLines(c.lines);
    std::string listing;
    Move mv = m_book.GetMove(Start(), listing);
    EXPECT_EQ(listing, c.listing);
    EXPECT_NE(mv, Move());
  }
}

TEST_F(BookTest, EachCandidateIsChosenWithItsShareOfTheCounts) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<Expected> shares;  // move and expected per mille
  };
  const std::vector<Case> cases = {
      {{"e2e4"}, {{"e2e4", 1000}}},
      {{"e4", "d4"}, {{"e2e4", 500}, {"d2d4", 500}}},
      // The last candidate gets its full share, not one value of r fewer.
      {{"e4", "e4", "e4", "d4"}, {{"e2e4", 750}, {"d2d4", 250}}},
      {{"e4", "e4", "e4", "d4", "d4", "Nf3"}, {{"e2e4", 500}, {"d2d4", 333}, {"g1f3", 167}}},
  };
  RandSeed(20240601);
  const int probes = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.size());
    m_book.Clean();
    AddLines(c.lines);
    std::vector<std::string> choices = Probes(probes);
    for (const Expected& e : c.shares)
      EXPECT_NEAR(Share(choices, e.moves), e.count / 1000.0, 0.02) << e.moves;
  }
}

TEST_F(BookTest, ChoicesDoNotFollowTheGeneratorsShortCycles) {
  // With two equal counts a remainder of the draw would just alternate.
  AddLines({"e4", "d4"});
  for (uint32_t seed : {0u, 42u, 1700000000u}) {
    RandSeed(seed);
    std::vector<std::string> choices = Probes(8192);
    EXPECT_NEAR(Share(choices, "e2e4"), 0.5, 0.03) << seed;
    for (size_t lag = 1; lag <= 16; ++lag) {
      size_t same = 0;
      for (size_t i = lag; i < choices.size(); ++i) same += choices[i] == choices[i - lag];
      EXPECT_NEAR(double(same) / double(choices.size() - lag), 0.5, 0.05)
          << "seed " << seed << ", lag " << lag;
    }
  }
}

TEST_F(BookTest, AProbeDrawsOnceAndOnlyWhenThereIsAChoice) {
  auto stateAfter = [](auto&& action) {
    RandSeed(7);
    action();
    return Rand32();
  };
  const uint32_t untouched = stateAfter([] {});
  const uint32_t oneDraw = stateAfter([] { Rand64(); });
  std::string listing;

  // After "book clean" the start position has no continuation: no move, no listing, no draw.
  EXPECT_EQ(stateAfter([&] { EXPECT_EQ(m_book.GetMove(Start(), listing), Move()); }), untouched);
  EXPECT_EQ(listing, "");

  // Continuations with count 0 are no candidates.
  m_book.m_positions[KeyAfter("e4")] = 0;
  EXPECT_EQ(stateAfter([&] { EXPECT_EQ(m_book.GetMove(Start(), listing), Move()); }), untouched);
  EXPECT_EQ(listing, "");

  // A position not in the book at all.
  Position pos = Start();
  pos.MakeMove(StrToMove("d4", pos));
  EXPECT_EQ(stateAfter([&] { EXPECT_EQ(m_book.GetMove(pos, listing), Move()); }), untouched);
  EXPECT_EQ(listing, "");

  AddLines({"e4", "d4"});
  EXPECT_EQ(stateAfter([&] { EXPECT_NE(m_book.GetMove(Start(), listing), Move()); }), oneDraw);
}

TEST_F(BookTest, AMoveThatLeavesTheKingInCheckIsNeverACandidate) {
  // The knight on e2 is pinned; the position after its pseudo-legal Nc3 is in the book anyway.
  const char* fens[] = {"4k3/8/8/8/4r3/8/4N3/4K3 w - - 0 1", "4k3/8/8/8/4r3/2N5/8/4K3 b - - 1 1",
                        "4k3/8/8/8/4r3/8/4N3/3K4 b - - 1 1"};
  const int counts[] = {1, 100, 1};
  Position pos;
  for (int i = 2; i >= 0; --i) {
    pos.SetFEN(fens[i]);
    m_book.m_positions[HashKey(pos)] = counts[i];
  }
  std::string listing;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(m_book.GetMove(pos, listing), Move(E1, D1, KW));
  EXPECT_EQ(listing, "Kd1 100%");
}

TEST_F(BookTest, HugeCountsNeitherOverflowTheTotalNorThePercentages) {
  m_book.m_positions[KeyAfter("e4")] = INT32_MAX;
  m_book.m_positions[KeyAfter("d4")] = INT32_MAX;
  m_book.m_positions[KeyAfter("c4")] = INT32_MAX;
  m_book.m_positions[KeyAfter("Nf3")] = 1;
  std::string listing;
  RandSeed(3);
  std::vector<std::string> choices = Probes(6000);
  m_book.GetMove(Start(), listing);
  EXPECT_EQ(listing, "e4 33%, d4 33%, c4 33%, Nf3 0%");
  for (const char* mv : {"e2e4", "d2d4", "c2c4"})
    EXPECT_NEAR(Share(choices, mv), 1 / 3.0, 0.03) << mv;
}

TEST_F(BookTest, SaveWritesLittleEndianRecordsInAscendingKeyOrder) {
  // The start position alone: key 0x1481CABC1E0B57E7 (hash ^ castling KQkq ^ no en passant).
  ASSERT_TRUE(m_book.Save("one.bin"));
  EXPECT_EQ(ReadFile("one.bin"),
            std::string("\xE7\x57\x0B\x1E\xBC\xCA\x81\x14\x01\x00\x00\x00", 12));

  m_book.m_positions.clear();
  m_book.m_positions[0xFFFFFFFFFFFFFFFFull] = -2;
  m_book.m_positions[0x0000000000000001ull] = 0x01020304;
  m_book.m_positions[0x8000000000000000ull] = 0;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(m_book.Save("three.bin"));
  EXPECT_EQ(Captured(), "writing three.bin...\n");
  const std::string expected = std::string("\x01\0\0\0\0\0\0\0\x04\x03\x02\x01", 12) +
                               std::string("\0\0\0\0\0\0\0\x80\0\0\0\0", 12) +
                               std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE\xFF\xFF\xFF", 12);
  EXPECT_EQ(ReadFile("three.bin"), expected);

  // An empty book writes an empty file and says nothing; a file that cannot be created is
  // reported.
  m_book.m_positions.clear();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(m_book.Save("empty.bin"));
  EXPECT_FALSE(m_book.Save("no-such-dir/x.bin"));
  EXPECT_EQ(Captured(), "can't write no-such-dir/x.bin\n");
  EXPECT_EQ(ReadFile("empty.bin"), "");

  // A write that fails (a full disk) is not reported as success.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  m_book.Clean();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(m_book.Save("/dev/full"));
  EXPECT_EQ(Captured(), "writing /dev/full...\ncan't write /dev/full\n");
}

// The file is replaced whole: through a link the link stays and the file it names changes;
// the permissions of the old file carry over, a new one gets those any new file gets; nothing
// is left beside it.
TEST_F(BookTest, SaveReplacesTheFileItNames) {
  namespace fs = std::filesystem;
  AddLines({"e4 e5"});
  ASSERT_TRUE(m_book.Save("book.bin"));
  const std::string small = ReadFile("book.bin");
  fs::permissions("book.bin",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  AddLines({"d4 d5"});
  ASSERT_TRUE(m_book.Save("book.bin"));
  EXPECT_EQ(ReadFile("book.bin").size(), 5u * BOOK_RECORD_SIZE);
#ifndef _WIN32  // where files have no such permissions
  EXPECT_EQ(fs::status("book.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  ASSERT_TRUE(m_book.Save("new.bin"));
#ifndef _WIN32
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(int(fs::status("new.bin").permissions() & fs::perms::all), int(0666 & ~mask));
#endif
  EXPECT_EQ(Entries(), (std::vector<std::string>{"book.bin", "new.bin"}));

  std::error_code ec;
  fs::create_directory("books");
  fs::create_symlink("books/main.bin", "link.bin", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here";
  WriteFile("books/main.bin", small);
  ASSERT_TRUE(m_book.Save("link.bin"));
  EXPECT_TRUE(fs::is_symlink("link.bin"));
  EXPECT_EQ(ReadFile("books/main.bin"), ReadFile("book.bin"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"book.bin", "books", "link.bin", "new.bin"}));
  EXPECT_EQ(Entries("books"), std::vector<std::string>{"main.bin"});
}

#ifndef _WIN32
// A save cut short by the file-size limit, in a child that ignores SIGXFSZ as a shell's
// "ulimit -f" run would not.
TEST_F(BookTest, SaveCutShortLeavesTheOldFile) {
  AddLines({"e4 e5"});
  ASSERT_TRUE(m_book.Save("book.bin"));
  const std::string old = ReadFile("book.bin");
  for (int i = 0; i < 200; ++i) m_book.AddCount(U64(i) * 0x9E3779B97F4A7C15ull, 1);
  std::fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(m_book.Save("book.bin") ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile("book.bin"), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"book.bin"});
}
#endif

TEST_F(BookTest, LoadAddsCounts) {
  AddLines({"e4 e5", "e4 c5", "d4"});
  ASSERT_TRUE(m_book.Save("b.bin"));
  const auto saved = m_book.m_positions;

  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(m_book.Load("b.bin"));
  EXPECT_EQ(Captured(), "b.bin: 5 nodes\n");
  for (const auto& [key, count] : saved) EXPECT_EQ(m_book.m_positions.at(key), 2 * count);

  m_book.Clean();
  ASSERT_TRUE(m_book.Load("b.bin"));
  for (const auto& [key, count] : saved)
    EXPECT_EQ(m_book.m_positions.at(key), key == KeyAfter("") ? count + 1 : count);

  // Complete records load; a short tail is ignored.
  WriteFile("tail.bin", ReadFile("b.bin").substr(0, 2 * BOOK_RECORD_SIZE + 7));
  m_book.m_positions.clear();
  ASSERT_TRUE(m_book.Load("tail.bin"));
  EXPECT_EQ(m_book.Nodes(), 2);

  // Missing files and directories leave the book as it was.
  const auto before = m_book.m_positions;
  std::filesystem::create_directory("dir.bin");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(m_book.Load("missing.bin"));
  EXPECT_FALSE(m_book.Load("dir.bin"));
  EXPECT_EQ(Captured(), "can't open missing.bin\ncan't open dir.bin\n");
  EXPECT_EQ(m_book.m_positions, before);
}

TEST_F(BookTest, LoadedCountsSaturateInsteadOfWrapping) {
  const U64 key = 0x1234;
  m_book.m_positions = {{key, INT32_MAX - 1}, {key + 1, INT32_MIN + 1}, {key + 2, INT32_MAX}};
  ASSERT_TRUE(m_book.Save("big.bin"));
  ASSERT_TRUE(m_book.Load("big.bin"));
  EXPECT_EQ(m_book.m_positions.at(key), INT32_MAX);
  EXPECT_EQ(m_book.m_positions.at(key + 1), INT32_MIN);
  EXPECT_EQ(m_book.m_positions.at(key + 2), INT32_MAX);
  m_book.AddCount(key + 2, 1);
  EXPECT_EQ(m_book.m_positions.at(key + 2), INT32_MAX);

  // Record by record onto the book's count: MAX - 1, +5 saturates at MAX, -10 then gives
  // MAX - 10 (not MAX - 6, as summing the file first would).
  m_book.m_positions = {{key, INT32_MAX - 1}};
  const std::string plus = std::string("\x34\x12\0\0\0\0\0\0\x05\0\0\0", 12);
  const std::string minus = std::string("\x34\x12\0\0\0\0\0\0\xF6\xFF\xFF\xFF", 12);
  WriteFile("two.bin", plus + minus);
  ASSERT_TRUE(m_book.Load("two.bin"));
  EXPECT_EQ(m_book.m_positions.at(key), INT32_MAX - 10);
}

const char* const GAMES_PGN =
    "[Event \"One\"]\n"
    "[Site \"?\"]\n"
    "\n"
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n"
    "\n"
    "[Event \"Two\"]\n"
    "\n"
    "1.d4 d5 2.c4\n"
    "e6 1/2-1/2\n";

TEST_F(BookTest, ImportCountsGamesWithinThePlyLimitForTheChosenColours) {
  struct Case {
    const char* args;
    const char* output;
    int nodes;
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"games.pgn",
       "maxPly = 20\nGames: 1, nodes: 1\rGames: 2, nodes: 7\rGames: 2, nodes: 11\n",
       11,
       {{"", 1}, {"e4 e5 Nf3 Nc6 Bb5 a6", 1}, {"d4 d5 c4 e6", 1}}},
      {"games.pgn 2",
       "maxPly = 2\nGames: 1, nodes: 1\rGames: 2, nodes: 3\rGames: 2, nodes: 5\n",
       5,
       {{"e4 e5", 1}, {"e4 e5 Nf3", -1}, {"d4 d5", 1}}},
      {"games.pgn 8 white",
       "maxPly = 8\nwhite's moves only\nGames: 1, nodes: 1\rGames: 2, nodes: 7\rGames: 2, nodes: "
       "11\n",
       11,
       {{"e4", 1}, {"e4 e5", 0}, {"e4 e5 Nf3", 1}, {"d4 d5 c4 e6", 0}}},
      {"games.pgn 3 both",
       "maxPly = 3\nblack's moves only\nGames: 1, nodes: 1\rGames: 2, nodes: 4\rGames: 2, nodes: "
       "7\n",
       7,
       {{"e4", 0}, {"e4 e5", 1}, {"e4 e5 Nf3", 0}, {"d4 d5 c4", 0}}},
      {"games.pgn x",
       "maxPly = 0\nGames: 1, nodes: 1\rGames: 2, nodes: 1\rGames: 2, nodes: 1\n",
       1,
       {}},
  };
  WriteFile("games.pgn", GAMES_PGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    m_book.Clean();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(m_book.Import(c.args));
    EXPECT_EQ(Captured(), c.output);
    EXPECT_EQ(m_book.Nodes(), c.nodes);
    for (const Expected& e : c.expected) EXPECT_EQ(CountOf(e.moves), e.count) << e.moves;
  }

  // With White's moves only, the engine finds replies as White and none as Black.
  m_book.Clean();
  m_book.Import("games.pgn 20 w");
  std::string listing;
  Position pos = Start();
  EXPECT_NE(m_book.GetMove(pos, listing), Move());
  EXPECT_EQ(listing, "e4 50%, d4 50%");
  pos.MakeMove(StrToMove("e4", pos));
  EXPECT_EQ(m_book.GetMove(pos, listing), Move());
  EXPECT_EQ(listing, "");
  pos.MakeMove(StrToMove("e5", pos));
  EXPECT_EQ(m_book.GetMove(pos, listing), StrToMove("Nf3", pos));
  EXPECT_EQ(listing, "Nf3 100%");
}

// Comments, variations and annotations are no moves, Black's move numbers continue the game,
// and the game ends at its result, at a move that cannot be played, or at the next tags.
TEST_F(BookTest, ImportReadsTheMainLinesOfExportedGames) {
  struct Case {
    const char* name;
    std::string pgn;
    int games;
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"clocks",
       "1. e4 { [%clk 0:03:00] } 1... e5 { [%clk 0:02:59] } 2. Nf3 {[%clk 0:02:58.4]} 2...Nc6",
       1,
       {{"e4 e5 Nf3 Nc6", 1}}},
      {"nested variations",
       "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5 (2... Nf6)) 2... d6) 2. Nf3 (2.f4)",
       1,
       {{"e4 e5 Nf3", 1}, {"e4 c5", -1}, {"e4 e5 f4", -1}}},
      {"a variation starts no game", "1. d4 (1. e4 e5) 1... d5", 1, {{"d4 d5", 1}, {"e4", -1}}},
      {"NAGs and glyphs",
       "1. e4 $1 e5 $2 2. Nf3! $14 Nc6?! 3. Bb5 !? $146",
       1,
       {{"e4 e5 Nf3 Nc6 Bb5", 1}}},
      {"; comments", "1. e4 ; 1. d4 (is here\ne5 ; {\n2. Nf3", 1, {{"e4 e5 Nf3", 1}, {"d4", -1}}},
      {"comments over lines",
       "1. e4 {a long comment\n[%clk 0:01:00] (no variation\n1. d4 ; no game} e5 2. Nf3",
       1,
       {{"e4 e5 Nf3", 1}, {"d4", -1}}},
      {"an unreadable move",
       "1. e4 e5 2. Nf3 Nx6 3. Bb5 a6\n1. d4 d5",
       2,
       {{"e4 e5 Nf3", 1}, {"e4 e5 Nf3 Nc6", -1}, {"d4 d5", 1}}},
      {"an illegal move", "1. e4 e5 2. Ke3 Nc6 3. Nf3", 1, {{"e4 e5", 1}, {"e4 e5 Nf3", -1}}},
      {"glyphs apart from their moves",
       "1. e4 Nf6 2. e5 d5 3. exd6 e.p. cxd6 4. d4 +- Nc6 = 5. Nf3 N Bg4 += 6. Be2 !? *",
       1,
       {{"e4 Nf6 e5 d5 exd6 cxd6 d4 Nc6 Nf3 Bg4 Be2", 1}}},
      {"the result",
       "1. e4 e5 1-0 2. Nf3\n1. d4 d5 1/2-1/2 2. c4 *",
       2,
       {{"e4 e5", 1}, {"e4 e5 Nf3", -1}, {"d4 d5 c4", -1}}},
      {"the next tags",
       "1. e4 e5\n\n[Event \"2\"]\n\n2. Nf3",
       1,
       {{"e4 e5", 1}, {"e4 e5 Nf3", -1}}},
      {"an unclosed variation",
       "1. e4 (1. d4 d5\n[Event \"2\"]\n1. c4 e5",
       2,
       {{"c4 e5", 1}, {"d4", -1}}},
      {"escape lines and castling with zeros",
       "%1. d4\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 0-0",
       1,
       {{"e4 e5 Nf3 Nc6 Bc4 Bc5 O-O Nf6 d3 O-O", 1}, {"d4", -1}}},
      {"move numbers apart", "1 . e4 2 . . . e5", 1, {{"e4 e5", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("game.pgn", c.pgn + "\n");
    m_book.Clean();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(m_book.Import("game.pgn"));
    const std::string output = Captured();
    EXPECT_NE(output.find("Games: " + std::to_string(c.games) +
                          ", nodes: " + std::to_string(m_book.Nodes()) + "\n"),
              std::string::npos)
        << output;
    for (const Expected& e : c.expected) EXPECT_EQ(CountOf(e.moves), e.count) << e.moves;
  }
}

TEST_F(BookTest, ImportFailuresAndOddStarts) {
  const auto before = m_book.m_positions;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(m_book.Import("missing.pgn 8 w"));
  EXPECT_FALSE(m_book.Import(""));
  EXPECT_FALSE(m_book.Import("   "));
  EXPECT_EQ(Captured(), "can't open missing.pgn\n");
  EXPECT_EQ(m_book.m_positions, before);

  // Moves before the first "1." continue from wherever m_pos was left; the start position is
  // added when missing.
  m_book.m_positions.clear();
  m_book.m_pos.SetInitial();
  m_book.ProcessLine("e4");
  WriteFile("tail.pgn", "e5 2.Nf3\n");
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(m_book.Import("tail.pgn"));
  EXPECT_EQ(Captured(), "maxPly = 20\nGames: 0, nodes: 4\n");
  EXPECT_EQ(CountOf(""), 1);
  EXPECT_EQ(CountOf("e4 e5 Nf3"), 1);

  // Tags head such a game as well; the next tags end it.
  m_book.Clean();
  WriteFile("tagged.pgn", "[Event \"X\"]\ne4 e5 Nf3 *\n[Event \"Y\"]\nd4\n");
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(m_book.Import("tagged.pgn"));
  EXPECT_EQ(Captured(), "maxPly = 20\nGames: 0, nodes: 4\n");
  EXPECT_EQ(CountOf("e4 e5 Nf3"), 1);
}

TEST_F(BookTest, BookCommandDispatchesOnTheExactPrefixes) {
  WriteFile("games.pgn", GAMES_PGN);
  Book& book = g_book;
  book.Clean();

  BookCommand("book import games.pgn 2 w");
  EXPECT_EQ(book.Nodes(), 5);
  BookCommand("book save saved.bin");
  EXPECT_EQ(ReadFile("saved.bin").size(), 5u * BOOK_RECORD_SIZE);
  BookCommand("book load saved.bin");
  EXPECT_EQ(book.m_positions.at(KeyAfter("e4")), 2);

  // Nothing else after "book" does anything, and only the exact "book clean" cleans.
  const auto before = book.m_positions;
  ::testing::internal::CaptureStdout();
  for (const char* line : {"book", "book ", "book clean ", "book cleanup", "book foo", "book list",
                           "book import", "book import "})
    BookCommand(line);
  EXPECT_EQ(Captured(), "");
  EXPECT_EQ(book.m_positions, before);

  // The path starts at a fixed offset and is taken as it is.
  ::testing::internal::CaptureStdout();
  BookCommand("book load");
  BookCommand("book load  saved.bin");
  BookCommand("book loadxsaved.bin");
  EXPECT_EQ(Captured(), "can't open \ncan't open  saved.bin\nsaved.bin: 5 nodes\n");
  EXPECT_EQ(book.m_positions.at(KeyAfter("e4")), 3);

  BookCommand("book clean");
  EXPECT_EQ(book.Nodes(), 1);
  EXPECT_EQ(book.m_positions.at(KeyAfter("")), 1);
}

TEST_F(BookTest, HostileFilesNeitherCrashNorHang) {
  std::mt19937 rng(99);
  auto randomBytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& ch : s) ch = char(rng());
    return s;
  };
  auto probeAround = [&] {
    // Random walks from the start: every probe of a garbage book must be harmless.
    std::string listing;
    for (int game = 0; game < 20; ++game) {
      Position pos = Start();
      for (int ply = 0; ply < 12 && PlayRandomMove(pos, rng); ++ply) m_book.GetMove(pos, listing);
    }
  };

  for (size_t size : {0u, 5u, 12u, 13u, 120005u}) {
    WriteFile("book.bin", randomBytes(size));
    ::testing::internal::CaptureStdout();
    m_book.Init();
    Captured();
    EXPECT_EQ(m_book.Nodes(), int(1 + size / BOOK_RECORD_SIZE)) << size;
    probeAround();
  }
  std::filesystem::remove("book.bin");

  // A text book of garbage: binary bytes, NULs, endless lines, stray move-like words.
  std::string text = randomBytes(50000) + "\n" + std::string(100000, 'e') + "\n" +
                     "O-O-O O-O e8=Q exd6 0-0 Nbd2 1.e4 ... e2e4e7e5\n";
  WriteFile("book.txt", text);
  ::testing::internal::CaptureStdout();
  m_book.Init();
  EXPECT_NE(Captured().find("book.txt: "), std::string::npos);
  EXPECT_GE(CountOf(""), 1);
  probeAround();

  // PGN with long lines, binary bytes, nested comments and variations, and a game longer than
  // the undo stack.
  std::string longGame;
  for (int i = 0; i < 400; ++i) longGame += "Nf3 Nf6 Ng1 Ng8 ";
  const std::string pgn =
      "[Event \"x\"]\n1. e4 {a {nested} comment (1. d4 d5)} e5 (1... c5 (1... e6 2. d4)) 2. Nf3\n" +
      std::string(10000, '(') + std::string(10000, '{') + " 1.\n" + randomBytes(30000) + "\n" +
      std::string(9000, 'x') + " 1. d4\n1. " + longGame + "\n[" + randomBytes(5000) + "\n" +
      std::string("1") + "\n1\n";
  WriteFile("bad.pgn", pgn);
  m_book.Clean();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(m_book.Import("bad.pgn 1000"));
  const std::string output = Captured();
  EXPECT_NE(output.find("\nGames: "), std::string::npos) << output.substr(0, 200);
  EXPECT_GE(CountOf(""), 1);
  probeAround();
}

// The shipped book.txt, read piece by piece as Init reads it: every line fits in one piece and
// holds 6 to 12 plies; every word is the right move number or the exact SAN of a legal move,
// with "+" exactly when it checks.
TEST_F(BookTest, ShippedBookIsCleanLegalText) {
  const std::string path = std::string(VORKIN_SOURCE_DIR) + "/" + BOOK_TXT;
  FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr) << path;
  static Position pos;
  char piece[BOOK_TEXT_PIECE + 1];
  int lineNo = 0;
  while (std::fgets(piece, sizeof piece, file) != nullptr) {
    ++lineNo;
    const std::string line = piece;
    ASSERT_TRUE(!line.empty() && line.back() == '\n') << "line " << lineNo << " is too long";
    pos.SetInitial();
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (pos.m_side == WHITE && word == std::to_string(pos.m_ply / 2 + 1) + ".") continue;
      const bool check = word.back() == '+';
      const std::string san = check ? word.substr(0, word.size() - 1) : word;
      char buf[8];
      Move mv = StrToMove(san.c_str(), pos);
      if (!mv || MoveToStrShort(mv, pos, buf) != san || !pos.MakeMove(mv) ||
          pos.InCheck() != check) {
        ADD_FAILURE() << "line " << lineNo << ", word \"" << word << "\": " << line;
        break;
      }
    }
    EXPECT_GE(pos.m_ply, 6) << "line " << lineNo << ": " << line;
    EXPECT_LE(pos.m_ply, 12) << "line " << lineNo << ": " << line;
  }
  std::fclose(file);

  WriteFile(BOOK_TXT, ReadFile(path));
  ::testing::internal::CaptureStdout();
  m_book.Init();
  const std::string output = Captured();
  EXPECT_NE(output.find("reading book.txt...\n"), std::string::npos) << output;
  std::string listing;
  EXPECT_NE(m_book.GetMove(Start(), listing), Move());
  std::printf("book.txt: %d lines, %d nodes; start: %s\n", lineNo, m_book.Nodes(), listing.c_str());
}

}  // namespace
