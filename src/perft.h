// Perft: leaf counts of the legal move tree, the generators' and MakeMove's proof.
#pragma once

#include "position.h"

// Leaf count of the legal move tree below pos to the given depth (pos is restored); depth 0
// counts 1. Each level keeps one move list on the stack, and MakeMove refuses moves once the
// undo stack is full, so the recursion never goes deeper than MAX_UNDO levels.
U64 Perft(Position& pos, int depth);
