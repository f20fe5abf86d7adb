// The transposition table: sizing, probe, store, and the prefetch that serves its probes.
#pragma once

#include <cstdint>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

#include "position.h"
#include "score.h"

enum { HASH_ALPHA = 16, HASH_BETA = 32, HASH_EXACT = 64 };

// 16 bytes, and the table starts on a cache line: no entry straddles two lines, so a probe
// misses the caches at most once.
struct HashEntry {
  uint32_t m_lock;
  Move m_move;
  int32_t m_score;
  uint8_t m_age;
  int8_t m_depth;
  uint8_t m_type;
};
static_assert(sizeof(HashEntry) == 16);

extern HashEntry* g_hash;
extern int32_t g_hashSize;
extern uint8_t g_hashAge;

// The table size the engine starts with unless configured otherwise.
constexpr double DEFAULT_HASH_MB = 32;

// The table slot of a key: the key modulo g_hashSize.
U64 HashIndex(U64 key);
// What a resize came to: the size asked for, or a refusal that kept the table in use (empty,
// when it had made way for the table refused), or, with none to keep, a refusal that took the
// default size or less.
enum class HashResize { DONE, KEPT, REDUCED };
// Sizes the table. It prints nothing; the caller tells the user from the result.
HashResize SetHashSize(double mb);
// The table's size in megabytes at the sizing budget per entry, which is what a size asked
// for gives entries by.
double HashBudgetMegabytes();
void ClearHash();
// Gives the table's memory back; a single built-in entry serves until the next SetHashSize.
void ReleaseHash();
HashEntry* ProbeHash(const Position& pos);
// The entry's score seen from a node at ply: mate distances count from the root again.
int HashScore(const HashEntry& e, int ply);
void RecordHash(const Position& pos, Move best, int depth, int score, int type, int ply);

inline HashEntry& HashSlot(U64 key) { return g_hash[HashIndex(key)]; }

// The key (HashKey) the position will have after a null move: the side changes and the
// en-passant square goes.
inline U64 HashKeyAfterNull(const Position& pos) {
  return HashKey(pos) ^ g_zobristSide ^ U64(pos.m_ep) ^ U64(NF);
}

// A prefetch has no visible effect, so a wrapper function around one that is not inlined early
// enough is found free of side effects and its calls are dropped: hence macros.
#if defined(__GNUC__)
#define PREFETCH(address) __builtin_prefetch(address)
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#define PREFETCH(address) _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0)
#else
#define PREFETCH(address) ((void)(address))
#endif

// Asks for the slot of a table key (HashKey) ahead of its probe, which nearly always misses
// the caches.
#define PREFETCH_HASH(key) PREFETCH(&HashSlot(key))
