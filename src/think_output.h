// The lines a think prints after each iteration: UCI "info" lines or the thinking line.
#pragma once

#include "position.h"

// The result of one iteration: UCI "info" lines or the console/xboard thinking line.
void PrintPV(const Position& pos, int depth, int score, const char* suffix);
