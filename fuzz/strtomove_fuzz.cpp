// Move text of any shape against fixed positions rich in castling, en passant, promotions and
// disambiguation. The answer must be a move the text names, and the position must come back
// untouched.
#include "fuzz_common.h"
#include "text.h"

namespace {

using namespace fuzz;

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    // Promotions with and without capture, en passant, two knights for d2.
    "r1r1k3/1P6/8/3pP3/8/5N2/8/RN2K2R w KQ d6 0 1",
    // Black: en passant and castling both ways.
    "r3k2r/8/8/8/4Pp2/8/8/R3K2R b KQkq e3 0 1",
    // Three queens on e1: Qh4xe1 needs file and rank.
    "K7/8/8/8/4Q2Q/8/8/k3r2Q w - -",
    // Rooks on e1 and e3 for e2, a pinned knight whose twin is legal.
    "4k2b/4r3/8/8/8/4R3/1N3N2/K3R3 w - -",
};
constexpr int NUM_FENS = sizeof FENS / sizeof FENS[0];

bool KingSideCastling(Move mv) {
  return (mv.Piece() & ~1) == KING && mv.Captured() == NOPIECE &&
         (mv.From() == E1 || mv.From() == E8) && mv.To() == mv.From() + 2;
}

// What any answer must satisfy: a generated move whose coordinate or SAN text begins the
// input, never king-side castling for "O-O-O", and some move whenever the input begins with
// the coordinate text of one.
FUZZ_ORACLE void CheckAnswer(const char* text, Position& pos, Move mv) {
  MoveList list;
  list.GenAllMoves(pos);
  char buf[16];
  bool named = false;
  bool coordinate = false;
  for (int i = 0; i < list.Size(); ++i) {
    if (StartsWith(text, MoveToStrLong(list[i].m_mv, buf))) coordinate = true;
    named |= list[i].m_mv == mv;
  }
  if (coordinate) FUZZ_CHECK(mv, "[%s] begins with a move's text but reads as none", text);
  if (!mv) return;
  FUZZ_CHECK(named, "[%s] reads as %s, which is not generated", text, MoveText(mv).c_str());
  FUZZ_CHECK(
      StartsWith(text, MoveToStrLong(mv, buf)) || StartsWith(text, MoveToStrShort(mv, pos, buf)),
      "[%s] reads as %s, whose texts it does not begin with", text, MoveText(mv).c_str());
  FUZZ_CHECK(!(KingSideCastling(mv) && StartsWith(text, "O-O-O")), "O-O-O read as O-O");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitEngine();
  static Position positions[NUM_FENS];
  static bool ready = false;
  if (!ready) {
    for (int i = 0; i < NUM_FENS; ++i) positions[i].SetFEN(FENS[i]);
    ready = true;
  }
  std::string text = Text(data, size);
  static Position before;
  for (Position& pos : positions) {
    before = pos;
    Move mv = StrToMove(text.c_str(), pos);
    FUZZ_CHECK(SamePosition(pos, before), "StrToMove changed the position");
    CheckAnswer(text.c_str(), pos, mv);
    if (mv && pos.MakeMove(mv)) {
      CheckConsistent(pos, "after the move read");
      pos.UnmakeMove();
      FUZZ_CHECK(SamePosition(pos, before), "make/unmake of %s", MoveText(mv).c_str());
    }
  }
  return 0;
}
