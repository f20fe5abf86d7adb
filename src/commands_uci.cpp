// The UCI commands: identification, options, position set-up and "go".
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "command_input.h"
#include "commands.h"
#include "commands_handlers.h"
#include "game.h"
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

// The words of a "position" line, read on across the pieces of a line too long for one buffer.
// The words are taken from the characters themselves, so a piece that ends inside a word, just
// after it or just after its space joins the next piece as the line itself would.
class LineWords {
public:
  // Longer words are cut to this many characters: no move and no FEN field is that long.
  static constexpr size_t MAX_WORD = 255;

  // text is the first piece of the line.
  void Start(const char* text) {
    snprintf(m_piece, sizeof m_piece, "%s", text);
    m_at = m_piece;
  }

  // The next word, or null at the end of the line.
  const char* Next() {
    for (;;) {
      while (*m_at == ' ') ++m_at;
      if (*m_at != 0) break;
      if (!NextPiece()) return nullptr;
    }
    size_t n = 0;
    for (;;) {
      for (; *m_at != 0 && *m_at != ' '; ++m_at)
        if (n < MAX_WORD) m_word[n++] = *m_at;
      if (*m_at == ' ' || !NextPiece()) break;
    }
    m_word[n] = 0;
    return m_word;
  }

private:
  bool NextPiece() {
    if (!LineContinues() || !ReadLineRest(m_piece)) return false;
    m_at = m_piece;
    return true;
  }

  char m_piece[COMMAND_BUFFER_SIZE] = {};
  const char* m_at = m_piece;
  char m_word[MAX_WORD + 1] = {};
};

// Plays the moves that follow on the line; the first word that is not a legal move of the game
// position ends the list, and so does a full history after the moves that fit.
void PlayPositionMoves(LineWords& words) {
  for (const char* word = words.Next(); word != nullptr; word = words.Next()) {
    Move mv;
    if (GameHistoryFull()) return;
    if (!IsMoveWord(word, mv) || !PlayGameMove(mv)) {
      Report("Position: \"%s\" is not a legal move here; it and the moves after it are ignored",
             word);
      return;
    }
  }
}

}  // namespace

void SetLimitKnps(int knps) {
  if (knps == NO_KNPS) return;
  // At one node a second even "stop" would wait for seconds.
  if (knps < MIN_KNPS) knps = MIN_KNPS;
  g_limitStrength = true;
  g_limitNps = ClampToInt(int64_t(knps) * 1000);
}

void ResizeHash(double mb) {
  switch (SetHashSize(mb)) {
    case HashResize::DONE:
      if (g_protocol == PROTOCOL_UCI) return;
      Out("main hash: %8" PRId32 " nodes = ", g_hashSize);
      Out("%lf MB\n", HashBudgetMegabytes());
      return;
    case HashResize::KEPT:
      Report("hash size %g MB refused: kept %" PRId32 " nodes", mb, g_hashSize);
      return;
    case HashResize::REDUCED:
      Report("hash size %g MB refused: using %" PRId32 " nodes", mb, g_hashSize);
      return;
  }
}

void OnUci(const Words&) {
  g_protocol = PROTOCOL_UCI;
  // Behind a prompt the first line would be glued onto it.
  if (PromptOpen()) Out("\n");
  Out("id name %s\n", PROGRAM_NAME);
  Out("id author Tamselor\n");
  // The size the engine starts with: interfaces send the default back at every start.
  Out("option name Hash type spin default %d min 1 max 1024\n", int(DEFAULT_HASH_MB));
  Out("option name MultiPV type spin default 1 min 1 max %d\n", MAX_MULTIPV);
  Out("option name UCI_LimitStrength type check default false\n");
  Out("option name UCI_Elo type spin default 2100 min 1200 max 2400\n");
  Out("option name LimitKNPS type spin default %d min %d max 9999\n", NO_KNPS, MIN_KNPS);
  Out("uciok\n");
}

void OnIsReady(const Words&) { Out("readyok\n"); }

// "setoption name NAME value V": only the third and fifth words count. Names and check values
// are not case-sensitive in UCI, and interfaces rely on it ("MultiPv", "False").
void OnSetOption(const Words& line) {
  const char* name = line[2];
  const char* value = line[4];
  if (name == nullptr || value == nullptr) return;
  if (EqualIgnoringCase(name, "MultiPV"))
    g_multiPV = ParseInt(value);
  else if (EqualIgnoringCase(name, "Hash"))
    ResizeHash(ParseDouble(value));
  else if (EqualIgnoringCase(name, "UCI_LimitStrength"))
    g_limitStrength = !EqualIgnoringCase(value, "false") && strcmp(value, "0") != 0;
  else if (EqualIgnoringCase(name, "UCI_Elo"))
    SetElo(ParseInt(value));
  else if (EqualIgnoringCase(name, "LimitKNPS"))
    SetLimitKnps(ParseInt(value));
}

// A set-up that fails keeps the game position: the search cannot take it, and the interface
// still gets a move for the position it had.
void OnPosition(const Words& line) {
  static LineWords words;
  words.Start(line.Text());
  words.Next();  // "position"
  const char* kind = words.Next();
  if (kind == nullptr) return;
  if (strcmp(kind, "startpos") == 0) {
    s_setup.SetInitial();
    words.Next();  // the third word, normally "moves", is skipped whatever it is
  } else if (strcmp(kind, "fen") == 0) {
    // The FEN is made of the words between "fen" and "moves" (or the line's end).
    char fen[MAX_FEN_CHARS + 1];
    size_t length = 0;
    for (const char* word = words.Next(); word != nullptr && strcmp(word, "moves") != 0;
         word = words.Next()) {
      size_t n = strlen(word);
      if (length + (length > 0) + n > MAX_FEN_CHARS) continue;
      if (length > 0) fen[length++] = ' ';
      memcpy(fen + length, word, n);
      length += n;
    }
    fen[length] = 0;
    if (!s_setup.SetFEN(fen)) {
      Report("Position not changed: no FEN given");
      return;
    }
    if (const char* reason = UnsearchableReason(s_setup)) {
      Report("Position not changed: %s", reason);
      return;
    }
  } else {
    return;
  }
  g_game = s_setup;
  PlayPositionMoves(words);
}

bool ReadGoParameters(const Words& line) {
  enum { NODES, MOVETIME, WTIME, BTIME, WINC, BINC, NUMBERED };
  static const char* const KEYWORDS[NUMBERED] = {"nodes", "movetime", "wtime",
                                                 "btime", "winc",     "binc"};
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
      case WTIME:
        if (white) AllocateTime(n);
        break;
      case BTIME:
        if (!white) AllocateTime(n);
        break;
      case WINC:
        if (white) g_limits.m_inc = n;
        break;
      case BINC:
        if (!white) g_limits.m_inc = n;
        break;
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
