// The xboard commands: the switch, features, game control, limits, set-up, take-backs, ping.
#include <cstdio>
#include <cstring>

#include "command_input.h"
#include "commands.h"
#include "commands_handlers.h"
#include "game.h"
#include "think.h"
#include "timecontrol.h"

void OnXboard(const Words&) { g_protocol = PROTOCOL_XBOARD; }

void OnProtover(const Words&) {
  Out("\nfeature myname=\"%s\"", PROGRAM_NAME);
  Out(" setboard=1 analyze=1 colors=0 san=0 ping=1 name=1 done=1\n\n");
}

void OnNew(const Words&) {
  g_force = false;
  g_game.SetFEN(START_FEN);
}

void OnForce(const Words&) { g_force = true; }

// The engine's clock in centiseconds.
void OnTime(const Words& line) {
  if (line[1] != nullptr) AllocateTime(ClampToInt(int64_t(ParseInt(line[1])) * 10));
}

// "limit MPS BASE INC": only the increment, in whole seconds, is used.
void OnLimit(const Words& line) {
  if (line[3] != nullptr) g_limits.m_inc = ClampToInt(int64_t(ParseInt(line[3])) * 1000);
}

void OnSt(const Words& line) {
  if (line[1] != nullptr) SetFixedTime(TargetToInt(ParseDouble(line[1]) * 1000));
}

void OnSd(const Words& line) {
  if (line[1] != nullptr) SetDepthLimit(ParseInt(line[1]));
}

void OnSn(const Words& line) {
  if (line[1] != nullptr) SetNodeLimit(NodeCount(line[1]));
}

// The rest of the line after "setboard" and one separator.
void OnSetBoard(const Words& line) {
  const char* text = line.Text();
  g_game.SetFEN(strlen(text) > 9 ? text + 9 : "");
}

void OnUndo(const Words&) { g_game.UnmakeMove(); }

void OnRemove(const Words&) {
  g_game.UnmakeMove();
  g_game.UnmakeMove();
}

// "ping N" is answered "pong N": the line itself with its second character changed.
void OnPing(const Words& line) {
  char reply[COMMAND_BUFFER_SIZE];
  snprintf(reply, sizeof reply, "%s", line.Text());
  reply[1] = 'o';
  Out("%s\n", reply);
}

void OnAnalyze(const Words&) { Analyze(); }
