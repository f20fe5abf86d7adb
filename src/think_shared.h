// What the think files share among themselves: the root, the start of a think, the move request.
#pragma once

#include "position.h"
#include "score.h"

// Half a pawn either side of the last score.
constexpr int ASPIRATION = VAL_P / 2;
constexpr int MAX_ITERATION = MAX_PLY - 1;

// The position every iteration of a think starts from.
extern Position g_thinkRoot;
// "?" or "stop" asked for the move of this think.
extern bool g_moveAsked;

// Resets the think's state for mode, the search polling CheckInput and showing its root moves,
// from the game position.
void StartThink(int mode, bool clearHash);
// The one way the drivers' aspiration windows differ: which side of a failed window the search
// of the same depth again opens. ThinkAndPlay opens only the side that failed; Analyze and
// EpdTest open the whole window.
enum class Reopen { FAILED_SIDE, WHOLE_WINDOW };

// The iterations of a think: each searches g_thinkRoot in a window, the whole one at first and
// then half a pawn either side of the last score that fell inside it.
class Aspiration {
public:
  explicit Aspiration(Reopen reopen) : m_reopen(reopen) {}

  // Searches depth, keeps the iteration's line when the score beat alpha, and sets the window
  // for the next. False, nothing else done, when the think was stopped meanwhile.
  bool Iterate(int depth);
  int Score() const { return m_score; }
  // Whether the score fell inside the window it was searched with.
  bool Inside() const { return m_inside; }
  // "" for a score inside the window, "!" for a fail high, "?" for a fail low.
  const char* Suffix() const { return m_suffix; }
  // The window the next iteration is searched with.
  int Alpha() const { return m_alpha; }
  int Beta() const { return m_beta; }

private:
  const Reopen m_reopen;
  int m_alpha = -INFINITY_SCORE;
  int m_beta = INFINITY_SCORE;
  int m_score = 0;
  bool m_inside = false;
  const char* m_suffix = "";
};

// Polled by the search every 8192 nodes: reads a waiting line and acts on it by think mode.
void CheckInput();
// A "go infinite" think whose answer is ready waits here for "stop", serving the input.
void WaitForStopRequest();
