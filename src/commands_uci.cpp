// The UCI commands: identification, options, position set-up and "go".
#include <cstring>

#include "commands.h"
#include "commands_handlers.h"
#include "notation.h"
#include "think.h"
#include "timecontrol.h"
#include "tt.h"

namespace {

constexpr int MAX_MULTIPV = 128;

// The set-up a "position" line asks for, before it becomes the game position.
Position s_setup;

// Longest FEN text taken from a "position fen" line.
constexpr size_t MAX_FEN_CHARS = 255;

// Longer words are no move text.
constexpr size_t MAX_MOVE_CHARS = 16;

bool IsMoveWord(const char* word, Move& mv) {
  mv = strlen(word) <= MAX_MOVE_CHARS ? StrToMove(word, g_game) : Move();
  return mv != Move();
}

// Plays the moves of a "position" line from word index first on; the first word that is not
// a legal move of the game position ends the list, and so does a full history after the moves
// that fit. A line too long for one buffer continues in further pieces: a word cut at the end
// of a piece is joined with the start of the next one.
void PlayPositionMoves(const Words& line, int first) {
  static char text[MAX_MOVE_CHARS + COMMAND_BUFFER_SIZE];
  static char* words[COMMAND_BUFFER_SIZE];
  size_t length = strlen(line.From(first));
  memcpy(text, line.From(first), length + 1);
  for (;;) {
    const bool more = LineContinues();
    int count = SplitWords(text, words, COMMAND_BUFFER_SIZE);
    const bool partial = more && count > 0 && text[length - 1] != ' ';
    for (int i = 0; i < count; ++i) {
      Move mv;
      bool last = i == count - 1;
      if (last && partial && strlen(words[i]) <= MAX_MOVE_CHARS) break;  // goes on in the next piece
      if (GameHistoryFull()) return;
      if (!IsMoveWord(words[i], mv) || !PlayGameMove(mv)) {
        Report("Position: \"%s\" is not a legal move here; it and the moves after it are ignored",
               words[i]);
        return;
      }
    }
    if (!more) return;
    size_t carried = 0;
    if (partial) {
      carried = strlen(words[count - 1]);
      memmove(text, words[count - 1], carried);
    }
    if (!ReadLineRest(text + carried)) text[carried] = 0;  // the input ended inside the line
    length = carried + strlen(text + carried);
    if (length == 0) return;
  }
}

}  // namespace

void SetLimitKnps(int knps) {
  if (knps == NO_KNPS) return;
  g_limitStrength = true;
  g_limitNps = ClampToInt(int64_t(knps) * 1000);
}

void OnUci(const Words&) {
  g_protocol = PROTOCOL_UCI;
  // Behind a prompt the first line would be glued onto it.
  if (PromptOpen()) Out("\n");
  Out("id name %s\n", PROGRAM_NAME);
  Out("id author Tamselor\n");
  Out("option name Hash type spin default 1 min 1 max 1024\n");
  Out("option name MultiPV type spin default 1 min 1 max %d\n", MAX_MULTIPV);
  Out("option name UCI_LimitStrength type check default false\n");
  Out("option name UCI_Elo type spin default 2100 min 1200 max 2400\n");
  Out("option name LimitKNPS type spin default 9999 min 1 max 9999\n");
  Out("uciok\n");
}

void OnIsReady(const Words&) { Out("readyok\n"); }

// "setoption name NAME value V": only the third and fifth words count.
void OnSetOption(const Words& line) {
  const char* name = line[2];
  const char* value = line[4];
  if (name == nullptr || value == nullptr) return;
  if (strcmp(name, "MultiPV") == 0)
    g_multiPV = ParseInt(value);
  else if (strcmp(name, "Hash") == 0)
    SetHashSize(ParseDouble(value));
  else if (strcmp(name, "UCI_LimitStrength") == 0)
    g_limitStrength = strcmp(value, "false") != 0 && strcmp(value, "0") != 0;
  else if (strcmp(name, "UCI_Elo") == 0)
    SetElo(ParseInt(value));
  else if (strcmp(name, "LimitKNPS") == 0)
    SetLimitKnps(ParseInt(value));
}

// A set-up that fails keeps the game position: the search cannot take it, and the interface
// still gets a move for the position it had.
void OnPosition(const Words& line) {
  const char* kind = line[1];
  if (kind == nullptr) return;
  int first;
  if (strcmp(kind, "startpos") == 0) {
    s_setup.SetInitial();
    first = 3;  // the third word, normally "moves", is skipped whatever it is
  } else if (strcmp(kind, "fen") == 0) {
    first = 2;
    while (first < line.Count() && strcmp(line[first], "moves") != 0) ++first;
    // The FEN is the text between "fen" and "moves" (or the line's end).
    char fen[MAX_FEN_CHARS + 1];
    size_t length = size_t(line.From(first) - line.From(2));
    if (length > MAX_FEN_CHARS) length = MAX_FEN_CHARS;
    memcpy(fen, line.From(2), length);
    fen[length] = 0;
    if (!s_setup.SetFEN(fen)) {
      Report("Position not changed: no FEN given");
      return;
    }
    if (const char* reason = UnsearchableReason(s_setup)) {
      Report("Position not changed: %s", reason);
      return;
    }
    ++first;
  } else {
    return;
  }
  g_game = s_setup;
  PlayPositionMoves(line, first);
}

bool ReadGoParameters(const Words& line) {
  enum { NODES, MOVETIME, WTIME, BTIME, WINC, BINC, NUMBERED };
  static const char* const KEYWORDS[NUMBERED] = {"nodes", "movetime", "wtime", "btime", "winc", "binc"};
  const bool white = g_game.m_side == WHITE;
  for (int i = 1; i < line.Count(); ++i) {
    if (strcmp(line[i], "infinite") == 0) {
      ClearLimits();
      return true;
    }
    int key = 0;
    while (key < NUMBERED && strcmp(line[i], KEYWORDS[key]) != 0) ++key;
    if (key == NUMBERED) continue;
    const char* value = line[++i];
    if (value == nullptr) break;
    int n = ParseInt(value);
    switch (key) {
      case NODES: SetNodeLimit(NodeCount(value)); break;
      // No time at all is the shortest think, not an endless one.
      case MOVETIME: SetFixedTime(n < 1 ? 1 : n); break;
      case WTIME: if (white) AllocateTime(n); break;
      case BTIME: if (!white) AllocateTime(n); break;
      case WINC: if (white) g_limits.m_inc = n; break;
      case BINC: if (!white) g_limits.m_inc = n; break;
    }
  }
  return false;
}

void OnGo(const Words& line) {
  g_goInfinite = ReadGoParameters(line);
  g_force = false;
  ThinkAndPlay();
  g_goInfinite = false;
}
