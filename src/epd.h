// The EPD test suite runner: every record searched for its best or avoided move, and scored.
#pragma once

#include <cstdio>

// Each line of file is a position to solve within seconds; a position counts as solved once
// the best move matched at reps consecutive deeper iterations.
void EpdTest(FILE* file, double seconds, int reps);
