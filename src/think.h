// The think drivers, the input poll during a think and the lines a think prints.
#pragma once

#include <cstdio>

#include "position.h"

// Set by "go infinite" for the think it starts: that think searches without asking the book,
// and reports its move only once "stop" (or "?") arrives, also when its search ends by itself,
// polling the input meanwhile.
extern bool g_goInfinite;

void ThinkAndPlay();
void Analyze();
// Each line of file is a position to solve within seconds; a position counts as solved once
// the best move matched at reps consecutive deeper iterations.
void EpdTest(FILE* file, double seconds, int reps);

// Polled by the search every 8192 nodes.
void CheckInput();

// The result of one iteration: UCI "info" lines or the console/xboard thinking line.
void PrintPV(const Position& pos, int depth, int score, const char* suffix);

// The search needs exactly one king a side, the side to move must not be able to take the
// other king, and neither side may have more men than a game allows: at most eight pawns, and
// no piece beyond the initial set that a missing pawn could not have promoted to. Anything
// else is refused before a think. The reason, or null when the position can be searched.
const char* UnsearchableReason(const Position& pos);
inline bool IsSearchable(const Position& pos) { return UnsearchableReason(pos) == nullptr; }
