// The alpha-beta search: the root, the inner nodes and quiescence, over the position it owns.
// Its tables (transposition table, history and killers, line store) have modules of their own.
#pragma once

#include "history.h"
#include "lines.h"
#include "movegen.h"
#include "score.h"
#include "tt.h"

// The position every node of the search works on; RootSearch overwrites it with its argument.
Position& SearchPosition();

int RootSearch(const Position& pos, int alpha, int beta, int depth);
int AlphaBeta(int alpha, int beta, int depth, int ply, bool afterNull);
int Quiescence(int alpha, int beta, int ply, int qply);
