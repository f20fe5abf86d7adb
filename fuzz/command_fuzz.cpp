// The command loop fed arbitrary lines, one input being one session.
//
// Input: the first byte picks the protocol the session starts in (console, xboard, UCI); the
// rest is split at line feeds into command lines, each run as the loop runs a line it has read.
// The command module is compiled into this file so that its per-line dispatcher is reachable
// without the loop's blocking read and without exit().
//
// Lines are left out where running them would leave the fuzzer's sandbox or bound: "quit"
// (ends the process), the commands that open files named in the line (their parsing is fuzzed
// by the file-command target with files the harness owns), and perft deeper than 2.
#include "commands.cpp"

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_common.h"

namespace {

constexpr int MAX_LINES = 64;
constexpr int MAX_PERFTS = 4;
constexpr int MAX_PERFT_FUZZ_DEPTH = 2;

// Output goes nowhere; standard input is a pipe that never delivers a line, so polls during a
// command find nothing and never see the end of input.
void RedirectStdio() {
  static int keepOpen[2];
  if (pipe(keepOpen) != 0) fuzz::Fail("pipe");
  dup2(keepOpen[0], 0);
  int null = open("/dev/null", O_WRONLY);
  if (null < 0) fuzz::Fail("/dev/null");
  dup2(null, 1);
}

bool Skipped(const char* line, int& perfts) {
  if (CommandIs(line, "quit", 1)) return true;
  if (CommandIs(line, "load", 2) || CommandIs(line, "mt", 2) || CommandIs(line, "epdtest", 3) ||
      CommandIs(line, "book", 4))
    return true;
  if (CommandIs(line, "perft", 3)) {
    static char word[COMMAND_BUFFER_SIZE];
    int depth = Word(line, 1, word) != nullptr ? ParseInt(word) : 1;
    if (depth > MAX_PERFT_FUZZ_DEPTH || ++perfts > MAX_PERFTS) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitEngine();
  RedirectStdio();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  g_protocol = data[0] % 3;
  g_force = false;
  g_commandQueue.clear();
  g_game.SetFEN(START_FEN);

  static char line[COMMAND_BUFFER_SIZE];
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  int perfts = 0;
  for (int n = 0; n < MAX_LINES && p < end; ++n) {
    const uint8_t* nl = static_cast<const uint8_t*>(memchr(p, '\n', size_t(end - p)));
    const uint8_t* stop = nl != nullptr ? nl : end;
    // As ReadInput delivers it: at most a buffer's worth, cut at an embedded NUL by the
    // handlers that see it as text.
    size_t length = size_t(stop - p);
    if (length > sizeof line - 1) length = sizeof line - 1;
    memcpy(line, p, length);
    line[length] = 0;
    p = nl != nullptr ? nl + 1 : end;
    if (Skipped(line, perfts)) continue;
    RunCommand(line);
    fuzz::CheckConsistent(g_game, line);
    FUZZ_CHECK(g_game.m_undoSize <= MAX_GAME_MOVES, "game history %d", g_game.m_undoSize);
  }
  return 0;
}
