// The alpha-beta search: the root, the inner nodes and quiescence, over the position it owns.
// Its tables (transposition table, history and killers, line store) have modules of their own.
#pragma once

#include "history.h"
#include "lines.h"
#include "movegen.h"
#include "score.h"
#include "tt.h"

// The think drivers' input poll, which the search runs every 8192 nodes and whenever the
// strength limiter has slept.
using InputPoll = void (*)();
// Told of each legal root move as the root search takes it up, numbered from 1, so that the
// layer above can show the search's progress.
using RootMoveHook = void (*)(Move mv, int number);

// Starts a think's state afresh: no nodes, no stop, the think mode, the clock started now,
// empty history and killers, with clearHash an empty table, and the input poll and root-move
// hook the search is to run (none: the search reads no input and tells nothing). The line of
// the last iteration is left as it is.
void ResetThink(int mode, bool clearHash, InputPoll poll = nullptr,
                RootMoveHook onRootMove = nullptr);

// The position every node of the search works on; RootSearch overwrites it with its argument.
Position& SearchPosition();

int RootSearch(const Position& pos, int alpha, int beta, int depth);
// Entries for tests, with any position in SearchPosition(): one whose side not to move is in
// check is searched with every check at its first node tested.
int AlphaBeta(int alpha, int beta, int depth, int ply, bool afterNull);
int Quiescence(int alpha, int beta, int ply, int qply);
