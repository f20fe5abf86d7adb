// Standard algebraic notation, reading moves from text, and the game-end test.
#pragma once

#include "movegen.h"

// SAN text ("Nbd2", "exd6", "O-O"); buf needs 8 bytes. pos is the position before the move.
char* MoveToStrShort(Move mv, const Position& pos, char* buf);
// The generated move of pos that the text names (coordinate or SAN), or 0.
Move StrToMove(const char* text, const Position& pos);
// True with the result text in buf (at least 32 bytes) when the game has ended.
bool IsGameOver(const Position& pos, char* buf);
