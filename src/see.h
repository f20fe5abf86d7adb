// Static exchange evaluation: what a move wins in the exchange it starts on its target square.
#pragma once

#include "position.h"

// Exchange values, by piece code; independent of the material values.
extern const int SEE_VALUE[14];

// The pieces of side that attack to when exactly the squares of occ are occupied.
U64 GetAttackers(const Position& pos, FLD to, COLOR side, U64 occ);
// Material balance for the mover of the exchange mv starts on its target square, both sides
// recapturing with their least valuable piece and free to stop. Of equal-valued attackers
// (knights and bishops count alike) the one on the highest square goes first. pos is left
// unchanged.
int SEE(const Position& pos, Move mv);
