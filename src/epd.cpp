// Operands matched as whole words, in SAN or coordinates; a solved run is timed from its start.
#include "epd.h"

#include <cstring>

#include "game.h"
#include "notation.h"
#include "platform.h"
#include "search.h"
#include "think.h"
#include "think_output.h"
#include "think_shared.h"
#include "timecontrol.h"

namespace {

// EPD records are read in pieces of this many characters at most.
constexpr int EPD_LINE_CHARS = 255;

// One record of at most EPD_LINE_CHARS characters, newline kept. The rest of a longer line is
// dropped: read as a record of its own it would be a position made of opcode text.
bool ReadEpdLine(FILE* file, char* line) {
  const int n = ReadLine(file, line, EPD_LINE_CHARS);
  if (n == EPD_LINE_CHARS && line[n - 1] != '\n') SkipLine(file);
  return n > 0;
}

// Whether the record has the operation (opcode "bm" or "am"), and in listed whether one of its
// moves, check and mate signs and "!" and "?" marks aside, is san or lan. Moves are compared as
// whole words: a pawn's d5 is no Nd5, O-O no O-O-O. Quoted strings (an id) are no operands.
bool EpdMoveListed(const char* line, const char* opcode, const char* san, const char* lan,
                   bool& listed) {
  bool present = false;
  bool inOperation = false;
  int field = 0;  // the four position fields come first
  const char* p = line;
  while (*p != 0) {
    if (*p == ';') inOperation = false;
    if (*p == '"') {
      const char* close = strchr(p + 1, '"');
      p = close != nullptr ? close + 1 : p + strlen(p);
      continue;
    }
    if (strchr(" \t\r\n,;", *p) != nullptr) {
      ++p;
      continue;
    }
    const char* word = p;
    while (*p != 0 && strchr(" \t\r\n,;\"", *p) == nullptr) ++p;
    size_t length = size_t(p - word);
    if (field < 4) {
      ++field;
    } else if (length == 2 && strncmp(word, opcode, 2) == 0) {
      present = inOperation = true;
    } else if (inOperation) {
      while (length > 0 && strchr("+#!?", word[length - 1]) != nullptr) --length;
      for (const char* move : {san, lan})
        if (strlen(move) == length && strncmp(word, move, length) == 0) listed = true;
    }
  }
  return present;
}

// Whether the first move of the best line is one the record asks for (or, with only an "am",
// none it warns against).
bool IsSolved(const char* line) {
  if (g_iterPV.empty()) return false;
  Move mv = g_iterPV[0];
  char san[8];
  char lan[8];
  MoveToStrShort(mv, g_thinkRoot, san);
  MoveToStrLong(mv, lan);
  bool best = false;
  bool avoided = false;
  if (EpdMoveListed(line, "bm", san, lan, best)) return best;
  return EpdMoveListed(line, "am", san, lan, avoided) && !avoided;
}

// Searches one position; returns the seconds charged and whether it was solved.
bool SolvePosition(const char* line, int reps, double& seconds) {
  StartThink(THINK_EPD, true);
  int streak = 0;
  int lastDepth = 0;
  double t = g_limits.m_hardTime / 1000.0;
  Aspiration window(Reopen::WHOLE_WINDOW);
  int d = 1;
  for (;;) {
    if (!window.Iterate(d)) break;
    bool solved = IsSolved(line);
    // A failed iteration counts as the depth below its own.
    const int dd = window.Inside() ? d : d - 1;
    int nextLastDepth = lastDepth;
    if (solved) {
      if (dd > lastDepth) {
        ++streak;
        nextLastDepth = dd;
      }
      Highlight(true);
      Out(" yes ");
      Highlight(false);
      if (streak == 1) t = ElapsedMs() / 1000.0;
    } else {
      Out("  no ");
      t = g_limits.m_hardTime / 1000.0;
      streak = 0;
    }
    bool done = streak >= reps;
    if (done) Highlight(true);
    PrintPV(g_thinkRoot, d, window.Score(), window.Suffix());
    Highlight(false);
    if (done) break;
    d = dd + 1;
    if (d > MAX_ITERATION) break;
    lastDepth = nextLastDepth;
  }
  seconds = t;
  return streak > 0;
}

}  // namespace

void EpdTest(FILE* file, double seconds, int reps) {
  static Position saved;
  saved = g_game;
  int ms = TargetToInt(seconds * 1000);
  g_limits.m_restTime = 0;
  g_limits.m_maxDepth = 0;
  g_limits.m_nodes = 0;
  g_limits.m_softTime = g_limits.m_hardTime = ms;
  int solved = 0;
  int total = 0;
  double sumSq = 0.0;
  static char line[EPD_LINE_CHARS + 1];
  while (ReadEpdLine(file, line)) {
    bool ok = g_game.SetFEN(line);
    Out("%s", line);
    Out("\n");
    // A record that is no position, or one the search cannot take, ends the suite.
    if (!ok || !IsSearchable(g_game)) break;
    double t = 0;
    if (SolvePosition(line, reps, t)) ++solved;
    ++total;
    sumSq += t * t;
    Out("\nScore: %d / ", solved);
    Out("%d\n", total);
    Out("<Sq. time> = %lf\n\n", sumSq / total);
    if (g_stop == STOP_ABORT) break;
  }
  g_game = saved;
}
