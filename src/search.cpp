#include "search.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

#include "bitops.h"
#include "commands.h"
#include "eval.h"
#include "platform.h"
#include "think.h"
#include "timecontrol.h"

// ---- transposition table ----

namespace {

// The sizing budget per entry, part of the size calculation and of the size message.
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

// Zeroed entries are empty ones. Null when the size does not fit the address space or the
// memory is not there.
HashEntry* AllocateTable(int32_t entries) {
  if (entries < 1 || U64(entries) > SIZE_MAX / sizeof(HashEntry)) return nullptr;
  // Linux grants more than it has and would kill the engine once the table is touched; a
  // table the machine cannot hold is refused like a failed allocation.
  const uint64_t memory = PhysicalMemoryBytes();
  if (memory != 0 && uint64_t(entries) * sizeof(HashEntry) > memory) return nullptr;
#if defined(__linux__)
  const size_t bytes = size_t(entries) * sizeof(HashEntry);
  // Nearly every probe misses the caches; on 2 MB pages it at least hits the TLB.
  constexpr size_t HUGE_PAGE = size_t(2) << 20;
  if (bytes >= HUGE_PAGE) {
    void* p = nullptr;
    if (posix_memalign(&p, HUGE_PAGE, bytes) != 0) return nullptr;
    madvise(p, bytes, MADV_HUGEPAGE);
    std::memset(p, 0, bytes);
    return static_cast<HashEntry*>(p);
  }
#endif
  return static_cast<HashEntry*>(std::calloc(size_t(entries), sizeof(HashEntry)));
}

void ReleaseTable() {
  if (Allocated()) std::free(g_hash);
  InstallTable(g_oneEntry, 1);
  std::memset(static_cast<void*>(g_oneEntry), 0, sizeof(g_oneEntry));
}

// One line; under UCI as an "info string" so that an interface does not take it for garbage.
void ReportRefusal(double mb, const char* what) {
  Out("%shash size %g MB refused: %s %" PRId32 " nodes\n",
      g_protocol == PROTOCOL_UCI ? "info string " : "", mb, what, g_hashSize);
}

}  // namespace

HashEntry* g_hash = g_oneEntry;
int32_t g_hashSize = 1;
uint8_t g_hashAge = 0;

U64 HashKey(const Position& pos) { return pos.m_hash ^ U64(pos.m_castlings) ^ U64(pos.m_ep); }

void SetHashSize(double mb) {
  const double wanted = mb * ENTRIES_PER_MB;
  // Also false for a NaN.
  const bool fits = wanted < 2147483648.0;
  int32_t entries = 1;
  if (fits) {
    entries = TargetToInt(wanted);
    if (entries < 1) entries = 1;
  }
  HashEntry* table = fits ? AllocateTable(entries) : nullptr;
  if (table == nullptr) {
    if (Allocated()) {
      // The table in use stays: a failed resize must not leave the search without one.
      ReportRefusal(mb, "kept");
      return;
    }
    // Nothing to keep (start-up): the default size, or the request if smaller, halved until
    // it can be had; the built-in single entry is the last resort. Falling back to the
    // largest table the system would grant could take all of its memory.
    const int32_t standard = TargetToInt(DEFAULT_HASH_MB * ENTRIES_PER_MB);
    int32_t n = fits && entries < standard ? entries : standard;
    table = AllocateTable(n);
    while (!table && n > 1) {
      n /= 2;
      table = AllocateTable(n);
    }
    ReleaseTable();
    if (table) InstallTable(table, n);
    ReportRefusal(mb, "using");
    return;
  }
  ReleaseTable();
  InstallTable(table, entries);
  if (g_protocol != PROTOCOL_UCI) {
    Out("main hash: %8" PRId32 " nodes = ", g_hashSize);
    Out("%lf MB\n", double(g_hashSize) * ENTRY_BUDGET / 1048576.0);
  }
}

void ReleaseHash() { ReleaseTable(); }

void ClearHash() {
  std::memset(static_cast<void*>(g_hash), 0, size_t(g_hashSize) * sizeof(HashEntry));
}

U64 HashIndex(U64 key) { return g_hashModulus.Of(key); }

namespace {

inline HashEntry& Slot(U64 key) { return g_hash[HashIndex(key)]; }

inline bool IsWinningMate(int s) { return s >= MATE_BOUND && s <= CHECKMATE_SCORE; }
inline bool IsLosingMate(int s) { return s <= -MATE_BOUND && s >= -CHECKMATE_SCORE; }

}  // namespace

// A prefetch has no visible effect, so a wrapper function around one that is not inlined early
// enough is found free of side effects and its calls are dropped: hence a macro.
#if defined(__GNUC__)
#define PREFETCH(address) __builtin_prefetch(address)
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#define PREFETCH(address) _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0)
#else
#define PREFETCH(address) ((void)(address))
#endif

// The key the position will have after mv, for prefetching only: castling moves come out
// wrong (their rook is left out), which costs nothing but a useless prefetch.
inline U64 KeyAfter(const Position& pos, Move mv) {
  const FLD from = mv.From(), to = mv.To();
  const PIECE piece = mv.Piece(), captured = mv.Captured(), promotion = mv.Promotion();
  U64 hash = pos.m_hash ^ g_zobristSide ^ g_zobrist[from][piece] ^
             g_zobrist[to][promotion != NOPIECE ? promotion : piece];
  FLD ep = NF;
  if ((piece & ~1) == PAWN) {
    if (to == pos.m_ep) hash ^= g_zobrist[pos.m_side == WHITE ? to + 8 : to - 8][captured];
    else if (captured != NOPIECE) hash ^= g_zobrist[to][captured];
    if (to == from + 16 || to + 16 == from) ep = FLD((from + to) / 2);
  } else if (captured != NOPIECE) {
    hash ^= g_zobrist[to][captured];
  }
  const uint8_t castlings = pos.m_castlings & CASTLE_MASK[from] & CASTLE_MASK[to];
  return hash ^ U64(castlings) ^ U64(ep);
}

// The child's probe comes a few hundred instructions after its move is made, and the slot is
// almost never in the caches: ask for it before the move is even made.
#define PREFETCH_AFTER(pos, mv) PREFETCH(&Slot(KeyAfter(pos, mv)))

// The child's evaluation reads the pawn entry of its key first thing; a move that neither
// moves nor takes a pawn keeps an entry this node has read.
#define PREFETCH_PAWNS(pos) PREFETCH(&g_pawnHash[(pos).m_hashPawn & (PAWN_HASH_SIZE - 1)])

HashEntry* ProbeHash(const Position& pos) {
  const U64 key = HashKey(pos);
  HashEntry& e = Slot(key);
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
  HashEntry& e = Slot(key);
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

// ---- history, killers, lines ----

int32_t g_history[14][64];
Move g_killers[MAX_PLY];
Move g_mateKillers[MAX_PLY];
Line g_PV[PV_LINES];
RootLine g_rootLines[ROOT_LINES];
Line g_iterPV;

namespace {

// Every line gets room for the longest line the search can build, so extending lines never
// allocates once the program runs.
const bool g_linesReserved = [] {
  for (Line& line : g_PV) line.reserve(PV_LINES);
  for (RootLine& r : g_rootLines) {
    r.m_line.reserve(PV_LINES);
    r.m_score = -INFINITY_SCORE;
    r.m_printed = false;
  }
  g_iterPV.reserve(PV_LINES);
  return true;
}();

constexpr int32_t HISTORY_LIMIT = 268435454;

}  // namespace

void ClearHistory() { std::memset(g_history, 0, sizeof(g_history)); }

void UpdateHistory(Move mv, int depth) {
  if (mv.Captured() != NOPIECE) return;
  int32_t& h = g_history[mv.Piece()][mv.To()];
  h += depth * depth;
  if (h > HISTORY_LIMIT)
    for (auto& row : g_history)
      for (int32_t& v : row) v /= 2;
}

void ClearKillers() {
  std::memset(static_cast<void*>(g_killers), 0, sizeof(g_killers));
  std::memset(static_cast<void*>(g_mateKillers), 0, sizeof(g_mateKillers));
}

void SaveIterationPV() { g_iterPV = g_PV[0]; }

void UpdateKillers(Move mv, int score, int ply) {
  if (mv.Captured() != NOPIECE || mv.Promotion() != NOPIECE) return;
  if (score >= MATE_KILLER_MIN && score <= CHECKMATE_SCORE)
    g_mateKillers[ply] = mv;
  else
    g_killers[ply] = mv;
}

namespace {

// dst = mv followed by tail. The capacity is reserved, so this only copies.
inline void SetLine(Line& dst, Move mv, const Line& tail) {
  dst.resize(tail.size() + 1);
  dst[0] = mv;
  std::copy(tail.begin(), tail.end(), dst.begin() + 1);
}

// ---- the search ----

// The search's own position and one move list per ply, so that a node's list survives the
// recursion below it.
struct SearchState {
  Position pos;
  MoveList lists[MAX_PLY];
  // Set while a search runs from a position whose side not to move is in check, which no move
  // can lead to: there the shortcuts of Position::MayGiveCheck do not hold, and every check is tested.
  bool exactChecks = false;
};
SearchState g_search;

constexpr int FUTILITY_MARGIN[4] = {0, VAL_P, VAL_B, VAL_R};

inline bool SideInCheck(const Position& pos) {
  return pos.IsAttacked(pos.m_Kings[pos.m_side], pos.m_side ^ 1);
}

// Checks and pawns arriving on their seventh rank are searched a ply deeper than the rest.
// Also tells whether the move gave check, which is the child's own in-check state; mayCheck is
// false only when Position::MayGiveCheck has ruled a check out.
inline int NewDepth(const Position& after, Move mv, int depth, bool mayCheck, bool& givesCheck) {
  givesCheck = mayCheck && SideInCheck(after);
  if (givesCheck) return depth;
  const PIECE piece = mv.Piece();
  const int row = Row(mv.To());
  if ((piece == PW && row == 1) || (piece == PB && row == 6)) return depth;
  return depth - 1;
}

// Per-node duties; true when the node lies beyond the last ply that has tables.
inline bool NodePrologue(int ply) {
  ++g_nodes;
  g_PV[ply].clear();
  const bool slept = LimitSpeed();
  CheckLimits();
  if (slept || (g_nodes & 8191) == 0) CheckInput();
  return ply >= MAX_PLY;
}

// The search functions proper take the side to move's in-check state from the caller, which
// mostly knows it already.
int QSearch(int alpha, int beta, int ply, int qply, bool inCheck);
int Search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck);

}  // namespace

Position& SearchPosition() { return g_search.pos; }

namespace {

// Entry from outside the search, with any position: a lawless one (the side not to move in
// check) is searched with every check tested.
class EntryChecks {
public:
  EntryChecks() : m_saved(g_search.exactChecks) {
    const Position& pos = g_search.pos;
    g_search.exactChecks = pos.IsAttacked(pos.m_Kings[pos.m_side ^ 1], pos.m_side);
  }
  ~EntryChecks() { g_search.exactChecks = m_saved; }

private:
  bool m_saved;
};

// Whether the side to move is in check after a move that Position::MayGiveCheck judged by mayCheck.
inline bool ChildInCheck(const Position& after, bool mayCheck) {
  return (mayCheck || g_search.exactChecks) && SideInCheck(after);
}

// The side to move after a null move made out of check: the side that had not been to move.
inline bool InCheckAfterNull(const Position& after) {
  return g_search.exactChecks && SideInCheck(after);
}

}  // namespace

int Quiescence(int alpha, int beta, int ply, int qply) {
  EntryChecks entry;
  return QSearch(alpha, beta, ply, qply, SideInCheck(g_search.pos));
}

int AlphaBeta(int alpha, int beta, int depth, int ply, bool afterNull) {
  EntryChecks entry;
  return Search(alpha, beta, depth, ply, afterNull, SideInCheck(g_search.pos));
}

namespace {

int QSearch(int alpha, int beta, int ply, int qply, bool inCheck) {
  if (NodePrologue(ply)) return 0;
  Position& pos = g_search.pos;
  if (!inCheck) {
    const int e = Evaluate(pos, alpha, beta);
    if (e > alpha) alpha = e;
  }
  if (alpha >= beta) return beta;

  MoveList& list = g_search.lists[ply];
  if (inCheck) {
    list.GenCheckEvasions(pos);
  } else {
    list.GenCaptures(pos);
    if (qply <= 1) list.AddSimpleChecks(pos);
  }
  list.UpdateScores(pos, Move(), g_killers[ply], g_mateKillers[ply]);

  int legal = 0;
  for (int i = 0; i < list.Size(); ++i) {
    const Move mv = list.GetNthBest(i);
    if (!inCheck) {
      // With no hash move, a capture or promotion was scored SORT_CAPTURE plus its exchange
      // value, so that value need not be worked out again.
      const bool scored = mv.Captured() != NOPIECE || mv.Promotion() != NOPIECE;
      const int see = scored ? list[i].m_value - SORT_CAPTURE : SEE(pos, mv);
      if (see < 0) continue;
    }
    const bool mayCheck = pos.MayGiveCheck(mv);
    if (!(inCheck ? pos.MakeMove(mv) : pos.MakeMoveOutOfCheck(mv))) continue;
    PREFETCH_PAWNS(pos);
    const int s = -QSearch(-beta, -alpha, ply + 1, qply + 1, ChildInCheck(pos, mayCheck));
    pos.UnmakeMove();
    if (g_stop) return alpha;
    ++legal;
    if (s > alpha) {
      if (s >= beta) return s;
      SetLine(g_PV[ply], mv, g_PV[ply + 1]);
      alpha = s;
    }
  }
  if (inCheck && legal == 0) return ply - CHECKMATE_SCORE;
  return alpha;
}

int Search(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck) {
  Position& pos = g_search.pos;
  if (NodePrologue(ply)) return 0;

  if (pos.IsMaterialDraw()) return 0;
  if (!afterNull && pos.Repetitions() > 1) return 0;

  Move hashMove;
  if (const HashEntry* e = ProbeHash(pos)) {
    hashMove = e->m_move;
    if (e->m_depth >= depth) {
      const int s = HashScore(*e, ply);
      if (e->m_type == HASH_EXACT) return s;
      if (s <= alpha && e->m_type == HASH_ALPHA) return alpha;
      if (s >= beta && e->m_type == HASH_BETA) return beta;
    }
  }

  const bool isPV = beta - alpha > 1;

  if (depth <= 0 && !inCheck) {
    --g_nodes;  // the quiescence node counts itself
    return QSearch(alpha, beta, ply, 0, false);
  }

  if (depth >= 1 && depth <= 3 && !inCheck && !isPV) {
    const int m = FUTILITY_MARGIN[depth];
    const int e = Evaluate(pos, alpha - m, beta + m);
    if (e <= alpha - m) return QSearch(alpha, beta, ply, 0, false);
    if (e >= beta + m) return beta;
  }

  if (depth >= 2 && !afterNull && !inCheck && !isPV && pos.m_matIndex[pos.m_side] > 4 &&
      pos.MakeNullMove()) {
    if (depth > 4) PREFETCH(&Slot(HashKey(pos)));
    const bool check = InCheckAfterNull(pos);
    const int s = depth <= 4 ? -QSearch(-beta, -beta + 1, ply + 1, 0, check)
                             : -Search(-beta, -beta + 1, depth - 4, ply + 1, true, check);
    pos.UnmakeNullMove();
    if (g_stop) return alpha;
    if (s >= beta) return beta;
  }

  MoveList& list = g_search.lists[ply];
  if (inCheck)
    list.GenCheckEvasions(pos);
  else
    list.GenAllMoves(pos);
  list.UpdateScores(pos, hashMove, g_killers[ply], g_mateKillers[ply]);

  Move best;
  int type = HASH_ALPHA;
  int legal = 0;
  const int size = list.Size();
  int selected = -1;  // entries 0 .. selected hold their final moves
  for (int i = 0; i < size; ++i) {
    if (selected < i) {
      list.GetNthBest(i);
      selected = i;
      PREFETCH_AFTER(pos, list[i].m_mv);
    }
    const Move mv = list[i].m_mv;
    // Once the first move has not cut off, most likely none will. The selection of the next
    // move reads only the entries after this one, which nothing changes while this move is
    // searched, so it can be made now and its slot fetched during this move's subtree.
    if (i > 0 && i + 1 < size) {
      list.GetNthBest(i + 1);
      selected = i + 1;
      PREFETCH_AFTER(pos, list[i + 1].m_mv);

    }
#ifndef NDEBUG
    const U64 predicted = KeyAfter(pos, mv);
#endif
    const bool mayCheck = pos.MayGiveCheck(mv) || g_search.exactChecks;
    if (!(inCheck ? pos.MakeMove(mv) : pos.MakeMoveOutOfCheck(mv))) continue;
    if (depth <= 4) PREFETCH_PAWNS(pos);
    // Only castling, a two-column king move, is predicted wrongly.
    assert(HashKey(pos) == predicted ||
           ((mv.Piece() & ~1) == KING && (mv.To() == mv.From() + 2 || mv.To() + 2 == mv.From())));
    ++legal;
    bool check;
    const int newDepth = NewDepth(pos, mv, depth, mayCheck, check);
    int s;
    if (!isPV && !inCheck && mv.Captured() == NOPIECE && mv.Promotion() == NOPIECE &&
        legal > 4 && depth > 4) {
      s = -Search(-alpha - 1, -alpha, newDepth - 1, ply + 1, false, check);
      if (s > alpha) s = -Search(-alpha - 1, -alpha, newDepth, ply + 1, false, check);
      if (s > alpha && s < beta) s = -Search(-beta, -alpha, newDepth, ply + 1, false, check);
    } else if (legal == 1) {
      s = -Search(-beta, -alpha, newDepth, ply + 1, false, check);
    } else {
      s = -Search(-alpha - 1, -alpha, newDepth, ply + 1, false, check);
      if (s > alpha && s < beta) s = -Search(-beta, -alpha, newDepth, ply + 1, false, check);
    }
    pos.UnmakeMove();
    if (g_stop) return alpha;

    if (s > alpha) {
      best = mv;
      UpdateHistory(mv, depth);
      if (s >= beta) {
        UpdateKillers(mv, s, ply);
        type = HASH_BETA;
        alpha = s;
        break;
      }
      SetLine(g_PV[ply], mv, g_PV[ply + 1]);
      type = HASH_EXACT;
      alpha = s;
    }
  }

  int result;
  if (legal == 0)
    result = inCheck ? ply - CHECKMATE_SCORE : 0;
  else
    result = pos.m_fifty >= 100 ? 0 : alpha;
  RecordHash(pos, best, depth, result, type, ply);
  return result;
}

}  // namespace

int RootSearch(const Position& root, int alpha, int beta, int depth) {
  Position& pos = g_search.pos;
  pos = root;
  const bool inCheck = SideInCheck(pos);
  // Below the root every position came from a legal move.
  g_search.exactChecks = false;

  ++g_nodes;
  ++g_hashAge;
  g_PV[0].clear();
  for (RootLine& r : g_rootLines) {
    r.m_line.clear();
    r.m_score = -INFINITY_SCORE;
  }

  Move hashMove;
  if (const HashEntry* e = ProbeHash(pos)) hashMove = e->m_move;

  MoveList& list = g_search.lists[0];
  if (inCheck)
    list.GenCheckEvasions(pos);
  else
    list.GenAllMoves(pos);
  list.UpdateScores(pos, hashMove, g_killers[0], g_mateKillers[0]);

  Move best;
  int type = HASH_ALPHA;
  int legal = 0;
  for (int i = 0; i < list.Size(); ++i) {
    LimitSpeed();
    const Move mv = list.GetNthBest(i);
    PREFETCH_AFTER(pos, mv);
    if (!pos.MakeMove(mv)) continue;
    ++legal;
    if (g_protocol == PROTOCOL_UCI && ElapsedMs() > 1000) {
      char buf[8];
      Out("info currmove %s", MoveToStrLong(mv, buf));
      Out(" currmovenumber %d\n", legal);
    }
    // The root may be any position, so every check is tested here.
    bool check;
    const int newDepth = NewDepth(pos, mv, depth, true, check);
    int s;
    if (g_multiPV >= 2) {
      // Every root move gets a score of its own for the extra lines.
      s = -Search(-beta - VAL_Q, -alpha + VAL_Q, newDepth, 1, false, check);
    } else if (legal == 1) {
      s = -Search(-beta, -alpha, newDepth, 1, false, check);
    } else {
      s = -Search(-alpha - 1, -alpha, newDepth, 1, false, check);
      if (s > alpha && s < beta) s = -Search(-beta, -alpha, newDepth, 1, false, check);
    }
    pos.UnmakeMove();
    if (g_stop) return alpha;

    if (legal == 1) {
      best = mv;
      SetLine(g_PV[0], mv, g_PV[1]);
    }
    if (legal <= ROOT_LINES - 1) {
      RootLine& r = g_rootLines[legal - 1];
      SetLine(r.m_line, mv, g_PV[1]);
      r.m_score = s;
    }
    if (s > alpha) {
      best = mv;
      UpdateHistory(mv, depth);
      SetLine(g_PV[0], mv, g_PV[1]);
      alpha = s;
      if (s >= beta) {
        UpdateKillers(mv, s, 0);
        type = HASH_BETA;
        break;
      }
      type = HASH_EXACT;
    }
  }

  if (legal == 0) alpha = inCheck ? -CHECKMATE_SCORE : 0;
  RecordHash(pos, best, depth, alpha, type, 0);
  return alpha;
}
