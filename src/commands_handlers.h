// The handlers of the command table, private to the command module. Each gets its line split
// into words once; Words::Text and Words::From give the raw text where a handler needs it.
#pragma once

#include <climits>
#include <cstdint>

#include "platform.h"
#include "text.h"
#include "types.h"

using CommandHandler = void (*)(const Words& line);

// Integer arguments multiplied into milliseconds or nodes per second must not wrap.
inline int ClampToInt(int64_t value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

// Node counts are read as 32-bit numbers and widened with their sign: a negative count is a
// limit never reached.
inline U64 NodeCount(const char* text) { return U64(int64_t(ParseInt(text))); }

// ---- console and test commands (commands_console.cpp) ----
void OnBk(const Words& line);
void OnBoard(const Words& line);
void OnBook(const Words& line);
void OnEpdTest(const Words& line);
void OnEval(const Words& line);
void OnFen(const Words& line);
void OnList(const Words& line);
void OnLoad(const Words& line);
void OnMirror(const Words& line);
void OnMt(const Words& line);
void OnPerft(const Words& line);

// ---- UCI (commands_uci.cpp) ----
void OnGo(const Words& line);
void OnIsReady(const Words& line);
void OnPosition(const Words& line);
void OnSetOption(const Words& line);
void OnUci(const Words& line);
// The search limits a "go" line sets (the clock and increment of the side to move only);
// true when the line asks for an endless think ("infinite").
bool ReadGoParameters(const Words& line);

// ---- xboard (commands_xboard.cpp) ----
void OnAnalyze(const Words& line);
void OnForce(const Words& line);
void OnLimit(const Words& line);
void OnNew(const Words& line);
void OnPing(const Words& line);
void OnProtover(const Words& line);
void OnRemove(const Words& line);
void OnSd(const Words& line);
void OnSetBoard(const Words& line);
void OnSn(const Words& line);
void OnSt(const Words& line);
void OnTime(const Words& line);
void OnUndo(const Words& line);
void OnXboard(const Words& line);

// ---- the loop (commands.cpp) ----
void OnQuit(const Words& line);
// The console prompt is the last thing printed: the line it is on is still open.
bool PromptOpen();
