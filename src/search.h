// The search tables (transposition table, history, killers, line store) and the alpha-beta
// search over them.
#pragma once

#include <vector>

#include "movegen.h"

constexpr int MAX_PLY = 64;
constexpr int CHECKMATE_SCORE = 32768;
constexpr int INFINITY_SCORE = 50000;
// Scores this close to CHECKMATE_SCORE are mates; the table counts their distance from the
// stored node rather than from the root.
constexpr int MATE_BOUND = 32719;
// Cutoff scores in this window feed the mate killers.
constexpr int MATE_KILLER_MIN = 32705;

enum { HASH_ALPHA = 16, HASH_BETA = 32, HASH_EXACT = 64 };

struct HashEntry {
  uint8_t m_age;
  int8_t m_depth;
  int32_t m_score;
  uint32_t m_lock;
  Move m_move;
  uint8_t m_type;
};

extern HashEntry* g_hash;
extern int32_t g_hashSize;
extern uint8_t g_hashAge;

using Line = std::vector<Move>;

struct RootLine {
  Line m_line;
  int m_score;
  bool m_printed;
};

constexpr int ROOT_LINES = 128;
constexpr int PV_LINES = MAX_PLY + 2;

extern int32_t g_history[14][64];
extern Move g_killers[MAX_PLY];
extern Move g_mateKillers[MAX_PLY];
extern Line g_PV[PV_LINES];
extern RootLine g_rootLines[ROOT_LINES];
extern Line g_iterPV;

// The table size the engine starts with unless configured otherwise.
constexpr double DEFAULT_HASH_MB = 32;

U64 HashKey(const Position& pos);
// The table slot of a key: the key modulo g_hashSize.
U64 HashIndex(U64 key);
// Sizes the table; a request that cannot be met keeps the table in use (or, with none, takes
// the default size or less) and says so in one line.
void SetHashSize(double mb);
void ClearHash();
// Gives the table's memory back; a single built-in entry serves until the next SetHashSize.
void ReleaseHash();
HashEntry* ProbeHash(const Position& pos);
// The entry's score seen from a node at ply: mate distances count from the root again.
int HashScore(const HashEntry& e, int ply);
void RecordHash(const Position& pos, Move best, int depth, int score, int type, int ply);

void ClearHistory();
void UpdateHistory(Move mv, int depth);
void ClearKillers();
void SaveIterationPV();
// After a beta cutoff at ply by a quiet, non-promoting move: mate-window scores feed the mate
// killer, the rest the ordinary killer. Captures and promotions never become killers.
void UpdateKillers(Move mv, int score, int ply);

// The position every node of the search works on; RootSearch overwrites it with its argument.
Position& SearchPosition();

int RootSearch(const Position& pos, int alpha, int beta, int depth);
int AlphaBeta(int alpha, int beta, int depth, int ply, bool afterNull);
int Quiescence(int alpha, int beta, int ply, int qply);
