// Move text of any shape against fixed positions rich in castling, en passant, promotions and
// disambiguation. The result must be the move the reading rules name, and the position must
// come back untouched.
#include "fuzz_common.h"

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

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The reading rules, in their plain order.
FUZZ_ORACLE Move Expected(const char* text, Position& pos) {
  bool looksLikeMove = false;
  for (const char* s = text; *s != 0 && *s != ' '; ++s)
    if ((*s >= '0' && *s <= '9') || *s == 'O') looksLikeMove = true;
  if (!looksLikeMove) return Move();
  MoveList list;
  list.GenAllMoves(pos);
  char buf[16];
  for (int i = 0; i < list.Size(); ++i)
    if (StartsWith(text, MoveToStrLong(list[i].m_mv, buf))) return list[i].m_mv;
  for (int i = 0; i < list.Size(); ++i) {
    Move mv = list[i].m_mv;
    bool kingSide = (mv.Piece() & ~1) == KING && mv.Captured() == NOPIECE &&
                    (mv.From() == E1 || mv.From() == E8) && mv.To() == mv.From() + 2;
    if (kingSide && StartsWith(text, "O-O-O")) continue;
    if (StartsWith(text, MoveToStrShort(mv, pos, buf))) return mv;
  }
  return Move();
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
    Move expected = Expected(text.c_str(), pos);
    FUZZ_CHECK(mv == expected, "[%s] gives %s, expected %s in %s", text.c_str(),
               MoveText(mv).c_str(), MoveText(expected).c_str(), Fen(pos).c_str());
    if (mv && pos.MakeMove(mv)) {
      CheckConsistent(pos, "after the move read");
      pos.UnmakeMove();
      FUZZ_CHECK(SamePosition(pos, before), "make/unmake of %s", MoveText(mv).c_str());
    }
  }
  return 0;
}
