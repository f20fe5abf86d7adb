// The think drivers, the input poll during a think and the lines a think prints.
#pragma once

#include <cstdio>

#include "position.h"

void ThinkAndPlay();
void Analyze();
void EpdTest(FILE* file, double seconds, int reps);

// Polled by the search every 8192 nodes.
void CheckInput();

// The result of one iteration: UCI "info" lines or the console/xboard thinking line.
void PrintPV(const Position& pos, int depth, int score, const char* suffix);
