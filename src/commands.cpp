#include "commands.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "eval.h"
#include "movegen.h"
#include "notation.h"
#include "platform.h"

int g_protocol = PROTOCOL_CONSOLE;
bool g_force = false;
Position g_game;
std::deque<std::string> g_commandQueue;

bool CommandIs(const char* line, const char* keyword, int minLength) {
  size_t length = strcspn(line, " ");
  if (length > size_t(COMMAND_BUFFER_SIZE - 1)) length = size_t(COMMAND_BUFFER_SIZE - 1);
  return length >= size_t(minLength) && length <= strlen(keyword) &&
         strncmp(line, keyword, length) == 0;
}

void QueueCommand(const char* text) { g_commandQueue.emplace_back(text); }

namespace {

// Evaluation bounds wide enough that no lazy cut-off applies.
constexpr int FULL_WINDOW = 50000;
// Perft keeps one move list per remaining ply and one undo record per ply below the game
// position; the undo reserve of the game position covers this depth.
constexpr int MAX_PERFT_DEPTH = 63;
constexpr int MAX_GAME_MOVES = MAX_UNDO - UNDO_RESERVE;

// The word with the given index (0 = the command itself) of a line split at runs of spaces,
// copied into out (size COMMAND_BUFFER_SIZE); null when the line has fewer words.
const char* Word(const char* line, int index, char* out) {
  const char* s = line;
  for (int i = 0;; ++i) {
    while (*s == ' ') ++s;
    if (*s == 0) return nullptr;
    const char* begin = s;
    while (*s != 0 && *s != ' ') ++s;
    if (i == index) {
      size_t length = size_t(s - begin);
      if (length > size_t(COMMAND_BUFFER_SIZE - 1)) length = size_t(COMMAND_BUFFER_SIZE - 1);
      memcpy(out, begin, length);
      out[length] = 0;
      return out;
    }
  }
}

int EvaluateFull(const Position& pos) { return Evaluate(pos, -FULL_WINDOW, FULL_WINDOW); }

// Lines of a text file, at most COMMAND_BUFFER_SIZE - 1 characters each (longer lines count as
// several), without one final newline or carriage return.
bool ReadFileLine(FILE* file, char* line) {
  if (fgets(line, COMMAND_BUFFER_SIZE, file) == nullptr) return false;
  size_t n = strlen(line);
  if (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[n - 1] = 0;
  return true;
}

void OnBoard(char*) { PrintBoard(g_game); }

void OnEval(char*) { Out("eval = %d\n", EvaluateFull(g_game)); }

void OnFen(char*) {
  char fen[96];
  Out("%s\n\n", g_game.FEN(fen));
}

void OnForce(char*) { g_force = true; }

void OnIsReady(char*) { Out("readyok\n"); }

void OnList(char*) {
  MoveList list;
  list.GenAllMoves(g_game);
  char text[8];
  for (int i = 0; i < list.Size(); ++i) Out("%s ", MoveToStrLong(list[i].m_mv, text));
  Out(" -- total %d moves\n", list.Size());
}

void OnLoad(char* line) {
  static char name[COMMAND_BUFFER_SIZE];
  static char number[COMMAND_BUFFER_SIZE];
  static char text[COMMAND_BUFFER_SIZE];
  if (Word(line, 1, name) == nullptr) return;
  int n = Word(line, 2, number) != nullptr ? ParseInt(number) : 1;
  FILE* file = fopen(name, "r");
  if (file == nullptr) {
    Out("Can't open file: %s\n", name);
    return;
  }
  bool found = n >= 1;
  for (int i = 1; found && i <= n; ++i) found = ReadFileLine(file, text);
  fclose(file);
  if (!found) {
    Out("Incorrect line number\n");
    return;
  }
  Out("%s\n\n", text);
  g_game.SetFEN(text);
}

void OnMirror(char*) { g_game.Mirror(); }

void OnMt(char* line) {
  static char name[COMMAND_BUFFER_SIZE];
  static char text[COMMAND_BUFFER_SIZE];
  if (Word(line, 1, name) == nullptr) return;
  FILE* file = fopen(name, "r");
  if (file == nullptr) {
    Out("Can't open file: %s\n", name);
    return;
  }
  static Position saved;
  saved = g_game;
  while (ReadFileLine(file, text)) {
    Out("%s\n", text);
    g_game.SetFEN(text);
    int e1 = EvaluateFull(g_game);
    g_game.Mirror();
    int e2 = EvaluateFull(g_game);
    if (e1 != e2) {
      Out("Incorrect evaluation:\n");
      Out("e1 = %d\n", e1);
      Out("e2 = %d\n", e2);
      break;
    }
  }
  fclose(file);
  g_game = saved;
  Out("\n");
}

void OnNew(char*) {
  g_force = false;
  g_game.SetFEN(START_FEN);
}

void OnPerft(char* line) {
  static char word[COMMAND_BUFFER_SIZE];
  int depth = Word(line, 1, word) != nullptr ? ParseInt(word) : 1;
  if (depth < 1) depth = 1;
  if (depth > MAX_PERFT_DEPTH) {
    Out("Perft depth %d refused: at most %d\n", depth, MAX_PERFT_DEPTH);
    return;
  }
  static Position pos;
  pos = g_game;
  int64_t start = NowMs();
  MoveList list;
  list.GenAllMoves(pos);
  Out("\n");
  U64 total = 0;
  char text[8];
  bool inputEnded = false;
  for (int i = 0; i < list.Size(); ++i) {
    Move mv = list[i].m_mv;
    if (!pos.MakeMove(mv)) continue;
    U64 count = Perft(pos, depth - 1);
    pos.UnmakeMove();
    Out(" %s - ", MoveToStrLong(mv, text));
    Out("%" PRIu64 "\n", count);
    total += count;
    // At the end of input the count still completes (so "echo perft 5 | vorkin" works);
    // the loop then ends the process at its next read.
    if (!inputEnded && InputAvailable()) {
      static char input[COMMAND_BUFFER_SIZE];
      if (ReadInput(input, COMMAND_BUFFER_SIZE) == nullptr)
        inputEnded = true;
      else if (CommandIs(input, "exit", 2))
        return;
    }
  }
  int64_t elapsed = NowMs() - start;
  Out("\n Nodes: %" PRIu64 "\n", total);
  Out(" Time:  %lf\n", double(elapsed) * 0.001);
  // Below the clock's resolution the run counts as one millisecond.
  Out(" Knps:  %lf\n\n", double(total) / double(elapsed > 0 ? elapsed : 1));
}

void OnQuit(char*) { exit(0); }

void OnRemove(char*) {
  g_game.UnmakeMove();
  g_game.UnmakeMove();
}

void OnSetBoard(char* line) { g_game.SetFEN(strlen(line) > 9 ? line + 9 : ""); }

void OnXboard(char*) { g_protocol = PROTOCOL_XBOARD; }

void OnUci(char*) { g_protocol = PROTOCOL_UCI; }

void OnUndo(char*) { g_game.UnmakeMove(); }

struct CommandEntry {
  const char* m_keyword;
  int m_minLength;
  void (*m_action)(char* line);
};

// Matched in this order: a short prefix selects the first keyword it fits.
const CommandEntry COMMANDS[] = {
    {"board", 1, OnBoard},
    {"eval", 1, OnEval},
    {"fen", 3, OnFen},
    {"force", 5, OnForce},
    {"isready", 7, OnIsReady},
    {"list", 2, OnList},
    {"load", 2, OnLoad},
    {"mirror", 2, OnMirror},
    {"mt", 2, OnMt},
    {"new", 3, OnNew},
    {"perft", 3, OnPerft},
    {"quit", 1, OnQuit},
    {"remove", 6, OnRemove},
    {"setboard", 8, OnSetBoard},
    {"xboard", 6, OnXboard},
    {"uci", 3, OnUci},
    {"undo", 1, OnUndo},
};

// A line that names a move of the game position is played; otherwise it is a command.
bool TryGameMove(const char* line) {
  Move mv = StrToMove(line, g_game);
  if (!mv) return false;
  if (g_game.m_undoSize + UNDO_RESERVE >= MAX_UNDO) {
    Out("Move not played: the game history is full (%d moves)\n", MAX_GAME_MOVES);
    return true;
  }
  g_game.MakeMove(mv);
  return true;
}

void RunCommand(char* line) {
  if (TryGameMove(line)) return;
  for (const CommandEntry& entry : COMMANDS) {
    if (CommandIs(line, entry.m_keyword, entry.m_minLength)) {
      entry.m_action(line);
      return;
    }
  }
  if (g_protocol == PROTOCOL_CONSOLE) Out("Unknown command: %s\n", line);
}

}  // namespace

void PrintBoard(const Position& pos) {
  Out("\n");
  for (int f = 0; f < 64; ++f) {
    PIECE p = pos.m_board[f];
    if (p != NOPIECE && GetColor(p) == WHITE) Highlight(true);
    Out(" %c", p == NOPIECE ? '-' : PieceLetter(p));
    Highlight(false);
    if (Col(f) == 7) Out("\n");
  }
  if (pos.m_undoSize != 0) {
    Out("\n ");
    char text[8];
    for (int i = 0; i < pos.m_undoSize; ++i) Out("%s ", MoveToStrLong(pos.m_undos[i].m_mv, text));
    Out("\n ");
  }
  Out("\n");
}

void RunCommandLoop() {
  static char line[COMMAND_BUFFER_SIZE];
  Out("\n");
  for (;;) {
    if (!g_commandQueue.empty()) {
      const std::string& front = g_commandQueue.front();
      size_t length = front.size() < sizeof line - 1 ? front.size() : sizeof line - 1;
      memcpy(line, front.data(), length);
      line[length] = 0;
      g_commandQueue.pop_front();
    } else {
      if (g_protocol == PROTOCOL_CONSOLE)
        Out("%s(%d): ", g_game.m_side == WHITE ? "White" : "Black", g_game.m_ply / 2 + 1);
      // The interface has closed our input: nothing more can arrive, so end normally.
      if (ReadInput(line, COMMAND_BUFFER_SIZE) == nullptr) exit(0);
    }
    RunCommand(line);
  }
}
