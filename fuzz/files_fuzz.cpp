// The commands that read a file named in the line, run on a file holding the input.
//
// Input: the first byte picks the command and its number argument, the rest is the file.
// The file name is the harness's own, so no line of the input decides what is opened.
#include "commands.cpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitEngine();
  static int keepOpen[2];
  if (pipe(keepOpen) != 0) fuzz::Fail("pipe");
  dup2(keepOpen[0], 0);
  int null = open("/dev/null", O_WRONLY);
  if (null < 0) fuzz::Fail("/dev/null");
  dup2(null, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* path = fuzz::TempFile("file");
  fuzz::WriteFile(path, data + 1, size - 1);

  // Line numbers from -2 to 13 for load: before, on and past the lines of a small file.
  int choice = data[0] & 0x0F;
  int number = (data[0] >> 4) - 2;
  std::string line;
  switch (choice % 3) {
    case 0: line = "load " + std::string(path) + " " + std::to_string(number); break;
    case 1: line = "load " + std::string(path); break;
    default: line = "mt " + std::string(path); break;
  }

  g_protocol = PROTOCOL_CONSOLE;
  g_force = false;
  g_game.SetFEN(START_FEN);
  // A history to keep: mt must hand back the game exactly as it found it.
  g_game.MakeMove(StrToMove("e2e4", g_game));
  static Position before;
  before = g_game;

  static char buf[COMMAND_BUFFER_SIZE];
  snprintf(buf, sizeof buf, "%s", line.c_str());
  RunCommand(buf);
  fuzz::CheckConsistent(g_game, line.c_str());
  if (choice % 3 == 2)
    FUZZ_CHECK(fuzz::SamePosition(g_game, before), "mt did not restore the game position");
  return 0;
}
