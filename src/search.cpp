#include "search.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "eval.h"
#include "platform.h"
#include "think.h"
#include "timecontrol.h"

// Stand-in until the search module lands: a plain alpha-beta with a capture quiescence and the
// node duties the drivers rely on (counting, limits, input poll), no table cutoffs.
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

void SetHashSize(double mb) {
  free(g_hash);
  double n = mb * 52428.8;
  g_hashSize = n < 1 ? 1 : n > 1e8 ? 100000000 : int32_t(n);
  g_hash = static_cast<HashEntry*>(calloc(size_t(g_hashSize), sizeof(HashEntry)));
  if (g_protocol != PROTOCOL_UCI)
    Out("main hash: %8ld nodes = %lf MB\n", long(g_hashSize), g_hashSize * 20.0 / 1048576.0);
}
void ClearHash() { for (int32_t i = 0; i < g_hashSize; ++i) g_hash[i] = HashEntry{}; }
HashEntry* ProbeHash(const Position&) { return nullptr; }
void RecordHash(const Position&, Move, int, int, int, int) {}
void ClearHistory() { memset(g_history, 0, sizeof g_history); }
void UpdateHistory(Move, int) {}
void ClearKillers() {
  for (Move& m : g_killers) m = Move();
  for (Move& m : g_mateKillers) m = Move();
}
void SaveIterationPV() { g_iterPV = g_PV[0]; }

namespace {
Position s_pos;
MoveList s_lists[MAX_PLY];

void Extend(int ply, Move mv) {
  g_PV[ply].clear();
  g_PV[ply].push_back(mv);
  g_PV[ply].insert(g_PV[ply].end(), g_PV[ply + 1].begin(), g_PV[ply + 1].end());
}

bool Prologue(int ply) {
  ++g_nodes;
  g_PV[ply].clear();
  LimitSpeed();
  CheckLimits();
  if ((g_nodes & 8191) == 0) CheckInput();
  return ply > MAX_PLY - 1;
}
}  // namespace

int Quiescence(int alpha, int beta, int ply, int qply) {
  if (Prologue(ply)) return 0;
  bool inCheck = s_pos.InCheck();
  if (!inCheck) {
    int e = Evaluate(s_pos, alpha, beta);
    if (e > alpha) alpha = e;
    if (alpha >= beta) return beta;
  }
  MoveList& list = s_lists[ply];
  if (inCheck) list.GenCheckEvasions(s_pos); else list.GenCaptures(s_pos);
  int legal = 0;
  for (int i = 0; i < list.Size(); ++i) {
    Move mv = list[i].m_mv;
    if (!s_pos.MakeMove(mv)) continue;
    int s = -Quiescence(-beta, -alpha, ply + 1, qply + 1);
    s_pos.UnmakeMove();
    if (g_stop) return alpha;
    ++legal;
    if (s > alpha) {
      if (s >= beta) return s;
      Extend(ply, mv);
      alpha = s;
    }
  }
  if (inCheck && legal == 0) return ply - CHECKMATE_SCORE;
  return alpha;
}

int AlphaBeta(int alpha, int beta, int depth, int ply, bool) {
  bool inCheck = s_pos.InCheck();
  if (depth <= 0 && !inCheck) return Quiescence(alpha, beta, ply, 0);
  if (Prologue(ply)) return 0;
  if (s_pos.IsMaterialDraw() || s_pos.Repetitions() > 1) return 0;
  MoveList& list = s_lists[ply];
  if (inCheck) list.GenCheckEvasions(s_pos); else list.GenAllMoves(s_pos);
  int legal = 0;
  for (int i = 0; i < list.Size(); ++i) {
    Move mv = list[i].m_mv;
    if (!s_pos.MakeMove(mv)) continue;
    ++legal;
    int s = -AlphaBeta(-beta, -alpha, depth - 1, ply + 1, false);
    s_pos.UnmakeMove();
    if (g_stop) return alpha;
    if (s > alpha) {
      if (s >= beta) return s;
      Extend(ply, mv);
      alpha = s;
    }
  }
  if (legal == 0) return inCheck ? ply - CHECKMATE_SCORE : 0;
  return alpha;
}

int RootSearch(const Position& pos, int alpha, int beta, int depth) {
  s_pos = pos;
  bool inCheck = s_pos.InCheck();
  ++g_nodes;
  ++g_hashAge;
  g_PV[0].clear();
  for (RootLine& r : g_rootLines) {
    r.m_line.clear();
    r.m_score = -INFINITY_SCORE;
  }
  MoveList& list = s_lists[0];
  if (inCheck) list.GenCheckEvasions(s_pos); else list.GenAllMoves(s_pos);
  int legal = 0;
  for (int i = 0; i < list.Size(); ++i) {
    LimitSpeed();
    Move mv = list[i].m_mv;
    if (!s_pos.MakeMove(mv)) continue;
    ++legal;
    int s = g_multiPV >= 2 ? -AlphaBeta(-beta - VAL_Q, -alpha + VAL_Q, depth - 1, 1, false)
                           : -AlphaBeta(-beta, -alpha, depth - 1, 1, false);
    s_pos.UnmakeMove();
    if (g_stop) return alpha;
    if (legal == 1) Extend(0, mv);
    if (legal <= ROOT_LINES - 1) {
      RootLine& r = g_rootLines[legal - 1];
      r.m_line.assign(1, mv);
      r.m_line.insert(r.m_line.end(), g_PV[1].begin(), g_PV[1].end());
      r.m_score = s;
    }
    if (s > alpha) {
      Extend(0, mv);
      alpha = s;
      if (s >= beta) break;
    }
  }
  if (legal == 0) alpha = inCheck ? -CHECKMATE_SCORE : 0;
  return alpha;
}
