#include <ctime>

#include "bitboards.h"
#include "commands.h"
#include "eval.h"
#include "platform.h"
#include "zobrist.h"

int main() {
  ReadConfig();
  if (GetConfigInt("WriteLog", 0) != 0) g_log = fopen(LOG_FILE_NAME, "a");

  Highlight(true);
  Out("\n%s (%s)\n\n", PROGRAM_NAME, PROGRAM_DATE);
  Highlight(false);

  InitInput();
#ifdef _WIN32
  // Interfaces on Windows start the engine through a pipe and speak UCI from the first line.
  if (g_inputIsPipe) g_protocol = PROTOCOL_UCI;
#endif

  InitBitboards();
  InitHashNumbers();
  RandSeed(uint32_t(time(nullptr)));
  g_game.SetFEN(START_FEN);
  InitEval();

  RunCommandLoop();
}
