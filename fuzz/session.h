// A sandbox for running command lines in-process: output to nowhere, standard input a pipe the
// harness writes to, and the engine state of a fresh start before each input.
#pragma once

#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include "book.h"
#include "command_input.h"
#include "commands.h"
#include "game.h"
#include "fuzz_common.h"
#include "platform.h"
#include "search.h"
#include "think.h"
#include "timecontrol.h"

namespace fuzz {

class Session {
public:
  // Once per process.
  static void Init() {
    InitEngine();
    if (pipe(s_input) != 0) Fail("pipe");
    dup2(s_input[0], 0);
    // As the engine's start-up leaves it: select() on descriptor 0 sees every unread byte.
    setbuf(stdin, nullptr);
    SilenceOutput();
    g_inputIsPipe = true;  // no highlighting escapes
    SetHashSize(1);
    s_limits = g_limits;
    s_multiPV = g_multiPV;
    s_limitNps = g_limitNps;
  }

  // The state a fresh engine starts in, with protocol as given.
  static void Reset(int protocol) {
    Drain();
    g_protocol = protocol;
    g_force = false;
    g_commandQueue.clear();
    g_game.SetFEN(START_FEN);
    g_limits = s_limits;
    g_multiPV = s_multiPV;
    g_limitStrength = false;
    g_limitNps = s_limitNps;
    g_goInfinite = false;
    // A line left from an earlier think would arm the limits of the next one from its start.
    g_iterPV.clear();
    ResetThink(THINK_NONE, true);
    g_book.Clean();
  }

  // Puts text on standard input, behind what is still unread there.
  static void Write(const std::string& text) {
    if (write(s_input[1], text.data(), text.size()) != ssize_t(text.size())) Fail("write");
  }

  // Lines a think finds waiting on its input: the given ones, then one that ends any think
  // (a stop for play and analysis, an exit for test suites), so that no think outlasts a few
  // input polls.
  static void FeedThink(const std::string& lines) { Write(lines + "stop\nexit\n"); }

  // A speed the search under the sanitizers cannot exceed: the limiter runs its arithmetic but
  // never sleeps, where a low target would stretch a think to minutes.
  static void CapStrengthLimit() {
    constexpr int FASTEST_SLEEPLESS_NPS = 100000000;
    if (g_limitNps < FASTEST_SLEEPLESS_NPS) g_limitNps = FASTEST_SLEEPLESS_NPS;
  }

  // Bytes on standard input not read yet (standard input is unbuffered, so the pipe holds
  // them all).
  static int Pending() {
    int n = 0;
    if (ioctl(s_input[0], FIONREAD, &n) != 0) Fail("FIONREAD");
    return n;
  }

  // Whatever a command left unread; the next command starts with no input waiting.
  static void Drain() {
    char buf[4096];
    for (;;) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(s_input[0], &set);
      timeval timeout{0, 0};
      if (select(s_input[0] + 1, &set, nullptr, nullptr, &timeout) <= 0) return;
      if (read(s_input[0], buf, sizeof buf) <= 0) return;
    }
  }

private:
  static inline int s_input[2];
  static inline SearchLimits s_limits;
  static inline int s_multiPV;
  static inline int s_limitNps;
};

}  // namespace fuzz
