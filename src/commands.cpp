// The command loop and its keyword table.
#include "commands.h"

#include <cstdlib>
#include <cstring>

#include "command_input.h"
#include "commands_handlers.h"
#include "game.h"
#include "notation.h"
#include "platform.h"
#include "text.h"
#include "think.h"

bool g_force = false;

namespace {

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

bool CommandReadsRest(const char* line) {
  if (StrToMove(line, g_game) != Move()) return false;
  const CommandEntry* entry = FindCommand(line);
  return entry != nullptr && entry->m_readsRest;
}

bool PromptOpen() { return s_promptOpen; }

void OnQuit(const Words&) { exit(0); }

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
      LineRead read = ReadCommandLine(line, CommandReadsRest);
      // The interface has closed our input: nothing more can arrive, so end normally.
      if (read == LineRead::END) exit(0);
      if (read == LineRead::DROPPED) continue;
    }
    RunCommand(line);
  }
}
