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
#include "perft.h"
#include "notation.h"
#include "position.h"
#include "zobrist.h"

// The checks themselves are not what the fuzzer should explore: keeping them out of the
// coverage and comparison tracing leaves its effort on the engine (and doubles the speed).
#define FUZZ_ORACLE __attribute__((no_sanitize("coverage")))
#define BOARD_CHECK_ATTRIBUTES FUZZ_ORACLE
#include "../tests/board_check.h"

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

#define FUZZ_CHECK(cond, ...)               \
  do {                                      \
    if (!(cond)) ::fuzz::Fail(__VA_ARGS__); \
  } while (0)

// Defines the libFuzzer hook that runs the statements once, before the first input.
#define FUZZ_INITIALIZE(...)                           \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    __VA_ARGS__;                                       \
    return 0;                                          \
  }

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
    if (i == 0)
      atexit([] {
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

FUZZ_ORACLE inline int KingCount(const Position& pos, COLOR c) {
  return CountBits(pos.m_bits[KING | c]);
}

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

// The position's invariants (board_check.h); where names the step checked.
FUZZ_ORACLE inline void CheckConsistent(const Position& pos, const char* where) {
  const std::string fault = BoardFault(pos, false);
  FUZZ_CHECK(fault.empty(), "%s: %s", where, fault.c_str());
}

// The same game state, the history included.
FUZZ_ORACLE inline bool SamePosition(const Position& a, const Position& b) {
  return StateDifference(a, b).empty();
}

}  // namespace fuzz
