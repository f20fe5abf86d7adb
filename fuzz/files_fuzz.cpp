// The commands that read a file named in the line ("load", "mt", "epdtest"), run on a file
// holding the input.
//
// Input: the first byte picks the command and its arguments, the rest is the file. The file
// name is the harness's own, so nothing in the input decides what is opened. A test suite gets
// at most four records and a few milliseconds per position, and every think finds an exit
// waiting on its input.
#include <string>

#include "session.h"

namespace {

using fuzz::Session;

constexpr int MAX_EPD_RECORDS = 4;

// The first records of the file, as many as the suite may take.
size_t EpdPrefix(const uint8_t* data, size_t size) {
  int records = 0;
  for (size_t i = 0; i < size; ++i)
    if (data[i] == '\n' && ++records == MAX_EPD_RECORDS) return i + 1;
  return size;
}

}  // namespace

FUZZ_INITIALIZE(Session::Init())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int choice = data[0] & 0x03;
  const int arg = data[0] >> 2;  // 0..63
  const uint8_t* body = data + 1;
  size_t bodySize = size - 1;
  if (choice == 3) bodySize = EpdPrefix(body, bodySize);
  const char* path = fuzz::TempFile("file");
  fuzz::WriteFile(path, body, bodySize);

  std::string line;
  switch (choice) {
    case 0: line = "load " + std::string(path) + " " + std::to_string(arg - 2); break;
    case 1: line = "load " + std::string(path); break;
    case 2: line = "mt " + std::string(path); break;
    default: {
      // 1 to 8 ms per position, 0 to 3 solutions in a row asked for.
      static const char* const MS[] = {"0.001", "0.002", "0.004", "0.008"};
      line = "epdtest " + std::string(path) + " " + MS[arg & 3] + " " + std::to_string(arg >> 4);
      break;
    }
  }

  Session::Reset(PROTOCOL_CONSOLE);
  // A history to keep: mt and epdtest must hand back the game exactly as they found it.
  g_game.MakeMove(StrToMove("e2e4", g_game));
  static Position before;
  before = g_game;
  if (choice == 3) Session::FeedThink("");

  static char buf[COMMAND_BUFFER_SIZE];
  snprintf(buf, sizeof buf, "%s", line.c_str());
  RunCommand(buf);
  fuzz::CheckConsistent(g_game, line.c_str());
  if (choice >= 2)
    FUZZ_CHECK(fuzz::SamePosition(g_game, before), "%s did not restore the game position",
               choice == 2 ? "mt" : "epdtest");
  return 0;
}
