// The move-ordering memory of a think: history counters and killers. The search fills them
// and move selection reads them, so they sit below both.
#pragma once

#include <cstdint>

#include "score.h"
#include "types.h"

// By piece code and target square, a row of 64 squares a piece: a move word holds its piece
// and target side by side (bits 6-15) in the same order, so it gives the index at once.
extern int32_t g_history[14 * 64];
inline int32_t& History(PIECE piece, FLD to) { return g_history[piece * 64 + to]; }
inline int32_t& History(Move mv) { return g_history[mv.PieceTo()]; }
static_assert(Move(H1, G7, QB).PieceTo() == QB * 64 + G7);
extern Move g_killers[MAX_PLY];
extern Move g_mateKillers[MAX_PLY];

void ClearHistory();
// A quiet move that raised alpha at depth: its counter grows by depth squared. Once one passes
// a limit below the killers' sort tier, every counter is halved.
void UpdateHistory(Move mv, int depth);
void ClearKillers();
// After a beta cutoff at ply by a quiet, non-promoting move: mate-window scores feed the mate
// killer, the rest the ordinary killer. Captures and promotions never become killers.
void UpdateKillers(Move mv, int score, int ply);
