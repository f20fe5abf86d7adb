// Book::Load on arbitrary bytes, checked against a model of the record format (12-byte records
// of little-endian key and count, counts added per key with saturation, a short tail ignored);
// then probes, and a save and reload that must give the same book.
#include <climits>
#include <map>

#include "book.h"
#include "fuzz_common.h"
#include "search.h"

namespace {

using namespace fuzz;

FUZZ_ORACLE std::map<U64, int32_t> Model(const uint8_t* data, size_t size, U64 startKey) {
  std::map<U64, int32_t> model;
  model[startKey] = 1;
  for (size_t i = 0; i + BOOK_RECORD_SIZE <= size; i += BOOK_RECORD_SIZE) {
    U64 key = 0;
    for (int b = 7; b >= 0; --b) key = key << 8 | data[i + b];
    uint32_t raw = 0;
    for (int b = 3; b >= 0; --b) raw = raw << 8 | data[i + 8 + b];
    int64_t sum = int64_t(model[key]) + int32_t(raw);
    model[key] = int32_t(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
  }
  return model;
}

// The probe answers with a legal move of the position whose successor has a positive count.
void CheckProbe(const Position& pos) {
  std::string listing;
  Move mv = g_book.GetMove(pos, listing);
  if (!mv) {
    FUZZ_CHECK(listing.empty(), "no move but a listing: %s", listing.c_str());
    return;
  }
  FUZZ_CHECK(!listing.empty(), "a move without a listing");
  MoveList list;
  list.GenAllMoves(pos);
  bool found = false;
  for (int i = 0; i < list.Size(); ++i) found |= list[i].m_mv == mv;
  FUZZ_CHECK(found, "book move %s is not generated", MoveText(mv).c_str());
  static Position next;
  next = pos;
  FUZZ_CHECK(next.MakeMove(mv), "book move %s is illegal", MoveText(mv).c_str());
  auto it = g_book.m_positions.find(HashKey(next));
  FUZZ_CHECK(it != g_book.m_positions.end() && it->second > 0, "book move %s leads nowhere",
             MoveText(mv).c_str());
}

}  // namespace

FUZZ_INITIALIZE(InitEngine(); SilenceOutput())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = TempFile("book");
  WriteFile(path, data, size);
  g_book.Clean();
  U64 startKey = g_book.m_positions.begin()->first;
  FUZZ_CHECK(g_book.Load(path), "Load failed on a readable file");
  FUZZ_CHECK(g_book.m_positions == Model(data, size, startKey),
             "loaded book differs from the model");
  FUZZ_CHECK(g_book.Nodes() == int(g_book.m_positions.size()), "Nodes %d", g_book.Nodes());

  // Probes from the start and a few plies in, where fuzzed keys may match.
  static Position pos;
  pos.SetInitial();
  CheckProbe(pos);
  const char* const line[] = {"e2e4", "e7e5", "g1f3"};
  for (const char* text : line) {
    pos.MakeMove(StrToMove(text, pos));
    CheckProbe(pos);
  }

  // Save and load back into an empty book: the same entries.
  const char* copy = TempFile("book-copy");
  std::map<U64, int32_t> saved = g_book.m_positions;
  FUZZ_CHECK(g_book.Save(copy), "Save failed");
  g_book.m_positions.clear();
  FUZZ_CHECK(g_book.Load(copy), "Load of a saved book failed");
  FUZZ_CHECK(g_book.m_positions == saved, "save and load changed the book");
  return 0;
}
