// The command loop fed arbitrary lines, one input being one session.
//
// Input: the first byte picks the protocol the session starts in (console, xboard, UCI); the
// rest is split at line feeds. Each line goes through standard input and is read and run as
// the loop reads and runs it (over-long lines included), and the lines a command queues run
// after it. A line that starts with ">" is not run but waits on standard input for the next
// think (at most three such lines, of any length), whose input poll reads it; every think also
// finds a stop waiting, which bounds it. A line (or the text after ">") that starts with the
// byte 1 is padded to a border of the line reader's pieces (PadToBorder).
//
// Besides the game position's consistency, the line reader is held to two promises: a line is
// read whole, so nothing of it is left for the next read (the tail of an over-long line must
// never run as a command), and a "position" line too long for one buffer means what the same
// line means with its runs of spaces squeezed into one buffer.
//
// Left out: "quit" (it ends the process; also as think input), the commands that open files
// named in the line ("load", "mt", "epdtest", "book import/load/save"; the file-command target
// covers them with files the harness owns), perft deeper than 2, and hash sizes above 64 MB.
// The strength limiter's target speed is raised after every line so that it never sleeps.
#include "notation.h"
#include "session.h"
#include "text.h"

namespace {

using fuzz::Session;

constexpr int MAX_COMMANDS = 64;
constexpr int MAX_THINK_INPUT = 3;
constexpr int MAX_PERFTS = 4;
constexpr int MAX_PERFT_FUZZ_DEPTH = 2;
constexpr double MAX_HASH_MB = 64;
// Nodes searched per input before the rest of it is dropped.
constexpr U64 NODE_BUDGET = 200000;

bool Skipped(const char* line, int& perfts) {
  if (CommandIs(line, "quit", 1)) return true;
  if (CommandIs(line, "load", 2) || CommandIs(line, "mt", 2) || CommandIs(line, "epdtest", 3))
    return true;
  if (CommandIs(line, "book", 4) &&
      (StartsWith(line, "book import") || StartsWith(line, "book load") ||
       StartsWith(line, "book save")))
    return true;
  static Words words;
  if (CommandIs(line, "perft", 3)) {
    words.Split(line);
    int depth = words[1] != nullptr ? ParseInt(words[1]) : 1;
    if (depth > MAX_PERFT_FUZZ_DEPTH || ++perfts > MAX_PERFTS) return true;
  }
  if (CommandIs(line, "setoption", 8)) {
    words.Split(line);
    if (words[2] != nullptr && EqualIgnoringCase(words[2], "Hash") && words[4] != nullptr &&
        ParseDouble(words[4]) > MAX_HASH_MB)
      return true;
  }
  return false;
}

// Lines after which the engine may think: moves of the game position and the think commands.
bool MayThink(const char* line) {
  return StrToMove(line, g_game) || CommandIs(line, "go", 2) || CommandIs(line, "analyze", 2);
}

// After a think that played its move, the line it reported must be playable from the position
// it searched: every move generated there and legal.
FUZZ_ORACLE void CheckPlayedLine() {
  if (g_iterPV.empty() || g_game.m_undoSize == 0) return;
  if (g_game.m_undos[g_game.m_undoSize - 1].m_mv != g_iterPV[0]) return;
  static Position walk;
  walk = g_game;
  walk.UnmakeMove();
  for (size_t i = 0; i < g_iterPV.size(); ++i) {
    Move mv = g_iterPV[i];
    MoveList list;
    list.GenAllMoves(walk);
    bool generated = false;
    for (int k = 0; k < list.Size(); ++k) generated |= list[k].m_mv == mv;
    FUZZ_CHECK(generated && walk.MakeMove(mv),
               "move %zu (%s) of the reported line cannot be played in %s", i + 1,
               fuzz::MoveText(mv).c_str(), fuzz::Fen(walk).c_str());
  }
}

// The line reader's faults sit where a piece of 4095 characters ends, which short inputs never
// reach and long ones only by luck. "\x01" K TEXT stands for TEXT with its first byte 2 (else
// its first space) widened into the run of spaces that puts the character after it K % 16
// characters before the end of a piece: one byte of input moves any word across the border.
FUZZ_ORACLE std::string PadToBorder(const std::string& text) {
  constexpr size_t PIECE = COMMAND_BUFFER_SIZE - 1;
  if (text.size() < 2 || text[0] != '\x01') return text;
  const size_t before = uint8_t(text[1]) % 16;
  std::string body = text.substr(2);
  size_t at = body.find('\x02');
  if (at == std::string::npos) at = body.find(' ');
  if (at == std::string::npos) at = body.size();
  std::string head = body.substr(0, at);
  std::string tail = at < body.size() ? body.substr(at + 1) : "";
  size_t start = PIECE - before;
  while (start <= head.size()) start += PIECE;
  return head + std::string(start - head.size(), ' ') + tail;
}

// Nothing of the line just read (and run, for a "position" line that reads on) is left unread.
FUZZ_ORACLE void CheckLineConsumed(const std::string& text) {
  FUZZ_CHECK(Session::Pending() == 0,
             "%d bytes of a line of %zu left unread (a piece ran as a line?)", Session::Pending(),
             text.size());
}

FUZZ_ORACLE bool IsPositionLine(const char* line) { return CommandIs(line, "position", 8); }

// The line with each run of spaces made one space: the same words, in fewer pieces.
FUZZ_ORACLE std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// The game position and the moves that led to it.
FUZZ_ORACLE std::string GameText() {
  std::string text = fuzz::Fen(g_game);
  for (int i = 0; i < g_game.m_undoSize; ++i) text += " " + fuzz::MoveText(g_game.m_undos[i].m_mv);
  return text;
}

// A "position" line that did not fit one buffer sets up the game its squeezed form sets up
// when that fits, from the same game position (before).
FUZZ_ORACLE void CheckLongPositionLine(const std::string& text, const Position& before) {
  std::string squeezed = Squeezed(text);
  if (text.size() < size_t(COMMAND_BUFFER_SIZE) || squeezed.size() >= size_t(COMMAND_BUFFER_SIZE))
    return;
  static Position got;
  got = g_game;
  g_game = before;
  static char line[COMMAND_BUFFER_SIZE];
  Session::Write(squeezed + "\n");
  FUZZ_CHECK(ReadCommandLine(line, CommandReadsRest) == LineRead::LINE,
             "squeezed position line not read");
  RunCommand(line);
  std::string expected = GameText();
  g_game = got;
  FUZZ_CHECK(GameText() == expected,
             "position line of %zu characters set up\n  %s\nwhere in one piece it sets up\n  %s",
             text.size(), GameText().c_str(), expected.c_str());
}

struct SessionState {
  int perfts = 0;
  int commands = 0;
  U64 nodes = 0;
  std::string thinkInput;
  int thinkLines = 0;

  bool Spent() const { return commands >= MAX_COMMANDS || nodes >= NODE_BUDGET; }

  void Run(const char* line) {
    const bool mayThink = MayThink(line);
    if (mayThink) {
      Session::FeedThink(thinkInput);
      thinkInput.clear();
      thinkLines = 0;
      g_iterPV.clear();
    }
    g_nodes = 0;
    RunCommand(line);
    nodes += g_nodes;
    Session::CapStrengthLimit();
    if (mayThink) CheckPlayedLine();
    fuzz::CheckConsistent(g_game, line);
    FUZZ_CHECK(g_game.m_undoSize + UNDO_RESERVE <= MAX_UNDO, "game history %d", g_game.m_undoSize);
    ++commands;
  }
};

}  // namespace

FUZZ_INITIALIZE(Session::Init())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Session::Reset(data[0] % 3);

  static char line[COMMAND_BUFFER_SIZE];
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  SessionState session;
  while (p < end && !session.Spent()) {
    const uint8_t* nl = static_cast<const uint8_t*>(memchr(p, '\n', size_t(end - p)));
    std::string text(reinterpret_cast<const char*>(p), size_t((nl != nullptr ? nl : end) - p));
    p = nl != nullptr ? nl + 1 : end;

    if (text[0] == '>') {
      // Think input: a line that never reaches a think is simply dropped.
      // Over-long ones too: the poll must read them whole and drop them.
      std::string input = PadToBorder(text.substr(1));
      if (session.thinkLines < MAX_THINK_INPUT && !CommandIs(input.c_str(), "quit", 1)) {
        session.thinkInput += input + "\n";
        ++session.thinkLines;
      }
      continue;
    }
    text = PadToBorder(text);
    // Read from standard input as the loop reads it: a line that does not fit the buffer is
    // dropped, except a "position" line, whose handler reads its rest.
    Session::Drain();
    Session::Write(text + "\n");
    const bool read = ReadCommandLine(line, CommandReadsRest) == LineRead::LINE;
    // Only a "position" line is read on by its handler.
    const bool readsOn = read && IsPositionLine(line);
    if (!readsOn) CheckLineConsumed(text);
    if (!read || Skipped(line, session.perfts)) continue;
    static Position before;
    if (readsOn) before = g_game;
    session.Run(line);
    if (readsOn) {
      CheckLineConsumed(text);
      CheckLongPositionLine(text, before);
    }
    // Lines queued during a think run next, before any further input.
    while (!g_commandQueue.empty() && !session.Spent()) {
      snprintf(line, sizeof line, "%s", g_commandQueue.front().c_str());
      g_commandQueue.pop_front();
      Session::Drain();
      if (!Skipped(line, session.perfts)) session.Run(line);
    }
  }
  return 0;
}
