// Game moves stop UNDO_RESERVE records short of a full history, so that a think has room.
#include "game.h"

#include "notation.h"
#include "platform.h"

// Holds the one game position, lets a move reach it only while enough undo records stay free for a
// search, and prints it as text.
Position g_game;

namespace {

constexpr int MAX_GAME_MOVES = MAX_UNDO - UNDO_RESERVE;

}  // namespace

bool GameHistoryFull() {
  // The last move let through finds MAX_GAME_MOVES - 1 records, so the history tops out at exactly
  // the number reported.
  if (g_game.m_undoSize + UNDO_RESERVE < MAX_UNDO) return false;
  Report("Move not played: the game history is full (%d moves)", MAX_GAME_MOVES);
  return true;
}

bool PlayGameMove(Move mv) {
  if (GameHistoryFull()) return false;
  return g_game.MakeMove(mv);
}

void PrintBoard(const Position& pos) {
  Out("\n");
  for (int f = 0; f < 64; ++f) {
    PIECE p = pos.m_board[f];
    if (p != NOPIECE && GetColor(p) == WHITE) Highlight(true);
    Out(" %c", p == NOPIECE ? '-' : PieceLetter(p));
    // Switched off after every square, so the next black piece prints plain.
    Highlight(false);
    if (Col(f) == 7) Out("\n");
  }
  if (pos.m_undoSize != 0) {
    Out("\n ");
    char text[8];
    for (int i = 0; i < pos.m_undoSize; ++i) Out("%s ", MoveToStrLong(pos.m_undos[i].m_mv, text));
    Out("\n ");
  }
  Out("\n");
}
