// Sizes by the old per-entry budget, slots by a reciprocal's remainder, mate scores per node.
#include "tt.h"

#include <cstdint>
#include <cstring>

#include "bitops.h"
#include "platform.h"

namespace {

// The sizing budget per entry, part of the size calculation and of the size message. It is
// what an entry once took; entries are smaller now, but a size keeps giving as many of them.
constexpr double ENTRY_BUDGET = 20.0;
constexpr double ENTRIES_PER_MB = 1048576.0 / ENTRY_BUDGET;

// Stands in whenever no allocated table exists, so that the search always has a table.
HashEntry g_oneEntry[1];

// key % g_hashSize without a division.
Modulus g_hashModulus;
void SetHashMagic() { g_hashModulus = Modulus(uint32_t(g_hashSize)); }

void InstallTable(HashEntry* table, int32_t entries) {
  g_hash = table;
  g_hashSize = entries;
  SetHashMagic();
}

bool Allocated() { return g_hash != g_oneEntry; }

// Linux grants more than it has and kills the engine once the pages are touched, which they
// are at once; so a table must fit in the memory available now, with an eighth of it left for
// the rest of the system. freed is what goes before the table is made. Where the available
// memory cannot be told, the machine's memory is the bound.
constexpr uint64_t SPARE_SHARE = 8;

bool MemoryHolds(uint64_t bytes, uint64_t freed = 0) {
  const uint64_t available = AvailableMemoryBytes();
  if (available == 0) {
    const uint64_t memory = PhysicalMemoryBytes();
    return memory == 0 || bytes <= memory;
  }
  const uint64_t room = available + freed;
  return bytes <= room - room / SPARE_SHARE;
}

uint64_t TableBytes(int32_t entries) { return uint64_t(entries) * sizeof(HashEntry); }

// Zeroed entries are empty ones. Null when the size does not fit the address space or the
// memory is not there.
HashEntry* AllocateTable(int32_t entries) {
  if (entries < 1 || U64(entries) > SIZE_MAX / sizeof(HashEntry)) return nullptr;
  if (!MemoryHolds(TableBytes(entries))) return nullptr;
  return static_cast<HashEntry*>(AllocateLargePages(size_t(entries) * sizeof(HashEntry)));
}

void ReleaseTable() {
  if (Allocated()) FreeLargePages(g_hash, size_t(g_hashSize) * sizeof(HashEntry));
  InstallTable(g_oneEntry, 1);
  std::memset(static_cast<void*>(g_oneEntry), 0, sizeof(g_oneEntry));
}

}  // namespace

HashEntry* g_hash = g_oneEntry;
int32_t g_hashSize = 1;
uint8_t g_hashAge = 0;

HashResize SetHashSize(double mb) {
  const double wanted = mb * ENTRIES_PER_MB;
  // Also false for a NaN.
  const bool fits = wanted < 2147483648.0;
  int32_t entries = 1;
  if (fits) {
    entries = TargetToInt(wanted);
    if (entries < 1) entries = 1;
  }
  // A table that fits only in the memory of the one in use is made after that one has gone.
  const int32_t inUse = Allocated() ? g_hashSize : 0;
  if (fits && inUse != 0 && !MemoryHolds(TableBytes(entries)) &&
      MemoryHolds(TableBytes(entries), TableBytes(inUse)))
    ReleaseTable();
  HashEntry* table = fits ? AllocateTable(entries) : nullptr;
  if (table == nullptr) {
    if (Allocated()) {
      // The table in use stays: a failed resize must not leave the search without one.
      return HashResize::KEPT;
    }
    // Nothing to keep (start-up, or the table in use has gone for nothing): its size, else the
    // default size or the request if smaller, halved until it can be had; the built-in single
    // entry is the last resort. Falling back to the largest table the system would grant could
    // take all of its memory.
    const int32_t standard = TargetToInt(DEFAULT_HASH_MB * ENTRIES_PER_MB);
    int32_t n = inUse != 0 ? inUse : fits && entries < standard ? entries : standard;
    table = AllocateTable(n);
    while (!table && n > 1) {
      n /= 2;
      table = AllocateTable(n);
    }
    ReleaseTable();
    if (table) InstallTable(table, n);
    return inUse != 0 && n == inUse ? HashResize::KEPT : HashResize::REDUCED;
  }
  ReleaseTable();
  InstallTable(table, entries);
  return HashResize::DONE;
}

double HashBudgetMegabytes() { return double(g_hashSize) * ENTRY_BUDGET / 1048576.0; }

void ReleaseHash() { ReleaseTable(); }

void ClearHash() {
  std::memset(static_cast<void*>(g_hash), 0, size_t(g_hashSize) * sizeof(HashEntry));
}

U64 HashIndex(U64 key) { return g_hashModulus.Of(key); }

namespace {

inline bool IsWinningMate(int s) { return s >= MATE_BOUND && s <= CHECKMATE_SCORE; }
inline bool IsLosingMate(int s) { return s <= -MATE_BOUND && s >= -CHECKMATE_SCORE; }

}  // namespace

HashEntry* ProbeHash(const Position& pos) {
  const U64 key = HashKey(pos);
  HashEntry& e = HashSlot(key);
  return e.m_lock == uint32_t(key) ? &e : nullptr;
}

int HashScore(const HashEntry& e, int ply) {
  int s = e.m_score;
  if (IsWinningMate(s)) return s - ply;
  if (IsLosingMate(s)) return s + ply;
  return s;
}

void RecordHash(const Position& pos, Move best, int depth, int score, int type, int ply) {
  const U64 key = HashKey(pos);
  HashEntry& e = HashSlot(key);
  if (e.m_age == g_hashAge && e.m_depth > int8_t(depth)) return;
  if (IsWinningMate(score))
    score += ply;
  else if (IsLosingMate(score))
    score -= ply;
  e.m_age = g_hashAge;
  e.m_type = uint8_t(type);
  e.m_depth = int8_t(depth);
  e.m_score = score;
  e.m_lock = uint32_t(key);
  e.m_move = best;
}
