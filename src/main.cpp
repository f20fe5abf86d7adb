// Start-up, each step after those it needs: configuration, log, console, tables, book, loop.
#include <ctime>

#include "bitboards.h"
#include "book.h"
#include "commands.h"
#include "config.h"
#include "eval.h"
#include "game.h"
#include "platform.h"
#include "timecontrol.h"
#include "tt.h"
#include "zobrist.h"

namespace {

void ReadStrengthSettings() {
  // Any non-zero number turns the switch on. The Elo and the node rate are set whichever way it
  // stands.
  g_limitStrength = GetConfigInt("UCI_LimitStrength", 0) != 0;
  SetElo(GetConfigInt("UCI_Elo", 2500));
  SetLimitKnps(GetConfigInt("LimitKNPS", NO_KNPS));
}

}  // namespace

int main() {
  ReadConfig();
  // Append mode keeps what earlier runs wrote.
  if (GetConfigInt("WriteLog", 0) != 0) g_log = fopen(LOG_FILE_NAME, "a");
  ReadStrengthSettings();

  Highlight(true);
  Out("\n%s (%s)\n\n", PROGRAM_NAME, PROGRAM_DATE);
  Highlight(false);

  InitInput();

  InitBitboards();
  InitHashNumbers();
  ResizeHash(GetConfigDouble("HashMB", DEFAULT_HASH_MB));
  g_book.Init();
  // The clock counts in whole seconds, so two starts within the same second get the same seed.
  RandSeed(uint32_t(time(nullptr)));
  g_game.SetFEN(START_FEN);
  InitEval();

  RunCommandLoop();
}
