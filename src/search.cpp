#include "search.h"

// Placeholder: the tables and the search arrive with the search module.
HashEntry* g_hash = nullptr;
int32_t g_hashSize = 0;
uint8_t g_hashAge = 0;
int32_t g_history[14][64];
Move g_killers[MAX_PLY];
Move g_mateKillers[MAX_PLY];
Line g_PV[PV_LINES];
RootLine g_rootLines[ROOT_LINES];
Line g_iterPV;

U64 HashKey(const Position& pos) { return pos.m_hash ^ U64(pos.m_castlings) ^ U64(pos.m_ep); }
