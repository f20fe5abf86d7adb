// The commands a think reads and acts on while it runs, by think mode.
#include <cstdlib>
#include <iterator>
#include <span>

#include "command_input.h"
#include "game.h"
#include "lines.h"
#include "notation.h"
#include "platform.h"
#include "text.h"
#include "think_shared.h"
#include "timecontrol.h"

bool g_moveAsked = false;

namespace {

enum InputAction {
  RESTART_ON_MOVE,
  SHOW_BOARD,
  QUIT,
  READY,
  ABORT,
  PLAY_NOW,
  SET_MULTIPV,
  TAKE_BACK,
  AFTER_THINK
};

// A row without a keyword takes a line that names a move of the game position.
struct InputRow {
  const char* m_keyword;
  int m_minLength;
  InputAction m_action;
};

const InputRow ANALYZE_ROWS[] = {
    {nullptr, 0, RESTART_ON_MOVE},
    {"board", 1, SHOW_BOARD},
    {"quit", 1, QUIT},
    {"isready", 7, READY},
    {"ping", 4, AFTER_THINK},
    {"exit", 2, ABORT},
    {"stop", 2, ABORT},
    {"new", 3, ABORT},
    {"setoption", 8, SET_MULTIPV},
    {"undo", 4, TAKE_BACK},
    {"remove", 6, TAKE_BACK},
};

const InputRow PLAY_ROWS[] = {
    {"quit", 1, QUIT},    {"isready", 7, READY},         {"ping", 4, AFTER_THINK},
    {"?", 1, PLAY_NOW},   {"stop", 4, PLAY_NOW},         {"new", 3, ABORT},
    {"result", 6, ABORT}, {"setoption", 8, SET_MULTIPV},
};

const InputRow EPD_ROWS[] = {
    {"board", 1, SHOW_BOARD}, {"quit", 1, QUIT}, {"ping", 4, AFTER_THINK},
    {"exit", 2, ABORT},       {"new", 3, ABORT},
};

// The rows of each think mode, indexed by g_thinkMode; within a mode the first row that fits
// wins.
const std::span<const InputRow> INPUT_ROWS[] = {
    {},
    ANALYZE_ROWS,
    PLAY_ROWS,
    EPD_ROWS,
};
static_assert(THINK_ANALYZE == 1 && THINK_PLAY == 2 && THINK_EPD == 3);

bool RowFits(const InputRow& row, const char* line) {
  if (row.m_keyword == nullptr) return StrToMove(line, g_game) != Move();
  return CommandIs(line, row.m_keyword, row.m_minLength);
}

// The first row of the think's mode that the line fits, or null.
const InputRow* FindRow(const char* line) {
  if (g_thinkMode < 0 || g_thinkMode >= int(std::size(INPUT_ROWS))) return nullptr;
  for (const InputRow& row : INPUT_ROWS[g_thinkMode])
    if (RowFits(row, line)) return &row;
  return nullptr;
}

// Only "setoption name MultiPV value N" is honoured while thinking.
void ChangeMultiPV(const char* line) {
  static Words words;
  words.Split(line);
  if (words[2] == nullptr || !EqualIgnoringCase(words[2], "MultiPV") || words[4] == nullptr) return;
  g_multiPV = ParseInt(words[4]);
}

void Act(InputAction action, const char* line) {
  switch (action) {
    case RESTART_ON_MOVE:
      g_stop = STOP_ABORT;
      QueueCommand("force");
      QueueCommand(line);
      QueueCommand("analyze");
      break;
    case SHOW_BOARD: PrintBoard(g_game); break;
    case QUIT: exit(0);
    case READY: Out("readyok\n"); break;
    case ABORT: g_stop = STOP_ABORT; break;
    case PLAY_NOW:
      g_stop = STOP_MOVE;
      g_moveAsked = true;
      break;
    case SET_MULTIPV: ChangeMultiPV(line); break;
    case TAKE_BACK:
      g_stop = STOP_ABORT;
      QueueCommand("undo");
      QueueCommand("analyze");
      break;
    // xboard's "ping" asks for its "pong" once everything before it is done, the think too.
    case AFTER_THINK: QueueCommand(line); break;
  }
}

// Some limit of the think (time, depth, nodes) ends it by itself. A negative node count
// widened to 64 bits is a limit never reached.
bool ThinkHasLimit() {
  const SearchLimits& l = g_limits;
  return l.m_hardTime != 0 || l.m_softTime != 0 || l.m_maxDepth != 0 ||
         (l.m_nodes != 0 && int64_t(l.m_nodes) > 0);
}

// Nothing can stop this think any more. One with a limit ends as if no input had come (its
// move, its score line); one without would run for ever, so it ends as on "stop" or "exit".
// The command loop then ends the engine at its next read.
void OnEndOfInput() {
  if (ThinkHasLimit()) return;
  Act(g_thinkMode == THINK_PLAY ? PLAY_NOW : ABORT, "");
}

// Reads a waiting line, if any (one held first), and acts on it by the think mode.
void PollInput() {
  if (!LineHeld()) {
    if (InputEnded()) {
      OnEndOfInput();
      return;
    }
    if (!InputAvailable()) return;
  }
  static char line[COMMAND_BUFFER_SIZE];
  LineRead read = ReadCommandLine(line);
  if (read == LineRead::END) {
    OnEndOfInput();
    return;
  }
  if (read == LineRead::DROPPED) return;
  if (const InputRow* row = FindRow(line)) Act(row->m_action, line);
}

// Before the first iteration has a line the think may not stop, or it would have no move to
// play; but an interface that gets no "readyok" takes the engine for dead, and "quit" must
// not wait either. So a waiting line is read ahead: those two are served, any other line is
// held for the think to read once it may (or for the command loop).
void PollBeforeFirstIteration() {
  if (LineHeld() || InputEnded() || !InputAvailable()) return;
  bool whole = false;
  const char* line = HoldNextLine(whole);
  if (line == nullptr || !whole) return;
  const InputRow* row = FindRow(line);
  if (row == nullptr || (row->m_action != READY && row->m_action != QUIT)) return;
  DropHeldLine();
  Act(row->m_action, line);
}

}  // namespace

// A "go infinite" think whose answer is ready before "stop" (its search has ended by itself,
// or there is no move): the answer waits for "stop", while the input is still served.
// Polled every few milliseconds, so the wait costs no processor.
void WaitForStopRequest() {
  constexpr int POLL_MS = 5;
  while (!g_moveAsked && g_stop != STOP_ABORT) {
    PollInput();
    if (!g_moveAsked && g_stop != STOP_ABORT) SleepMs(POLL_MS);
  }
}

void CheckInput() {
  // A think that is ending reads nothing more: what follows is for the command loop.
  if (g_stop != STOP_NONE) return;
  if (g_iterPV.empty())
    PollBeforeFirstIteration();
  else
    PollInput();
}
