/*
 * Checks the board's basic encodings: square names, the packed move word, piece codes and the
 * vertical flip. The tests share no state and need no table set up first; most compare each
 * conversion with a table of expected values or with its own inverse.
 */
#include <gtest/gtest.h>

#include <string>

#include "types.h"

TEST(Types, StrToFld) {
  const struct {
    const char* text;
    FLD fld;
  } cases[] = {
      {"a8", A8},  {"h1", H1}, {"e4", E4}, {"h8", H8}, {"a1", A1},   // valid corners and centre
      {"e9", NF},  {"e0", NF}, {"i1", NF}, {"E4", NF}, {"e", NF},    // out of range, capitals
      {"e44", NF}, {"-", NF},  {"", NF},   {"4e", NF}, {" e4", NF},  // length, order, padding
  };
  // The quotes make an empty or space-padded name visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(StrToFld(c.text), c.fld) << "\"" << c.text << "\"";
}

TEST(Types, FldToStrRoundTrip) {
  // Two characters and the terminating zero; each call overwrites the previous name.
  char buf[3];
  EXPECT_STREQ(FldToStr(A8, buf), "a8");
  EXPECT_STREQ(FldToStr(H1, buf), "h1");
  EXPECT_STREQ(FldToStr(E4, buf), "e4");
  EXPECT_STREQ(FldToStr(NF, buf), "-");
  for (int f = 0; f < 64; ++f) EXPECT_EQ(StrToFld(FldToStr(FLD(f), buf)), f) << f;
}

// From and to take six bits each, then piece, captured and promotion four each. E2 to E4 with a
// white pawn is 52 + 36 * 64 + 2 * 4096 = 10548.
TEST(Types, MoveWordFields) {
  const struct {
    FLD from, to;
    PIECE piece, captured, promotion;
    uint32_t word;
  } cases[] = {
      {E2, E4, PW, NOPIECE, NOPIECE, 10548},
      {E7, E5, PB, NOPIECE, NOPIECE, 14092},
      {G1, F3, NW, NOPIECE, NOPIECE, 19326},  // quiet and no pawn: neither view flags it
      {B5, C6, BB, NW, NOPIECE, 291993},
      {E1, G1, KW, NOPIECE, NOPIECE, 53180},  // castling is a plain two-column king move
      {E1, C1, KW, NOPIECE, NOPIECE, 52924},
      {E8, G8, KB, NOPIECE, NOPIECE, 53636},
      {E8, C8, KB, NOPIECE, NOPIECE, 53380},
      // every field at once, high codes included, to catch overlapping bit ranges
      {G2, H1, PB, RW, QB, uint32_t(G2 + H1 * 64 + PB * 4096 + RW * 65536 + QB * 1048576)},
      {H1, H1, KB, KB, KB, uint32_t(63 + 63 * 64 + 13 * 4096 + 13 * 65536 + 13 * 1048576)},
  };
  for (const auto& c : cases) {
    Move m(c.from, c.to, c.piece, c.captured, c.promotion);
    EXPECT_EQ(m.ToInt(), c.word);
    // The five fields fill 24 bits, so the top byte must stay clear.
    EXPECT_EQ(m.ToInt() >> 24, 0u);
    EXPECT_EQ(m.From(), c.from);
    EXPECT_EQ(m.To(), c.to);
    EXPECT_EQ(m.Piece(), c.piece);
    EXPECT_EQ(m.Captured(), c.captured);
    EXPECT_EQ(m.Promotion(), c.promotion);
    EXPECT_EQ(Move(c.word), m);
    // The unsigned views give the same values as the accessors.
    const MoveFields f = m.Fields();
    EXPECT_EQ(f.from, c.from);
    EXPECT_EQ(f.to, c.to);
    EXPECT_EQ(f.piece, c.piece);
    EXPECT_EQ(f.captured, c.captured);
    EXPECT_EQ(f.promotion, c.promotion);
    EXPECT_EQ(f.promotes, c.promotion != NOPIECE);
    // These are bits 6 to 15 of the word: for E2 to E4, 2 * 64 + 36 = 164.
    EXPECT_EQ(m.PieceTo(), c.piece * 64u + c.to);
    EXPECT_EQ(m.IsCaptureOrPromotion(), c.captured != NOPIECE || c.promotion != NOPIECE);
    EXPECT_EQ(m.CapturesOrMovesPawn(), c.captured != NOPIECE || Kind(c.piece) == PAWN);
  }
  // The empty move is word 0, so it tests as false.
  EXPECT_FALSE(Move());
  EXPECT_EQ(Move().ToInt(), 0u);
}

TEST(Types, PieceCodesAndFlip) {
  // Starting from a std::string makes each + append a letter instead of adding character codes.
  EXPECT_EQ(std::string(1, PieceLetter(PW)) + PieceLetter(PB) + PieceLetter(NW) + PieceLetter(KB),
            "PpNk");
  for (PIECE p = PW; p <= KB; ++p) {
    EXPECT_EQ(GetColor(p), p % 2 == 0 ? WHITE : BLACK) << int(p);
    // The lowest bit holds the colour and the rest the kind: 3, a black pawn, is 2 | 1.
    EXPECT_EQ(Kind(p) | GetColor(p), p) << int(p);
    EXPECT_EQ(Kind(p) % 2, 0u) << int(p);
  }
  EXPECT_EQ(FLIP(E1), E8);
  EXPECT_EQ(FLIP(E2), E7);
  EXPECT_EQ(FLIP(A8), A1);
  for (int f = 0; f < 64; ++f) {
    EXPECT_EQ(FLIP(FLIP(FLD(f))), f);
    EXPECT_EQ(Col(FLIP(FLD(f))), Col(f));
    // Only the row is mirrored: E2, square 52 in row 6, becomes E7, square 12 in row 1.
    EXPECT_EQ(Row(FLIP(FLD(f))), 7 - Row(f));
  }
}
