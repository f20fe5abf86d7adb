#include "commands.h"

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "book.h"
#include "eval.h"
#include "movegen.h"
#include "notation.h"
#include "platform.h"
#include "think.h"
#include "timecontrol.h"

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

const char* GetWord(const char* line, int index, char* out) {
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

namespace {

// Evaluation bounds wide enough that no lazy cut-off applies.
constexpr int FULL_WINDOW = 50000;
// Perft keeps one move list per remaining ply and one undo record per ply below the game
// position; the undo reserve of the game position covers this depth.
constexpr int MAX_PERFT_DEPTH = 63;
constexpr int MAX_GAME_MOVES = MAX_UNDO - UNDO_RESERVE;

int EvaluateFull(const Position& pos) { return Evaluate(pos, -FULL_WINDOW, FULL_WINDOW); }

// Lines of a text file, at most COMMAND_BUFFER_SIZE - 1 characters each (longer lines count as
// several), without one final newline or carriage return.
bool ReadFileLine(FILE* file, char* line) {
  if (fgets(line, COMMAND_BUFFER_SIZE, file) == nullptr) return false;
  size_t n = strlen(line);
  if (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[n - 1] = 0;
  return true;
}

// Integer arguments multiplied into milliseconds must not wrap.
int ClampToInt(int64_t value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

// Node counts are read as 32-bit numbers and widened with their sign: a negative count is a
// limit never reached.
U64 NodeCount(const char* text) { return U64(int64_t(ParseInt(text))); }

void OnAnalyze(char*) { Analyze(); }

void OnBk(char*) {
  std::string listing;
  g_book.GetMove(g_game, listing);
  Out(" %s\n\n", listing.c_str());
}

void OnBook(char* line) { BookCommand(line); }

void OnEpdTest(char* line) {
  static char name[COMMAND_BUFFER_SIZE];
  static char word[COMMAND_BUFFER_SIZE];
  if (GetWord(line, 1, name) == nullptr) {
    Out("usage: epdtest <file.epd> <seconds>\n");
    return;
  }
  double seconds = GetWord(line, 2, word) != nullptr ? ParseDouble(word) : 1.0;
  int reps = GetWord(line, 3, word) != nullptr ? ParseInt(word) : 3;
  FILE* file = fopen(name, "r");
  if (file == nullptr) {
    Out("Unable to open file: %s\n", name);
    return;
  }
  EpdTest(file, seconds, reps);
  fclose(file);
}

void OnGo(char* line) {
  ReadGoParameters(line);
  g_force = false;
  ThinkAndPlay();
}

// "limit MPS BASE INC": only the increment, in whole seconds, is used.
void OnLimit(char* line) {
  static char word[COMMAND_BUFFER_SIZE];
  if (GetWord(line, 3, word) == nullptr) return;
  g_limits.m_inc = ClampToInt(int64_t(ParseInt(word)) * 1000);
}

void OnSd(char* line) {
  static char word[COMMAND_BUFFER_SIZE];
  if (GetWord(line, 1, word) != nullptr) SetDepthLimit(ParseInt(word));
}

void OnSn(char* line) {
  static char word[COMMAND_BUFFER_SIZE];
  if (GetWord(line, 1, word) != nullptr) SetNodeLimit(NodeCount(word));
}

void OnSt(char* line) {
  static char word[COMMAND_BUFFER_SIZE];
  if (GetWord(line, 1, word) != nullptr) SetFixedTime(TargetToInt(ParseDouble(word) * 1000));
}

// The engine's clock in centiseconds.
void OnTime(char* line) {
  static char word[COMMAND_BUFFER_SIZE];
  if (GetWord(line, 1, word) != nullptr) AllocateTime(ClampToInt(int64_t(ParseInt(word)) * 10));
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
  if (GetWord(line, 1, name) == nullptr) return;
  int n = GetWord(line, 2, number) != nullptr ? ParseInt(number) : 1;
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
  if (GetWord(line, 1, name) == nullptr) return;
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
  int depth = GetWord(line, 1, word) != nullptr ? ParseInt(word) : 1;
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
    {"analyze", 2, OnAnalyze},
    {"bk", 2, OnBk},
    {"board", 1, OnBoard},
    {"book", 4, OnBook},
    {"epdtest", 3, OnEpdTest},
    {"eval", 1, OnEval},
    {"fen", 3, OnFen},
    {"force", 5, OnForce},
    {"go", 2, OnGo},
    {"isready", 7, OnIsReady},
    {"limit", 2, OnLimit},
    {"list", 2, OnList},
    {"load", 2, OnLoad},
    {"mirror", 2, OnMirror},
    {"mt", 2, OnMt},
    {"new", 3, OnNew},
    {"perft", 3, OnPerft},
    {"quit", 1, OnQuit},
    {"remove", 6, OnRemove},
    {"sd", 2, OnSd},
    {"setboard", 8, OnSetBoard},
    {"sn", 2, OnSn},
    {"st", 2, OnSt},
    {"time", 2, OnTime},
    {"xboard", 6, OnXboard},
    {"uci", 3, OnUci},
    {"undo", 1, OnUndo},
};

// A line that names a move of the game position is played, and the engine replies unless in
// force mode; otherwise the line is a command.
bool TryGameMove(const char* line) {
  Move mv = StrToMove(line, g_game);
  if (!mv) return false;
  if (PlayGameMove(mv) && !g_force) ThinkAndPlay();
  return true;
}

}  // namespace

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

void ReadGoParameters(const char* line) {
  enum { NODES, MOVETIME, WTIME, BTIME, WINC, BINC, NUMBERED };
  static const char* const KEYWORDS[NUMBERED] = {"nodes", "movetime", "wtime", "btime", "winc", "binc"};
  static char word[COMMAND_BUFFER_SIZE];
  static char value[COMMAND_BUFFER_SIZE];
  const bool white = g_game.m_side == WHITE;
  for (int i = 1; GetWord(line, i, word) != nullptr; ++i) {
    if (strcmp(word, "infinite") == 0) {
      ClearLimits();
      return;
    }
    int key = 0;
    while (key < NUMBERED && strcmp(word, KEYWORDS[key]) != 0) ++key;
    if (key == NUMBERED) continue;
    if (GetWord(line, ++i, value) == nullptr) return;
    int n = ParseInt(value);
    switch (key) {
      case NODES: SetNodeLimit(NodeCount(value)); break;
      case MOVETIME: SetFixedTime(n); break;
      case WTIME: if (white) AllocateTime(n); break;
      case BTIME: if (!white) AllocateTime(n); break;
      case WINC: if (white) g_limits.m_inc = n; break;
      case BINC: if (!white) g_limits.m_inc = n; break;
    }
  }
}

bool GameHistoryFull() {
  if (g_game.m_undoSize + UNDO_RESERVE < MAX_UNDO) return false;
  Out("Move not played: the game history is full (%d moves)\n", MAX_GAME_MOVES);
  return true;
}

bool PlayGameMove(Move mv) {
  if (GameHistoryFull()) return false;
  g_game.MakeMove(mv);
  return true;
}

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
