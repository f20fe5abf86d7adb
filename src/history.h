// The move-ordering memory of a think: history counters and killers. The search fills them
// and move selection reads them, so they sit below both.
#pragma once

#include <cstdint>

#include "score.h"
#include "types.h"

// Indexed by piece code and target square.
extern int32_t g_history[14][64];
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
