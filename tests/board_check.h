// The board checks the unit tests and the fuzz targets share: what the incremental updates
// keep, recomputed from the board alone, and the comparison of two game states. Free of any
// test framework, so that the fuzz targets include it too.
#pragma once

#include <cstring>
#include <string>

#include "position.h"
#include "zobrist.h"

// The fuzz targets define it to keep these checks out of coverage tracing.
#ifndef BOARD_CHECK_ATTRIBUTES
#define BOARD_CHECK_ATTRIBUTES
#endif

// What is wrong with the position, or "" when everything the incremental updates keep agrees
// with the board, and the board keeps the promises the set-up makes to the generator: no pawn
// on an edge rank, castling rights only with king and rook at home, an en-passant square only
// behind a pawn that just stepped past it. Set-ups with extra kings can lose the followed
// one, so the king square must hold the king only when kingFollowed.
BOARD_CHECK_ATTRIBUTES inline std::string BoardFault(const Position& pos, bool kingFollowed) {
  using std::to_string;
  if (pos.m_side != WHITE && pos.m_side != BLACK) return "side " + to_string(pos.m_side);
  U64 bits[14] = {};
  U64 all[2] = {};
  int count[14] = {};
  int material[2] = {};
  int matIndex[2] = {};
  U64 hash = pos.m_side == BLACK ? g_zobristSide : 0;
  uint32_t hashPawn = 0;
  for (int f = 0; f < 64; ++f) {
    PIECE p = pos.m_board[f];
    if (p == NOPIECE) continue;
    if (p < PW || p > KB) return "piece code " + to_string(p) + " on square " + to_string(f);
    if ((p == PW || p == PB) && (Row(f) == 0 || Row(f) == 7))
      return "pawn on an edge rank at " + to_string(f);
    bits[p] |= SquareBit(FLD(f));
    all[GetColor(p)] |= SquareBit(FLD(f));
    ++count[p];
    material[GetColor(p)] += VAL[p];
    matIndex[GetColor(p)] += MAT_INDEX[p];
    hash ^= ZobristKey(f, p);
    hashPawn ^= ZobristPawnKey(f, p);
  }
  for (int p = 0; p < 14; ++p) {
    if (bits[p] != pos.m_bits[p]) return "m_bits[" + to_string(p) + "]";
    if (count[p] != pos.m_count[p])
      return "m_count[" + to_string(p) + "] " + to_string(pos.m_count[p]) + ", board has " +
             to_string(count[p]);
  }
  for (int c = 0; c < 2; ++c) {
    if (all[c] != pos.m_bitsAll[c]) return "m_bitsAll[" + to_string(c) + "]";
    if (material[c] != pos.m_material[c]) return "m_material[" + to_string(c) + "]";
    if (matIndex[c] != pos.m_matIndex[c]) return "m_matIndex[" + to_string(c) + "]";
    if (pos.m_Kings[c] > H1) return "m_Kings[" + to_string(c) + "] off the board";
    if (kingFollowed && count[KING | c] == 1 && pos.m_board[pos.m_Kings[c]] != (KING | c))
      return "m_Kings[" + to_string(c) + "] lost its king";
  }
  if (hash != pos.m_hash) return "m_hash";
  if (hashPawn != pos.m_hashPawn) return "m_hashPawn";
  if (pos.m_undoSize < 0 || pos.m_undoSize > MAX_UNDO)
    return "m_undoSize " + to_string(pos.m_undoSize);
  if (pos.m_fifty < 0 || pos.m_ply < 0)
    return "counters " + to_string(pos.m_fifty) + " " + to_string(pos.m_ply);

  // MakeMove trusts the rights and the en-passant square, so they must describe the board.
  const uint8_t rights[4] = {WHITE_CAN_O_O, WHITE_CAN_O_O_O, BLACK_CAN_O_O, BLACK_CAN_O_O_O};
  const char* const names[4] = {"K", "Q", "k", "q"};
  const FLD kingSq[4] = {E1, E1, E8, E8};
  const FLD rookSq[4] = {H1, A1, H8, A8};
  const PIECE kings[4] = {KW, KW, KB, KB};
  for (int i = 0; i < 4; ++i)
    if ((pos.m_castlings & rights[i]) &&
        (pos.m_board[kingSq[i]] != kings[i] || pos.m_board[rookSq[i]] != (kings[i] - 4)))
      return std::string(names[i]) + " right without king and rook";
  if (pos.m_ep != NF) {
    if (pos.m_ep > H1) return "m_ep " + to_string(pos.m_ep);
    int behind = pos.m_side == WHITE ? 8 : -8;  // where the pawn that stepped past stands
    PIECE pawn = pos.m_side == WHITE ? PB : PW;
    if (Row(pos.m_ep) != (pos.m_side == WHITE ? 2 : 5) || pos.m_board[pos.m_ep] != NOPIECE ||
        pos.m_board[pos.m_ep + behind] != pawn || pos.m_board[pos.m_ep - behind] != NOPIECE)
      return "en-passant square " + to_string(pos.m_ep) + " with nothing to take";
  }
  return "";
}

// The first member in which two game states differ, the history in use included, or "" when
// they are the same.
BOARD_CHECK_ATTRIBUTES inline std::string StateDifference(const Position& a, const Position& b) {
#define VORKIN_SAME(member) \
  if (std::memcmp(&a.member, &b.member, sizeof(a.member)) != 0) return #member
  VORKIN_SAME(m_bits);
  VORKIN_SAME(m_bitsAll);
  VORKIN_SAME(m_board);
  VORKIN_SAME(m_castlings);
  VORKIN_SAME(m_count);
  VORKIN_SAME(m_ep);
  VORKIN_SAME(m_fifty);
  VORKIN_SAME(m_hash);
  VORKIN_SAME(m_hashPawn);
  VORKIN_SAME(m_Kings);
  VORKIN_SAME(m_material);
  VORKIN_SAME(m_matIndex);
  VORKIN_SAME(m_ply);
  VORKIN_SAME(m_side);
  VORKIN_SAME(m_undoSize);
#undef VORKIN_SAME
  for (int i = 0; i < a.m_undoSize; ++i) {
    const Undo& x = a.m_undos[i];
    const Undo& y = b.m_undos[i];
    if (x.m_castlings != y.m_castlings || x.m_ep != y.m_ep || x.m_fifty != y.m_fifty ||
        x.m_hash != y.m_hash || x.m_mv != y.m_mv || x.m_king != y.m_king)
      return "undo record " + std::to_string(i);
  }
  return "";
}
