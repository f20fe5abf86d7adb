// The game position the user and the protocols talk about: moves played on it, its display.
#pragma once

#include "position.h"

// The position the user and the protocols talk about.
extern Position g_game;

// True, after saying so, when the game history has no room for another move: the search
// needs the records above it.
bool GameHistoryFull();
// Makes mv on the game position. False when the history is full (said so) or when MakeMove
// refuses the move because it would leave the own king in check (position unchanged).
bool PlayGameMove(Move mv);

// The board, white pieces highlighted, then the moves made since set-up.
void PrintBoard(const Position& pos);
