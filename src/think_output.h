// The lines a think prints: after each iteration UCI "info" lines or the thinking line, and
// under UCI the root move being searched.
#pragma once

#include "position.h"

// The result of one iteration: UCI "info" lines or the console/xboard thinking line.
void PrintPV(const Position& pos, int depth, int score, const char* suffix);
// The root move the search takes up, as "info currmove" once a UCI think has run for over a
// second; nothing in the other protocols.
void PrintRootMove(Move mv, int number);
