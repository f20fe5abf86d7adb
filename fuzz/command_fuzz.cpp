// The command loop fed arbitrary lines, one input being one session.
//
// Input: the first byte picks the protocol the session starts in (console, xboard, UCI); the
// rest is split at line feeds. A line is run as the loop runs a line it has read, and the lines
// a command queues are run after it, as the loop does. A line that starts with ">" is not run
// but waits on standard input for the next think (at most three such lines), where the input
// poll of the think reads it; every think also finds a stop waiting, which bounds it.
//
// Left out: "quit" (it ends the process; also as think input), the commands that open files
// named in the line ("load", "mt", "epdtest", "book import/load/save"; the file-command target
// covers them with files the harness owns), perft deeper than 2, and hash sizes above 64 MB.
// The strength limiter is switched off after every line: its sleeps are beyond any bound.
#include "session.h"

#include "notation.h"

namespace {

using fuzz::Session;

constexpr int MAX_COMMANDS = 64;
constexpr int MAX_THINK_INPUT = 3;
constexpr int MAX_PERFTS = 4;
constexpr int MAX_PERFT_FUZZ_DEPTH = 2;
constexpr double MAX_HASH_MB = 64;
// Nodes searched per input before the rest of it is dropped.
constexpr U64 NODE_BUDGET = 200000;

bool StartsWith(const char* line, const char* prefix) {
  return strncmp(line, prefix, strlen(prefix)) == 0;
}

bool Skipped(const char* line, int& perfts) {
  static char word[COMMAND_BUFFER_SIZE];
  if (CommandIs(line, "quit", 1)) return true;
  if (CommandIs(line, "load", 2) || CommandIs(line, "mt", 2) || CommandIs(line, "epdtest", 3))
    return true;
  if (CommandIs(line, "book", 4) && (StartsWith(line, "book import") ||
                                     StartsWith(line, "book load") ||
                                     StartsWith(line, "book save")))
    return true;
  if (CommandIs(line, "perft", 3)) {
    int depth = GetWord(line, 1, word) != nullptr ? ParseInt(word) : 1;
    if (depth > MAX_PERFT_FUZZ_DEPTH || ++perfts > MAX_PERFTS) return true;
  }
  if (CommandIs(line, "setoption", 8) && strstr(line, "Hash") != nullptr) {
    for (int i = 1; GetWord(line, i, word) != nullptr; ++i)
      if (ParseDouble(word) > MAX_HASH_MB) return true;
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
    FUZZ_CHECK(generated && walk.MakeMove(mv), "move %zu (%s) of the reported line cannot be played in %s",
               i + 1, fuzz::MoveText(mv).c_str(), fuzz::Fen(walk).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Session::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Session::Reset(data[0] % 3);

  static char line[COMMAND_BUFFER_SIZE];
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  int perfts = 0;
  int commands = 0;
  U64 nodes = 0;
  std::string thinkInput;
  int thinkLines = 0;
  auto run = [&](char* text) {
    const bool mayThink = MayThink(text);
    if (mayThink) {
      Session::Feed(thinkInput);
      thinkInput.clear();
      thinkLines = 0;
      g_iterPV.clear();
    } else {
      Session::Drain();
    }
    g_nodes = 0;
    RunCommand(text);
    if (mayThink) CheckPlayedLine();
    nodes += g_nodes;
    g_limitStrength = false;
    fuzz::CheckConsistent(g_game, text);
    FUZZ_CHECK(g_game.m_undoSize + UNDO_RESERVE <= MAX_UNDO, "game history %d", g_game.m_undoSize);
    ++commands;
  };
  while (p < end && commands < MAX_COMMANDS && nodes < NODE_BUDGET) {
    const uint8_t* nl = static_cast<const uint8_t*>(memchr(p, '\n', size_t(end - p)));
    const uint8_t* stop = nl != nullptr ? nl : end;
    // As ReadInput delivers it: at most a buffer's worth, without the line feed.
    size_t length = size_t(stop - p);
    if (length > sizeof line - 1) length = sizeof line - 1;
    memcpy(line, p, length);
    line[length] = 0;
    p = nl != nullptr ? nl + 1 : end;

    if (line[0] == '>') {
      // Think input: a line that never reaches a think is simply dropped.
      if (thinkLines < MAX_THINK_INPUT && !CommandIs(line + 1, "quit", 1) &&
          memchr(line + 1, '\n', strlen(line + 1)) == nullptr) {
        thinkInput += std::string(line + 1) + "\n";
        ++thinkLines;
      }
      continue;
    }
    if (Skipped(line, perfts)) continue;
    run(line);
    // Lines queued during a think run next, before any further input.
    while (!g_commandQueue.empty() && commands < MAX_COMMANDS && nodes < NODE_BUDGET) {
      snprintf(line, sizeof line, "%s", g_commandQueue.front().c_str());
      g_commandQueue.pop_front();
      if (!Skipped(line, perfts)) run(line);
    }
  }
  return 0;
}
