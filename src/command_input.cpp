// Pieces told apart by their count of characters, so that a NUL never passes for a line's end.
#include "command_input.h"

#include <cstring>

#include "platform.h"

std::deque<std::string> g_commandQueue;

namespace {

// The last piece read from standard input filled its buffer.
bool s_lineCut = false;
// Standard input has ended: nothing more is read.
bool s_inputEnded = false;

// The first piece of a line read ahead by HoldNextLine, with its count of characters (-1:
// none held) and whether it filled its buffer.
char s_held[COMMAND_BUFFER_SIZE];
int s_heldKept = -1;
bool s_heldCut = false;

// A NUL-safe count: a piece holds count characters and its terminator.
void CopyPiece(char* to, const char* from, int count) { memcpy(to, from, size_t(count) + 1); }

// ReadInput into a COMMAND_BUFFER_SIZE buffer, noting whether the piece filled it. That is told
// by the count of characters, never by the bytes: a NUL may be the last of them. A held line
// is the next piece.
int ReadPiece(char* buf) {
  if (s_heldKept >= 0) {
    const int kept = s_heldKept;
    CopyPiece(buf, s_held, kept);
    s_lineCut = s_heldCut;
    s_heldKept = -1;
    return kept;
  }
  int kept = ReadInput(buf, COMMAND_BUFFER_SIZE);
  s_lineCut = kept == COMMAND_BUFFER_SIZE - 1;
  return kept;
}

// A NUL ends the text of a line for every reader of it, which sees the piece only up to there;
// so nothing of a long line may be read after a piece that holds one.
void EndLineAtNul(const char* piece, int kept) {
  if (kept > 0 && strlen(piece) < size_t(kept)) SkipLineRest();
}

}  // namespace

bool CommandIs(const char* line, const char* keyword, int minLength) {
  size_t length = strcspn(line, " ");
  if (length > size_t(COMMAND_BUFFER_SIZE - 1)) length = size_t(COMMAND_BUFFER_SIZE - 1);
  return length >= size_t(minLength) && length <= strlen(keyword) &&
         strncmp(line, keyword, length) == 0;
}

void QueueCommand(const char* text) { g_commandQueue.emplace_back(text); }

LineRead ReadCommandLine(char* line, bool (*keepsRest)(const char* line)) {
  if (s_inputEnded) return LineRead::END;
  const int kept = ReadPiece(line);
  if (kept < 0) {
    s_inputEnded = true;
    return LineRead::END;
  }
  if (!s_lineCut) return LineRead::LINE;
  if (keepsRest != nullptr && keepsRest(line)) {
    EndLineAtNul(line, kept);
    return LineRead::LINE;
  }
  // A line of exactly the buffer's length: what follows is just its newline (or nothing).
  static char rest[COMMAND_BUFFER_SIZE];
  if (ReadPiece(rest) <= 0) return LineRead::LINE;
  SkipLineRest();
  Report("Line ignored: longer than %d characters", COMMAND_BUFFER_SIZE - 1);
  return LineRead::DROPPED;
}

bool InputEnded() { return s_inputEnded; }

const char* HoldNextLine(bool& whole) {
  if (s_heldKept >= 0) {
    whole = !s_heldCut;
    return s_held;
  }
  // Only a line's first piece is held; the rest of a line being run belongs to its reader.
  if (s_inputEnded || s_lineCut) return nullptr;
  const int kept = ReadInput(s_held, COMMAND_BUFFER_SIZE);
  if (kept < 0) {
    s_inputEnded = true;
    return nullptr;
  }
  s_heldKept = kept;
  s_heldCut = kept == COMMAND_BUFFER_SIZE - 1;
  whole = !s_heldCut;
  return s_held;
}

bool LineHeld() { return s_heldKept >= 0; }

void DropHeldLine() { s_heldKept = -1; }

bool LineContinues() { return s_lineCut; }

bool ReadLineRest(char* buf) {
  if (!s_lineCut) return false;
  int kept = ReadPiece(buf);
  if (kept < 0) return false;
  EndLineAtNul(buf, kept);
  return true;
}

void SkipLineRest() {
  static char rest[COMMAND_BUFFER_SIZE];
  while (s_lineCut && ReadPiece(rest) >= 0) {
  }
}
