// Shared set-up and helpers for unit tests.
#pragma once

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <random>
#include <vector>

#include "bitboards.h"
#include "movegen.h"
#include "timecontrol.h"
#include "zobrist.h"

// The engine's tables are built once per test process.
inline void InitTables() {
  static const bool done = [] {
    InitBitboards();
    InitHashNumbers();
    return true;
  }();
  (void)done;
}

// The standard perft positions: full of castling, en passant, promotions and pins.
inline const char* const PERFT_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

// The generated move whose coordinate text is text, or 0.
inline Move FindMove(const Position& pos, const char* text) {
  MoveList list;
  list.GenAllMoves(pos);
  char buf[8];
  for (int i = 0; i < list.Size(); ++i)
    if (std::strcmp(MoveToStrLong(list[i].m_mv, buf), text) == 0) return list[i].m_mv;
  return Move();
}

// The moves MakeMove accepts, in generation order.
inline std::vector<Move> LegalMoves(Position& pos) {
  MoveList list;
  list.GenAllMoves(pos);
  std::vector<Move> legal;
  for (int i = 0; i < list.Size(); ++i)
    if (pos.MakeMove(list[i].m_mv)) {
      legal.push_back(list[i].m_mv);
      pos.UnmakeMove();
    }
  return legal;
}

// Plays a random legal move; false at mate or stalemate.
inline bool PlayRandomMove(Position& pos, std::mt19937& rng) {
  std::vector<Move> legal = LegalMoves(pos);
  if (legal.empty()) return false;
  return pos.MakeMove(legal[rng() % legal.size()]);
}

// A fresh, empty directory under the system's temporary directory (portable: no mkdtemp on
// Windows). Empty text when none could be made.
inline std::string MakeTempDir(const char* prefix) {
  std::random_device seed;
  std::mt19937 rng(seed());
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  for (int attempt = 0; attempt < 100 && !error; ++attempt) {
    std::filesystem::path dir = base / (std::string(prefix) + std::to_string(rng()));
    if (std::filesystem::create_directory(dir, error)) return dir.string();
  }
  return std::string();
}

// Limits compared as a whole; a failing comparison prints every field.
inline bool operator==(const SearchLimits& a, const SearchLimits& b) {
  return a.m_restTime == b.m_restTime && a.m_maxDepth == b.m_maxDepth && a.m_inc == b.m_inc &&
         a.m_nodes == b.m_nodes && a.m_softTime == b.m_softTime && a.m_hardTime == b.m_hardTime;
}
inline void PrintTo(const SearchLimits& l, std::ostream* out) {
  *out << "{rest " << l.m_restTime << ", depth " << l.m_maxDepth << ", inc " << l.m_inc
       << ", nodes " << l.m_nodes << ", soft " << l.m_softTime << ", hard " << l.m_hardTime << "}";
}
