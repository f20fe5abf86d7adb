// The browser build's console: the engine runs in a Web Worker, and the worker script (web/)
// feeds it the page's lines and hands every printed line to the page. The JavaScript half of
// each function below is in platform_web.js.
#include "platform.h"

#if VORKIN_WEB

#include <emscripten.h>

#include "commands.h"

extern "C" {
int vorkin_web_read(char* buf, int maxChars);
int vorkin_web_waiting();
void vorkin_web_sleep(int ms);
}

namespace {

// The character UngetStdin gave back, or EOF.
int s_unread = EOF;

}  // namespace

// A page has no terminal to embolden; like a Linux engine behind a pipe.
void Highlight(bool) {}

void InitInput() {
  Out("init input...\n");
  g_inputIsPipe = true;
  fflush(stdout);
  setbuf(stdout, nullptr);
}

bool InputAvailable() { return s_unread != EOF || vorkin_web_waiting() != 0; }

int ReadStdin(char* buf, int maxChars) {
  int n = 0;
  if (maxChars > 0 && s_unread != EOF) {
    buf[n++] = char(s_unread);
    s_unread = EOF;
  }
  if (n < maxChars && (n == 0 || buf[n - 1] != '\n')) n += vorkin_web_read(buf + n, maxChars - n);
  buf[n] = 0;
  return n;
}

int GetStdin() {
  char c[2];
  return ReadStdin(c, 1) == 1 ? static_cast<unsigned char>(c[0]) : EOF;
}

void UngetStdin(int c) { s_unread = c; }

void SleepMs(int ms) {
  if (ms > 0) vorkin_web_sleep(ms);
}

// Without shared memory a worker cannot wait for a line: the read unwinds the stack back to
// the worker's event loop instead, and the worker calls this when the next line has come. All
// the loop's state is global, so it carries on where it stopped.
extern "C" EMSCRIPTEN_KEEPALIVE void vorkin_web_resume() { RunCommandLoop(); }

#endif
