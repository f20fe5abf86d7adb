#include "think.h"

// Placeholder: the drivers arrive with the think module.
void ThinkAndPlay() {}
void Analyze() {}
void EpdTest(FILE*, double, int) {}
void CheckInput() {}
void PrintPV(const Position&, int, int, const char*) {}
