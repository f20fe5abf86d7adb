// The clock read every 256th node at full speed; the limiter sleeps off its lead on the pace.
#include "timecontrol.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "lines.h"
#include "platform.h"

U64 g_nodes = 0;
int g_stop = STOP_NONE;
int g_thinkMode = THINK_NONE;
int64_t g_startTime = 0;
SearchLimits g_limits = {0, 0, 0, 0, 2000, 2000};
int g_multiPV = 1;
bool g_limitStrength = false;
int g_limitNps = 2000000;

// Saturates: an analysis left running for weeks must not wrap to a negative time.
int ElapsedMs() {
  const int64_t ms = NowMs() - g_startTime;
  return ms > INT_MAX ? INT_MAX : int(ms);
}

void AllocateTime(int restMs) {
  g_limits.m_restTime = restMs;
  g_limits.m_maxDepth = 0;
  g_limits.m_nodes = 0;
  int base = restMs / 20;
  // 64-bit sums: a huge clock or increment must not wrap into a tiny budget.
  int64_t withInc = int64_t(base) + g_limits.m_inc;
  int64_t hard = withInc < int64_t(restMs) - 999 ? withInc : base;
  // A clock is running, so the move must come: 0 would mean "no limit".
  if (hard < 1) hard = 1;
  g_limits.m_hardTime = int(hard);
  g_limits.m_softTime = int(hard / 2);
}

void SetElo(int elo) {
  using Real = TargetReal;
  g_limitNps = TargetToInt(Real(200000) * std::pow(Real(10), Real(elo - 2100) * Real(0.0025)));
}

void SetFixedTime(int ms) {
  g_limits.m_restTime = g_limits.m_softTime = g_limits.m_hardTime = ms;
  g_limits.m_maxDepth = 0;
  g_limits.m_nodes = 0;
}

void SetDepthLimit(int depth) {
  g_limits.m_maxDepth = depth;
  g_limits.m_restTime = g_limits.m_softTime = g_limits.m_hardTime = 0;
  g_limits.m_nodes = 0;
}

void SetNodeLimit(U64 nodes) {
  g_limits.m_nodes = nodes;
  g_limits.m_restTime = g_limits.m_maxDepth = g_limits.m_softTime = g_limits.m_hardTime = 0;
}

void ClearLimits() {
  g_limits.m_restTime = g_limits.m_maxDepth = g_limits.m_softTime = g_limits.m_hardTime = 0;
  g_limits.m_nodes = 0;
}

namespace {

// Reading the clock at every node took a large share of a timed search, the more so under
// qemu-arm (an emulated system call there): at full speed it is read every 256th node, which
// notices the limit well under a millisecond late; a search slowed down by the limiter reads it
// at every node.
constexpr U64 CLOCK_EVERY = 256;

bool ThinkIsLimited() {
  return !g_iterPV.empty() && (g_thinkMode == THINK_PLAY || g_thinkMode == THINK_EPD);
}

}  // namespace

void CheckLimits() {
  if (!ThinkIsLimited()) return;
  if (g_limits.m_hardTime != 0 && (g_limitStrength || g_nodes % CLOCK_EVERY == 0) &&
      ElapsedMs() >= g_limits.m_hardTime)
    g_stop = STOP_MOVE;
  if (g_limits.m_nodes != 0 && g_nodes >= g_limits.m_nodes) g_stop = STOP_MOVE;
}

U64 NextLimitNode() {
  if (g_limitStrength) return 0;
  U64 next = ~U64(0);
  if (!ThinkIsLimited()) return next;
  if (g_limits.m_hardTime != 0) next = (g_nodes | (CLOCK_EVERY - 1)) + 1;
  // Past the node limit every node sets the stop again.
  if (g_limits.m_nodes != 0) next = std::min(next, std::max(g_limits.m_nodes, g_nodes + 1));
  return next;
}

namespace {

// A target speed of 0 or less cannot be reached by slowing down; it is taken as the slowest
// meaningful pace, one node per second, rather than divided by.
int64_t AheadMs() {
  int64_t nps = g_limitNps > 0 ? g_limitNps : 1;
  return int64_t(g_nodes * 1000 / U64(nps)) - ElapsedMs();
}

}  // namespace

bool LimitSpeed() {
  if (!g_limitStrength) return false;
  int64_t ahead = AheadMs();
  int elapsed = ElapsedMs();
  if (g_limits.m_restTime != 0 && elapsed + ahead > g_limits.m_hardTime)
    ahead = int64_t(g_limits.m_hardTime) - elapsed;
  if (ahead <= 0) return false;
  SleepMs(int(ahead));
  return true;
}

void OutputDelay() {
  if (!g_limitStrength) return;
  int64_t ahead = AheadMs();
  if (ahead <= 0) return;
  int elapsed = ElapsedMs();
  if (g_limits.m_restTime != 0 && elapsed + ahead < g_limits.m_restTime / 2) return;
  // Like the per-node limiter, never sleep past the hard limit under a clock.
  if (g_limits.m_restTime != 0 && elapsed + ahead > g_limits.m_hardTime)
    ahead = int64_t(g_limits.m_hardTime) - elapsed;
  if (ahead > 0) SleepMs(int(ahead));
}

void ApplySoftTimeRule() {
  if (g_limits.m_softTime != 0 && ElapsedMs() >= g_limits.m_softTime) g_stop = STOP_MOVE;
}

void ApplyDepthRule(int depth) {
  if (g_limits.m_maxDepth != 0 && depth >= g_limits.m_maxDepth) g_stop = STOP_MOVE;
}

void ApplyExtensionRule() {
  if (g_limits.m_restTime != 0 && g_limits.m_restTime > 10 * int64_t(g_limits.m_hardTime)) {
    int e = g_limits.m_hardTime / 2;
    g_limits.m_softTime += e;
    g_limits.m_hardTime += e;
  }
}
