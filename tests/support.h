// Shared set-up for unit tests: the engine's tables are built once per test process.
#pragma once

#include "bitboards.h"
#include "zobrist.h"

inline void InitTables() {
  static const bool done = [] {
    InitBitboards();
    InitHashNumbers();
    return true;
  }();
  (void)done;
}
