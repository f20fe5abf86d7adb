// The console and test commands: board, FEN, lists, eval, files, perft, symmetry, EPD, book.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "book.h"
#include "command_input.h"
#include "commands.h"
#include "commands_handlers.h"
#include "epd.h"
#include "eval.h"
#include "game.h"
#include "movegen.h"
#include "perft.h"
#include "think.h"

namespace {

// Evaluation bounds wide enough that no lazy cut-off applies.
constexpr int FULL_WINDOW = 50000;
// Perft keeps one move list per remaining ply and one undo record per ply below the game
// position; the undo reserve of the game position covers this depth.
constexpr int MAX_PERFT_DEPTH = 63;

int EvaluateFull(const Position& pos) { return Evaluate(pos, -FULL_WINDOW, FULL_WINDOW); }

// Lines of a text file, at most COMMAND_BUFFER_SIZE - 1 characters each (longer lines count as
// several), without one final newline or carriage return.
bool ReadFileLine(FILE* file, char* line) {
  if (ReadLine(file, line, COMMAND_BUFFER_SIZE - 1) == 0) return false;
  size_t n = strlen(line);
  if (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[n - 1] = 0;
  return true;
}

}  // namespace

void OnBk(const Words&) {
  std::string listing;
  g_book.GetMove(g_game, listing);
  Out(" %s\n\n", listing.c_str());
}

void OnBoard(const Words&) { PrintBoard(g_game); }

void OnBook(const Words& line) { BookCommand(line.Text()); }

void OnEpdTest(const Words& line) {
  const char* name = line[1];
  if (name == nullptr) {
    Out("usage: epdtest <file.epd> <seconds>\n");
    return;
  }
  double seconds = line[2] != nullptr ? ParseDouble(line[2]) : 1.0;
  int reps = line[3] != nullptr ? ParseInt(line[3]) : 3;
  FILE* file = fopen(name, "r");
  if (file == nullptr) {
    Out("Unable to open file: %s\n", name);
    return;
  }
  EpdTest(file, seconds, reps);
  fclose(file);
}

void OnEval(const Words&) { Out("eval = %d\n", EvaluateFull(g_game)); }

void OnFen(const Words&) {
  char fen[96];
  Out("%s\n\n", g_game.FEN(fen));
}

void OnList(const Words&) {
  MoveList list;
  list.GenAllMoves(g_game);
  char text[8];
  for (int i = 0; i < list.Size(); ++i) Out("%s ", MoveToStrLong(list[i].m_mv, text));
  Out(" -- total %d moves\n", list.Size());
}

void OnLoad(const Words& line) {
  static char text[COMMAND_BUFFER_SIZE];
  const char* name = line[1];
  if (name == nullptr) return;
  int n = line[2] != nullptr ? ParseInt(line[2]) : 1;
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

void OnMirror(const Words&) { g_game.Mirror(); }

void OnMt(const Words& line) {
  static char text[COMMAND_BUFFER_SIZE];
  const char* name = line[1];
  if (name == nullptr) return;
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

void OnPerft(const Words& line) {
  int depth = line[1] != nullptr ? ParseInt(line[1]) : 1;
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
    if (!InputEnded() && InputAvailable()) {
      static char input[COMMAND_BUFFER_SIZE];
      if (ReadCommandLine(input) == LineRead::LINE && CommandIs(input, "exit", 2)) return;
    }
  }
  int64_t elapsed = NowMs() - start;
  Out("\n Nodes: %" PRIu64 "\n", total);
  Out(" Time:  %lf\n", double(elapsed) * 0.001);
  // Below the clock's resolution the run counts as one millisecond.
  Out(" Knps:  %lf\n\n", double(total) / double(elapsed > 0 ? elapsed : 1));
}
