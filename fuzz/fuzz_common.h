// Shared pieces of the fuzz targets: one-time table set-up, a failure report that libFuzzer
// records as a crash, and the position checks several targets apply.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "bitboards.h"
#include "eval.h"
#include "movegen.h"
#include "notation.h"
#include "position.h"
#include "zobrist.h"

// The checks themselves are not what the fuzzer should explore: keeping them out of the
// coverage and comparison tracing leaves its effort on the engine (and doubles the speed).
#define FUZZ_ORACLE __attribute__((no_sanitize("coverage")))

namespace fuzz {

inline void InitEngine() {
  static const bool done = [] {
    InitBitboards();
    InitHashNumbers();
    InitEval();
    return true;
  }();
  (void)done;
}

// Ends the run the way a sanitizer would, so the input is saved as a crash artifact.
[[noreturn]] inline void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "FUZZ CHECK FAILED: ");
  vfprintf(stderr, format, args);
  fprintf(stderr, "\n");
  va_end(args);
  abort();
}

#define FUZZ_CHECK(cond, ...)          \
  do {                                 \
    if (!(cond)) ::fuzz::Fail(__VA_ARGS__); \
  } while (0)

// The input as a terminated text, cut at its first NUL as a C caller would see it.
inline std::string Text(const uint8_t* data, size_t size) {
  const char* s = reinterpret_cast<const char*>(data);
  return std::string(s, strnlen(s, size));
}

// Output of the code under test goes nowhere: it would only slow the run down.
inline void SilenceOutput() {
  int null = open("/dev/null", O_WRONLY);
  if (null < 0) Fail("cannot open /dev/null");
  dup2(null, 1);
  close(null);
  setbuf(stdout, nullptr);
}

// A file of this process for handing input to code that reads files, made once per tag. In
// memory when the system offers it: a disk write per execution would halve the speed.
inline const char* TempFile(const char* tag) {
  static std::string paths[8];
  static const char* tags[8];
  for (int i = 0; i < 8; ++i) {
    if (tags[i] != nullptr && strcmp(tags[i], tag) == 0) return paths[i].c_str();
    if (tags[i] != nullptr) continue;
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = std::string(dir) + "/vorkin-fuzz-" + tag + "-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) Fail("cannot create a temporary file in %s", dir);
    close(fd);
    tags[i] = tag;
    paths[i] = name;
    if (i == 0) atexit([] {
        for (const std::string& p : paths)
          if (!p.empty()) unlink(p.c_str());
      });
    return paths[i].c_str();
  }
  Fail("too many temporary files");
}

// Replaces the contents of path by the bytes.
inline void WriteFile(const char* path, const uint8_t* data, size_t size) {
  FILE* file = fopen(path, "wb");
  if (file == nullptr) Fail("cannot write %s", path);
  if (size > 0 && fwrite(data, 1, size, file) != size) Fail("short write to %s", path);
  fclose(file);
}

inline std::string Fen(const Position& pos) {
  char buf[96];
  return pos.FEN(buf);
}

inline std::string MoveText(Move mv) {
  char buf[8];
  return MoveToStrLong(mv, buf);
}

// Evaluation bounds wide enough that no lazy cut-off applies.
constexpr int FULL_WINDOW = 50000;

FUZZ_ORACLE inline int KingCount(const Position& pos, COLOR c) { return CountBits(pos.m_bits[KING | c]); }

// One king per side, each on the square the position follows: the only set-up for which
// legality and evaluation have a meaning to compare against.
FUZZ_ORACLE inline bool OrdinaryKings(const Position& pos) {
  for (COLOR c = WHITE; c <= BLACK; ++c)
    if (KingCount(pos, c) != 1 || pos.m_board[pos.m_Kings[c]] != (KING | c)) return false;
  return true;
}

// The side to move has one king and the position follows it.
FUZZ_ORACLE inline bool OwnKingFollowed(const Position& pos) {
  COLOR c = pos.m_side;
  return KingCount(pos, c) == 1 && pos.m_board[pos.m_Kings[c]] == (KING | c);
}

// Everything the incremental updates keep, recomputed from the board, plus the promises the
// set-up makes to the generator: no pawn on an edge rank, castling rights only with king and
// rook at home, an en-passant square only behind a pawn that just stepped past it.
FUZZ_ORACLE inline void CheckConsistent(const Position& pos, const char* where) {
  U64 bits[14] = {};
  U64 all[2] = {};
  int count[14] = {};
  int material[2] = {};
  int matIndex[2] = {};
  U64 hash = pos.m_side == BLACK ? g_zobristSide : 0;
  uint32_t hashPawn = 0;
  for (int f = 0; f < 64; ++f) {
    PIECE p = pos.m_board[f];
    if (p == NOPIECE) continue;
    FUZZ_CHECK(p >= PW && p <= KB, "%s: piece code %d on square %d", where, p, f);
    FUZZ_CHECK(!((p == PW || p == PB) && (Row(f) == 0 || Row(f) == 7)),
               "%s: pawn on an edge rank at %d", where, f);
    bits[p] |= SquareBit(FLD(f));
    all[GetColor(p)] |= SquareBit(FLD(f));
    ++count[p];
    material[GetColor(p)] += VAL[p];
    matIndex[GetColor(p)] += MAT_INDEX[p];
    hash ^= g_zobrist[f][p];
    hashPawn ^= g_zobristPawn[f][p];
  }
  for (int p = PW; p <= KB; ++p) {
    FUZZ_CHECK(bits[p] == pos.m_bits[p], "%s: m_bits[%d]", where, p);
    FUZZ_CHECK(count[p] == pos.m_count[p], "%s: m_count[%d] %d, board has %d", where, p,
               pos.m_count[p], count[p]);
  }
  for (int c = 0; c < 2; ++c) {
    FUZZ_CHECK(all[c] == pos.m_bitsAll[c], "%s: m_bitsAll[%d]", where, c);
    FUZZ_CHECK(material[c] == pos.m_material[c], "%s: m_material[%d]", where, c);
    FUZZ_CHECK(matIndex[c] == pos.m_matIndex[c], "%s: m_matIndex[%d]", where, c);
    FUZZ_CHECK(pos.m_Kings[c] < 64, "%s: m_Kings[%d] = %d", where, c, pos.m_Kings[c]);
  }
  FUZZ_CHECK(hash == pos.m_hash, "%s: m_hash", where);
  FUZZ_CHECK(hashPawn == pos.m_hashPawn, "%s: m_hashPawn", where);
  FUZZ_CHECK(pos.m_side == WHITE || pos.m_side == BLACK, "%s: side %d", where, pos.m_side);
  FUZZ_CHECK(pos.m_undoSize >= 0 && pos.m_undoSize <= MAX_UNDO, "%s: undo size %d", where,
             pos.m_undoSize);
  FUZZ_CHECK(pos.m_fifty >= 0 && pos.m_ply >= 0, "%s: counters %d %d", where, pos.m_fifty,
             pos.m_ply);

  const PIECE* b = pos.m_board;
  uint8_t c = pos.m_castlings;
  FUZZ_CHECK(!(c & WHITE_CAN_O_O) || (b[E1] == KW && b[H1] == RW), "%s: K right", where);
  FUZZ_CHECK(!(c & WHITE_CAN_O_O_O) || (b[E1] == KW && b[A1] == RW), "%s: Q right", where);
  FUZZ_CHECK(!(c & BLACK_CAN_O_O) || (b[E8] == KB && b[H8] == RB), "%s: k right", where);
  FUZZ_CHECK(!(c & BLACK_CAN_O_O_O) || (b[E8] == KB && b[A8] == RB), "%s: q right", where);

  if (pos.m_ep != NF) {
    FLD ep = pos.m_ep;
    FUZZ_CHECK(ep < 64, "%s: m_ep %d", where, ep);
    bool ok = pos.m_side == WHITE
                  ? Row(ep) == 2 && b[ep] == NOPIECE && b[ep + 8] == PB
                  : Row(ep) == 5 && b[ep] == NOPIECE && b[ep - 8] == PW;
    FUZZ_CHECK(ok, "%s: en-passant square %d with nothing to take", where, ep);
  }
}

// The same game state, the history included.
FUZZ_ORACLE inline bool SamePosition(const Position& a, const Position& b) {
  if (memcmp(a.m_board, b.m_board, sizeof a.m_board) != 0) return false;
  for (int p = PW; p <= KB; ++p)
    if (a.m_bits[p] != b.m_bits[p] || a.m_count[p] != b.m_count[p]) return false;
  for (int c = 0; c < 2; ++c)
    if (a.m_bitsAll[c] != b.m_bitsAll[c] || a.m_Kings[c] != b.m_Kings[c] ||
        a.m_material[c] != b.m_material[c] || a.m_matIndex[c] != b.m_matIndex[c])
      return false;
  if (a.m_castlings != b.m_castlings || a.m_ep != b.m_ep || a.m_fifty != b.m_fifty ||
      a.m_hash != b.m_hash || a.m_hashPawn != b.m_hashPawn || a.m_ply != b.m_ply ||
      a.m_side != b.m_side || a.m_undoSize != b.m_undoSize)
    return false;
  for (int i = 0; i < a.m_undoSize; ++i) {
    const Undo& u = a.m_undos[i];
    const Undo& v = b.m_undos[i];
    if (u.m_castlings != v.m_castlings || u.m_ep != v.m_ep || u.m_fifty != v.m_fifty ||
        u.m_hash != v.m_hash || u.m_mv != v.m_mv || u.m_king != v.m_king)
      return false;
  }
  return true;
}

}  // namespace fuzz
