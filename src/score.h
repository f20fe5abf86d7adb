// The scale the search scores on and the deepest ply it reaches: the units that the search,
// its tables and the think drivers share.
#pragma once

constexpr int MAX_PLY = 64;
constexpr int CHECKMATE_SCORE = 32768;
constexpr int INFINITY_SCORE = 50000;
// Scores this close to CHECKMATE_SCORE are mates; the table counts their distance from the
// stored node rather than from the root.
constexpr int MATE_BOUND = 32719;
// Cutoff scores in this window feed the mate killers.
constexpr int MATE_KILLER_MIN = 32705;
