// What the think files share among themselves: the root, the start of a think, the move request.
#pragma once

#include "position.h"
#include "score.h"

// Half a pawn either side of the last score.
constexpr int ASPIRATION = VAL_P / 2;
constexpr int MAX_ITERATION = MAX_PLY - 1;

// The position every iteration of a think starts from.
extern Position g_thinkRoot;
// "?" or "stop" asked for the move of this think.
extern bool g_moveAsked;

// Resets the think's state for mode, the search polling CheckInput and showing its root moves,
// from the game position.
void StartThink(int mode, bool clearHash);
// The mark of an iteration that failed high ("!") or low ("?").
const char* FailSuffix(int score, int alpha);

// Polled by the search every 8192 nodes: reads a waiting line and acts on it by think mode.
void CheckInput();
// A "go infinite" think whose answer is ready waits here for "stop", serving the input.
void WaitForStopRequest();
