// Static evaluation: material with a lazy cut-off, cached pawn structure, table-driven piece terms.
// The weights are build-time constants; InitEval derives the lookup tables from them.
#pragma once

#include "position.h"

// Evaluation weights (centipawns unless noted).
constexpr int PAWN_CENTER = 20;
constexpr int KNIGHT_CENTER = 30;
constexpr int BISHOP_CENTER = 20;
constexpr int KING_CENTER_MID = -40;
constexpr int KING_CENTER_END = 40;
constexpr int BISHOP_MOBILITY = 45;
constexpr int ROOK_MOBILITY = 30;
constexpr int QUEEN_KING_TROPISM = 40;
constexpr int KING_PAWN_SHIELD = 100;
constexpr int PAWN_DOUBLED = -15;
constexpr int PAWN_ISOLATED = -15;
constexpr int PAWN_BACKWARDS = -5;
constexpr int PAWN_PASSED = 120;
constexpr int PAWN_PASSED_FREE = 120;
constexpr int BISHOP_PAIR = 50;
constexpr int LAZY_MARGIN = 150;
constexpr int KNIGHT_OUTPOST = 10;
constexpr int ROOK_ON_7TH = 20;
constexpr int ROOK_OPEN_FILE = 10;

// Base tables, White's view, eighth rank first (index = square, A8 = 0).
extern const int PSQ_PAWN_BASE[64];
extern const int PSQ_CENTER_BASE[64];
extern const int PSQ_KING_BASE[64];
extern const double SHIELD_FACTORS[10];
extern const int OUTPOST_SQUARES[64];

// Derived tables, built by InitEval. Black pieces read the square tables through FLIP.
extern int g_psqPawn[64];
extern int g_psqKnight[64];
extern int g_psqBishop[64];
extern int g_psqKingMid[64];
extern int g_psqKingEnd[64];
extern int g_bishopMobility[14];    // by number of attacked squares 0..13
extern int g_rookMobility[15];      // 0..14
extern int g_queenKingTropism[15];  // by file + rank distance 0..14
extern int g_kingPawnShield[10];    // by shelter count 0..9

// Everything that depends on the pawns alone. Half a cache line, so the table takes 256 KB.
struct alignas(32) PawnEntry {
  U64 m_passed[2];
  // An empty slot holds a key whose low bits name another slot, so no real key matches it.
  uint32_t m_pawnKey;
  // The pawn-structure terms and the part of the passed-pawn bonus that depends on the pawns
  // alone, White's view: the evaluation only ever reads their sum.
  int16_t m_pawnScore;
  // [colour]: the files that hold a pawn of that colour, one bit each as in a rank's byte of a
  // set. The rooks read them here, not off the board: a structure that shares the key must
  // score as its entry says.
  uint8_t m_pawnFiles[2];
  // [colour]: four bits per king file (the a-file lowest), the shelter count of a king of that
  // colour on that file.
  uint32_t m_shelter[2];
};
static_assert(sizeof(PawnEntry) == 32, "a pawn entry is half a cache line");

// Two structures can share a 32-bit key, and then what the table still holds decides the
// score: its size is part of the search's behaviour, not a tuning knob.
constexpr int PAWN_HASH_SIZE = 8192;  // power of two: indexed by the low bits of the pawn key
extern PawnEntry g_pawnHash[PAWN_HASH_SIZE];

// Builds the derived tables and empties the pawn hash. Safe to call again.
void InitEval();

// Marks every pawn-hash slot empty. The engine never needs this after start-up; tests and
// benchmarks use it to start cold.
void ClearPawnHash();

// Fills e for the pawns of pos (always overwrites).
void EvaluatePawnStructure(PawnEntry& e, const Position& pos);

// Everything past Evaluate's lazy cut-off, out of line so that the calls the cut-off ends pay
// for none of its set-up.
NOINLINE int EvaluatePieces(const Position& pos, int mat);

// A value from White's view seen from the side to move. The side alternates from node to node,
// and a branch on it is guessed wrong about as often as not. Off x86 the plain form stays (see
// BRANCH_FREE_SELECTS).
inline int ForSideToMove(const Position& pos, int white) {
  if constexpr (!BRANCH_FREE_SELECTS) return pos.m_side == WHITE ? white : -white;
  const int flip = -int(pos.m_side);  // all ones for Black
  return (white ^ flip) - flip;
}

// Static value for the side to move. Returns alpha or beta itself when material alone is
// LAZY_MARGIN outside the window. Forced inline: the search calls it at most nodes, and the
// call would cost as much as the cut-off saves.
FORCE_INLINE int Evaluate(const Position& pos, int alpha, int beta) {
  int mat = pos.m_material[WHITE] - pos.m_material[BLACK];
  if constexpr (BRANCH_FREE_SELECTS) {
    mat += BISHOP_PAIR * (int(pos.m_count[BW] == 2) - int(pos.m_count[BB] == 2));
  } else {
    if (pos.m_count[BW] == 2) mat += BISHOP_PAIR;
    if (pos.m_count[BB] == 2) mat -= BISHOP_PAIR;
  }

  // Written so that no window bound, however extreme, can overflow.
  const int s = ForSideToMove(pos, mat);
  if (s + LAZY_MARGIN <= alpha) return alpha;
  if (s - LAZY_MARGIN >= beta) return beta;
  return EvaluatePieces(pos, mat);
}
