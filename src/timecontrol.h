// When a think ends: the node counter, the stop request, the think mode, the limits record
// with its budget formula, the per-node limit test and the strength limiter.
#pragma once

#include <cstdint>

#include "types.h"

enum { STOP_NONE = 0, STOP_ABORT = 1, STOP_MOVE = 2 };
enum { THINK_NONE = 0, THINK_ANALYZE = 1, THINK_PLAY = 2, THINK_EPD = 3 };

struct SearchLimits {
  int m_restTime;  // ms left on the engine's clock; 0 = no clock
  int m_maxDepth;  // last iteration depth; 0 = none
  int m_inc;       // ms increment per move
  U64 m_nodes;     // node limit; 0 = none
  int m_softTime;  // ms; no new iteration after this; 0 = none
  int m_hardTime;  // ms; search stopped after this; 0 = none
};

extern U64 g_nodes;
extern int g_stop;
extern int g_thinkMode;
extern int64_t g_startTime;
extern SearchLimits g_limits;
extern int g_multiPV;
extern bool g_limitStrength;
extern int g_limitNps;

// Whole milliseconds since g_startTime.
int ElapsedMs();

// Budget for one move from the time left on the clock.
void AllocateTime(int restMs);
// g_limitNps from a rating; g_limitStrength is not touched.
void SetElo(int elo);

// The limit commands.
void SetFixedTime(int ms);      // "st", "movetime"
void SetDepthLimit(int depth);  // "sd"
void SetNodeLimit(U64 nodes);   // "sn", "go nodes"
void ClearLimits();             // "go infinite", "analyze"

// Per-node duties.
void CheckLimits();
// The first node count above g_nodes at which CheckLimits or LimitSpeed can act, as the limits,
// think mode and iteration line stand; 0 while the limiter runs, which acts at every node.
// The search runs its duties only from that count on and then asks again.
U64 NextLimitNode();
// True when it slept: a node that waited may as well look at the input, which keeps
// "stop" prompt at speeds where 8192 nodes take seconds.
bool LimitSpeed();
// The delay the search output makes before each line it prints.
void OutputDelay();

// Iteration rules applied by the think drivers between iterations.
void ApplySoftTimeRule();
void ApplyDepthRule(int depth);
void ApplyExtensionRule();
