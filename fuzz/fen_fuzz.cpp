// Set-up from arbitrary FEN text, then a walk through the game tree below it.
//
// Input: the FEN text up to the first line feed; every byte after it picks the next move of
// the walk among the legal moves (byte modulo their number). Each position on the walk gets
// the generator, make/unmake, notation and game-end checks; the root also gets a depth-2
// perft cross-check. Work per input is bounded by the walk length and the per-position caps.
#include "fuzz_common.h"

namespace {

using namespace fuzz;

constexpr int MAX_WALK = 24;
// Beyond this many pseudo-legal moves (set-ups full of queens) the quadratic checks sample.
constexpr int FULL_CHECK_MOVES = 32;

FUZZ_ORACLE bool InList(const MoveList& list, Move mv) {
  for (int i = 0; i < list.Size(); ++i)
    if (list[i].m_mv == mv) return true;
  return false;
}

// Fields of a generated move that the rest of the engine relies on.
FUZZ_ORACLE void CheckMoveShape(const Position& pos, Move mv) {
  FLD from = mv.From(), to = mv.To();
  PIECE piece = mv.Piece(), captured = mv.Captured(), promotion = mv.Promotion();
  FUZZ_CHECK(mv.ToInt() >> 24 == 0, "move %08x: high bits", mv.ToInt());
  FUZZ_CHECK(from != to, "move %s: from == to", MoveText(mv).c_str());
  FUZZ_CHECK(pos.m_board[from] == piece && piece != NOPIECE && GetColor(piece) == pos.m_side,
             "move %s: piece %d, board has %d", MoveText(mv).c_str(), piece, pos.m_board[from]);
  bool pawn = (piece & ~1) == PAWN;
  if (pawn && to == pos.m_ep) {
    FUZZ_CHECK(captured == (PAWN | (pos.m_side ^ 1)) && pos.m_board[to] == NOPIECE,
               "en passant %s: captured %d", MoveText(mv).c_str(), captured);
  } else {
    FUZZ_CHECK(captured == pos.m_board[to], "move %s: captured %d, board has %d",
               MoveText(mv).c_str(), captured, pos.m_board[to]);
    FUZZ_CHECK(captured == NOPIECE || GetColor(captured) != pos.m_side, "move %s takes own piece",
               MoveText(mv).c_str());
  }
  bool lastRow = Row(to) == (pos.m_side == WHITE ? 0 : 7);
  if (pawn && lastRow)
    FUZZ_CHECK(promotion >= KNIGHT && promotion <= QUEEN + 1 && GetColor(promotion) == pos.m_side,
               "move %s: promotion %d", MoveText(mv).c_str(), promotion);
  else
    FUZZ_CHECK(promotion == NOPIECE, "move %s: promotion %d", MoveText(mv).c_str(), promotion);
}

void CheckNotation(Position& pos, Move mv) {
  const Position before = pos;
  char san[16];
  memset(san, 0, sizeof san);
  MoveToStrShort(mv, pos, san);
  FUZZ_CHECK(strlen(san) <= 7, "SAN %s too long for its buffer", san);
  FUZZ_CHECK(SamePosition(pos, before), "MoveToStrShort changed the position");
  Move back = StrToMove(san, pos);
  FUZZ_CHECK(back == mv, "SAN %s of %s reads back as %s in %s", san, MoveText(mv).c_str(),
             MoveText(back).c_str(), Fen(pos).c_str());
  std::string lng = MoveText(mv);
  back = StrToMove(lng.c_str(), pos);
  FUZZ_CHECK(back == mv, "%s reads back as %s", lng.c_str(), MoveText(back).c_str());
  FUZZ_CHECK(SamePosition(pos, before), "StrToMove changed the position");
}

void CheckFenRoundTrip(const Position& pos) {
  std::string fen = Fen(pos);
  FUZZ_CHECK(fen.size() <= 90, "FEN text of %zu characters", fen.size());
  static Position again;
  FUZZ_CHECK(again.SetFEN(fen.c_str()), "own FEN refused: %s", fen.c_str());
  FUZZ_CHECK(memcmp(again.m_board, pos.m_board, sizeof pos.m_board) == 0 &&
                 again.m_side == pos.m_side && again.m_ep == pos.m_ep &&
                 again.m_castlings == (pos.m_castlings & 0x0F) && again.m_hash == pos.m_hash,
             "FEN round trip differs: %s gives %s", fen.c_str(), Fen(again).c_str());
}

// The pawn hash knows a structure by its 32-bit key alone, so two structures that share a
// key share an entry: over millions of structures that happens, and the evaluation then reads
// the other structure's terms. Such a stale entry is refreshed and counted, not reported.
FUZZ_ORACLE bool RefreshCollidingPawnEntry(const Position& pos) {
  PawnEntry& cached = g_pawnHash[pos.m_hashPawn & (PAWN_HASH_SIZE - 1)];
  if (cached.m_pawnKey != pos.m_hashPawn) return false;
  PawnEntry fresh;
  EvaluatePawnStructure(fresh, pos);
  if (fresh.m_pawnScore == cached.m_pawnScore && fresh.m_pawnFiles[0] == cached.m_pawnFiles[0] &&
      fresh.m_pawnFiles[1] == cached.m_pawnFiles[1] && fresh.m_passed[0] == cached.m_passed[0] &&
      fresh.m_passed[1] == cached.m_passed[1] && fresh.m_shelter[0] == cached.m_shelter[0] &&
      fresh.m_shelter[1] == cached.m_shelter[1])
    return false;
  cached = fresh;
  static int collisions = 0;
  if (++collisions <= 3) fprintf(stderr, "note: pawn-hash key collision at %s\n", Fen(pos).c_str());
  return true;
}

void CheckMirror(const Position& pos) {
  static Position m;
  m = pos;
  m.Mirror();
  CheckConsistent(m, "mirrored");
  if (OrdinaryKings(pos)) {
    int e1 = Evaluate(pos, -FULL_WINDOW, FULL_WINDOW);
    int e2 = Evaluate(m, -FULL_WINDOW, FULL_WINDOW);
    if (e1 != e2) {
      // Both entries are looked at: either may be the stale one.
      bool stale = RefreshCollidingPawnEntry(pos);
      stale = RefreshCollidingPawnEntry(m) || stale;
      if (stale) {
        e1 = Evaluate(pos, -FULL_WINDOW, FULL_WINDOW);
        e2 = Evaluate(m, -FULL_WINDOW, FULL_WINDOW);
      }
    }
    FUZZ_CHECK(e1 == e2, "evaluation %d, mirrored %d: %s", e1, e2, Fen(pos).c_str());
  }
  m.Mirror();
  FUZZ_CHECK(memcmp(m.m_board, pos.m_board, sizeof pos.m_board) == 0 && m.m_side == pos.m_side &&
                 m.m_castlings == pos.m_castlings && m.m_hash == pos.m_hash && m.m_ep == pos.m_ep,
             "mirroring twice differs: %s gives %s", Fen(pos).c_str(), Fen(m).c_str());
}

// Every check on one position but notation. Returns the legal moves into legal.
void CheckPosition(Position& pos, MoveList& legal) {
  CheckConsistent(pos, "position");
  const Position before = pos;

  MoveList all;
  all.GenAllMoves(pos);
  const bool complete = all.Size() < MAX_MOVES;  // nothing was dropped at the bound
  legal.Clear();
  for (int i = 0; i < all.Size(); ++i) {
    Move mv = all[i].m_mv;
    CheckMoveShape(pos, mv);
    bool ok = pos.IsLegal(mv);
    FUZZ_CHECK(ok == pos.MakeMove(mv), "IsLegal and MakeMove disagree on %s in %s",
               MoveText(mv).c_str(), Fen(before).c_str());
    if (!ok) {
      FUZZ_CHECK(SamePosition(pos, before), "refused %s changed the position",
                 MoveText(mv).c_str());
      continue;
    }
    legal.Add(mv);
    CheckConsistent(pos, "after MakeMove");
    if (OrdinaryKings(before))
      FUZZ_CHECK(!pos.IsAttacked(pos.m_Kings[before.m_side], pos.m_side),
                 "%s leaves the own king attacked in %s", MoveText(mv).c_str(),
                 Fen(before).c_str());
    pos.UnmakeMove();
    FUZZ_CHECK(SamePosition(pos, before), "make/unmake of %s in %s does not restore it",
               MoveText(mv).c_str(), Fen(before).c_str());
  }

  // The fast leaf count reasons about pins to the one king of the side to move.
  if (complete && OwnKingFollowed(pos)) {
    U64 n = Perft(pos, 1);
    FUZZ_CHECK(n == U64(legal.Size()), "perft 1 = %llu, %d moves are legal in %s",
               (unsigned long long)n, legal.Size(), Fen(pos).c_str());
  }

  // Captures and promotions come in the same order as in the full list.
  MoveList caps;
  caps.GenCaptures(pos);
  if (complete && caps.Size() < MAX_MOVES) {
    int j = 0;
    for (int i = 0; i < all.Size(); ++i) {
      Move mv = all[i].m_mv;
      if (mv.Captured() == NOPIECE && mv.Promotion() == NOPIECE) continue;
      FUZZ_CHECK(j < caps.Size() && caps[j].m_mv == mv, "GenCaptures misses %s in %s",
                 MoveText(mv).c_str(), Fen(pos).c_str());
      ++j;
    }
    FUZZ_CHECK(j == caps.Size(), "GenCaptures has %d moves, expected %d", caps.Size(), j);
  }

  // Quiet direct checks, appended after the captures.
  int firstCheck = caps.Size();
  caps.AddSimpleChecks(pos);
  for (int i = firstCheck; i < caps.Size(); ++i) {
    Move mv = caps[i].m_mv;
    PIECE kind = mv.Piece() & ~1;
    FUZZ_CHECK(
        kind >= KNIGHT && kind <= QUEEN && mv.Captured() == NOPIECE && mv.Promotion() == NOPIECE,
        "AddSimpleChecks gave %s", MoveText(mv).c_str());
    CheckMoveShape(pos, mv);
    if (complete)
      FUZZ_CHECK(InList(all, mv), "simple check %s not generated", MoveText(mv).c_str());
    if (OrdinaryKings(pos) && pos.MakeMove(mv)) {
      bool check = pos.IsAttacked(pos.m_Kings[pos.m_side], pos.m_side ^ 1);
      pos.UnmakeMove();
      FUZZ_CHECK(check, "simple check %s gives no check in %s", MoveText(mv).c_str(),
                 Fen(pos).c_str());
    }
  }
  FUZZ_CHECK(SamePosition(pos, before), "generators changed the position");

  // In check the evasion generator must keep every legal reply.
  if (OrdinaryKings(pos) && pos.InCheck()) {
    MoveList ev;
    ev.GenCheckEvasions(pos);
    int legalEvasions = 0;
    for (int i = 0; i < ev.Size(); ++i) {
      Move mv = ev[i].m_mv;
      CheckMoveShape(pos, mv);
      if (complete) FUZZ_CHECK(InList(all, mv), "evasion %s not generated", MoveText(mv).c_str());
      if (pos.MakeMove(mv)) {
        pos.UnmakeMove();
        ++legalEvasions;
      }
    }
    if (complete && ev.Size() < MAX_MOVES)
      FUZZ_CHECK(legalEvasions == legal.Size(), "%d legal evasions, %d legal moves in %s",
                 legalEvasions, legal.Size(), Fen(pos).c_str());
  }

  char result[64];
  bool over = IsGameOver(pos, result);
  FUZZ_CHECK(SamePosition(pos, before), "IsGameOver changed the position");
  if (complete)
    FUZZ_CHECK(over == (legal.Size() == 0 || pos.IsMaterialDraw()), "IsGameOver %d with %d moves",
               over, legal.Size());

  Evaluate(pos, -FULL_WINDOW, FULL_WINDOW);
  Evaluate(pos, -1, 1);
  CheckFenRoundTrip(pos);
  CheckMirror(pos);
}

// Perft 2 against a count made with MakeMove alone; skipped when a child lacks a single
// king for the side to move, where the fast leaf count has no meaning to compare.
void CheckPerft2(Position& pos, const MoveList& legal) {
  if (legal.Size() > FULL_CHECK_MOVES) return;
  U64 expected = 0;
  for (int i = 0; i < legal.Size(); ++i) {
    pos.MakeMove(legal[i].m_mv);
    bool comparable = OwnKingFollowed(pos);
    MoveList replies;
    replies.GenAllMoves(pos);
    for (int j = 0; j < replies.Size(); ++j) {
      if (!pos.MakeMove(replies[j].m_mv)) continue;
      pos.UnmakeMove();
      ++expected;
    }
    pos.UnmakeMove();
    if (!comparable) return;
  }
  U64 n = Perft(pos, 2);
  FUZZ_CHECK(n == expected, "perft 2 = %llu, expected %llu in %s", (unsigned long long)n,
             (unsigned long long)expected, Fen(pos).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitEngine();
  const uint8_t* nl = static_cast<const uint8_t*>(memchr(data, '\n', size));
  size_t fenSize = nl != nullptr ? size_t(nl - data) : size;
  std::string fen = Text(data, fenSize);
  const uint8_t* walk = nl != nullptr ? nl + 1 : data + size;
  const uint8_t* end = data + size;

  static Position pos;
  static Position root;
  pos.SetInitial();
  root = pos;
  bool accepted = pos.SetFEN(fen.c_str());
  FUZZ_CHECK(accepted == (fen.size() >= 5), "SetFEN %d for %zu characters", accepted, fen.size());
  if (!accepted) {
    FUZZ_CHECK(SamePosition(pos, root), "refused SetFEN changed the position");
    return 0;
  }
  FUZZ_CHECK(pos.m_undoSize == 0, "SetFEN kept history");
  root = pos;

  // Notation costs a move generation per move and more, so along the walk only the move
  // taken is written and read back.
  MoveList legal;
  CheckPosition(pos, legal);
  CheckPerft2(pos, legal);
  int step = legal.Size() <= FULL_CHECK_MOVES ? 1 : legal.Size() / 16;
  for (int i = 0; i < legal.Size(); i += step) CheckNotation(pos, legal[i].m_mv);
  for (int ply = 0; ply < MAX_WALK && walk < end && legal.Size() > 0; ++ply) {
    Move mv = legal[*walk++ % legal.Size()].m_mv;
    CheckNotation(pos, mv);
    FUZZ_CHECK(pos.MakeMove(mv), "legal move %s refused", MoveText(mv).c_str());
    CheckPosition(pos, legal);
  }
  while (pos.m_undoSize > 0) pos.UnmakeMove();
  FUZZ_CHECK(SamePosition(pos, root), "taking back the walk does not restore the root");
  return 0;
}
