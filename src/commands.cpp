// The command loop and its keyword table; game moves; reading command lines.
#include "commands.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "commands_handlers.h"
#include "notation.h"
#include "platform.h"
#include "think.h"

bool g_force = false;
Position g_game;
std::deque<std::string> g_commandQueue;

namespace {

constexpr int MAX_GAME_MOVES = MAX_UNDO - UNDO_RESERVE;

struct CommandEntry {
  const char* m_keyword;
  int m_minLength;
  CommandHandler m_action;
  // Reads the rest of a line too long for the buffer itself (its handler calls ReadLineRest).
  bool m_readsRest;
};

// Matched in this order: a short prefix selects the first keyword it fits.
const CommandEntry COMMANDS[] = {
    {"analyze", 2, OnAnalyze, false},
    {"bk", 2, OnBk, false},
    {"board", 1, OnBoard, false},
    {"book", 4, OnBook, false},
    {"epdtest", 3, OnEpdTest, false},
    {"eval", 1, OnEval, false},
    {"fen", 3, OnFen, false},
    {"force", 5, OnForce, false},
    {"go", 2, OnGo, false},
    {"isready", 7, OnIsReady, false},
    {"limit", 2, OnLimit, false},
    {"list", 2, OnList, false},
    {"load", 2, OnLoad, false},
    {"mirror", 2, OnMirror, false},
    {"mt", 2, OnMt, false},
    {"new", 3, OnNew, false},
    {"perft", 3, OnPerft, false},
    {"ping", 4, OnPing, false},
    {"position", 8, OnPosition, true},
    {"protover", 8, OnProtover, false},
    {"quit", 1, OnQuit, false},
    {"remove", 6, OnRemove, false},
    {"sd", 2, OnSd, false},
    {"setboard", 8, OnSetBoard, false},
    {"setoption", 8, OnSetOption, false},
    {"sn", 2, OnSn, false},
    {"st", 2, OnSt, false},
    {"time", 2, OnTime, false},
    {"xboard", 6, OnXboard, false},
    {"uci", 3, OnUci, false},
    {"undo", 1, OnUndo, false},
};

const CommandEntry* FindCommand(const char* line) {
  for (const CommandEntry& entry : COMMANDS)
    if (CommandIs(line, entry.m_keyword, entry.m_minLength)) return &entry;
  return nullptr;
}

bool s_promptOpen = false;
// The last piece read from standard input filled its buffer.
bool s_lineCut = false;
// Standard input has ended: nothing more is read.
bool s_inputEnded = false;

// ReadInput into a COMMAND_BUFFER_SIZE buffer, noting whether the piece filled it. That is told
// by the count of characters, never by the bytes: a NUL may be the last of them.
int ReadPiece(char* buf) {
  int kept = ReadInput(buf, COMMAND_BUFFER_SIZE);
  s_lineCut = kept == COMMAND_BUFFER_SIZE - 1;
  return kept;
}

// A NUL ends the text of a line for every reader of it, which sees the piece only up to there;
// so nothing of a long line may be read after a piece that holds one.
void EndLineAtNul(const char* piece, int kept) {
  if (kept > 0 && strlen(piece) < size_t(kept)) SkipLineRest();
}

// A line that names a move of the game position is played, and the engine replies unless in
// force mode (also after a move refused for leaving the king in check).
bool TryGameMove(const char* line) {
  Move mv = StrToMove(line, g_game);
  if (!mv) return false;
  if (GameHistoryFull()) return true;
  PlayGameMove(mv);
  if (!g_force) ThinkAndPlay();
  return true;
}

}  // namespace

bool CommandIs(const char* line, const char* keyword, int minLength) {
  size_t length = strcspn(line, " ");
  if (length > size_t(COMMAND_BUFFER_SIZE - 1)) length = size_t(COMMAND_BUFFER_SIZE - 1);
  return length >= size_t(minLength) && length <= strlen(keyword) &&
         strncmp(line, keyword, length) == 0;
}

void QueueCommand(const char* text) { g_commandQueue.emplace_back(text); }

void Report(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Out("%s%s\n", g_protocol == PROTOCOL_UCI ? "info string " : "", text);
}

LineRead ReadCommandLine(char* line, bool keepContinued) {
  if (s_inputEnded) return LineRead::END;
  const int kept = ReadPiece(line);
  if (kept < 0) {
    s_inputEnded = true;
    return LineRead::END;
  }
  if (!s_lineCut) return LineRead::LINE;
  if (keepContinued && StrToMove(line, g_game) == Move()) {
    const CommandEntry* entry = FindCommand(line);
    if (entry != nullptr && entry->m_readsRest) {
      EndLineAtNul(line, kept);
      return LineRead::LINE;
    }
  }
  // A line of exactly the buffer's length: what follows is just its newline (or nothing).
  static char rest[COMMAND_BUFFER_SIZE];
  if (ReadPiece(rest) <= 0) return LineRead::LINE;
  SkipLineRest();
  Report("Line ignored: longer than %d characters", COMMAND_BUFFER_SIZE - 1);
  return LineRead::DROPPED;
}

bool InputEnded() { return s_inputEnded; }

bool PromptOpen() { return s_promptOpen; }

bool LineContinues() { return s_lineCut; }

bool ReadLineRest(char* buf) {
  if (!s_lineCut) return false;
  int kept = ReadPiece(buf);
  if (kept < 0) return false;
  EndLineAtNul(buf, kept);
  return true;
}

void SkipLineRest() {
  static char rest[COMMAND_BUFFER_SIZE];
  while (s_lineCut && ReadPiece(rest) >= 0) {
  }
}

void OnQuit(const Words&) { exit(0); }

bool GameHistoryFull() {
  if (g_game.m_undoSize + UNDO_RESERVE < MAX_UNDO) return false;
  Report("Move not played: the game history is full (%d moves)", MAX_GAME_MOVES);
  return true;
}

bool PlayGameMove(Move mv) {
  if (GameHistoryFull()) return false;
  return g_game.MakeMove(mv);
}

void RunCommand(const char* line) {
  if (TryGameMove(line)) return;
  const CommandEntry* entry = FindCommand(line);
  if (entry != nullptr) {
    static Words words;
    words.Split(line);
    entry->m_action(words);
  } else if (g_protocol == PROTOCOL_CONSOLE) {
    Out("Unknown command: %s\n", line);
  }
  // A handler that did not want the rest of its over-long line leaves it unread.
  SkipLineRest();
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
      s_promptOpen = false;
    } else {
      s_promptOpen = g_protocol == PROTOCOL_CONSOLE;
      if (s_promptOpen)
        Out("%s(%d): ", g_game.m_side == WHITE ? "White" : "Black", g_game.m_ply / 2 + 1);
      LineRead read = ReadCommandLine(line, true);
      // The interface has closed our input: nothing more can arrive, so end normally.
      if (read == LineRead::END) exit(0);
      if (read == LineRead::DROPPED) continue;
    }
    RunCommand(line);
  }
}
