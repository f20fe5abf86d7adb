#include "think.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "book.h"
#include "commands.h"
#include "notation.h"
#include "platform.h"
#include "text.h"
#include "search.h"
#include "timecontrol.h"

bool g_goInfinite = false;

namespace {

// Half a pawn either side of the last score.
constexpr int ASPIRATION = VAL_P / 2;
constexpr int MAX_ITERATION = MAX_PLY - 1;
// EPD records are read in pieces of this many characters at most.
constexpr int EPD_LINE_CHARS = 255;

// The position every iteration of a think starts from.
Position s_root;
// "?" or "stop" asked for the move of this think.
bool s_moveAsked = false;

void StartThink(int mode, bool clearHash) {
  ResetThink(mode, clearHash, CheckInput);
  s_moveAsked = false;
  s_root = g_game;
}

void PrintStartFen() {
  if (g_protocol == PROTOCOL_UCI) return;
  char fen[96];
  Out("\n%s\n\n", g_game.FEN(fen));
}

const char* Suffix(int score, int alpha) { return score > alpha ? "!" : "?"; }

void RefuseUnsearchable() { Report("Illegal position: %s", UnsearchableReason(g_game)); }

// Set-ups beyond a game's material (fifteen pawns a side, dozens of queens) can make the first
// iteration, which no limit or input may cut short, take minutes, and can drive the static
// value to the window's bounds, where that iteration fails for ever.
bool MaterialPossible(const Position& pos, COLOR c) {
  auto beyond = [&](PIECE kind, int initial) {
    int n = pos.m_count[kind | c];
    return n > initial ? n - initial : 0;
  };
  int promoted = beyond(QUEEN, 1) + beyond(ROOK, 2) + beyond(BISHOP, 2) + beyond(KNIGHT, 2);
  return pos.m_count[PAWN | c] + promoted <= 8;
}

// ---- PrintPV ----

void PrintUciLines(int depth, int elapsed) {
  for (RootLine& r : g_rootLines) r.m_printed = false;
  // Once no record is left, later requests find none either: a huge MultiPV ends here.
  for (int i = 1; i <= g_multiPV; ++i) {
    RootLine* pick = nullptr;
    for (RootLine& r : g_rootLines) {
      if (r.m_printed) continue;
      if (r.m_line.empty()) break;
      if (pick == nullptr || r.m_score > pick->m_score) pick = &r;
    }
    if (pick == nullptr || pick->m_score <= -INFINITY_SCORE) break;
    pick->m_printed = true;
    int s = pick->m_score;
    Out("info multipv %d ", i);
    Out("depth %d ", depth);
    Out("score");
    if (s >= MATE_BOUND)
      Out(" mate %d", (CHECKMATE_SCORE - s) / 2 + 1);
    else if (s <= -MATE_BOUND)
      Out(" mate -%d", (s + CHECKMATE_SCORE) / 2);
    else
      Out(" cp %d", s);
    Out(" time %" PRId64, int64_t(elapsed));
    Out(" nodes %" PRIu64, g_nodes);
    if (elapsed > 0) Out(" nps %" PRIu64, g_nodes / U64(elapsed) * 1000);
    Out(" pv ");
    char text[8];
    for (Move mv : pick->m_line) Out("%s ", MoveToStrLong(mv, text));
    Out("\n");
  }
  if (elapsed > 0) {
    Out("info time %" PRId64, int64_t(elapsed));
    Out(" nodes %" PRIu64, g_nodes);
    Out(" nps %" PRIu64 "\n", g_nodes / U64(elapsed) * 1000);
  }
}

bool IsGenerated(Position& pos, Move mv) {
  MoveList list;
  list.GenAllMoves(pos);
  for (int i = 0; i < list.Size(); ++i)
    if (list[i].m_mv == mv) return true;
  return false;
}

void PrintThinkingLine(const Position& pos, int depth, int score, const char* suffix, int elapsed) {
  Out(" %2d", depth);
  Out(" %9d ", score);
  Out(" %7d ", elapsed / 10);
  Out(" %12" PRIu64 " ", g_nodes);
  Out(" ");
  static Position walk;
  walk = pos;
  int n = walk.m_ply / 2 + 1;
  for (int k = 0; k < int(g_iterPV.size()); ++k) {
    Move mv = g_iterPV[k];
    // A line from an earlier think may not fit this position: show only what it can play.
    if (!IsGenerated(walk, mv)) break;
    char text[8];
    MoveToStrShort(mv, walk, text);
    if (!walk.MakeMove(mv)) break;
    if (walk.m_side == BLACK)  // White made the move
      Out("%d. ", n++);
    else if (k == 0)
      Out("%d. ... ", n++);
    Out("%s", text);
    if (walk.InCheck()) {
      if (score + k == CHECKMATE_SCORE - 1 || score - k == 1 - CHECKMATE_SCORE) {
        Out("#");
        Out(score >= 1 ? " {+" : " {-");
        Out("Mate in %d}", k / 2 + 1);
      } else {
        Out("+");
      }
    }
    if (k == 0) Out("%s", suffix);
    Out(" ");
  }
  Out("\n");
}

// ---- CheckInput ----

enum InputAction { RESTART_ON_MOVE, SHOW_BOARD, QUIT, READY, ABORT, PLAY_NOW, SET_MULTIPV, TAKE_BACK };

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
    {"exit", 2, ABORT},
    {"stop", 2, ABORT},
    {"new", 3, ABORT},
    {"setoption", 8, SET_MULTIPV},
    {"undo", 4, TAKE_BACK},
    {"remove", 6, TAKE_BACK},
};

const InputRow PLAY_ROWS[] = {
    {"quit", 1, QUIT},
    {"isready", 7, READY},
    {"?", 1, PLAY_NOW},
    {"stop", 4, PLAY_NOW},
    {"new", 3, ABORT},
    {"result", 6, ABORT},
    {"setoption", 8, SET_MULTIPV},
};

const InputRow EPD_ROWS[] = {
    {"board", 1, SHOW_BOARD},
    {"quit", 1, QUIT},
    {"exit", 2, ABORT},
    {"new", 3, ABORT},
};

// The rows of each think mode, indexed by g_thinkMode; within a mode the first row that fits
// wins.
const std::span<const InputRow> INPUT_ROWS[] = {
    {}, ANALYZE_ROWS, PLAY_ROWS, EPD_ROWS,
};
static_assert(THINK_ANALYZE == 1 && THINK_PLAY == 2 && THINK_EPD == 3);

bool RowFits(const InputRow& row, const char* line) {
  if (row.m_keyword == nullptr) return StrToMove(line, g_game) != Move();
  return CommandIs(line, row.m_keyword, row.m_minLength);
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
      s_moveAsked = true;
      break;
    case SET_MULTIPV: ChangeMultiPV(line); break;
    case TAKE_BACK:
      g_stop = STOP_ABORT;
      QueueCommand("undo");
      QueueCommand("analyze");
      break;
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

// Reads a waiting line, if any, and acts on it by the think mode.
void PollInput() {
  if (InputEnded()) {
    OnEndOfInput();
    return;
  }
  if (!InputAvailable()) return;
  static char line[COMMAND_BUFFER_SIZE];
  LineRead read = ReadCommandLine(line);
  if (read == LineRead::END) {
    OnEndOfInput();
    return;
  }
  if (read == LineRead::DROPPED) return;
  if (g_thinkMode < 0 || g_thinkMode >= int(std::size(INPUT_ROWS))) return;
  for (const InputRow& row : INPUT_ROWS[g_thinkMode]) {
    if (RowFits(row, line)) {
      Act(row.m_action, line);
      return;
    }
  }
}

// A "go infinite" think whose answer is ready before "stop" (its search has ended by itself,
// or there is no move): the answer waits for "stop", while the input is still served. Polled every few milliseconds, so the wait costs no processor.
void WaitForStopRequest() {
  constexpr int POLL_MS = 5;
  while (!s_moveAsked && g_stop != STOP_ABORT) {
    PollInput();
    if (!s_moveAsked && g_stop != STOP_ABORT) SleepMs(POLL_MS);
  }
}

// ---- EpdTest ----

// One record of at most EPD_LINE_CHARS characters, newline kept. The rest of a longer line is
// dropped: read as a record of its own it would be a position made of opcode text.
bool ReadEpdLine(FILE* file, char* line) {
  const int n = ReadLine(file, line, EPD_LINE_CHARS);
  if (n == EPD_LINE_CHARS && line[n - 1] != '\n') SkipLine(file);
  return n > 0;
}

// Whether the record has the operation (opcode "bm" or "am"), and in listed whether one of its
// moves, check and mate signs aside, is san or lan. Moves are compared as whole words: a
// pawn's d5 is no Nd5, O-O no O-O-O. Quoted strings (an id) are no operands.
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
      while (length > 0 && (word[length - 1] == '+' || word[length - 1] == '#')) --length;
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
  MoveToStrShort(mv, s_root, san);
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
  int d = 1;
  int alpha = -INFINITY_SCORE;
  int beta = INFINITY_SCORE;
  for (;;) {
    int score = RootSearch(s_root, alpha, beta, d);
    if (g_stop != STOP_NONE) break;
    if (score > alpha) SaveIterationPV();
    bool solved = IsSolved(line);
    const char* suffix = "";
    int dd = d;
    if (alpha < score && score < beta) {
      alpha = score - ASPIRATION;
      beta = score + ASPIRATION;
    } else {
      suffix = Suffix(score, alpha);
      alpha = -INFINITY_SCORE;
      beta = INFINITY_SCORE;
      dd = d - 1;
    }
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
    PrintPV(s_root, d, score, suffix);
    Highlight(false);
    if (done) break;
    d = dd + 1;
    if (d > MAX_ITERATION) break;
    lastDepth = nextLastDepth;
  }
  seconds = t;
  return streak > 0;
}

// A UCI interface waits for "bestmove" after every "go"; with nothing to play it gets the
// null move rather than waiting for ever. After "go infinite" nothing may come before "stop",
// so the null move waits for it too.
void ReportNoMove() {
  if (g_protocol != PROTOCOL_UCI) return;
  if (g_goInfinite) {
    StartThink(THINK_PLAY, false);
    WaitForStopRequest();
    if (g_stop == STOP_ABORT) return;
  }
  Out("\nbestmove 0000\n");
}

}  // namespace

const char* UnsearchableReason(const Position& pos) {
  static const char* const KINGS =
      "each side needs one king, and the side not to move must not be in check";
  for (COLOR c : {WHITE, BLACK})
    if (CountBits(pos.m_bits[KING | c]) != 1 || pos.m_board[pos.m_Kings[c]] != (KING | c))
      return KINGS;
  if (pos.IsAttacked(pos.m_Kings[pos.m_side ^ 1], pos.m_side)) return KINGS;
  for (COLOR c : {WHITE, BLACK})
    if (!MaterialPossible(pos, c)) return "more men than a game allows";
  return nullptr;
}

void PrintPV(const Position& pos, int depth, int score, const char* suffix) {
  OutputDelay();
  int elapsed = ElapsedMs();
  if (g_protocol == PROTOCOL_UCI)
    PrintUciLines(depth, elapsed);
  else
    PrintThinkingLine(pos, depth, score, suffix, elapsed);
}

void ThinkAndPlay() {
  g_iterPV.clear();
  if (!IsSearchable(g_game)) {
    RefuseUnsearchable();
    ReportNoMove();
    return;
  }
  char result[32];
  if (IsGameOver(g_game, result)) {
    Out("%s", result);
    ReportNoMove();
    return;
  }
  // A move found now could not be played. Under UCI the interface still needs its "bestmove",
  // and its next "position" line replaces the game position anyway; the search itself has
  // the reserved records.
  if (g_protocol != PROTOCOL_UCI && GameHistoryFull()) return;
  StartThink(THINK_PLAY, false);
  PrintStartFen();

  // "go infinite" is how UCI interfaces ask for analysis: they want search lines, not a book move.
  std::string listing;
  Move best = g_goInfinite ? Move() : g_book.GetMove(s_root, listing);
  if (best) {
    if (g_protocol != PROTOCOL_UCI) Out(" 0 0 0 0      (%s)\n", listing.c_str());
    g_stop = STOP_MOVE;
  } else {
    int d = 1;
    int pd = 0;
    int alpha = -INFINITY_SCORE;
    int beta = INFINITY_SCORE;
    for (; d <= MAX_ITERATION; ++d) {
      int score = RootSearch(s_root, alpha, beta, d);
      if (g_stop == STOP_ABORT) return;
      if (g_stop == STOP_MOVE) break;
      if (score > alpha) SaveIterationPV();
      const char* suffix = "";
      if (alpha < score && score < beta) {
        pd = d;
        alpha = score - ASPIRATION;
        beta = score + ASPIRATION;
        ApplySoftTimeRule();
        ApplyDepthRule(d);
      } else {
        suffix = Suffix(score, alpha);
        ApplyExtensionRule();
        --d;
        // Only the side that failed is opened.
        if (score > alpha)
          beta = INFINITY_SCORE;
        else
          alpha = -INFINITY_SCORE;
      }
      PrintPV(s_root, pd, score, suffix);
      best = g_iterPV.empty() ? Move() : g_iterPV[0];
      // A mate for the side to move within d plies: deeper searches cannot improve on it.
      if (best && score + d >= CHECKMATE_SCORE) g_stop = STOP_MOVE;
    }
    if (g_stop == STOP_ABORT) return;
    if (g_stop == STOP_NONE && best) g_stop = STOP_MOVE;
    if (g_stop != STOP_MOVE) return;
  }
  if (!best) return;
  if (g_goInfinite && !s_moveAsked) {
    WaitForStopRequest();
    if (g_stop == STOP_ABORT) return;
  }

  char text[8];
  MoveToStrLong(best, text);
  if (g_protocol == PROTOCOL_UCI) {
    Out("\nbestmove %s\n", text);
  } else {
    Highlight(true);
    Out("\nmove %s\n\n", text);
    Highlight(false);
  }
  PlayGameMove(best);
}

void Analyze() {
  ClearLimits();
  if (!IsSearchable(g_game)) {
    RefuseUnsearchable();
    return;
  }
  StartThink(THINK_ANALYZE, true);
  PrintStartFen();
  int d = 1;
  int alpha = -INFINITY_SCORE;
  int beta = INFINITY_SCORE;
  while (d <= MAX_ITERATION) {
    int score = RootSearch(s_root, alpha, beta, d);
    if (g_stop != STOP_NONE) return;
    if (score > alpha) SaveIterationPV();
    if (alpha < score && score < beta) {
      PrintPV(s_root, d, score, "");
      alpha = score - ASPIRATION;
      beta = score + ASPIRATION;
      ++d;
    } else {
      PrintPV(s_root, d, score, Suffix(score, alpha));
      alpha = -INFINITY_SCORE;
      beta = INFINITY_SCORE;
    }
  }
}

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

void CheckInput() {
  if (g_iterPV.empty()) return;
  PollInput();
}
