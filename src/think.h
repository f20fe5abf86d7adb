// The think drivers: playing a move, analysing, and what a position must be to be searched.
#pragma once

#include "position.h"

// Set by "go infinite" for the think it starts: that think searches without asking the book,
// and reports its move only once "stop" (or "?") arrives, also when its search ends by itself,
// polling the input meanwhile.
extern bool g_goInfinite;

void ThinkAndPlay();
void Analyze();

// The search needs exactly one king a side, the side to move must not be able to take the
// other king, and neither side may have more men than a game allows: at most eight pawns, and
// no piece beyond the initial set that a missing pawn could not have promoted to. Anything
// else is refused before a think. The reason, or null when the position can be searched.
const char* UnsearchableReason(const Position& pos);
inline bool IsSearchable(const Position& pos) { return UnsearchableReason(pos) == nullptr; }
