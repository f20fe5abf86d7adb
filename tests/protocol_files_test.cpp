// The engine's files through the real binary: PGN import as exporters write it, book saves that
// cannot be completed, books read from endless streams, and the moves of EPD records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine_process.h"

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(VORKIN_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A console session in a fresh directory, without book.txt: the book starts with the start
// position only.
class FilesTest : public ::testing::Test {
protected:
  void SetUp() override { SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE(); }
  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(m_engine.Errors(), "");
  }
  // Starts the engine and returns its start-up messages from the book's on.
  std::string Start() {
    if (!m_engine.Start()) return "not started";
    auto reply = m_engine.ReadUntilPrompt();
    if (!reply) return "no prompt: " + m_engine.Output();
    size_t at = reply->find("can't open book.bin");
    if (at == std::string::npos) at = reply->find("book.bin:");
    return WithoutPrompt(at == std::string::npos ? *reply : reply->substr(at));
  }
  static std::string WithoutPrompt(const std::string& reply) {
    static const std::regex prompt("(White|Black)\\([0-9]+\\): $");
    return std::regex_replace(reply, prompt, "");
  }
  void Quit() {
    m_engine.Send("quit");
    EXPECT_EQ(m_engine.WaitExit(), 0);
  }
  // The reply to a command without the prompt that follows it.
  std::string Ask(const std::string& line) { return WithoutPrompt(m_engine.Ask(line)); }
  // The "bk" listing of the position the moves lead to.
  std::string ListingAfter(const std::vector<std::string>& moves) {
    Ask("new");
    Ask("force");
    for (const std::string& mv : moves) Ask(mv);
    std::string listing = Ask("bk");
    return listing.size() >= 3 ? listing.substr(1, listing.size() - 3) : "bad reply: " + listing;
  }

  EngineProcess m_engine;
};

// ---- PGN import ----

class PgnImportTest : public FilesTest {};

TEST_F(PgnImportTest, ExportsCountTheirMainLinesOnly) {
  struct Case {
    std::vector<std::string> moves;
    const char* listing;
  };
  const std::vector<Case> cases = {
      // Five games: "1..." after a clock comment continues the game.
      {{}, "e4 40%, d4 20%, c4 20%, Nf3 20%"},
      {{"e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6", "Be3", "e5", "Nb3"},
       "Be6 100%"},
      {{"c4", "e5", "Nc3", "Nf6", "g3", "d5", "cxd5", "Nxd5", "Bg2"}, "Nb6 100%"},
      // Nested variations stay out of the main line, which goes on after them, after a comment
      // over three lines and after a ";" comment.
      {{"d4", "Nf6", "c4", "e6", "Nc3"}, "Bb4 100%"},
      {{"d4", "Nf6", "c4", "e6", "Nc3", "Bb4"}, "e3 100%"},
      {{"d4", "Nf6", "c4", "e6", "Nc3", "Bb4", "e3", "O-O"}, "Bd3 100%"},
      {{"d4", "Nf6", "c4", "e6", "Nc3", "Bb4", "e3", "O-O", "Bd3", "d5", "Nf3", "c5"}, "O-O 100%"},
      // A move number at the end of a line, its move on the next.
      {{"Nf3", "d5", "g3", "Nf6", "Bg2", "c6", "O-O", "Bg4", "d3", "Nbd7", "Nbd2", "e5", "e4",
        "dxe4"},
       "dxe4 100%"},
      // The null move ends that game: nothing after it is counted.
      {{"e4", "e5", "Nf3", "Nc6", "Bb5"}, "Nf6 100%"},
      {{"e4", "e5", "Nf3", "Nc6", "Bb5", "Nf6"}, ""},
  };
  const std::string pgn = Fixture("exports.pgn");
  ASSERT_FALSE(pgn.empty());
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR-LF" : "LF");
    m_engine.WriteFile("exports.pgn", crlf ? WithCrLf(pgn) : pgn);
    ASSERT_EQ(Start(), "can't open book.bin\nbook.txt missing: no opening book\n\n");
    EXPECT_EQ(Ask("book import exports.pgn"),
              "maxPly = 20\nGames: 1, nodes: 1\rGames: 2, nodes: 15\rGames: 3, nodes: 28\r"
              "Games: 4, nodes: 38\rGames: 5, nodes: 43\rGames: 5, nodes: 59\n");
    for (const Case& c : cases) {
      std::string line;
      for (const std::string& mv : c.moves) line += mv + " ";
      EXPECT_EQ(ListingAfter(c.moves), c.listing) << line;
    }
    Quit();
  }
}

// Only a word the move reader would take for a move ends a game when it cannot be played;
// glyphs written apart are skipped, and tags may head a first game without "1.".
TEST_F(PgnImportTest, OnlyAnUnplayableMoveEndsAGame) {
  struct Case {
    const char* pgn;
    const char* summary;
  };
  const std::vector<Case> cases = {
      {"1. e4 Nf6 2. e5 d5 3. exd6 e.p. cxd6 4. d4 *", "Games: 1, nodes: 8"},
      {"1. e4 e5 2. d4 exd4 3. Nc3 +- Qe7 4. Nf3 = Nc6 += *", "Games: 1, nodes: 9"},
      {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O "
       "9. h3 N Nb8 10. d4 *",
       "Games: 1, nodes: 20"},
      {"[Event \"X\"]\ne4 e5 Nf3 *", "Games: 0, nodes: 4"},
      {"1. e4 e5 2. Qxf7 Nc6 *", "Games: 1, nodes: 3"},
      {"1. e4 e5 2. -- Nc6 *", "Games: 1, nodes: 3"},
  };
  Start();
  for (const Case& c : cases) {
    m_engine.WriteFile("game.pgn", std::string(c.pgn) + "\n");
    Ask("book clean");
    const std::string reply = Ask("book import game.pgn");
    const std::string last = reply.substr(reply.find_last_of("\r\n", reply.size() - 2) + 1);
    EXPECT_EQ(last, std::string(c.summary) + "\n") << c.pgn;
  }
  Quit();
}

// ---- book save ----

class BookSaveTest : public FilesTest {
protected:
  // A book of three positions saved as book.bin, the engine ended; returns the file.
  std::string SaveSmallBook() {
    m_engine.WriteFile("book.txt", "e2e4 e7e5\n");
    Start();
    EXPECT_EQ(Ask("book save book.bin"), "writing book.bin...\n");
    Quit();
    std::string saved = m_engine.ReadFile("book.bin").value_or("");
    EXPECT_EQ(saved.size(), 3u * 12);
    m_engine.WriteFile("exports.pgn", Fixture("exports.pgn"));
    return saved;
  }
  // The files beside dir's book.bin whose names begin with its own.
  std::vector<std::string> Beside(const std::string& dir = "") const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_engine.PathOf(dir), error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("book.bin.", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The old book is whole and nothing is left beside it.
  void ExpectOldBook(const std::string& saved, const std::string& dir = "") {
    EXPECT_EQ(m_engine.ReadFile(dir + "book.bin"), saved);
    EXPECT_EQ(Beside(dir), std::vector<std::string>());
  }
};

TEST_F(BookSaveTest, ASaveReplacesTheBookWhenComplete) {
  const std::string saved = SaveSmallBook();
  // A file of the user's with the name a save might pick for its own is no concern of it.
  m_engine.WriteFile("book.bin.tmp", "the user's");
  EXPECT_EQ(Start(), "book.bin: 3 nodes\n\n");
  Ask("book import exports.pgn");
  EXPECT_EQ(Ask("book save book.bin"), "writing book.bin...\n");
  Quit();
  EXPECT_EQ(m_engine.ReadFile("book.bin").value_or("").size(), 59u * 12);
  EXPECT_EQ(m_engine.ReadFile("book.bin.tmp"), "the user's");
  EXPECT_EQ(Beside(), std::vector<std::string>{"book.bin.tmp"});
  EXPECT_EQ(Start(), "book.bin: 59 nodes\n\n");
  Quit();
}

TEST_F(BookSaveTest, APlaceThatCannotBeWrittenIsReportedAndChangesNothing) {
  const std::string saved = SaveSmallBook();
  Start();
  Ask("book import exports.pgn");
  // A name that formats nothing: the path is printed as data.
  for (const char* path : {"no-such-dir/book.bin", "book.txt/book.bin", "%s%n/book.bin", ""})
    EXPECT_EQ(Ask(std::string("book save ") + path), std::string("can't write ") + path + "\n");
  Quit();
  ExpectOldBook(saved);
}

#ifndef _WIN32
TEST_F(BookSaveTest, ASaveCutShortBySizeLimitLeavesTheOldBook) {
  const std::string saved = SaveSmallBook();
  // The engine inherits a limit of 100 bytes a file (the new book needs 720) and an ignored
  // SIGXFSZ, so that the write fails instead of killing it.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = 100;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool started = m_engine.Start();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(started);
  ASSERT_TRUE(m_engine.ReadUntilPrompt());
  EXPECT_EQ(Ask("book import exports.pgn").substr(0, 11), "maxPly = 20");
  EXPECT_EQ(Ask("book save book.bin"), "writing book.bin...\ncan't write book.bin\n");
  Quit();
  ExpectOldBook(saved);
  EXPECT_EQ(Start(), "book.bin: 3 nodes\n\n");
  Quit();
}

// As an ordinary user, whom permissions bind: under root the engine runs as user 65534.
TEST_F(BookSaveTest, AWritableBookInADirectoryThatIsNotIsWrittenInPlace) {
  const std::string saved = SaveSmallBook();
  m_engine.MakeDir("ro");
  m_engine.WriteFile("ro/book.bin", saved);
  m_engine.WriteFile("ro/fixed.bin", saved);
  if (geteuid() == 0) {
    constexpr uid_t USER = 65534;
    if (!m_engine.RunAs(USER, USER))
      GTEST_SKIP() << "run as root, and no switch to user " << USER << " is possible here";
    std::error_code error;
    ASSERT_EQ(lchown(m_engine.Dir().c_str(), USER, USER), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_engine.Dir(), error))
      ASSERT_EQ(lchown(entry.path().c_str(), USER, USER), 0) << entry.path();
  }
  ASSERT_EQ(chmod(m_engine.PathOf("ro/fixed.bin").c_str(), 0444), 0);
  ASSERT_EQ(chmod(m_engine.PathOf("ro").c_str(), 0555), 0);
  ASSERT_EQ(chmod(m_engine.PathOf("book.bin").c_str(), 0444), 0);
  Start();
  Ask("book import exports.pgn");
  EXPECT_EQ(Ask("book save ro/book.bin"), "writing ro/book.bin...\n");
  // Neither a new book there nor a read-only one anywhere.
  EXPECT_EQ(Ask("book save ro/new.bin"), "can't write ro/new.bin\n");
  EXPECT_EQ(Ask("book save ro/fixed.bin"), "can't write ro/fixed.bin\n");
  EXPECT_EQ(Ask("book save book.bin"), "can't write book.bin\n");
  Quit();
  chmod(m_engine.PathOf("ro").c_str(), 0755);
  EXPECT_EQ(m_engine.ReadFile("ro/book.bin").value_or("").size(), 59u * 12);
  EXPECT_FALSE(m_engine.ReadFile("ro/new.bin").has_value());
  EXPECT_EQ(m_engine.ReadFile("ro/fixed.bin"), saved);
  EXPECT_EQ(Beside("ro/"), std::vector<std::string>());
  ExpectOldBook(saved);
}

// ---- book load ----

TEST_F(FilesTest, AnEndlessStreamIsNoBook) {
  for (const char* stream : {"/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(stream);
    if (access(stream, R_OK) != 0) continue;
    m_engine.WriteFile("book.txt", "e2e4\n");
    Start();
    EXPECT_EQ(Ask(std::string("book load ") + stream),
              std::string(stream) + ": over 16777216 records, not loaded\n");
    EXPECT_EQ(ListingAfter({}), "e4 100%");
#ifdef __linux__
    // Read in bounded memory: the table and the bytes of the bound, not a map of the stream.
    std::ifstream status("/proc/" + std::to_string(m_engine.Pid()) + "/status");
    long peakKb = -1;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) peakKb = std::stol(line.substr(6));
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 512 * 1024);
#endif
    Quit();
  }
}

// Only a stream is bounded: a pipe that ends loads, and so does a regular file of more
// records than a stream may bring (sparse zeros: key 0, count 0).
TEST_F(FilesTest, AStreamThatEndsAndAFileOfAnySizeLoad) {
  m_engine.WriteFile("book.txt", "e2e4 e7e5\n");
  Start();
  EXPECT_EQ(Ask("book save small.bin"), "writing small.bin...\n");
  const std::string small = m_engine.ReadFile("small.bin").value_or("");
  ASSERT_EQ(mkfifo(m_engine.PathOf("pipe.bin").c_str(), 0600), 0);
  std::thread writer([&] {
    // Waits for the engine to open its end, bounded so that a failing test cannot hang here.
    int fd = -1;
    for (int waited = 0; fd < 0 && waited < EngineProcess::TIMEOUT_MS; waited += 10) {
      fd = open(m_engine.PathOf("pipe.bin").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);
    EXPECT_EQ(write(fd, small.data(), small.size()), ssize_t(small.size()));
    close(fd);
  });
  Ask("book clean");
  EXPECT_EQ(Ask("book load pipe.bin"), "pipe.bin: 3 nodes\n");
  writer.join();
  EXPECT_EQ(ListingAfter({"e4"}), "e5 100%");

  m_engine.WriteFile("big.bin", "");
  std::filesystem::resize_file(m_engine.PathOf("big.bin"), 12 * ((1u << 24) + 1) + 5);
  EXPECT_EQ(Ask("book load big.bin"), "big.bin: 4 nodes\n");
  Quit();
}
#endif

// ---- EPD records ----

class EpdMovesTest : public FilesTest {};

TEST_F(EpdMovesTest, RecordMovesAreMatchedAsWholeWords) {
  // The first position has one legal move, the pawn's d5; in the second, O-O mates.
  const std::string pawn = "1r5k/8/8/8/3P4/2n5/8/K7 w - -";
  const std::string castle = "8/8/8/8/8/3P1k1P/3P3P/2N1K2R w K -";
  struct Case {
    std::string record;
    bool solved;
  };
  const std::vector<Case> cases = {
      {pawn + " bm Nd5; id \"d5 is no Nd5\";", false},
      {pawn + " bm d5;", true},
      {pawn + " bm Nc3 d5 Nb5;", true},
      {pawn + " am Nd5; id \"avoid\";", true},
      {pawn + " am d4d5;", false},
      // Quoted strings hold no operations.
      {pawn + " id \"bm d5\"; am Nd5 Nb5;", true},
      {pawn + " bm Nd5; c0 \"d5\";", false},
      {castle + " bm O-O-O;", false},
      {castle + " am O-O-O;", true},
      {castle + " bm O-O#;", true},
      {castle + " bm O-O+;", true},
      {castle + " bm Kf1 e1g1;", true},
      {castle + " am O-O;", false},
      // Annotation marks on a move are no part of it.
      {"6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - bm Re8!;", true},
      {pawn + " bm Nb5 d5!?;", true},
      {pawn + " am d5?!;", false},
      {castle + " bm O-O#!;", true},
  };
  std::string file;
  for (const Case& c : cases) file += c.record + "\n";
  m_engine.WriteFile("words.epd", file);
  Start();
  std::string reply = Ask("epdtest words.epd 0.1 1");
  std::vector<bool> solved;
  int last = 0;
  std::smatch m;
  for (auto it = reply.cbegin();
       std::regex_search(it, reply.cend(), m, std::regex("\nScore: ([0-9]+) / "));
       it = m.suffix().first) {
    int score = std::stoi(m[1]);
    solved.push_back(score > last);
    last = score;
  }
  ASSERT_EQ(solved.size(), cases.size()) << reply;
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(solved[i], cases[i].solved) << cases[i].record;
  Quit();
}

}  // namespace
